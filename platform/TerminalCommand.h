#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument vector that opens a terminal window running `command` and that ends only when the command
// ends, titled `title` unless that is empty. `resolvedTerminalPath` is the terminal with every symbolic
// link resolved: its base name tells which terminal it is; an unknown one is taken to speak the xterm
// options that Debian asks of every x-terminal-emulator (-T and -e). Several terminals hand their window to a running
// server and return at once unless told to wait; their Debian wrappers take only the old `-e` form, so the real program
// beside them is used.
std::vector<std::string> TerminalCommand(
    std::string_view resolvedTerminalPath, const std::vector<std::string>& command, std::string_view title = {});

} // namespace platform
