#include "platform/ProcessRunner.h"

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

std::string SystemMessage(DWORD code)
{
    char buffer[512] = {};
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    // The system's messages end with a full stop and a line end; the error box adds its own full stop.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

int RunProcessAndWait(const TCommand& command, std::uint16_t showCmd, std::string* error)
{
    const std::string& commandLine = command.line;
    if (error != nullptr)
        error->clear();
    if (commandLine.size() > MaxCommandLine)
        return Fail(error, "the command line is longer than 32767 characters");

    // CreateProcessA may write into the line, so it gets a copy of its own.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCmd;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);

    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
            nullptr, nullptr, &startup, &process))
        return Fail(error, "cannot start the program: " + SystemMessage(GetLastError()));

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const BOOL gotCode = GetExitCodeProcess(process.hProcess, &exitCode);
    const DWORD lastError = GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!gotCode)
        return Fail(error, "cannot read the program's exit code: " + SystemMessage(lastError));
    return static_cast<int>(exitCode);
}

// Windows opens the console itself.
void SetConsoleHelperPath(std::string) { }

} // namespace platform
