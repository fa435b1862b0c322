#include "platform/Paths.h"

#include "core/jobs/WgetProgram.h"
#include "core/util/UWgetUtils.h"
#include "core/util/UserDirs.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

std::string ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

namespace {
// Where the installation puts the helper and the help, relative to the program's folder; the build
// computes them from the installation folders it was configured with.
#ifndef MARLOBE_LIBEXEC_FROM_BIN
#define MARLOBE_LIBEXEC_FROM_BIN "../libexec/marlobe"
#endif
#ifndef MARLOBE_HELP_FROM_BIN
#define MARLOBE_HELP_FROM_BIN "../share/marlobe/help"
#endif

std::string Below(const std::string& folder, std::string_view relative)
{
    return (std::filesystem::path(folder) / relative).lexically_normal().string();
}
} // namespace

std::string HelpFolderFrom(const std::string& programFolder)
{
    const std::string installed = Below(programFolder, MARLOBE_HELP_FROM_BIN);
    if (DirectoryExists(installed))
        return installed;
    if (std::string beside = programFolder + "/help"; DirectoryExists(beside))
        return beside;
    return installed;
}

std::string HelpFolder()
{
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : HelpFolderFrom(folder);
}

std::string ConsoleHelperPathFrom(const std::string& programFolder)
{
    for (const std::string& path :
        {Below(programFolder, MARLOBE_LIBEXEC_FROM_BIN) + "/marlobe-console", programFolder + "/marlobe-console"})
        if (IsExecutableFile(path))
            return path;
    return {};
}

std::string ConsoleHelperPath()
{
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : ConsoleHelperPathFrom(folder);
}

std::string_view WgetProgramName()
{
    return "wget";
}

char PathDelimiter()
{
    return '/';
}

std::string WgetProgramPath(std::string_view wgetDir)
{
    return WgetProgramPathPosix(wgetDir);
}

bool IsExecutableFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPathFolder(std::string_view program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty())
            dir = ".";
        if (IsExecutableFile(dir + "/" + std::string(program)))
            return dir;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string DefaultWgetDir()
{
    std::string folder = ProgramFolder();
    if (IsExecutableFile(WgetProgramPath(folder)))
        return folder;
    if (std::string found = FindOnPathFolder(WgetProgramName()); !found.empty())
        return found;
    return folder;
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

namespace {
// As Wget finds it: $HOME, and the account's home folder when that is unset or empty.
std::string HomeDir()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}
} // namespace

namespace {
// An XDG base folder: the variable's value, or the folder below the home folder when it is unset; a
// relative value is invalid and ignored, as the base directory rules say.
std::string XdgBase(const char* variable, const char* belowHome)
{
    const char* xdg = std::getenv(variable);
    return (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) : HomeDir() + belowHome;
}

std::string ConfigHome()
{
    return XdgBase("XDG_CONFIG_HOME", "/.config");
}
} // namespace

std::string SettingsFilePath()
{
    const std::string folder = ConfigHome() + "/marlobe";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder + "/marlobe.ini";
}

std::string UserDownloadFolder()
{
    const std::string home = HomeDir();
    std::ifstream file(ConfigHome() + "/user-dirs.dirs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A folder named there that is gone (renamed, or of another language) would only be made again by Wget.
    if (std::string named = UserDirFromText(text, "XDG_DOWNLOAD_DIR", home); DirectoryExists(named))
        return named;
    if (home.empty())
        return {};
    if (std::string usual = home + "/Downloads"; DirectoryExists(usual))
        return usual;
    return home;
}

std::string JobListFilePath()
{
    const std::string folder = XdgBase("XDG_DATA_HOME", "/.local/share") + "/marlobe";
    // Each missing folder on the way, not only the last, is the user's alone; existing ones stay as they are.
    for (std::size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1))
        ::mkdir(folder.substr(0, end).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return folder + "/jobs.json";
}

std::string WgetSettingsFilePath(std::string_view)
{
    if (const char* rc = std::getenv("WGETRC"); rc != nullptr && rc[0] != '\0')
        return rc;
    return HomeDir() + "/.wgetrc";
}

} // namespace platform

namespace platform {

std::string InstanceSocketName()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return Below(runtime, "marlobe-instance");
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    return Below(folder, "marlobe-instance-" + std::to_string(::getuid()));
}

bool InstanceSocketIsUsers(const std::string& name)
{
    struct stat status
    {
    };
    if (::lstat(name.c_str(), &status) != 0)
        return errno == ENOENT;
    return status.st_uid == ::getuid();
}

void LetRunningProgramComeForward() { }

} // namespace platform
