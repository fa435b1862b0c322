// The Windows process runner: starts echo_args from a folder with a blank in its name, waits for it, and
// hands back its exit code; the program must see exactly the arguments that the line quoted. A program
// that cannot be started gives -1 and a reason.

#include "jobs/DownloadThread.h"
#include "platform/ProcessRunner.h"
#include "tests/windows/WinCheck.h"
#include "util/ArgvQuote.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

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

std::string OwnFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/"));
}

std::string ToolsFolder()
{
    return OwnFolder() + "\\my tools";
}

std::string EchoArgs()
{
    return ToolsFolder() + "\\echo_args.exe";
}

// echo_args is built beside this program; the tests run it from a folder whose name has a blank.
bool PrepareTools()
{
    CreateDirectoryA(ToolsFolder().c_str(), nullptr);
    const std::string source = OwnFolder() + "\\echo_args.exe";
    return Check(CopyFileA(source.c_str(), EchoArgs().c_str(), FALSE) != 0, "copy " + source + " to " + EchoArgs());
}

std::vector<std::string> ReadArgs(const std::string& path)
{
    std::vector<std::string> args;
    std::FILE* in = std::fopen(path.c_str(), "rb");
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
        std::uint16_t show;
        std::string exitCode;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {"hidden, blank and quotes", platform::ShowHide, "7", {"a b", "say \"hi\"", "\"", "tab\there"}},
        {"shown, backslashes", platform::ShowShow, "3", {"C:\\x y\\", "a\\\"b", "\\\\", "end\\"}},
        {"exit code 0", platform::ShowHide, "0", {"plain"}},
        {"exit code 255", platform::ShowHide, "255", {}},
    };
    for (const Row& row : rows) {
        const std::string output = ToolsFolder() + "\\out file.bin";
        DeleteFileA(output.c_str());
        std::vector<std::string> expected = {EchoArgs(), output, row.exitCode};
        expected.insert(expected.end(), row.values.begin(), row.values.end());

        // Put together the way a job's line is: the quoted program path, then the quoted arguments.
        std::string arguments;
        for (std::size_t i = 1; i < expected.size(); ++i)
            arguments += ' ' + QuoteArgument(expected[i]);
        const std::string line = ComposeCommandLine(EchoArgs(), arguments);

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
    Check(error.starts_with(prefix) && error.size() > prefix.size() && error.back() != '.' && error.back() != '\n',
        "the reason says why, without a full stop: " + wincheck::Shown(error));
    CheckEqual(
        platform::RunProcessAndWait(LineOnly(line), platform::ShowHide), -1, "and without a place for the reason");
}

void OverlongLine()
{
    const std::string line = ComposeCommandLine(EchoArgs(), ' ' + std::string(32768, 'x'));
    std::string error;
    CheckEqual(
        platform::RunProcessAndWait(LineOnly(line), platform::ShowHide, &error), -1, "an overlong line gives -1");
    Check(!error.empty(), "and a reason");
}

} // namespace

int main()
{
    if (PrepareTools())
        RunsAndReturnsTheExitCode();
    MissingProgram();
    OverlongLine();
    return wincheck::Summary();
}
