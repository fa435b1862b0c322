// marlobe-console <report> <folder> <program> [arguments...]
//
// Runs inside the terminal window that the process runner opens. It starts the program (no shell) in
// <folder> (empty: where the terminal started it; some terminals start their command in a folder of their
// own) on a pseudo-terminal of its own, in a session of its own, relays every byte unchanged between that
// and the window, waits for the program, and hands back how it ended through <report>, a FIFO that the
// runner reads: one line, the exit code in decimal, "signal" and the number of the signal that ended the
// program, or "closed" when the terminal went away first. A terminal's own exit code cannot be trusted to
// be the program's, hence the report.
//
// A copy of what the program writes goes to the FIFO "output" beside the report, when the runner reads
// one. The copy never holds the relay up: the FIFO is enlarged, and what does not fit while the runner
// lags is left out of the copy (never out of the window).
//
// The window is put in raw mode while the program runs, so that every key, Ctrl+C too, reaches the
// program's terminal, whose line discipline turns it into a signal for the program's group as a window
// would. The window's size goes to the program's terminal at the start and whenever it changes.
//
// While it runs, the helper holds a lock on the report's folder, so that a runner whose terminal has ended
// can tell a helper still at work from one that never started.
//
// When the terminal goes (SIGHUP: its window was closed), the program's process group is ended: the
// download must stop with its window, and Wget, which takes a hang-up as a reason to go on in the
// background and write "wget-log", never sees one. When the program fails, the window stays open with its
// last lines and one line of ours until Enter is pressed, so that the user can read why; run without a
// terminal (standard input is none), it ends at once.
//
// When the runner asks for a stop (a line in the FIFO "control" beside the report), the program's process
// group is ended, SIGTERM first and SIGKILL a moment later, the report says "stopped", and the window closes
// without waiting for Enter: the user asked for the end.
//
// When the runner goes (its program closed or killed: the report has no reader any more), the program goes
// on in its window; the helper says so, removes the report and its folder, and ends as it would have.

#include "core/jobs/WgetExit.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t hungUp = 0;
volatile sig_atomic_t programGroup = 0; // the program's process group once it exists
volatile sig_atomic_t resized = 0;
bool stopAsked = false; // the runner asked for the program's end

// Only interrupts the relay's wait.
void OnSignal(int) { }

void OnResize(int)
{
    resized = 1;
}

// The program leads a session of its own once it has started; before, only the process itself is there.
void EndProgram(int signal)
{
    const auto pid = static_cast<pid_t>(programGroup);
    if (pid <= 0)
        return;
    ::kill(-pid, signal);
    ::kill(pid, signal);
}

void OnHangup(int)
{
    hungUp = 1;
    EndProgram(SIGTERM);
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n == -1 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    return WriteAll(fd, text.data(), text.size());
}

// The window's settings while the program runs in it raw, and back.
class RawMode
{
public:
    explicit RawMode(bool terminal)
    {
        if (!terminal || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios raw = saved_;
        ::cfmakeraw(&raw);
        on_ = ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
    }
    ~RawMode() { Restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    void Restore()
    {
        if (on_)
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
        on_ = false;
    }
    // A raw window moves to the next line's start only when told to.
    const char* LineEnd() const { return on_ ? "\r\n" : "\n"; }

private:
    termios saved_ {};
    bool on_ = false;
};

// What the runner's going away leaves to clean up.
struct Channel
{
    std::string report;
    std::string folder;
    int out = -1;
    int control = -1; // where the runner asks for a stop; -1 without one
    bool gone = false; // the runner reads the report no more
};

// Said once, and the report and its folder go with the runner: nobody else would remove them.
void RunnerGone(Channel& channel, const char* lineEnd = "\n")
{
    if (channel.gone)
        return;
    channel.gone = true;
    const std::string text
        = std::string(lineEnd) + "Dravolt has closed; Wget goes on in this window." + std::string(lineEnd);
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, text);
    ::unlink((channel.folder + "/output").c_str());
    ::unlink((channel.folder + "/control").c_str());
    ::unlink(channel.report.c_str());
    ::rmdir(channel.folder.c_str());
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

// The program's own terminal: the master side, which the helper keeps, and the name of the other.
struct Pty
{
    int master = -1;
    int slave = -1; // open until the program has it
};

Pty OpenPty(bool terminal)
{
    Pty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master == -1 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        if (pty.master != -1)
            ::close(pty.master);
        return {};
    }
    const char* name = ::ptsname(pty.master);
    pty.slave = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY);
    if (pty.slave == -1) {
        ::close(pty.master);
        return {};
    }
    // The program's terminal behaves as the window does (its erase key, its size).
    termios settings {};
    if (terminal && ::tcgetattr(STDIN_FILENO, &settings) == 0)
        ::tcsetattr(pty.slave, TCSANOW, &settings);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return pty;
}

void CopySize(int master)
{
    winsize size {};
    if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0)
        ::ioctl(master, TIOCSWINSZ, &size);
}

// The copy of the program's output for the runner, when it reads one.
int OpenCopy(const std::string& folder)
{
    const int fd = ::open((folder + "/output").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Room for the runner to lag behind a fast program; the system may give less.
    if (fd != -1)
        ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    return fd;
}

// Whether the runner has asked for a stop; what it wrote is taken.
bool StopWritten(int control)
{
    if (control == -1)
        return false;
    char buffer[16];
    bool written = false;
    while (true) {
        const ssize_t n = ::read(control, buffer, sizeof buffer);
        if (n > 0) {
            written = true;
            continue;
        }
        if (n == -1 && errno == EINTR)
            continue;
        return written;
    }
}

// The stopped program's group: SIGTERM, then SIGKILL for whatever is left a moment later or once the
// program itself has ended (before it is reaped, so that its group cannot be another's yet). Returns the
// program's wait status, or -1.
int EndStopped(pid_t pid)
{
    EndProgram(SIGTERM);
    for (int tries = 0; tries < 25; ++tries) {
        siginfo_t info {};
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == -1 && errno != EINTR)
            break;
        if (waited == 0 && info.si_pid == pid)
            break;
        Pause(20);
    }
    EndProgram(SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

constexpr std::size_t kRelayBuffer = 64 * 1024;
// After the program has ended, what it wrote last is read this long while more comes (a process it left
// behind may keep its terminal open).
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr int kDrainQuiet = 100; // ms

struct Relay
{
    int master = -1;
    int copy = -1;
    bool inOpen = true;
    bool outOpen = true;
    bool masterOpen = true;
    std::string toProgram; // read from the window, not yet taken by the program's terminal
    std::vector<char> buffer = std::vector<char>(kRelayBuffer);
};

// Hands what the program wrote to the window and, as far as it fits, to the copy.
void FromProgram(Relay& relay)
{
    const ssize_t n = ::read(relay.master, relay.buffer.data(), relay.buffer.size());
    if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        if (relay.outOpen && !WriteAll(STDOUT_FILENO, relay.buffer.data(), size))
            relay.outOpen = false;
        if (relay.copy != -1) {
            const ssize_t copied = ::write(relay.copy, relay.buffer.data(), size);
            if (copied == -1 && errno == EPIPE) {
                ::close(relay.copy);
                relay.copy = -1;
            }
        }
        return;
    }
    // EIO: nobody has the program's terminal open any more.
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        relay.masterOpen = false;
}

void FromWindow(Relay& relay)
{
    const ssize_t n = ::read(STDIN_FILENO, relay.buffer.data(), relay.buffer.size());
    if (n > 0)
        relay.toProgram.assign(relay.buffer.data(), static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        relay.inOpen = false;
}

void ToProgram(Relay& relay)
{
    const ssize_t n = ::write(relay.master, relay.toProgram.data(), relay.toProgram.size());
    if (n > 0)
        relay.toProgram.erase(0, static_cast<std::size_t>(n));
    else if (n == -1 && errno != EAGAIN && errno != EINTR)
        relay.toProgram.clear();
}

// Relays until the program has ended and its last output is through, watching meanwhile whether the runner
// still reads the report; returns the program's wait status, or -1. After a hang-up the program has a few
// seconds to end on SIGTERM before it is killed. Runs with SIGCHLD, SIGWINCH and SIGHUP blocked; `open`
// is the mask that lets them in.
int RelayAndWait(pid_t pid, Relay& relay, Channel& channel, const RawMode& raw, const sigset_t& open)
{
    int status = 0;
    bool ended = false;
    std::chrono::steady_clock::time_point endedAt;
    while (!hungUp && !stopAsked) {
        if (resized) {
            resized = 0;
            CopySize(relay.master);
        }
        if (!ended) {
            const pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited == -1 && errno != EINTR)
                return -1;
            if (waited == pid) {
                ended = true;
                endedAt = std::chrono::steady_clock::now();
            }
        }
        if (ended && (!relay.masterOpen || std::chrono::steady_clock::now() - endedAt > kDrainLimit))
            return status;

        constexpr nfds_t kNone = 4; // not watched this time
        pollfd fds[kNone] = {};
        nfds_t count = 0;
        const nfds_t master = relay.masterOpen ? count++ : kNone;
        if (master != kNone)
            fds[master] = {relay.master, static_cast<short>(POLLIN | (relay.toProgram.empty() ? 0 : POLLOUT)), 0};
        const nfds_t window = relay.inOpen && relay.toProgram.empty() ? count++ : kNone;
        if (window != kNone)
            fds[window] = {STDIN_FILENO, POLLIN, 0};
        // A FIFO's writer sees an error once no reader is left.
        const nfds_t report = channel.gone ? kNone : count++;
        if (report != kNone)
            fds[report] = {channel.out, 0, 0};
        const nfds_t control = channel.control == -1 ? kNone : count++;
        if (control != kNone)
            fds[control] = {channel.control, POLLIN, 0};
        timespec quiet {0, kDrainQuiet * 1'000'000L};
        const int ready = ::ppoll(fds, count, ended ? &quiet : nullptr, &open);
        if (ready == -1 && errno != EINTR)
            return -1;
        if (ready == 0 && ended)
            return status;
        if (ready <= 0)
            continue;
        if (master != kNone && (fds[master].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            FromProgram(relay);
        if (master != kNone && (fds[master].revents & POLLOUT) != 0)
            ToProgram(relay);
        if (window != kNone && fds[window].revents != 0)
            FromWindow(relay);
        if (report != kNone && (fds[report].revents & POLLERR) != 0)
            RunnerGone(channel, raw.LineEnd());
        if (control != kNone && (fds[control].revents & POLLIN) != 0 && StopWritten(channel.control))
            stopAsked = true;
    }
    if (ended)
        return status;
    if (stopAsked)
        return EndStopped(pid);
    for (int tries = 0; tries < 250; ++tries) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return status;
        if (waited == -1 && errno != EINTR)
            return -1;
        Pause(20);
    }
    EndProgram(SIGKILL);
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
    if (argc < 4) {
        std::fputs("usage: marlobe-console <report> <folder> <program> [arguments...]\n", stderr);
        return 2;
    }
    const std::string report = argv[1];
    const std::string workFolder = argv[2];
    const std::string program = argv[3];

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

    // Keys reach the program through its own terminal; should the window send the helper a signal of the
    // keyboard still, it stays to report how the program ended. It sets the window's mode, which a
    // background group may do only while ignoring SIGTTOU. A runner that has gone must not end the helper
    // through its report.
    struct sigaction oldInt = {};
    struct sigaction oldQuit = {};
    struct sigaction oldTtou = {};
    struct sigaction oldPipe = {};
    SetHandler(SIGINT, SIG_IGN, &oldInt);
    SetHandler(SIGQUIT, SIG_IGN, &oldQuit);
    SetHandler(SIGTTOU, SIG_IGN, &oldTtou);
    SetHandler(SIGPIPE, SIG_IGN, &oldPipe);
    SetHandler(SIGCHLD, OnSignal);
    SetHandler(SIGWINCH, OnResize);
    // The runner keeps the control open for as long as it waits, so that a stop written before the
    // helper came is still there.
    const int control = ::open((FolderOf(report) + "/control").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Channel channel {report, FolderOf(report), out, control, false};
    const bool terminal = ::isatty(STDIN_FILENO) == 1;

    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGHUP, SIGCHLD, SIGWINCH})
        sigaddset(&watched, signal);
    sigset_t unblocked;
    ::sigprocmask(SIG_BLOCK, &watched, &unblocked);

    int code = 127;
    int endSignal = 0;
    bool started = false;
    stopAsked = StopWritten(control);
    const Pty pty = hungUp || stopAsked ? Pty {} : OpenPty(terminal);
    const int startError = errno;
    if (pty.master != -1 && terminal)
        CopySize(pty.master);
    pid_t pid = pty.master == -1 ? -1 : ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(pty.slave, TIOCSCTTY, 0);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(pty.slave, fd);
        if (pty.slave > STDERR_FILENO)
            ::close(pty.slave);
        if (!workFolder.empty() && ::chdir(workFolder.c_str()) != 0) {
            std::fprintf(stderr, "cannot change to %s: %s\n", workFolder.c_str(), std::strerror(errno));
            std::fflush(stderr);
            ::_exit(127);
        }
        for (const int signal : {SIGHUP, SIGCHLD, SIGWINCH})
            SetHandler(signal, SIG_DFL);
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        ::sigaction(SIGTTOU, &oldTtou, nullptr);
        ::sigaction(SIGPIPE, &oldPipe, nullptr);
        ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        ::execv(program.c_str(), argv + 3);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        std::fflush(stderr);
        ::_exit(127);
    }
    const int forkError = errno;
    if (pty.slave != -1)
        ::close(pty.slave);
    if (pid > 0) {
        programGroup = pid;
        started = true;
        if (hungUp)
            EndProgram(SIGTERM);
    }

    std::string line;
    RawMode raw(terminal && started && !hungUp);
    if (stopAsked && !started) {
        // Asked to stop before the program began: it never runs.
    } else if (pid == -1 && !hungUp) {
        std::fprintf(
            stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(pty.master == -1 ? startError : forkError));
        line = FailureReason(-1, {});
    } else if (started) {
        Relay relay;
        relay.master = pty.master;
        relay.copy = OpenCopy(channel.folder);
        const int status = RelayAndWait(pid, relay, channel, raw, unblocked);
        programGroup = 0;
        raw.Restore();
        if (relay.copy != -1)
            ::close(relay.copy);
        ::close(pty.master);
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
    raw.Restore();
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);

    if (hungUp) {
        // The window is gone: nobody reads it any more.
        if (!WriteAll(out, "closed\n") && errno == EPIPE)
            RunnerGone(channel);
        return 0;
    }
    if (stopAsked) {
        if (!channel.gone && !WriteAll(out, "stopped\n") && errno == EPIPE)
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
    // Without a terminal nobody could press Enter.
    if ((!line.empty() || !reported) && terminal)
        WaitForEnter();
    return reported ? 0 : 1;
}
