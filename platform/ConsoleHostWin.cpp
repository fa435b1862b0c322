// marlobe-console.exe: see platform/ConsoleHost.h.

#include "core/jobs/ConsoleScreen.h"
#include "os/WideText.h"
#include "platform/ConsoleHost.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Wget redraws its bar five times a second; reading a little more often misses few of its states.
constexpr DWORD kPollMilliseconds = 150;
// How long a closed window's console gives the program to end before the host ends itself.
constexpr DWORD kCloseWaitMilliseconds = 3000;

HANDLE wgetProcess = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // The program in the same console gets the event too and decides; its exit code is handed back.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The closed window ends the program as well: hand back its code, as when it ran in the console alone.
    DWORD code = 0;
    if (wgetProcess != nullptr && WaitForSingleObject(wgetProcess, kCloseWaitMilliseconds) == WAIT_OBJECT_0
        && GetExitCodeProcess(wgetProcess, &code))
        ExitProcess(code);
    return FALSE;
}

struct Arguments
{
    HANDLE pipe = nullptr;
    std::wstring line;
};

// The runner quotes the host's path and writes one blank between the parts.
Arguments Parse(const wchar_t* commandLine)
{
    std::wstring_view rest(commandLine);
    if (!rest.empty() && rest.front() == L'"') {
        const std::size_t close = rest.find(L'"', 1);
        rest.remove_prefix(close == std::wstring_view::npos ? rest.size() : close + 1);
    } else {
        const std::size_t blank = rest.find(L' ');
        rest.remove_prefix(blank == std::wstring_view::npos ? rest.size() : blank);
    }
    while (!rest.empty() && rest.front() == L' ')
        rest.remove_prefix(1);
    std::uintptr_t value = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= L'0' && rest[digits] <= L'9')
        value = value * 10 + static_cast<std::uintptr_t>(rest[digits++] - L'0');
    Arguments arguments;
    if (digits == 0 || digits >= rest.size() || rest[digits] != L' ')
        return arguments;
    arguments.pipe = reinterpret_cast<HANDLE>(value);
    arguments.line = std::wstring(rest.substr(digits + 1));
    return arguments;
}

// The rows from the top down to the cursor's, each as wide as the buffer.
bool ReadScreen(HANDLE console, std::vector<std::string>& rows, std::size_t& cursorRow)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= 0 || info.dwCursorPosition.Y < 0)
        return false;
    const auto width = static_cast<std::size_t>(info.dwSize.X);
    cursorRow = static_cast<std::size_t>(info.dwCursorPosition.Y);
    std::wstring cells((cursorRow + 1) * width, L' ');
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(console, cells.data(), static_cast<DWORD>(cells.size()), COORD {0, 0}, &read))
        return false;
    rows.clear();
    for (std::size_t row = 0; row <= cursorRow; ++row)
        rows.push_back(platform::WideToUtf8(std::wstring_view(cells).substr(row * width, width)));
    return true;
}

// A runner that stopped reading costs the text, never the program.
void Send(HANDLE& pipe, const std::string& bytes)
{
    std::size_t done = 0;
    while (pipe != nullptr && done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) {
            CloseHandle(pipe);
            pipe = nullptr;
        }
        done += written;
    }
}

} // namespace

int main()
{
    Arguments arguments = Parse(GetCommandLineW());
    if (arguments.line.empty())
        return static_cast<int>(platform::kConsoleHostCannotStart);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    // In this console, with nothing of the host's inherited: the pipe is the runner's alone.
    std::vector<wchar_t> line(arguments.line.begin(), arguments.line.end());
    line.push_back(L'\0');
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process))
        return static_cast<int>(platform::kConsoleHostCannotStart);
    wgetProcess = process.hProcess;
    CloseHandle(process.hThread);

    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE pipe = console == INVALID_HANDLE_VALUE ? nullptr : arguments.pipe;
    TConsoleScreen screen;
    std::vector<std::string> rows;
    std::size_t cursorRow = 0;
    for (;;) {
        const bool ended = WaitForSingleObject(process.hProcess, kPollMilliseconds) == WAIT_OBJECT_0;
        if (pipe != nullptr && ReadScreen(console, rows, cursorRow))
            Send(pipe, screen.Update(rows, cursorRow));
        if (ended)
            break;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
