#include "platform/ProcessRunner.h"

#include "core/jobs/StopRequest.h"
#include "core/jobs/WgetExit.h"
#include "core/util/Errors.h"
#include "platform/Paths.h"
#include "platform/TerminalCommand.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::mutex helperMutex;
std::string helperPath; // empty: the installed marlobe-console, or the one beside the program

int Fail(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return -1;
}

std::string Absolute(const std::string& path)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

enum class FileKind
{
    Missing,
    NotExecutable,
    Executable
};

FileKind KindOf(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return FileKind::Missing;
    if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return FileKind::NotExecutable;
    return FileKind::Executable;
}

struct Program
{
    std::string path; // absolute, to start
    std::string shown; // for messages
};

// Finds the program as execvp would, but tells a missing program from one that cannot be run.
std::optional<Program> ResolveProgram(const std::string& name, std::string* error)
{
    if (name.find('/') != std::string::npos) {
        switch (KindOf(name)) {
        case FileKind::Missing:
            Fail(error, "cannot start " + name + ": no such file");
            return std::nullopt;
        case FileKind::NotExecutable:
            Fail(error, "cannot start " + name + ": not an executable file");
            return std::nullopt;
        case FileKind::Executable:
            break;
        }
        return Program {Absolute(name), name};
    }

    std::string searchPath;
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        searchPath = path;
    } else {
        searchPath.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, searchPath.data(), searchPath.size());
        searchPath.resize(std::strlen(searchPath.c_str()));
    }
    std::string notExecutable;
    std::string_view rest(searchPath);
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        const FileKind kind = KindOf(candidate);
        if (kind == FileKind::Executable)
            return Program {Absolute(candidate), candidate};
        if (kind == FileKind::NotExecutable && notExecutable.empty())
            notExecutable = candidate;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (!notExecutable.empty())
        Fail(error, "cannot start " + notExecutable + ": not an executable file");
    else
        Fail(error, "cannot start " + name + ": no such file");
    return std::nullopt;
}

class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        initialized_ = ::posix_spawnattr_init(&attributes_) == 0;
        if (!initialized_)
            return;
        sigset_t none;
        sigemptyset(&none);
        // A worker or the program may have blocked or ignored these; the child must get them as usual, or
        // Wget could not be interrupted and would not see a closed pipe.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD})
            sigaddset(&defaults, signal);
        // A new session, so that a download that runs on after we end is not taken down with us.
        const int flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        ok_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0
            && ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0
            && ::posix_spawnattr_setflags(&attributes_, static_cast<short>(flags)) == 0;
    }
    ~SpawnAttributes()
    {
        if (initialized_)
            ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawnattr_t* Get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_ {};
    bool initialized_ = false;
    bool ok_ = false;
};

// Standard input, output and error on /dev/null while it lives, for a child that shows no window.
class QuietStreams
{
public:
    QuietStreams()
    {
        initialized_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        ok_ = initialized_;
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ok_ = ok_
                && ::posix_spawn_file_actions_addopen(
                       &actions_, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0)
                    == 0;
    }
    ~QuietStreams()
    {
        if (initialized_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    QuietStreams(const QuietStreams&) = delete;
    QuietStreams& operator=(const QuietStreams&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_ {};
    bool initialized_ = false;
    bool ok_ = false;
};

// Starts `path` with `args` as its argument vector, with our standard streams or, `quiet`, none; returns
// its process id, or -1 with `error` set.
pid_t Spawn(const std::string& path, std::vector<std::string> args, const std::string& shown, std::string* error,
    bool quiet = false)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const SpawnAttributes attributes;
    if (!attributes.Ok())
        return Fail(error, "cannot start " + shown + ": cannot prepare the process attributes");
    const QuietStreams streams;
    if (quiet && !streams.Ok())
        return Fail(error, "cannot start " + shown + ": cannot prepare its standard streams");
    pid_t pid = -1;
    const int result
        = ::posix_spawn(&pid, path.c_str(), quiet ? streams.Get() : nullptr, attributes.Get(), argv.data(), environ);
    if (result != 0)
        return Fail(error, "cannot start " + shown + ": " + OsErrorText(result));
    return pid;
}

// Waits for the child; returns its wait status, or nothing with `error` set.
std::optional<int> Wait(pid_t pid, const std::string& shown, std::string* error)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            Fail(error, "cannot wait for " + shown + ": " + OsErrorText(errno));
            return std::nullopt;
        }
    }
    return status;
}

int ExitCode(int status, std::string* error)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (error != nullptr)
            *error = SignalReason(signal);
        return 128 + signal;
    }
    return Fail(error, "the program ended in an unknown way");
}

// A descriptor that becomes readable when the process ends, where the system has one; else -1.
int ProcessDescriptor(pid_t pid)
{
#if defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ != -1)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// How long a stopped program has to end on SIGTERM before its group is killed.
constexpr auto kStopGrace = std::chrono::milliseconds(500);

int Stopped(std::string* error, TStopRequest* stop)
{
    if (stop != nullptr)
        stop->ConfirmEnded();
    return Fail(error, std::string(kStoppedReason));
}

// Whether the child has ended, leaving it unreaped: while it is a zombie its process group cannot be
// another's.
bool HasEnded(pid_t pid)
{
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1) {
        if (errno != EINTR)
            return true;
    }
    return info.si_pid == pid;
}

int RunDirectly(const Program& program, std::vector<std::string> args, std::string* error, TStopRequest* stop)
{
    // The child leads a session and so a process group of its own: a stop ends the group.
    const pid_t pid = Spawn(program.path, std::move(args), program.shown, error);
    if (pid == -1)
        return -1;
    std::atomic<bool> stopped {false};
    if (stop != nullptr) {
        int wake[2] = {-1, -1};
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            wake[0] = wake[1] = -1;
        const Descriptor wakeRead(wake[0]);
        const Descriptor wakeWrite(wake[1]);
        const Descriptor process(ProcessDescriptor(pid));
        std::optional<std::chrono::steady_clock::time_point> killAt;
        {
            const TStopRequest::Registration registration(stop, [pid, fd = wakeWrite.Get(), &stopped] {
                stopped = true;
                ::kill(-pid, SIGTERM);
                if (fd != -1) {
                    const char byte = 1;
                    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
                }
            });
            while (!HasEnded(pid)) {
                if (!killAt && stopped)
                    killAt = std::chrono::steady_clock::now() + kStopGrace;
                if (killAt && std::chrono::steady_clock::now() >= *killAt)
                    ::kill(-pid, SIGKILL);
                // Without a process descriptor or a wake-up the end is looked for now and then.
                const bool exact = process.Get() != -1 && wakeRead.Get() != -1;
                const int timeout = killAt || !exact ? 20 : -1;
                pollfd fds[2] = {{process.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
                ::poll(fds, 2, timeout);
            }
            // What the program started and left behind goes with it.
            if (stopped)
                ::kill(-pid, SIGKILL);
        }
    }
    const auto status = Wait(pid, program.shown, error);
    if (stopped)
        return Stopped(error, stop);
    return status ? ExitCode(*status, error) : -1;
}

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// The terminal to open, with its links resolved; empty when there is none.
std::string FindTerminal()
{
    for (const char* name : {"x-terminal-emulator", "xterm"}) {
        const std::string folder = FindOnPathFolder(name);
        if (folder.empty())
            continue;
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(folder + "/" + name, ec);
        if (!ec)
            return resolved.string();
    }
    return {};
}

std::string ConsoleHelper()
{
    {
        const std::lock_guard lock(helperMutex);
        if (!helperPath.empty())
            return helperPath;
    }
    return ConsoleHelperPath();
}

// How the helper's report reads: its exit code, the signal that ended the program, the terminal closed
// first, or nothing usable.
struct Report
{
    std::optional<int> code;
    std::optional<int> signal;
    bool closed = false;
    bool stopped = false; // ended on the runner's request
};

std::optional<int> Number(std::string_view text, int highest)
{
    int value = -1;
    const auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || next != text.data() + text.size() || value < 0 || value > highest)
        return std::nullopt;
    return value;
}

Report ParseReport(const std::string& text)
{
    // The helper writes one line: an exit code, 0 to 255; "signal" and the signal's number; "closed"; or
    // "stopped".
    if (text == "closed\n")
        return {std::nullopt, std::nullopt, true};
    if (text == "stopped\n")
        return {std::nullopt, std::nullopt, false, true};
    if (text.empty() || text.back() != '\n' || text.size() > 11)
        return {};
    std::string_view line(text.data(), text.size() - 1);
    constexpr std::string_view signalWord = "signal ";
    if (line.substr(0, signalWord.size()) == signalWord) {
        const auto signal = Number(line.substr(signalWord.size()), 127);
        if (!signal || *signal == 0)
            return {};
        return {128 + *signal, signal, false};
    }
    if (line.empty() || line.size() > 3)
        return {};
    return {Number(line, 255), std::nullopt, false};
}

// Reads what is there; true at the end of the report (every writer gone after one came).
bool Drain(int fd, std::string& text)
{
    char buffer[64];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // More than any report holds is no report; keep only enough to tell.
            if (text.size() < 16)
                text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == -1 && errno == EINTR)
            continue;
        return n == 0;
    }
}

// What waiting for the helper's report came to.
struct Waited
{
    std::string text; // what the helper reported
    bool helperSeen = false; // the helper came: it wrote to its report or held its lock
    bool terminalEnded = false;
    int terminalStatus = 0; // the terminal's wait status, when it ended and could be waited for
};

// A terminal that hands its window to an instance of it already running returns at once, and the helper
// starts a moment later there: this long it is waited for. A terminal that failed gets a moment too.
std::atomic<std::chrono::milliseconds::rep> handOffWaitMs {10'000};
constexpr auto kFailedTerminalTime = std::chrono::seconds(1);

// Whether a helper holds the lock on the report's folder (it does while it runs).
bool HelperHoldsLock(int folder)
{
    if (folder == -1 || ::flock(folder, LOCK_EX | LOCK_NB) != 0)
        return folder != -1 && errno == EWOULDBLOCK;
    // Let go at once: a helper about to start waits for it.
    ::flock(folder, LOCK_UN);
    return false;
}

// The copy of the program's output that the helper writes: handed to the sink as it comes, until its
// writer has gone.
class OutputReader
{
public:
    OutputReader(int fd, const OutputSink& sink)
        : fd_(fd)
        , sink_(sink)
    {
    }
    int Fd() const { return open_ ? fd_ : -1; }
    // Takes what is there.
    void Read()
    {
        while (open_) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n > 0) {
                if (sink_)
                    sink_(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
                continue;
            }
            if (n == -1 && errno == EINTR)
                continue;
            // Once a writer has come and gone the FIFO would wake every wait.
            if (n == 0 && seenWriter_)
                open_ = false;
            return;
        }
    }
    void WriterSeen() { seenWriter_ = true; }

private:
    int fd_;
    const OutputSink& sink_;
    bool open_ = true;
    bool seenWriter_ = false;
    std::array<char, 64 * 1024> buffer_ {};
};

// Waits for the helper's report, handing the program's output on meanwhile. How the terminal ends decides
// nothing while a helper may still come: only the end of the report does, or the terminal's end when no
// helper runs and none came in time. `handsOff`: `terminal` may hand the helper on and return first; else
// it is the helper itself, and nothing comes after its end.
Waited AwaitReport(pid_t terminal, int report, const std::string& folder, OutputReader& output, bool handsOff)
{
    const Descriptor process(ProcessDescriptor(terminal));
    const Descriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Waited waited;
    std::chrono::steady_clock::time_point giveUp;
    while (true) {
        pollfd fds[3] = {{report, POLLIN, 0}, {output.Fd(), POLLIN, 0}, {process.Get(), POLLIN, 0}};
        const bool watchProcess = !waited.terminalEnded && process.Get() != -1;
        // Without a process descriptor the terminal's end is looked for now and then; after it, the coming
        // and going of the helper, which its lock tells.
        const int timeout = watchProcess ? -1 : 100;
        if (::poll(fds, watchProcess ? 3 : 2, timeout) == -1 && errno != EINTR)
            break;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // A hang-up comes only after a writer.
            if ((fds[1].revents & POLLHUP) != 0)
                output.WriterSeen();
            output.Read();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const bool end = Drain(report, waited.text);
            waited.helperSeen = waited.helperSeen || end || !waited.text.empty();
            if (end) {
                // The helper reports after the program's last output.
                output.Read();
                return waited;
            }
        }
        if (!waited.terminalEnded) {
            int status = 0;
            pid_t reaped = -1;
            while ((reaped = ::waitpid(terminal, &status, WNOHANG)) == -1 && errno == EINTR) { }
            if (reaped != 0) {
                waited.terminalEnded = true;
                waited.terminalStatus = reaped == terminal ? status : 0;
                const auto wait = !handsOff      ? std::chrono::milliseconds(0)
                    : waited.terminalStatus == 0 ? std::chrono::milliseconds(handOffWaitMs.load())
                                                 : std::chrono::milliseconds(kFailedTerminalTime);
                giveUp = std::chrono::steady_clock::now() + wait;
            }
        }
        if (!waited.terminalEnded)
            continue;
        if (HelperHoldsLock(lock.Get())) {
            waited.helperSeen = true;
        } else if (waited.helperSeen || std::chrono::steady_clock::now() >= giveUp) {
            // No helper runs any more, or none came: what it left is all there is.
            Drain(report, waited.text);
            output.Read();
            return waited;
        }
    }
    return waited;
}

// Why a terminal that ended without starting the helper failed the job; names the terminal.
std::string TerminalFailure(const std::string& terminal, int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the terminal " + terminal + " could not run the program (it exited with code "
            + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status))
        return "the terminal " + terminal + " could not run the program (it ended by signal "
            + std::to_string(WTERMSIG(status)) + ")";
    return "the terminal " + terminal + " ended without starting the program";
}

// A terminal still open (the helper waits for Enter, or the terminal keeps its window) must not stay a
// zombie once it ends.
void ReapLater(pid_t pid)
{
    // Most terminals end with their program: a short wait spares a thread.
    for (int tries = 0; tries < 100; ++tries) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped == -1 && errno != EINTR))
            return;
        const timespec pause {0, 20'000'000L};
        ::nanosleep(&pause, nullptr);
    }
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) { }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the ended terminal stays a zombie until the program ends.
    }
}

// Where the program runs: ours, which a terminal need not keep; empty when it cannot be told.
std::string CurrentFolder()
{
    std::error_code ec;
    const auto current = std::filesystem::current_path(ec);
    return ec ? std::string() : current.string();
}

// With no terminal the helper runs here itself, with no window and nothing to read from: the program's
// output reaches us through the output channel alone.
int RunInTerminal(const std::string& terminal, const std::string& helper, const Program& program,
    const std::vector<std::string>& args, const std::string& title, std::string* error, const OutputSink& sink,
    TStopRequest* stop)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marlobe-console-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return Fail(error, "cannot make a temporary folder for the terminal: " + OsErrorText(errno));

    // The terminal may start its command elsewhere, so the report's path must not depend on our folder.
    folder = Absolute(folder);
    const std::string reportPath = folder + "/report";
    int result = -1;
    const auto removeFolder = [&folder] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    };
    if (::mkfifo(reportPath.c_str(), 0600) != 0) {
        Fail(error, "cannot make the terminal's report: " + OsErrorText(errno));
        removeFolder();
        return result;
    }
    // Opened before the terminal starts, so that the helper finds a reader.
    const Descriptor report(::open(reportPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (report.Get() == -1) {
        Fail(error, "cannot open the terminal's report: " + OsErrorText(errno));
        removeFolder();
        return result;
    }

    // So is the program's output, which comes as long as the helper runs.
    const std::string outputPath = folder + "/output";
    if (::mkfifo(outputPath.c_str(), 0600) != 0) {
        Fail(error, "cannot make the terminal's output channel: " + OsErrorText(errno));
        removeFolder();
        return result;
    }
    const Descriptor outputFd(::open(outputPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (outputFd.Get() == -1) {
        Fail(error, "cannot open the terminal's output channel: " + OsErrorText(errno));
        removeFolder();
        return result;
    }
    OutputReader output(outputFd.Get(), sink);

    // The helper reads a stop from here. Held open for reading and writing: a stop written before the
    // helper came waits for it, and writing never blocks.
    const std::string controlPath = folder + "/control";
    if (::mkfifo(controlPath.c_str(), 0600) != 0) {
        Fail(error, "cannot make the terminal's control channel: " + OsErrorText(errno));
        removeFolder();
        return result;
    }
    const Descriptor control(::open(controlPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (control.Get() == -1) {
        Fail(error, "cannot open the terminal's control channel: " + OsErrorText(errno));
        removeFolder();
        return result;
    }

    std::vector<std::string> command {helper, reportPath, CurrentFolder(), program.path};
    command.insert(command.end(), args.begin() + 1, args.end());
    const bool headless = terminal.empty();
    std::vector<std::string> argv = headless ? std::move(command) : TerminalCommand(terminal, command, title);
    const std::string terminalPath = argv.front();

    const pid_t pid = Spawn(terminalPath, std::move(argv), terminalPath, error, headless);
    if (pid != -1) {
        std::atomic<bool> stopped {false};
        const Waited waited = [&] {
            const TStopRequest::Registration registration(stop, [fd = control.Get(), &stopped] {
                stopped = true;
                [[maybe_unused]] const ssize_t n = ::write(fd, "stop\n", 5);
            });
            return AwaitReport(pid, report.Get(), folder, output, !headless);
        }();
        const Report outcome = ParseReport(waited.text);
        if (outcome.stopped || (stopped && !outcome.code)) {
            // A terminal that failed after a stop failed because of it.
            Stopped(error, stop);
        } else if (outcome.code) {
            result = *outcome.code;
            if (outcome.signal && error != nullptr)
                *error = SignalReason(*outcome.signal);
        } else if (outcome.closed) {
            Fail(error, "the terminal window was closed");
        } else if (headless) {
            Fail(error, "the console helper " + terminalPath + " ended without reporting the program's exit code");
        } else if (!waited.helperSeen && waited.terminalEnded) {
            Fail(error, TerminalFailure(terminalPath, waited.terminalStatus));
        } else {
            Fail(error, "the terminal ended without reporting the program's exit code");
        }
        if (!waited.terminalEnded)
            ReapLater(pid);
    }
    removeFolder();
    return result;
}

} // namespace

// Directly, the program's output stays its own (our stdout and stderr): the sink gets none of it.
int RunProcessAndWait(
    const TCommand& command, std::uint16_t showCmd, std::string* error, const OutputSink& output, TStopRequest* stop)
{
    if (error != nullptr)
        error->clear();
    if (command.program.empty())
        return Fail(error, "no program is named");

    const auto program = ResolveProgram(command.program, error);
    if (!program)
        return -1;
    // The program sees the name it was given as its argv[0], as a shell would give it.
    std::vector<std::string> args {command.program};
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());

    const std::string helper = ConsoleHelper();
    if (!helper.empty() && IsExecutableFile(helper)) {
        // Hidden, the helper runs without a terminal: the same pseudo-terminal, output and stop.
        if (showCmd == ShowHide)
            return RunInTerminal({}, helper, *program, args, command.title, error, output, stop);
        if (HasDisplay()) {
            const std::string terminal = FindTerminal();
            if (!terminal.empty())
                return RunInTerminal(terminal, helper, *program, args, command.title, error, output, stop);
        }
    }
    return RunDirectly(*program, std::move(args), error, stop);
}

void SetTerminalHandOffWait(std::chrono::milliseconds wait)
{
    handOffWaitMs.store(wait.count());
}

void SetConsoleHelperPath(std::string path)
{
    const std::lock_guard lock(helperMutex);
    helperPath = std::move(path);
}

} // namespace platform
