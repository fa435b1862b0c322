#pragma once

#include <string>

// What GNU Wget's exit statuses mean, for the tooltip of a failed job.
std::string WgetExitMeaning(int exitCode);

// How a signal ended the program, after the program's name: "stopped with Ctrl+C" for SIGINT, else
// "ended by signal" and its number. The process runner reports a program that a signal ended with this
// text and the code 128 + the signal's number, as a shell does.
std::string SignalReason(int signal);

// The tooltip of a failed job: the start error; how a signal ended Wget; or the exit code with its meaning.
std::string FailureReason(int exitCode, const std::string& startError);

// Wget's own words when $WGETRC names a file that it cannot read, after which it ends with code 1 before
// it reads a URL: "WGETRC points to <file>, which couldn't be accessed because of error: <reason>.".
// Empty when WGETRC is unset or empty or names a readable file. `missing`, when given, tells whether the
// file is simply not there. Safe on any thread.
std::string WgetrcRefusal(bool* missing = nullptr);
