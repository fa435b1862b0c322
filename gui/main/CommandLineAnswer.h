#pragma once

#include <optional>
#include <string>
#include <vector>

// What a command line asks to be printed instead of starting the program, as every command-line program
// answers: the version for "--version", the usage for "--help", an error for an option it does not know,
// the first of these that appears. Qt's own options (-style, -platform, ...) go to Qt with their values.
// Every argument that is no option is a URL; "--" ends the options.
struct TCommandLineAnswer
{
    std::string text;
    int exitCode = 0; // 0: printed to standard output; 2: an error, to standard error
};

// The answer, none when the program starts.
std::optional<TCommandLineAnswer> CommandLineAnswer(int argc, const char* const* argv);

// The URLs of a command line (argument 0, the program, left out), in their order and as given; empty
// arguments are left out too. The command line is one that CommandLineAnswer has no answer for.
std::vector<std::string> CommandLineURLs(const std::vector<std::string>& arguments);

// Prints the answer to standard output or standard error; the exit code: the answer's, or 1 when it
// could not be written.
int PrintCommandLineAnswer(const TCommandLineAnswer& answer);
