#include "platform/ProcessRunner.h"

#include "platform/Paths.h"
#include "platform/TerminalCommand.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::mutex helperMutex;
std::string helperPath; // empty: marlobe-console beside the running program

int Fail(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return -1;
}

// strerror is not safe with several runners at once; both strerror_r flavours are handled.
[[maybe_unused]] std::string PickErrorText(int result, const char* buffer)
{
    return result == 0 ? std::string(buffer) : std::string("unknown error");
}
[[maybe_unused]] std::string PickErrorText(const char* text, const char*)
{
    return text;
}
std::string ErrnoText(int number)
{
    char buffer[256] = {};
    return PickErrorText(strerror_r(number, buffer, sizeof buffer), buffer);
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

    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_ {};
    bool initialized_ = false;
    bool ok_ = false;
};

// Starts `path` with `args` as its argument vector; returns its process id, or -1 with `error` set.
pid_t Spawn(const std::string& path, std::vector<std::string> args, const std::string& shown, std::string* error)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const SpawnAttributes attributes;
    if (!attributes.ok())
        return Fail(error, "cannot start " + shown + ": cannot prepare the process attributes");
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, path.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (result != 0)
        return Fail(error, "cannot start " + shown + ": " + ErrnoText(result));
    return pid;
}

// Waits for the child; returns its wait status, or nothing with `error` set.
std::optional<int> Wait(pid_t pid, const std::string& shown, std::string* error)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            Fail(error, "cannot wait for " + shown + ": " + ErrnoText(errno));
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
            *error = "ended by signal " + std::to_string(signal);
        return 128 + signal;
    }
    return Fail(error, "the program ended in an unknown way");
}

int RunDirectly(const Program& program, std::vector<std::string> args, std::string* error)
{
    const pid_t pid = Spawn(program.path, std::move(args), program.shown, error);
    if (pid == -1)
        return -1;
    const auto status = Wait(pid, program.shown, error);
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
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : folder + "/marlobe-console";
}

std::optional<int> ReadExitCode(const std::string& statusFile)
{
    const int fd = ::open(statusFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return std::nullopt;
    std::string text;
    char buffer[16];
    while (text.size() <= 8) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == -1 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    // The helper writes one exit code, 0 to 255, and a line end.
    if (text.size() < 2 || text.back() != '\n')
        return std::nullopt;
    int code = -1;
    const char* end = text.data() + text.size() - 1;
    const auto [next, ec] = std::from_chars(text.data(), end, code);
    if (ec != std::errc() || next != end || code < 0 || code > 255)
        return std::nullopt;
    return code;
}

int RunInTerminal(const std::string& terminal, const std::string& helper, const Program& program,
    const std::vector<std::string>& args, std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marlobe-console-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return Fail(error, "cannot make a temporary folder for the terminal: " + ErrnoText(errno));

    // The terminal may start its command elsewhere, so the report's path must not depend on our folder.
    folder = Absolute(folder);
    const std::string statusFile = folder + "/status";
    std::vector<std::string> command {helper, statusFile, program.path};
    command.insert(command.end(), args.begin() + 1, args.end());
    std::vector<std::string> argv = TerminalCommand(terminal, command);
    const std::string terminalPath = argv.front();

    int result = -1;
    const pid_t pid = Spawn(terminalPath, std::move(argv), terminalPath, error);
    if (pid != -1 && Wait(pid, terminalPath, error)) {
        // How the terminal itself ended says nothing about the program; only the helper's report does.
        if (const auto code = ReadExitCode(statusFile))
            result = *code;
        else
            Fail(error, "the terminal ended without reporting the program's exit code");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}

} // namespace

int RunProcessAndWait(const TCommand& command, std::uint16_t showCmd, std::string* error)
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

    if (showCmd != ShowHide && HasDisplay()) {
        const std::string terminal = FindTerminal();
        const std::string helper = ConsoleHelper();
        if (!terminal.empty() && !helper.empty() && IsExecutableFile(helper))
            return RunInTerminal(terminal, helper, *program, args, error);
    }
    return RunDirectly(*program, std::move(args), error);
}

void SetConsoleHelperPath(std::string path)
{
    const std::lock_guard lock(helperMutex);
    helperPath = std::move(path);
}

} // namespace platform
