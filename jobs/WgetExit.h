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
