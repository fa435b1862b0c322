#include "platform/ProcessRunner.h"

#include "os/WideText.h"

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

} // namespace

int RunProcessAndWait(const TCommand& command, std::uint16_t showCmd, std::string* error, const OutputSink&)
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

    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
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

void SetTerminalHandOffWait(std::chrono::milliseconds) { }

} // namespace platform
