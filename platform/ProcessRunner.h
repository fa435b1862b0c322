#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Show-window codes, numbered as Windows numbers them.
inline constexpr std::uint16_t ShowHide = 0;
inline constexpr std::uint16_t ShowShow = 5;

// Runs a command line and waits without a time limit until the program ends. The line is split by the
// Windows rules (the first argument is the program path), and no shell sees it. With a shown console the
// program runs in a console window of its own: on Windows a new console, elsewhere a new terminal window
// when there is a display and a terminal, else directly. Returns the program's exit code, or -1 when it
// cannot be started; then `error`, when given, says why.
int RunProcessAndWait(const std::string& commandLine, std::uint16_t showCmd, std::string* error = nullptr);

// Where the small console helper program lies that runs a program inside a terminal and hands its exit
// code back (POSIX only); by default beside the running program.
void SetConsoleHelperPath(std::string path);

} // namespace platform
