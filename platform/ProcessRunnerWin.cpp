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

// Job texts are UTF-8; the ANSI functions would read them in the ANSI code page and garble the rest.
bool ToWide(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) == n;
}

std::string ToUtf8(const wchar_t* text, int length)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// In UTF-8, like every other text of the program.
std::string SystemMessage(DWORD code)
{
    wchar_t buffer[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
        sizeof buffer / sizeof buffer[0], nullptr);
    std::string text = ToUtf8(buffer, static_cast<int>(n));
    // The system's messages end with a full stop and a line end; the error box adds its own full stop.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

int RunProcessAndWait(const TCommand& command, std::uint16_t showCmd, std::string* error)
{
    if (error != nullptr)
        error->clear();
    std::wstring wide;
    if (!ToWide(command.line, wide))
        return Fail(error, "the command line is not valid UTF-8");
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
