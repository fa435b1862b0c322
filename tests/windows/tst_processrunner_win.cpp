// The Windows process runner: starts echo_args from folders with a blank and with letters outside the ANSI
// code page in their names, waits for it, and hands back its exit code; the program must see exactly the
// arguments that the UTF-8 line quoted. A program
// that cannot be started gives -1 and a reason.

#include "core/jobs/DownloadThread.h"
#include "core/jobs/StopRequest.h"
#include "core/util/ArgvQuote.h"
#include "platform/ProcessRunner.h"
#include "tests/windows/WinCheck.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

using wincheck::Check;
using wincheck::CheckEqual;

namespace {

// Windows runs the line alone.
TCommand LineOnly(const std::string& line)
{
    TCommand command;
    command.line = line;
    return command;
}

// The first call only measures and the second fills the buffer. The length is passed explicitly,
// so no terminating NUL is counted, and an empty string gives 0 and comes back empty.
std::wstring Wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The way back from Wide, with the same measure-then-fill pair of calls.
std::string Utf8(const std::wstring& wide)
{
    const int n
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string OwnFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    const std::string path = Utf8(std::wstring(buffer, n));
    // Cuts before the last separator, so callers add their own backslash: "C:\b\t.exe" gives
    // "C:\b".
    return path.substr(0, path.find_last_of("\\/"));
}

// Folders with a blank in the name; the second also with letters outside any ANSI code page.
std::string ToolsFolder()
{
    return OwnFolder() + "\\my tools";
}

std::string WideToolsFolder()
{
    // Wide reads this text as UTF-8, so the compiler must encode narrow literals as UTF-8 for the
    // folder to get the intended name.
    return OwnFolder() + "\\my tools \u00fc\u4e0b\u8f7d";
}

std::string EchoArgs(const std::string& folder = ToolsFolder())
{
    return folder + "\\echo_args.exe";
}

// echo_args is built beside this program; the tests run it from the folders above.
bool PrepareTools()
{
    const std::string source = OwnFolder() + "\\echo_args.exe";
    bool ok = true;
    for (const std::string& folder : {ToolsFolder(), WideToolsFolder()}) {
        // The result is ignored because the folder may be left from an earlier run; if it is
        // really missing, the copy below fails and is reported.
        CreateDirectoryW(Wide(folder).c_str(), nullptr);
        // Check stands before "&& ok" so that the second folder is tried and reported even after
        // the first failed. FALSE lets the copy replace an older one.
        ok = Check(CopyFileW(Wide(source).c_str(), Wide(EchoArgs(folder)).c_str(), FALSE) != 0,
                 "copy " + source + " to " + EchoArgs(folder))
            && ok;
    }
    return ok;
}

// Splits the recorded bytes at each NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are
// kept. A file that cannot be opened gives an empty list, which never equals the expected one,
// since that holds at least three entries.
std::vector<std::string> ReadArgs(const std::string& path)
{
    std::vector<std::string> args;
    std::FILE* in = _wfopen(Wide(path).c_str(), L"rb");
    if (in == nullptr)
        return args;
    std::string bytes;
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    std::fclose(in);
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            // The marker makes a record that was cut off differ from the expected argument, even
            // when all its letters arrived.
            args.push_back(bytes.substr(start) + "<no NUL>");
            break;
        }
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void RunsAndReturnsTheExitCode()
{
    struct Row
    {
        const char* name;
        std::string folder;
        std::uint16_t show;
        // Kept as text because it is passed to echo_args as an argument; the check parses it to
        // compare with the runner's result.
        std::string exitCode;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {"hidden, blank and quotes", ToolsFolder(), platform::ShowHide, "7", {"a b", "say \"hi\"", "\"", "tab\there"}},
        {"shown, backslashes", ToolsFolder(), platform::ShowShow, "3", {"C:\\x y\\", "a\\\"b", "\\\\", "end\\"}},
        {"exit code 0", ToolsFolder(), platform::ShowHide, "0", {"plain"}},
        {"exit code 255", ToolsFolder(), platform::ShowHide, "255", {}},
        // Job texts are UTF-8; Wget must get the same characters, whatever the ANSI code page.
        {"hidden, outside the ANSI code page, from a plain folder", ToolsFolder(), platform::ShowHide, "5",
            {"http://h/\u4e0b\u8f7d", "-P", "D:\\\u00c4 \u00d6\\"}},
        {"shown, outside the ANSI code page", WideToolsFolder(), platform::ShowShow, "4",
            {"http://h/\u00fc/\u4e0b\u8f7d?q=\u00e9", "C:\\T\u00e9l\u00e9chargements\\\u30c7\u30fc\u30bf \\",
                "\u00df \U0001F600"}},
    };
    for (const Row& row : rows) {
        const std::string output = row.folder + "\\out file.bin";
        // Without this, a record left by an earlier run or row could pass for this one's.
        DeleteFileW(Wide(output).c_str());
        // Serves both as the source of the command line and as the expected record: program path,
        // output file, exit code, then the row's values.
        std::vector<std::string> expected = {EchoArgs(row.folder), output, row.exitCode};
        expected.insert(expected.end(), row.values.begin(), row.values.end());

        // Put together the way a job's line is: the quoted program path, then the quoted arguments.
        std::string arguments;
        // Starts at 1 because ComposeCommandLine takes the program path at index 0 separately. The
        // blank before each argument separates it from the one before.
        for (std::size_t i = 1; i < expected.size(); ++i)
            arguments += ' ' + QuoteArgument(expected[i]);
        const std::string line = ComposeCommandLine(EchoArgs(row.folder), arguments);

        // Filled beforehand, so that the check for an empty error proves the runner clears it on
        // success.
        std::string error = "not cleared";
        const int code = platform::RunProcessAndWait(LineOnly(line), row.show, &error);
        CheckEqual(code, std::stoll(row.exitCode), std::string(row.name) + ": exit code of " + line);
        CheckEqual(error, "", std::string(row.name) + ": no error");
        CheckEqual(ReadArgs(output), expected, std::string(row.name) + ": the arguments the program saw");
    }
}

void MissingProgram()
{
    const std::string line = ComposeCommandLine(ToolsFolder() + "\\no such program.exe", " x");
    std::string error;
    CheckEqual(
        platform::RunProcessAndWait(LineOnly(line), platform::ShowHide, &error), -1, "a missing program gives -1");
    const std::string prefix = "cannot start the program: ";
    // The size test demands some text after the prefix, and back() can be called because the
    // prefix test already rules out an empty string.
    Check(error.starts_with(prefix) && error.size() > prefix.size() && error.back() != '.' && error.back() != '\n',
        "the reason says why, without a full stop: " + wincheck::Shown(error));
    CheckEqual(
        platform::RunProcessAndWait(LineOnly(line), platform::ShowHide), -1, "and without a place for the reason");
}

void NotUtf8()
{
    std::string error;
    // The bytes FF and FE occur nowhere in valid UTF-8, so the line cannot be converted.
    CheckEqual(platform::RunProcessAndWait(LineOnly(EchoArgs() + " \xff\xfe"), platform::ShowHide, &error), -1,
        "a line that is not UTF-8 gives -1");
    CheckEqual(error, "the command line is not valid UTF-8", "and says so");
}

void OverlongLine()
{
    // CreateProcessW takes at most 32,767 characters with the terminating NUL, so the 32,768
    // letters alone exceed it, however short the folder's path is.
    const std::string line = ComposeCommandLine(EchoArgs(), ' ' + std::string(32768, 'x'));
    std::string error;
    CheckEqual(
        platform::RunProcessAndWait(LineOnly(line), platform::ShowHide, &error), -1, "an overlong line gives -1");
    Check(!error.empty(), "and a reason");
}

// How many processes of this name run now.
int ProcessesNamed(const wchar_t* name)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // The value -1 matches neither the 1 nor the 0 that the callers expect, so a failed snapshot
    // fails their checks.
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    PROCESSENTRY32W entry {};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, name) == 0 ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// A stop ends the program and what it started (cmd and its ping) within a moment, through the run's job.
void StopEndsTheProgramAndItsChildren()
{
    // The ping would last about a minute, far longer than the waits below, so an early end can
    // only come from the stop.
    const std::string line = "cmd.exe /c \"ping -n 60 127.0.0.1 >nul\"";
    for (const std::uint16_t show : {platform::ShowHide, platform::ShowShow}) {
        TStopRequest stop;
        std::string error;
        int code = 0;
        // Set last in the thread, and atomic because this thread polls it. The plain code and
        // error are read only after the join.
        std::atomic<bool> ended {false};
        std::thread run([&] {
            code = platform::RunProcessAndWait(LineOnly(line), show, &error, {}, &stop);
            ended = true;
        });
        // Gives cmd time to start ping before the processes are counted. The count covers the
        // whole system, so another ping.exe would upset it.
        Sleep(1500);
        Check(!ended, "the program runs until it is stopped");
        Check(ProcessesNamed(L"ping.exe") == 1, "the program's child runs");
        const ULONGLONG asked = GetTickCount64();
        stop.Stop();
        // Waits up to ten seconds, well past the two seconds allowed below, so that a slow stop is
        // reported with its time.
        while (!ended && GetTickCount64() - asked < 10'000)
            Sleep(20);
        const ULONGLONG took = GetTickCount64() - asked;
        if (!ended)
            TerminateProcess(GetCurrentProcess(), 99); // a run that does not end would hang the test
        run.join();
        Check(took < 2000, "it ended " + std::to_string(took) + " ms after the stop");
        CheckEqual(code, -1, "a stopped run gives -1");
        CheckEqual(error, std::string(kStoppedReason), "and says it was stopped");
        Check(ProcessesNamed(L"ping.exe") == 0, "the program's child is gone too");
    }
    // A stop that came first: nothing runs.
    TStopRequest stop;
    stop.Stop();
    std::string error;
    const ULONGLONG began = GetTickCount64();
    CheckEqual(platform::RunProcessAndWait(LineOnly(line), platform::ShowHide, &error, {}, &stop), -1,
        "a run stopped before its start gives -1");
    Check(GetTickCount64() - began < 2000, "at once");
    CheckEqual(error, std::string(kStoppedReason), "and says it was stopped");
}

} // namespace

int main()
{
    // Without the copies each row would fail for want of a program; the later tests still run.
    if (PrepareTools())
        RunsAndReturnsTheExitCode();
    MissingProgram();
    NotUtf8();
    OverlongLine();
    StopEndsTheProgramAndItsChildren();
    return wincheck::Summary();
}
