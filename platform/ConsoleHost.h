#pragma once

// The Windows console host, marlobe-console.exe: the process runner starts it in the job's new console as
//
//     "<host>" <handle> <the program's command line, unchanged>
//
// where <handle> is the decimal value of an inherited pipe's writing end. The host starts the program in
// the same console, reads the console's screen buffer while it runs and once after it ended, writes what
// it showed to the pipe as a terminal would have carried it (UTF-8, finished lines ending "\n", the line
// being redrawn "\r"), and exits with the program's exit code.

namespace platform {

// The host's exit code when it could not start the program: the runner then starts the program itself,
// which gives the system's reason. An NTSTATUS-like value with the customer bit set, which no program
// returns by chance.
inline constexpr unsigned long kConsoleHostCannotStart = 0xE04D0001UL;

} // namespace platform
