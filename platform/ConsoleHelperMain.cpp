// marlobe-console <status-file> <program> [arguments...]
//
// Runs inside the terminal window that the process runner opens. It starts the program (no shell), waits
// for it, says in the window how it ended, and hands the exit code back through <status-file>: the code in
// decimal and a line end, written to <status-file>.tmp first and renamed, so that the runner never reads
// half a report. A terminal's own exit code cannot be trusted to be the program's, hence the file.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n == -1 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteStatus(const std::string& statusFile, int code)
{
    const std::string temporary = statusFile + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd == -1)
        return false;
    const bool written = WriteAll(fd, std::to_string(code) + "\n") && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return written && closed && ::rename(temporary.c_str(), statusFile.c_str()) == 0;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: marlobe-console <status-file> <program> [arguments...]\n", stderr);
        return 2;
    }
    const std::string statusFile = argv[1];
    const std::string program = argv[2];

    // Ctrl+C in the window is meant for the program; the helper stays to report how it ended.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt = {};
    struct sigaction oldQuit = {};
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    int code = 127;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        ::execv(program.c_str(), argv + 2);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        std::fflush(stderr);
        ::_exit(127);
    }
    if (pid == -1) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    } else {
        int status = 0;
        pid_t waited = -1;
        while ((waited = ::waitpid(pid, &status, 0)) == -1 && errno == EINTR) { }
        if (waited == -1) {
            std::fprintf(stderr, "cannot wait for %s: %s\n", program.c_str(), std::strerror(errno));
        } else if (WIFSIGNALED(status)) {
            code = 128 + WTERMSIG(status);
            std::printf("\n%s ended by signal %d.\n", BaseName(program).c_str(), WTERMSIG(status));
        } else {
            code = WEXITSTATUS(status);
            std::printf("\n%s ended with exit code %d.\n", BaseName(program).c_str(), code);
        }
    }
    std::fflush(stdout);

    if (!WriteStatus(statusFile, code)) {
        std::fprintf(stderr, "cannot write %s: %s\n", statusFile.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
