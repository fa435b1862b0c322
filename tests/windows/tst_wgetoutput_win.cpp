// What GNU Wget for Windows prints reaches the process runner's reader through the console host: the real
// wget.exe fetches a file that a loopback server of this test trickles, into a folder with a blank and
// a letter outside ASCII in its name (GNU Wget for Windows
// reads its arguments in the ANSI code page). The reader gets, on the waiting thread, Wget's lines
// ending "\n" and its bar's redraws ending "\r" with rising percents; the exit code is Wget's and the file
// the server's. A 404 gives Wget's own error line and code 8. Without the host, or when the host cannot
// start the program, the runner runs it as it would unread.
//
//   tst_wgetoutput_win <marlobe-console.exe> <wget.exe>

// Winsock's header must come before windows.h, which WinCheck.h includes.
#include <winsock2.h>

#include "core/util/ArgvQuote.h"
#include "platform/ProcessRunner.h"
#include "tests/windows/WinCheck.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using wincheck::Check;
using wincheck::CheckEqual;

namespace {

constexpr int kChunks = 16;
constexpr int kChunkBytes = 8192;
constexpr DWORD kChunkPauseMilliseconds = 150;

std::string Body()
{
    std::string body(static_cast<std::size_t>(kChunks) * kChunkBytes, '\0');
    unsigned state = 12345;
    for (char& c : body) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return body;
}

// Serves /file.bin slowly, anything else as 404, one connection after another, until stopped.
class LoopbackServer final
{
public:
    LoopbackServer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 4) == 0
            && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackServer()
    {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }

private:
    void Serve()
    {
        for (;;) {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (request.starts_with("GET /file.bin ")) {
                const std::string body = Body();
                Send(client,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
                for (std::size_t at = 0; at < body.size(); at += kChunkBytes) {
                    Sleep(kChunkPauseMilliseconds);
                    Send(client, body.substr(at, kChunkBytes));
                }
            } else {
                Send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    static void Send(SOCKET client, const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const int n = send(client, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

// ctest hands the build's paths as the host spells them; Wine shows the host's root as Z:.
std::string WindowsPath(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path.starts_with('\\') ? "Z:" + path : path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(wincheck::Wide(path).c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run
{
    int code = 0;
    std::string output;
    std::string error;
    bool onWaitingThread = true;
};

Run RunWget(const std::string& wget, const std::string& folder, const std::string& url)
{
    TCommand command;
    command.program = wget;
    command.line = QuoteArgument(wget) + " --no-proxy --tries=1 --directory-prefix=" + QuoteArgument(folder) + " "
        + QuoteArgument(url);
    Run run;
    const DWORD thread = GetCurrentThreadId();
    run.code = platform::RunProcessAndWait(command, platform::ShowShow, &run.error, [&](std::string_view bytes) {
        run.onWaitingThread = run.onWaitingThread && GetCurrentThreadId() == thread;
        run.output += bytes;
    });
    return run;
}

// The percents of the bar's redraws, the pieces that end with "\r", in their order.
// Whether a line beginning so reached the reader finished (ending "\n"). A snapshot taken while Wget was
// writing it gives its start first as the line being drawn, ended "\r", so it may follow either.
bool HasFinishedLine(const std::string& output, const std::string& start)
{
    for (std::size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
        const bool begins = at == 0 || output[at - 1] == '\n' || output[at - 1] == '\r';
        const std::size_t end = output.find_first_of("\r\n", at);
        if (begins && end != std::string::npos && output[end] == '\n')
            return true;
    }
    return false;
}

std::vector<int> RedrawnPercents(const std::string& output)
{
    std::vector<int> percents;
    std::size_t begin = 0;
    for (std::size_t end = output.find_first_of("\r\n"); end != std::string::npos;
         begin = end + 1, end = output.find_first_of("\r\n", begin)) {
        if (output[end] != '\r')
            continue;
        const std::string piece = output.substr(begin, end - begin);
        const std::size_t sign = piece.find('%');
        std::size_t digits = sign;
        while (digits > 0 && digits != std::string::npos && piece[digits - 1] >= '0' && piece[digits - 1] <= '9')
            --digits;
        if (sign != std::string::npos && digits < sign)
            percents.push_back(std::stoi(piece.substr(digits, sign - digits)));
    }
    return percents;
}

void DownloadIsRead(const std::string& wget, const std::string& folder, int port)
{
    const std::string file = folder + "\\file.bin";
    DeleteFileW(wincheck::Wide(file).c_str());
    const Run run = RunWget(wget, folder, "http://127.0.0.1:" + std::to_string(port) + "/file.bin");
    std::printf("What the reader got:\n%s\n", wincheck::Shown(run.output).c_str());
    CheckEqual(run.code, 0, "Wget's exit code");
    CheckEqual(run.error, "", "no error");
    Check(run.onWaitingThread, "the reader is called on the waiting thread");
    const std::string body = Body();
    Check(ReadAll(file) == body, "the file is byte for byte the server's");
    Check(HasFinishedLine(run.output, "Length: " + std::to_string(body.size()) + " "), "a Length: line");
    Check(HasFinishedLine(run.output, "Saving to: "), "a Saving to: line");
    Check(run.output.find("saved [" + std::to_string(body.size()) + "/" + std::to_string(body.size()) + "]\n")
            != std::string::npos,
        "a finished saved [n/n] line");
    const std::vector<int> percents = RedrawnPercents(run.output);
    std::string shown;
    for (const int percent : percents)
        shown += std::to_string(percent) + " ";
    Check(percents.size() >= 3, "several redraws of the bar: " + shown);
    bool rising = !percents.empty() && percents.back() > percents.front();
    for (std::size_t i = 1; i < percents.size(); ++i)
        rising = rising && percents[i] >= percents[i - 1];
    Check(rising, "the redraws' percents rise: " + shown);
}

void NotFoundIsRead(const std::string& wget, const std::string& folder, int port)
{
    const Run run = RunWget(wget, folder, "http://127.0.0.1:" + std::to_string(port) + "/missing.bin");
    CheckEqual(run.code, 8, "Wget's exit code for a server's error");
    Check(run.output.find("ERROR 404: Not Found.\n") != std::string::npos,
        "Wget's error line: " + wincheck::Shown(run.output));
}

void WithoutTheHost(const std::string& wget, const std::string& folder, int port)
{
    platform::SetConsoleHelperPath(folder + "\\no-such-host.exe");
    const std::string file = folder + "\\file.bin";
    DeleteFileW(wincheck::Wide(file).c_str());
    const Run run = RunWget(wget, folder, "http://127.0.0.1:" + std::to_string(port) + "/file.bin");
    CheckEqual(run.code, 0, "without the host Wget still runs");
    CheckEqual(run.output, "", "and nothing is read");
    Check(ReadAll(file) == Body(), "and the file is saved");
}

void ProgramThatCannotStart(const std::string& host, const std::string& folder)
{
    platform::SetConsoleHelperPath(host);
    const Run run = RunWget(folder + "\\no-such-wget.exe", folder, "http://127.0.0.1:1/");
    CheckEqual(run.code, -1, "a program that cannot be started gives -1 through the host");
    Check(run.error.starts_with("cannot start the program: "), "with the system's reason: " + run.error);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[2]).empty()) {
        std::printf("SKIP: no wget.exe given (scripts/windows-build.sh unpacks the one of shared/windows)\n");
        return 77;
    }
    const std::string host = WindowsPath(argv[1]);
    const std::string wget = WindowsPath(argv[2]);
    const std::string folder = wincheck::OwnFolder() + "\\saved here \u00fc";
    CreateDirectoryW(wincheck::Wide(folder).c_str(), nullptr);
    LoopbackServer server;
    if (!Check(server.Port() != 0, "the loopback server listens"))
        return wincheck::Summary();

    platform::SetConsoleHelperPath(host);
    DownloadIsRead(wget, folder, server.Port());
    NotFoundIsRead(wget, folder, server.Port());
    ProgramThatCannotStart(host, folder);
    WithoutTheHost(wget, folder, server.Port());
    return wincheck::Summary();
}
