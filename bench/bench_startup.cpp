// Start-up of the program against a bare Qt window with the same shape.
//
// The driver starts an X server of its own, then starts the two programs in turn (the order alternates
// from run to run), each with a fresh HOME, and takes for each run
//   - the time from just before the process is spawned until its window is mapped and viewable, found by
//     polling xdotool every 5 ms; the polling costs the same for both programs, so it cancels in the ratio;
//   - the peak resident memory (VmHWM) once the window is shown and the program has had a moment to idle.
// Then it kills the program. It prints every run, the medians and the ratios to the bare window.
//
// Both are measured twice: with a fresh home on every run (a first start, when the program writes its
// settings file) and with a home kept from run to run (every later start).
//
// Usage: bench_startup [--runs N] [--idle-ms N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Program
{
    const char* label;
    std::string path;
    std::string title; // the main window's title, matched exactly
};

struct Sample
{
    double ms = 0;
    long hwmKiB = 0;
};

// Environment for a child: the caller's, with the given names replaced.
class Environment
{
public:
    explicit Environment(const std::vector<std::pair<std::string, std::string>>& overrides)
    {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            const bool replaced
                = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return o.first == name; });
            if (!replaced)
                entries_.push_back(entry);
        }
        for (const auto& [name, value] : overrides)
            entries_.push_back(name + "=" + value);
        for (auto& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

pid_t Spawn(const std::vector<std::string>& argv, char** env, const std::string& output, bool searchPath)
{
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env)
                              : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), std::strerror(rc));
        return -1;
    }
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (Exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    WaitExit(pid);
}

long StatusField(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// An X server of our own: the display number comes back through -displayfd. It must not reset when its
// last client leaves, or the next program might find it in the middle of a reset.
class XServer
{
public:
    bool Start(const fs::path& log)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> argv {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
            "-nolisten", "tcp", "-noreset"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            std::fprintf(stderr, "cannot start Xvfb: %s\n", std::strerror(rc));
            pid_ = -1;
            return false;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        display_ = ":" + number;
        return true;
    }
    ~XServer()
    {
        if (pid_ > 0)
            Stop(pid_);
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool WindowVisible(const std::string& title, char** env)
{
    const pid_t pid
        = Spawn({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, env, "/dev/null", true);
    return pid > 0 && WaitExit(pid) == 0;
}

fs::path NewHome()
{
    const fs::path home = fs::temp_directory_path()
        / ("bench-startup-" + std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(home / ".config");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    return home;
}

// A run in a fresh home when `kept` is empty, else in that home, which keeps what earlier runs wrote.
std::optional<Sample> Measure(const Program& program, const std::string& display, int idleMs, const fs::path& kept)
{
    const fs::path home = kept.empty() ? NewHome() : kept;
    Environment env({{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()}, {"XDG_RUNTIME_DIR", (home / "runtime").string()}});
    Environment pollEnv({{"DISPLAY", display}});

    const auto start = Clock::now();
    const pid_t pid = Spawn({program.path}, env.Get(), (home / "output.log").string(), false);
    if (pid < 0) {
        std::error_code ignored;
        if (kept.empty())
            fs::remove_all(home, ignored);
        return std::nullopt;
    }
    std::optional<Sample> sample;
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (WindowVisible(program.title, pollEnv.Get())) {
            Sample s;
            s.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
            s.hwmKiB = StatusField(pid, "VmHWM");
            sample = s;
            break;
        }
        if (Exited(pid)) {
            std::fprintf(stderr, "%s ended before showing its window\n", program.label);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!sample) {
        std::fprintf(stderr, "%s: no visible window titled %s; its output:\n", program.label, program.title.c_str());
        std::ifstream log(home / "output.log");
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    }
    if (!Exited(pid))
        Stop(pid);
    std::error_code ignored;
    if (kept.empty())
        fs::remove_all(home, ignored);
    return sample;
}

// At most this much over the bare window: the program's own start-up should not be noticeable.
constexpr double kTimeGoal = 1.05;
constexpr double kMemoryGoal = 1.10;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    int idleMs = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--idle-ms") == 0)
            idleMs = std::max(0, std::atoi(argv[i + 1]));
    }
    for (const char* tool : {"Xvfb", "xdotool"}) {
        const std::string check = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(check.c_str()) != 0) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 77;
        }
    }

    // The folders made here go however the run ends; the X server stops before them.
    struct RemoveAtEnd
    {
        std::vector<fs::path> paths;
        ~RemoveAtEnd()
        {
            for (const fs::path& path : paths) {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        }
    } made;
    const fs::path logDir = fs::temp_directory_path() / ("bench-startup-x-" + std::to_string(getpid()));
    fs::create_directories(logDir);
    made.paths.push_back(logDir);
    XServer x;
    if (!x.Start(logDir / "xvfb.log")) {
        std::fprintf(stderr, "the X server did not start:\n");
        std::ifstream log(logDir / "xvfb.log");
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        return 1;
    }

    const Program programs[2] = {
        {"Dravolt", DRAVOLT_PATH, "Marlobe"},
        {"bare window", BARE_WINDOW_PATH, "BareWindow"},
    };
    std::printf(
        "display %s, %d runs each, memory read %d ms after the window shows\n", x.Display().c_str(), runs, idleMs);

    // One uncounted pair first, so that neither program pays alone for a cold file cache.
    for (const Program& p : programs)
        Measure(p, x.Display(), 0, {});

    // First with a fresh home every time, as on a first start; then with a home that each program keeps
    // from run to run, as on every later start.
    const fs::path keptHomes[2] = {NewHome(), NewHome()};
    made.paths.insert(made.paths.end(), std::begin(keptHomes), std::end(keptHomes));
    for (int k = 0; k < 2; ++k)
        Measure(programs[k], x.Display(), 0, keptHomes[k]);
    for (const bool fresh : {true, false}) {
        std::vector<double> ms[2];
        std::vector<double> hwm[2];
        std::printf("\n%s\n%-4s %-12s %10s %12s\n", fresh ? "fresh home every run" : "home kept from run to run", "run",
            "program", "shown ms", "VmHWM MiB");
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < 2; ++k) {
                const int which = (run % 2 == 0) ? k : 1 - k;
                const auto s = Measure(programs[which], x.Display(), idleMs, fresh ? fs::path() : keptHomes[which]);
                if (!s)
                    return 1;
                ms[which].push_back(s->ms);
                hwm[which].push_back(static_cast<double>(s->hwmKiB) / 1024.0);
                std::printf("%-4d %-12s %10.1f %12.1f\n", run + 1, programs[which].label, s->ms, hwm[which].back());
            }
        }
        std::printf("%-12s %12s %12s %12s %14s\n", "program", "median ms", "min ms", "max ms", "median MiB");
        for (int k = 0; k < 2; ++k)
            std::printf("%-12s %12.1f %12.1f %12.1f %14.1f\n", programs[k].label, Median(ms[k]),
                *std::min_element(ms[k].begin(), ms[k].end()), *std::max_element(ms[k].begin(), ms[k].end()),
                Median(hwm[k]));
        const double timeRatio = Median(ms[0]) / Median(ms[1]);
        const double memRatio = Median(hwm[0]) / Median(hwm[1]);
        std::printf("ratio Dravolt / bare window (%s): time %.2fx (goal <= %.2fx: %s), memory %.2fx (goal <= %.2fx: "
                    "%s)\n",
            fresh ? "fresh home" : "kept home", timeRatio, kTimeGoal, timeRatio <= kTimeGoal ? "met" : "MISSED",
            memRatio, kMemoryGoal, memRatio <= kMemoryGoal ? "met" : "MISSED");
    }
    return 0;
}
