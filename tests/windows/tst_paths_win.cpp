// Where the Windows build looks for things: the Wget program in a Wget directory in its Windows form, the
// trailing backslashes that go before a name is added, and the program's own folder, which holds a blank
// and letters outside ASCII, one of them outside every ANSI code page (CMake builds the test there).

#include "core/util/UWgetUtils.h"
#include "platform/Paths.h"
#include "tests/windows/WinCheck.h"

#include <string>
#include <vector>

#include <windows.h>

using wincheck::Check;
using wincheck::CheckEqual;
using wincheck::Wide;

namespace {

struct Row
{
    std::string input;
    std::string expected;
};

void WgetProgramPaths()
{
    // A run of trailing backslashes shrinks to the one before the name, so "C:\Wget" and
    // "C:\Wget\\\" give the same path. "C:" becomes a path from the drive's root, and the blank in
    // "GNU Wget \" stays, being part of the folder's name.
    const std::vector<Row> rows = {
        {"", "\\wget.exe"},
        {"\\", "\\wget.exe"},
        {"C:\\Wget", "C:\\Wget\\wget.exe"},
        {"C:\\Wget\\", "C:\\Wget\\wget.exe"},
        {"C:\\Wget\\\\\\", "C:\\Wget\\wget.exe"},
        {"C:\\", "C:\\wget.exe"},
        {"C:", "C:\\wget.exe"},
        {"C:\\Program Files\\GNU Wget", "C:\\Program Files\\GNU Wget\\wget.exe"},
        {"C:\\Program Files\\GNU Wget \\", "C:\\Program Files\\GNU Wget \\wget.exe"},
        {"\\\\server\\share\\", "\\\\server\\share\\wget.exe"},
    };
    // All rows fail at the same source line, so the message carries the input to tell which row it
    // was.
    for (const Row& row : rows)
        CheckEqual(
            platform::WgetProgramPath(row.input), row.expected, "WgetProgramPath of " + wincheck::Shown(row.input));
    CheckEqual(platform::WgetProgramName(), "wget.exe", "the program's name");
    // A character fits only the long long overload, so a mismatch prints character codes (92 for
    // the backslash).
    CheckEqual(platform::PathDelimiter(), '\\', "the delimiter");
    CheckEqual(platform::WgetSettingsFilePath("C:\\Wget\\\\"), "C:\\Wget\\wget.ini", "Wget's settings file");
}

void TrailingBackslashes()
{
    const std::vector<Row> rows = {
        {"", ""},
        {"\\", ""},
        {"\\\\\\", ""},
        {"C:\\", "C:"},
        {"C:\\a\\", "C:\\a"},
        {"C:\\a b\\\\", "C:\\a b"},
        {"a\\b", "a\\b"},
        {"a \\ ", "a \\ "},
        {"C:/a/", "C:/a/"},
        {"\\\\server\\share\\", "\\\\server\\share"},
    };
    for (const Row& row : rows)
        CheckEqual(ExcludeTrailingBackslashes(row.input), row.expected,
            "ExcludeTrailingBackslashes of " + wincheck::Shown(row.input));
}

void ProgramFolder()
{
    // The yardstick for this test: the path comes straight from the system through WinCheck.h, not
    // through the platform functions under test.
    const std::string own = wincheck::OwnPath();
    const std::string folder = platform::ProgramFolder();
    const std::string name = own.substr(own.find_last_of('\\') + 1);
    Check(!folder.empty() && folder.back() != '\\', "the program's folder has no trailing backslash: " + folder);
    // The macro has to be a string literal, as it is joined to the backslash at compile time. A
    // folder name that lost letters on its way through the ANSI code page would not end in it.
    Check(folder.ends_with("\\" MARLOBE_WIDE_FOLDER), "the folder's name is read whole: " + wincheck::Shown(folder));
    CheckEqual(folder + "\\" + name, own, "the folder holds the program");
    Check(platform::DirectoryExists(folder), "the folder exists");
    Check(!platform::DirectoryExists(own), "a file is no folder");
    Check(!platform::DirectoryExists(""), "no folder without a name");
    Check(platform::IsExecutableFile(own), "the program is a file");
    Check(!platform::IsExecutableFile(folder), "a folder is no program");
    Check(!platform::IsExecutableFile(folder + "\\no such file.exe"), "a missing file is no program");
    // The search starts in the program's folder.
    CheckEqual(platform::FindOnPathFolder(name), folder, "FindOnPathFolder finds the program beside itself");
    // An empty string is the answer for "not found", so callers can tell it from a folder.
    CheckEqual(platform::FindOnPathFolder("no such program 7f3a.exe"), "", "and nothing for a missing one");
    CheckEqual(platform::SettingsFilePath(), folder + "\\marlobe.ini", "the settings file lies beside the program");
    CheckEqual(platform::JobListFilePath(), folder + "\\jobs.json", "the kept job list lies beside marlobe.ini");
    CheckEqual(platform::DefaultWgetDir(), folder + "\\",
        "Wget is looked for beside the program, a folder with its backslash");
    CheckEqual(platform::HelpFolder(), folder + "\\help", "the help lies beside the program");
    CheckEqual(platform::ConsoleHelperPath(), "", "Windows has no terminal helper");
}

// A Wget folder named as the user may name it, with wget.exe and wget.ini in it.
void WgetFolder()
{
    const std::string wgetDir = wincheck::OwnFolder() + "\\Werkzeug \u00fc \u4e0b\u8f7d";
    // The result is not looked at, because the folder may be left from an earlier run that was cut
    // short; the check for its existence comes further down.
    CreateDirectoryW(Wide(wgetDir).c_str(), nullptr);
    const std::string wget = platform::WgetProgramPath(wgetDir + "\\");
    CheckEqual(wget, wgetDir + "\\wget.exe", "wget.exe in the Wget folder");
    // The test's own program serves as wget.exe and is never started. FALSE lets the copy
    // overwrite one left by an earlier run.
    Check(CopyFileW(Wide(wincheck::OwnPath()).c_str(), Wide(wget).c_str(), FALSE) != 0, "a program is put there");
    Check(platform::DirectoryExists(wgetDir), "the Wget folder exists");
    Check(platform::DirectoryExists(wgetDir + "\\"), "also with its trailing backslash");
    Check(platform::IsExecutableFile(wget), "wget.exe is found in it");
    Check(!platform::DirectoryExists(wget), "and is no folder");
    CheckEqual(platform::WgetSettingsFilePath(wgetDir + "\\"), wgetDir + "\\wget.ini", "wget.ini lies beside it");
    // Bytes that are no UTF-8 name nothing, not a file whose name has a replacement character.
    const std::string garbled = wincheck::OwnFolder() + "\\Werkzeug \xFC";
    // This folder is the trap: a lenient conversion turns the lone byte FC into U+FFFD and would
    // find it. Without it, the check below would pass even with such a conversion.
    CreateDirectoryW((Wide(wincheck::OwnFolder()) + L"\\Werkzeug \uFFFD").c_str(), nullptr);
    Check(!platform::DirectoryExists(garbled), "a name that is no UTF-8 is no folder");
    Check(!platform::IsExecutableFile(garbled + "\\wget.exe"), "and holds no program");
    // The file goes first, since RemoveDirectoryW removes only empty folders.
    DeleteFileW(Wide(wget).c_str());
    RemoveDirectoryW(Wide(wgetDir).c_str());
    RemoveDirectoryW((Wide(wincheck::OwnFolder()) + L"\\Werkzeug \uFFFD").c_str());
}

} // namespace

// The first two tests compare strings from tables. The last two depend on where the program lies,
// and WgetFolder needs to be able to write there.
int main()
{
    WgetProgramPaths();
    TrailingBackslashes();
    ProgramFolder();
    WgetFolder();
    return wincheck::Summary();
}
