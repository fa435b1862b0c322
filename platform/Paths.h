#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder that holds the running program, without a trailing delimiter; empty when unknown.
std::string ProgramFolder();

// The folder of the help topics. An installed program finds them in the data folder reached from its own
// (../share/marlobe/help from bin/), a build tree and a Windows installation in "help" beside the program.
// The first of these that exists; else the installed one, whose absence the help system copes with.
std::string HelpFolder();
std::string HelpFolderFrom(const std::string& programFolder);

// The terminal helper marlobe-console (POSIX only; empty on Windows): in the installed layout in
// ../libexec/marlobe/ from the program's folder, in a build tree beside the program. Empty when neither
// holds it. The installed place comes first, so that a helper left in bin/ by an older installation is
// not taken.
std::string ConsoleHelperPath();
std::string ConsoleHelperPathFrom(const std::string& programFolder);

// Name of the Wget program file in a Wget directory ("wget.exe" on Windows, "wget" elsewhere).
std::string_view WgetProgramName();

// The platform's directory delimiter.
char PathDelimiter();

// The path of the Wget program: the directory without trailing delimiters, one delimiter and the name.
std::string WgetProgramPath(std::string_view wgetDir);

// The folder of the first executable file of that name on PATH, or empty.
std::string FindOnPathFolder(std::string_view program);

bool IsExecutableFile(const std::string& path);

// The Wget directory a new installation starts with: the program's folder, or, where that folder holds
// no Wget, the folder of the Wget found on PATH.
std::string DefaultWgetDir();

bool DirectoryExists(const std::string& path);

// The program's settings file. Windows: "marlobe.ini" beside the program. Elsewhere the program's folder
// is usually read-only: $XDG_CONFIG_HOME/marlobe/marlobe.ini (~/.config when unset), whose folder is made
// when missing. The home folder is $HOME, or the account's when HOME is unset or empty, as for Wget.
std::string SettingsFilePath();

// The folder where the user expects downloads, which new jobs get when the settings name none. Windows:
// the Downloads known folder. Elsewhere the XDG download folder of $XDG_CONFIG_HOME/user-dirs.dirs when
// that folder exists, else ~/Downloads when it exists, else the home folder. Empty when none is known.
std::string UserDownloadFolder();

// The kept job list. Windows: "jobs.json" beside marlobe.ini. Elsewhere the user's data folder:
// $XDG_DATA_HOME/marlobe/jobs.json (~/.local/share when unset or relative); the folders that are missing
// are made, private to the user (0700).
std::string JobListFilePath();

// Wget's own settings file. Windows: "wget.ini" in the Wget directory. Elsewhere the file GNU Wget reads:
// $WGETRC when set, else ~/.wgetrc. A missing one holds no settings yet, on every system.
std::string WgetSettingsFilePath(std::string_view wgetDir);

} // namespace platform

namespace platform {

// The name of the local socket through which a second start of the program reaches the running one: one
// for each user and login session. POSIX: a path in $XDG_RUNTIME_DIR, which is the user's and the
// session's alone; without it, in the temporary folder with the user id in the name. Windows: a pipe
// name with the user's name and the session id.
std::string InstanceSocketName();

// Whether what is at the socket's name may be the user's own program: on POSIX, nothing is there or it
// belongs to the user (in a shared temporary folder another user could put a socket there to catch the
// URLs); always on Windows, whose pipe takes the user's access rules.
bool InstanceSocketIsUsers(const std::string& name);

// Lets the running program bring its window to the front when this start hands it URLs: Windows gives the
// foreground only to the program the user started last, and to whom that one allows it. Nothing elsewhere.
void LetRunningProgramComeForward();

} // namespace platform
