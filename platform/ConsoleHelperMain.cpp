// marlobe-console <report> <program> [arguments...]
//
// Runs inside the terminal window that the process runner opens. It starts the program (no shell) in a
// process group of its own, which gets the terminal's keyboard, waits for it, and hands back how it ended
// through <report>, a FIFO that the runner reads: one line, the exit code in decimal, "signal" and the
// number of the signal that ended the program, or "closed" when the terminal went away first. A terminal's own exit
// code cannot be trusted to be the program's, hence the report.
//
// While it runs, the helper holds a lock on the report's folder, so that a runner whose terminal has ended
// can tell a helper still at work from one that never started.
//
// When the terminal goes (SIGHUP: its window was closed), the program's process group is ended: the
// download must stop with its window, and Wget, which takes a hang-up as a reason to go on in the
// background and write "wget-log", never sees one. When the program fails, the window stays open with its
// last lines and one line of ours until Enter is pressed, so that the user can read why.
//
// When the runner goes (its program closed or killed: the report has no reader any more), the program goes
// on in its window; the helper says so, removes the report and its folder, and ends as it would have.

#include "core/jobs/WgetExit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t hungUp = 0;
volatile sig_atomic_t programGroup = 0; // the program's process group once it exists

// Only interrupts the wait for the program.
void OnChild(int) { }

void OnHangup(int)
{
    hungUp = 1;
    if (programGroup > 0)
        ::kill(-static_cast<pid_t>(programGroup), SIGTERM);
}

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

// What the runner's going away leaves to clean up.
struct Channel
{
    std::string report;
    std::string folder;
    int out = -1;
    bool gone = false; // the runner reads the report no more
};

// Said once, and the report and its folder go with the runner: nobody else would remove them.
void RunnerGone(Channel& channel)
{
    if (channel.gone)
        return;
    channel.gone = true;
    std::fputs("\nDravolt has closed; Wget goes on in this window.\n", stdout);
    std::fflush(stdout);
    ::unlink(channel.report.c_str());
    ::rmdir(channel.folder.c_str());
}

// A FIFO's writer sees an error once no reader is left.
bool ReaderLeft(int out, int milliseconds)
{
    pollfd report {out, 0, 0};
    return ::poll(&report, 1, milliseconds) == 1 && (report.revents & POLLERR) != 0;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetHandler(int signal, void (*handler)(int), struct sigaction* old = nullptr)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a hang-up must interrupt the wait for the program and for Enter.
    ::sigaction(signal, &action, old);
}

void Pause(long milliseconds)
{
    timespec pause {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&pause, &pause) == -1 && errno == EINTR) { }
}

// Waits for the program, watching meanwhile whether the runner still reads the report. After a hang-up the
// program has a few seconds to end on SIGTERM before it is killed.
int WaitFor(pid_t pid, Channel& channel)
{
    int status = 0;
    while (!hungUp) {
        const pid_t waited = ::waitpid(pid, &status, channel.gone ? 0 : WNOHANG);
        if (waited == pid)
            return status;
        if (waited == -1 && errno != EINTR)
            return -1;
        // SIGCHLD cuts the look short when the program ends.
        if (waited == 0 && ReaderLeft(channel.out, 250))
            RunnerGone(channel);
    }
    for (int tries = 0; tries < 250; ++tries) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return status;
        if (waited == -1 && errno != EINTR)
            return -1;
        Pause(20);
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Until Enter, or until the terminal goes.
void WaitForEnter()
{
    char c = 0;
    while (!hungUp) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c != '\n')
            continue;
        if (n == -1 && errno == EINTR)
            continue;
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, so that a window closed at once does not leave the runner without a report.
    SetHandler(SIGHUP, OnHangup);
    if (argc < 3) {
        std::fputs("usage: marlobe-console <report> <program> [arguments...]\n", stderr);
        return 2;
    }
    const std::string report = argv[1];
    const std::string program = argv[2];

    // Held for the helper's lifetime (closed on exec, so the program never holds it).
    const int folder = ::open(FolderOf(report).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder != -1)
        ::flock(folder, LOCK_EX);
    // Without a reader the runner has given up: nothing may start then.
    const int out = ::open(report.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out == -1) {
        std::fprintf(stderr, "cannot open %s: %s\n", report.c_str(), std::strerror(errno));
        return 1;
    }

    // Ctrl+C in the window is meant for the program; the helper stays to report how it ended. It takes the
    // terminal back from the program's group when the program ends, which a background group may do only
    // while ignoring SIGTTOU. A runner that has gone must not end the helper through its report.
    struct sigaction oldInt = {};
    struct sigaction oldQuit = {};
    struct sigaction oldTtou = {};
    struct sigaction oldPipe = {};
    SetHandler(SIGINT, SIG_IGN, &oldInt);
    SetHandler(SIGQUIT, SIG_IGN, &oldQuit);
    SetHandler(SIGTTOU, SIG_IGN, &oldTtou);
    SetHandler(SIGPIPE, SIG_IGN, &oldPipe);
    SetHandler(SIGCHLD, OnChild);
    Channel channel {report, FolderOf(report), out, false};
    const bool terminal = ::isatty(STDIN_FILENO) == 1;

    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    sigset_t unblocked;
    ::sigprocmask(SIG_BLOCK, &hangup, &unblocked);

    int code = 127;
    int endSignal = 0;
    bool started = false;
    pid_t pid = hungUp ? -1 : ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (terminal)
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
        SetHandler(SIGHUP, SIG_DFL);
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        ::sigaction(SIGTTOU, &oldTtou, nullptr);
        ::sigaction(SIGPIPE, &oldPipe, nullptr);
        ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        ::execv(program.c_str(), argv + 2);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        std::fflush(stderr);
        ::_exit(127);
    }
    if (pid > 0) {
        // Both sides set the group, so that it exists whichever runs first.
        ::setpgid(pid, pid);
        programGroup = pid;
        started = true;
    }
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    if (hungUp && started)
        ::kill(-pid, SIGTERM);

    std::string line;
    if (pid == -1 && !hungUp) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        line = FailureReason(-1, {});
    } else if (started) {
        const int status = WaitFor(pid, channel);
        programGroup = 0;
        if (terminal)
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        if (status == -1) {
            std::fprintf(stderr, "cannot wait for %s: %s\n", program.c_str(), std::strerror(errno));
            line = "Wget could not be waited for";
        } else if (WIFSIGNALED(status)) {
            endSignal = WTERMSIG(status);
            code = 128 + endSignal;
            line = "Wget " + SignalReason(endSignal);
        } else {
            code = WEXITSTATUS(status);
            if (code != 0)
                line = FailureReason(code, {});
        }
    }

    if (hungUp) {
        // The window is gone: nobody reads it any more.
        if (!WriteAll(out, "closed\n") && errno == EPIPE)
            RunnerGone(channel);
        return 0;
    }
    if (line.empty())
        std::printf("\n%s ended with exit code %d.\n", BaseName(program).c_str(), code);
    else
        std::printf("\n%s. Press Enter to close.", line.c_str());
    std::fflush(stdout);

    bool reported = true;
    if (!channel.gone) {
        reported
            = WriteAll(out, (endSignal != 0 ? "signal " + std::to_string(endSignal) : std::to_string(code)) + "\n");
        const int reportError = errno;
        if (!reported && reportError == EPIPE) {
            RunnerGone(channel);
            reported = true;
        } else if (!reported) {
            std::fprintf(stderr, "\ncannot write %s: %s\n", report.c_str(), std::strerror(reportError));
        }
    }
    ::close(out);
    if (folder != -1)
        ::close(folder);
    if (!line.empty() || !reported)
        WaitForEnter();
    return reported ? 0 : 1;
}
