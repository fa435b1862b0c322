#pragma once

#include <string>
#include <string_view>

// The Wget program in a Wget directory, in each platform's form: the directory without its trailing
// delimiters, one delimiter, and the program's name. An empty directory gives the root.
std::string WgetProgramPathWindows(std::string_view wgetDir); // "\" and "wget.exe"
std::string WgetProgramPathPosix(std::string_view wgetDir); // "/" and "wget"
