#pragma once

#include "core/util/ArgvQuote.h"

class TStopRequest;

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// Show-window codes, numbered as Windows numbers them.
inline constexpr std::uint16_t ShowHide = 0;
inline constexpr std::uint16_t ShowShow = 5;

// Runs a command and waits without a time limit until the program ends; no shell sees it. Windows runs the
// command's line (UTF-8), whose first argument is the program path; elsewhere the program gets the
// command's program path and arguments as they stand. With a shown console the program runs in a console
// window of its own: on Windows a new console, elsewhere a new terminal window, titled with the command's
// title, when there is a display and a terminal, else directly; hidden, elsewhere the program runs on the
// helper's pseudo-terminal with no window, its output and its stop as in a terminal. Returns the program's exit code,
// or -1 when it cannot be started or its terminal window was closed; then `error`, when given, says why. What the
// program writes to its console goes, unchanged, to `output` too, where the platform can read it. A stop,
// when given and asked for, ends the program and every process it started (a window of its own closes at
// once); then the result is -1 and `error` says "stopped by the user".
int RunProcessAndWait(const TCommand& command, std::uint16_t showCmd, std::string* error = nullptr,
    const OutputSink& output = {}, TStopRequest* stop = nullptr);

// Where the small console helper program lies that runs a program inside a terminal and hands its exit
// code back; by default the one ConsoleHelperPath finds (POSIX), or marlobe-console.exe beside the program
// (Windows, where it also reads what the console shows; without it the program runs unread).
void SetConsoleHelperPath(std::string path);

// How long the helper is waited for after its terminal returned with success before it came: a terminal
// that hands the window to an instance already running returns first (POSIX only; 10 s by default).
void SetTerminalHandOffWait(std::chrono::milliseconds wait);

} // namespace platform
