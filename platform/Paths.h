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

} // namespace platform
