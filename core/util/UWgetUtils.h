#pragma once

#include <string>
#include <string_view>

// Removes every trailing backslash; a path of backslashes only becomes empty.
std::string ExcludeTrailingBackslashes(std::string_view path);

// The platform's default application title: the program file's name without its extension, every
// letter after the first in lower case ("DRAVOLT.EXE" and "Dravolt" both give "Dravolt").
std::string ApplicationTitleFromPath(std::string_view programPath);
