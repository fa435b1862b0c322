#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder that holds the running program, without a trailing delimiter; empty when unknown.
std::string ProgramFolder();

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

// Wget's own settings file. Windows: "wget.ini" in the Wget directory. Elsewhere the file GNU Wget reads:
// $WGETRC when set, else ~/.wgetrc. A missing one holds no settings yet, on every system.
std::string WgetSettingsFilePath(std::string_view wgetDir);

} // namespace platform
