#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument vector that opens a terminal window running `command` and that ends only when the command
// ends, titled `title` unless that is empty (and the terminal can take one). `resolvedTerminalPath` is the
// terminal with every symbolic link resolved (x-terminal-emulator through its alternatives link): its base
// name tells which terminal it is; an unknown one is taken to speak the xterm options that Debian asks of
// every x-terminal-emulator (-T and -e). Several terminals hand their window to a running instance and
// return at once unless told not to; Debian's wrappers for them take only the old `-e` form, so the real
// program beside them is used.
std::vector<std::string> TerminalCommand(
    std::string_view resolvedTerminalPath, const std::vector<std::string>& command, std::string_view title = {});

} // namespace platform
