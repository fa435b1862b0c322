#pragma once

#include <optional>
#include <string>

// What a command line asks to be printed instead of starting the program, as every command-line program
// answers: the version for "--version", the usage for "--help", the first of the two that appears. Any
// other argument is ignored, so the answer is empty and the program starts.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);

// Prints the answer to standard output; the exit code: 0, or 1 when it could not be written.
int PrintCommandLineAnswer(const std::string& answer);
