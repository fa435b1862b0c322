// The terminal helper's relay against Wget on a terminal directly.
//
// A server of the benchmark's own on the loopback sends a file of --mb megabytes (2048 by default) to the
// real wget, which saves it to /dev/null, in turn (the order alternating from run to run)
//   - directly on a pseudo-terminal of the benchmark's, as in a terminal window, and
//   - through the helper on such a terminal, which runs wget on a terminal of its own and relays it, with
//     the report and the output channel read as the runner reads them.
// The benchmark reads its terminal as a window would and throws the text away. It takes the time from the
// start to the end of each run and, for the helper, the processor time the helper used itself (not wget's),
// read from /proc before it is reaped. It prints every run, the medians and their ratio.
//
// Usage: bench_relay [--mb N] [--runs N] [--wget PATH]

#include "tests/support/TerminalSpawn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sends `bytes` zeros to every client that asks, one client at a time, until told to stop.
class Server
{
public:
    explicit Server(long long bytes)
        : bytes_(bytes)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ == -1 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Server()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const { return port_; }

private:
    void Serve()
    {
        std::vector<char> block(1 << 20, 0);
        while (!stop_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client == -1)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + std::to_string(bytes_) + "\r\nConnection: close\r\n\r\n";
            bool ok = ::write(client, head.data(), head.size()) == static_cast<ssize_t>(head.size());
            for (long long left = bytes_; ok && left > 0;) {
                const auto size
                    = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
                const ssize_t n = ::write(client, block.data(), size);
                ok = n > 0;
                left -= ok ? n : 0;
            }
            ::close(client);
        }
    }

    long long bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

struct Sample
{
    double seconds = 0;
    double helperCpuSeconds = 0;
    long long copied = 0; // bytes that came through the output channel
    int status = 0;
};

// The processor time of a process, itself only (its one thread), in seconds; readable while it is a
// zombie. The scheduler's figure, in nanoseconds: utime and stime count whole clock ticks.
double OwnCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = -1;
    stat >> nanoseconds;
    return nanoseconds / 1e9;
}

void Drain(int fd, long long* count)
{
    std::array<char, 64 * 1024> buffer {};
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0 && count != nullptr)
            *count += n;
        if (n <= 0 && !(n == -1 && errno == EINTR))
            return;
    }
}

// Runs `argv` on a terminal of ours, in a session of its own, reading the terminal (and, when given, the
// helper's report and output) until it ends.
Sample RunOnPty(const std::vector<std::string>& args, int report, int output)
{
    Sample sample;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master == -1 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("posix_openpt");
        std::exit(1);
    }
    const winsize size {24, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);
    const std::string slave = ::ptsname(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    const auto start = Clock::now();
    int result = 0;
    const pid_t pid = SpawnOnTerminal(slave, args, result);
    if (result != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args.front().c_str(), std::strerror(result));
        std::exit(1);
    }

    while (true) {
        pollfd fds[3] = {{master, POLLIN, 0}, {report, POLLIN, 0}, {output, POLLIN, 0}};
        ::poll(fds, 3, 20);
        if ((fds[0].revents & POLLIN) != 0)
            Drain(master, nullptr);
        if (report != -1 && fds[1].revents != 0)
            Drain(report, nullptr);
        if (output != -1 && fds[2].revents != 0)
            Drain(output, &sample.copied);
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
    }
    sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sample.helperCpuSeconds = OwnCpuSeconds(pid);
    ::waitpid(pid, &sample.status, 0);
    Drain(master, nullptr);
    if (output != -1)
        Drain(output, &sample.copied);
    ::close(master);
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char** argv)
{
    long long megabytes = 2048;
    int runs = 5;
    std::string wget = "/usr/bin/wget";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--mb")
            megabytes = std::atoll(argv[i + 1]);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--wget")
            wget = argv[i + 1];
    }
    const long long bytes = megabytes * 1024 * 1024;
    const Server server(bytes);
    if (server.Port() == 0) {
        std::fputs("cannot listen on the loopback\n", stderr);
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/file";
    const std::vector<std::string> direct {wget, "--no-config", "-O", "/dev/null", url};

    std::printf("%lld MB from the loopback with %s, %d runs each, alternating\n", megabytes, wget.c_str(), runs);
    std::printf("%-4s %-8s %10s %12s %10s %12s\n", "run", "how", "seconds", "helper cpu s", "cpu %", "copied bytes");
    std::vector<double> directTimes;
    std::vector<double> helperTimes;
    std::vector<double> helperCpu;
    for (int run = 0; run < runs * 2; ++run) {
        const bool throughHelper = (run % 2 == 0) == ((run / 2) % 2 == 0);
        Sample sample;
        if (throughHelper) {
            char folder[] = "/tmp/bench-relay-XXXXXX";
            if (::mkdtemp(folder) == nullptr)
                return 1;
            const std::string reportPath = std::string(folder) + "/report";
            const std::string outputPath = std::string(folder) + "/output";
            ::mkfifo(reportPath.c_str(), 0600);
            ::mkfifo(outputPath.c_str(), 0600);
            const int report = ::open(reportPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int output = ::open(outputPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::vector<std::string> args {CONSOLE_HELPER, reportPath, "/tmp"};
            args.insert(args.end(), direct.begin(), direct.end());
            sample = RunOnPty(args, report, output);
            ::close(report);
            ::close(output);
            ::unlink(reportPath.c_str());
            ::unlink(outputPath.c_str());
            ::rmdir(folder);
            helperTimes.push_back(sample.seconds);
            helperCpu.push_back(100.0 * sample.helperCpuSeconds / sample.seconds);
        } else {
            sample = RunOnPty(direct, -1, -1);
            directTimes.push_back(sample.seconds);
        }
        if (!WIFEXITED(sample.status) || WEXITSTATUS(sample.status) != 0) {
            std::fprintf(stderr, "run %d failed (wait status %d)\n", run + 1, sample.status);
            return 1;
        }
        if (throughHelper)
            std::printf("%-4d %-8s %10.3f %12.3f %10.2f %12lld\n", run + 1, "helper", sample.seconds,
                sample.helperCpuSeconds, helperCpu.back(), sample.copied);
        else
            std::printf("%-4d %-8s %10.3f %12s %10s %12s\n", run + 1, "direct", sample.seconds, "", "", "");
        std::fflush(stdout);
    }
    const double directMedian = Median(directTimes);
    const double helperMedian = Median(helperTimes);
    std::printf("median: direct %.3f s, helper %.3f s, ratio %.3fx; helper's own cpu %.2f %% of one core\n",
        directMedian, helperMedian, helperMedian / directMedian, Median(helperCpu));
    return 0;
}
