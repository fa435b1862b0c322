#include "platform/Paths.h"

#include "core/jobs/WgetProgram.h"
#include "core/util/UWgetUtils.h"

#include <windows.h>

namespace platform {

std::string ProgramFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string HelpFolderFrom(const std::string& programFolder)
{
    return programFolder + "\\help";
}

std::string HelpFolder()
{
    return HelpFolderFrom(ProgramFolder());
}

// Windows opens a console of its own for Wget; there is no helper.
std::string ConsoleHelperPathFrom(const std::string&)
{
    return {};
}

std::string ConsoleHelperPath()
{
    return {};
}

std::string_view WgetProgramName()
{
    return "wget.exe";
}

char PathDelimiter()
{
    return '\\';
}

std::string WgetProgramPath(std::string_view wgetDir)
{
    return WgetProgramPathWindows(wgetDir);
}

bool IsExecutableFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FindOnPathFolder(std::string_view program)
{
    char buffer[MAX_PATH + 1] = {};
    char* filePart = nullptr;
    const std::string name(program);
    if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, buffer, &filePart) == 0 || filePart == nullptr)
        return {};
    return ExcludeTrailingBackslashes(std::string(buffer, static_cast<std::size_t>(filePart - buffer)));
}

// The Wget directory keeps the program's folder on Windows, where Wget for Windows is installed beside it;
// written as a folder is written there, with its trailing backslash.
std::string DefaultWgetDir()
{
    return ProgramFolder() + "\\";
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string SettingsFilePath()
{
    return ProgramFolder() + "\\marlobe.ini";
}

std::string WgetSettingsFilePath(std::string_view wgetDir)
{
    return ExcludeTrailingBackslashes(wgetDir) + "\\wget.ini";
}

} // namespace platform
