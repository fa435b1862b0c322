// Command lines against Windows' own parser: lines made with QuoteArgument must give the values back from
// CommandLineToArgvW, and SplitCommandLine must split any line the way CommandLineToArgvW does.

#include "core/util/ArgvQuote.h"
#include "tests/windows/WinCheck.h"

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include <shellapi.h>

using wincheck::Check;
using wincheck::CheckEqual;

namespace {

std::wstring Wide(std::string_view s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view s)
{
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The arguments that Windows makes of a line. An empty line would give the running program's own path.
std::vector<std::string> WindowsSplit(std::string_view line)
{
    const std::wstring wide = Wide(line);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> args;
    if (argv == nullptr) {
        Check(false, "CommandLineToArgvW failed on " + wincheck::Shown(line));
        return args;
    }
    for (int i = 0; i < count; ++i)
        args.push_back(Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// kValues that need quoting for one reason or another, and some that need none.
const std::vector<std::string> kValues = {
    "plain",
    "http://example.com/a?b=c&d=e",
    "a b",
    " leading and trailing ",
    "a\tb",
    "\t",
    " ",
    "\"",
    "\"\"",
    "\"\"\"",
    "say \"hi\"",
    "a\"b",
    "\\",
    "\\\\",
    "a\\b",
    "a\\\\b",
    "a\\",
    "a b\\",
    "a b\\\\\\",
    "a\\\"b",
    "a\\\\\"b",
    "\\\"",
    "\\\\\\\"\"",
    "C:\\Program Files\\GNU Wget\\",
    "\\\\server\\share name\\",
    "-P C:\\x y",
    "caf\xC3\xA9 \xE2\x82\xAC",
};

std::string QuotedLine(std::string_view program, const std::vector<std::string>& values)
{
    std::string line(program);
    for (const std::string& value : values)
        line += ' ' + QuoteArgument(value);
    return line;
}

void EachValueAlone()
{
    for (const std::string& value : kValues) {
        const std::string line = QuotedLine("prog", {value});
        CheckEqual(WindowsSplit(line), {"prog", value}, "CommandLineToArgvW of " + wincheck::Shown(line));
    }
}

void AllValuesInOneLine()
{
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), kValues.begin(), kValues.end());
    const std::string line = QuotedLine("prog", kValues);
    CheckEqual(WindowsSplit(line), expected, "all values in one line");
    CheckEqual(SplitCommandLine(line), expected, "SplitCommandLine of all values in one line");
}

// The program path follows its own rule: quoted up to the next quote, backslashes taken as they are, so it
// is quoted by plain quotes and not by QuoteArgument.
void ProgramPaths()
{
    struct Row
    {
        std::string program;
        std::string path;
    };
    const std::vector<Row> rows = {
        {"prog", "prog"},
        {"C:\\Wget\\wget.exe", "C:\\Wget\\wget.exe"},
        {"\"C:\\Program Files\\GNU Wget\\wget.exe\"", "C:\\Program Files\\GNU Wget\\wget.exe"},
        {"\"C:\\my tools\\\"", "C:\\my tools\\"},
        {"\"C:\\a\\\\b c\\\\\"", "C:\\a\\\\b c\\\\"},
        {"\"C:\\Wget\\wget.exe\"", "C:\\Wget\\wget.exe"},
        {"C:\\dir\\", "C:\\dir\\"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> expected = {row.path, "a b", "c\\"};
        const std::string line = QuotedLine(row.program, {"a b", "c\\"});
        CheckEqual(WindowsSplit(line), expected, "CommandLineToArgvW of " + wincheck::Shown(line));
        CheckEqual(SplitCommandLine(line), expected, "SplitCommandLine of " + wincheck::Shown(line));
    }
}

// Lines as a user may type them, not made by QuoteArgument: both splitters must agree.
void SameSplitAsWindows()
{
    const std::vector<std::string> lines = {
        "prog",
        "prog ",
        "prog a",
        "prog  a\t\tb  ",
        "prog a\"b c\"d",
        "prog \"a\"\"b\"",
        "prog \"a\"\"\"b\"",
        "prog \"\"\"\"",
        "prog \"\"\"\"\"\"",
        "prog \"\"\"a b\"\"\"",
        "prog \"\" \"\"",
        "prog \"unterminated",
        "prog \"trailing space ",
        "prog a\\\\\\\"b",
        "prog a\\\\\\\\\"b c\"",
        "prog \\\\\\",
        "prog a\\\\ \\\\\"\"",
        "\"C:\\my tools\\prog.exe\"a b",
        "\"C:\\my tools\\prog.exe",
        "\"\" a",
        "C:\\a\"b c\" d",
        "prog caf\xC3\xA9 \"\xE2\x82\xAC x\"",
    };
    for (const std::string& line : lines)
        CheckEqual(SplitCommandLine(line), WindowsSplit(line), "SplitCommandLine of " + wincheck::Shown(line));
}

} // namespace

int main()
{
    EachValueAlone();
    AllValuesInOneLine();
    ProgramPaths();
    SameSplitAsWindows();
    return wincheck::Summary();
}
