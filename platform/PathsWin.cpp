#include "platform/Paths.h"

#include "core/jobs/WgetProgram.h"
#include "core/util/UWgetUtils.h"
#include "os/WideText.h"

#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace platform {

std::string ProgramFolder()
{
    // A path may be longer than MAX_PATH; the buffer grows until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = 0;
    while ((n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) >= buffer.size()
        && buffer.size() < 32768)
        buffer.resize(buffer.size() * 2);
    const std::string path = WideToUtf8(std::wstring_view(buffer.data(), n < buffer.size() ? n : 0));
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
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FindOnPathFolder(std::string_view program)
{
    const std::wstring name = WidePath(program);
    if (name.empty())
        return {};
    wchar_t* filePart = nullptr;
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = SearchPathW(nullptr, name.c_str(), nullptr, static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
    if (n >= buffer.size()) {
        // The size it asked for, with room for the terminating null.
        buffer.resize(n + 1);
        n = SearchPathW(nullptr, name.c_str(), nullptr, static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
    }
    if (n == 0 || n >= buffer.size() || filePart == nullptr)
        return {};
    return ExcludeTrailingBackslashes(
        WideToUtf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(filePart - buffer.data()))));
}

// The Wget directory keeps the program's folder on Windows, where Wget for Windows is installed beside it;
// written as a folder is written there, with its trailing backslash.
std::string DefaultWgetDir()
{
    return ProgramFolder() + "\\";
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string UserDownloadFolder()
{
    PWSTR path = nullptr;
    // The shell fills in `path` even when it fails; it is freed either way.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(result) && path != nullptr ? WideToUtf8(path) : std::string();
    CoTaskMemFree(path);
    return folder;
}

std::string SettingsFilePath()
{
    return ProgramFolder() + "\\marlobe.ini";
}

std::string JobListFilePath()
{
    return ProgramFolder() + "\\jobs.json";
}

std::string WgetSettingsFilePath(std::string_view wgetDir)
{
    return ExcludeTrailingBackslashes(wgetDir) + "\\wget.ini";
}

} // namespace platform

namespace platform {

std::string InstanceSocketName()
{
    // A pipe name may hold any character but the backslash.
    wchar_t user[257] = {};
    DWORD length = static_cast<DWORD>(std::size(user));
    std::string name = GetUserNameW(user, &length) != 0 ? WideToUtf8(user) : std::string("unknown");
    for (char& c : name)
        if (c == '\\')
            c = '_';
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return "marlobe-instance-" + name + "-" + std::to_string(session);
}

bool InstanceSocketIsUsers(const std::string&)
{
    return true;
}

void LetRunningProgramComeForward()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace platform
