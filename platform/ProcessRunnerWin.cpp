#include "platform/ProcessRunner.h"

#include "core/jobs/StopRequest.h"
#include "os/WideText.h"
#include "platform/ConsoleHost.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

// CreateProcess takes no longer line.
constexpr std::size_t MaxCommandLine = 32767;

int Fail(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return -1;
}

// In UTF-8, like every other text of the program.
std::string SystemMessage(DWORD code)
{
    wchar_t buffer[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
        sizeof buffer / sizeof buffer[0], nullptr);
    std::string text = WideToUtf8(std::wstring_view(buffer, n));
    // The system's messages end with a full stop and a line end; the error box adds its own full stop.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// The console host's path as set; empty: marlobe-console.exe beside this program.
std::mutex hostPathMutex;
std::string hostPath;

// An inheritable pipe end exists only while the host is started under this lock, so that no other job's
// host inherits it and keeps it open.
std::mutex inheritMutex;

// What the console shows is read while the host runs; more often than Wget redraws.
constexpr DWORD kReadMilliseconds = 50;
constexpr DWORD kPipeBytes = 1 << 16;

std::wstring HostPath()
{
    {
        const std::lock_guard lock(hostPathMutex);
        if (!hostPath.empty())
            return WidePath(hostPath);
    }
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            return path.substr(0, path.find_last_of(L"\\/") + 1) + L"marlobe-console.exe";
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Reads what lies in the pipe without waiting for more: the host may be gone while a handle that leaked
// elsewhere keeps the pipe open.
void Drain(HANDLE pipe, const OutputSink& output)
{
    char buffer[16384];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0)
            return;
        output(std::string_view(buffer, got));
    }
}

// A job object for one run: what is started in it, and all that it starts, ends together on a stop. The
// handle's end leaves them running (no JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE): a download goes on in its
// console when the program ends, as it does elsewhere.
class RunJob
{
public:
    explicit RunJob(TStopRequest* stop)
        : handle_(stop != nullptr ? CreateJobObjectW(nullptr, nullptr) : nullptr)
    {
    }
    ~RunJob()
    {
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    RunJob(const RunJob&) = delete;
    RunJob& operator=(const RunJob&) = delete;

    // CreateProcessW with the process put in the job before it runs a single instruction.
    bool Start(
        std::vector<wchar_t>& line, BOOL inherit, DWORD flags, STARTUPINFOW& startup, PROCESS_INFORMATION& process)
    {
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags | CREATE_SUSPENDED, nullptr, nullptr,
                &startup, &process))
            return false;
        // A job the system will not nest is no reason not to run.
        if (handle_ != nullptr && !AssignProcessToJobObject(handle_, process.hProcess)) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
        ResumeThread(process.hThread);
        return true;
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Ends the job's processes on a stop while it lives; says whether a stop came.
class StopWatch
{
public:
    StopWatch(TStopRequest* stop, HANDLE job, HANDLE process)
        : registration_(stop, [this, job, process] {
            stopped_ = true;
            if (job == nullptr || !TerminateJobObject(job, 1))
                TerminateProcess(process, 1);
        })
    {
    }
    bool Stopped() const { return stopped_; }

private:
    std::atomic<bool> stopped_ {false};
    TStopRequest::Registration registration_;
};

// Runs the line through the console host, which shows the same console and hands back the program's exit
// code; nothing when the host is missing or could not start the program, and the caller runs it itself.
std::optional<int> RunThroughHost(const TCommand& command, const std::wstring& wide, std::uint16_t showCmd,
    const OutputSink& output, TStopRequest* stop, bool& stopped)
{
    const std::wstring host = HostPath();
    if (host.empty() || GetFileAttributesW(host.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;

    SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    RunJob job(stop);
    {
        const std::lock_guard lock(inheritMutex);
        if (!CreatePipe(&readEnd, &writeEnd, &inheritable, kPipeBytes))
            return std::nullopt;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        std::wstring hostLine
            = L"\"" + host + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd)) + L" " + wide;
        std::vector<wchar_t> line(hostLine.begin(), hostLine.end());
        line.push_back(L'\0');
        // The console is titled as the program's own would be, not after the host.
        std::wstring title = WidePath(command.program);
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = showCmd;
        startup.lpTitle = title.empty() ? nullptr : title.data();
        const bool started = hostLine.size() <= MaxCommandLine
            && job.Start(line, TRUE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, startup, process);
        CloseHandle(writeEnd);
        if (!started) {
            CloseHandle(readEnd);
            return std::nullopt;
        }
    }
    CloseHandle(process.hThread);

    {
        const StopWatch watch(stop, job.Get(), process.hProcess);
        for (;;) {
            const bool ended = WaitForSingleObject(process.hProcess, kReadMilliseconds) == WAIT_OBJECT_0;
            Drain(readEnd, output);
            if (ended)
                break;
        }
        stopped = watch.Stopped();
    }
    CloseHandle(readEnd);
    DWORD exitCode = 0;
    const BOOL gotCode = GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (!gotCode || exitCode == kConsoleHostCannotStart)
        return std::nullopt;
    return static_cast<int>(exitCode);
}

} // namespace

int RunProcessAndWait(
    const TCommand& command, std::uint16_t showCmd, std::string* error, const OutputSink& output, TStopRequest* stop)
{
    if (error != nullptr)
        error->clear();
    // Job texts are UTF-8; the ANSI functions would read them in the ANSI code page and garble the rest.
    const std::optional<std::wstring> converted = Utf8ToWide(command.line);
    if (!converted)
        return Fail(error, "the command line is not valid UTF-8");
    const std::wstring& wide = *converted;
    if (wide.size() > MaxCommandLine)
        return Fail(error, "the command line is longer than 32767 characters");

    if (output) {
        bool stopped = false;
        const std::optional<int> code = RunThroughHost(command, wide, showCmd, output, stop, stopped);
        if (stopped) {
            stop->ConfirmEnded();
            return Fail(error, std::string(kStoppedReason));
        }
        if (code)
            return *code;
    }

    // CreateProcessW may write into the line, so it gets a copy of its own.
    std::vector<wchar_t> line(wide.begin(), wide.end());
    line.push_back(L'\0');

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCmd;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);

    RunJob job(stop);
    if (!job.Start(line, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, startup, process))
        return Fail(error, "cannot start the program: " + SystemMessage(GetLastError()));

    bool stopped = false;
    {
        const StopWatch watch(stop, job.Get(), process.hProcess);
        WaitForSingleObject(process.hProcess, INFINITE);
        stopped = watch.Stopped();
    }
    DWORD exitCode = 0;
    const BOOL gotCode = GetExitCodeProcess(process.hProcess, &exitCode);
    const DWORD lastError = GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (stopped) {
        stop->ConfirmEnded();
        return Fail(error, std::string(kStoppedReason));
    }
    if (!gotCode)
        return Fail(error, "cannot read the program's exit code: " + SystemMessage(lastError));
    return static_cast<int>(exitCode);
}

void SetConsoleHelperPath(std::string path)
{
    const std::lock_guard lock(hostPathMutex);
    hostPath = std::move(path);
}

void SetTerminalHandOffWait(std::chrono::milliseconds) { }

} // namespace platform
