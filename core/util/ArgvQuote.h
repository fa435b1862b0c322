#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Quoting and splitting by the rules with which Windows programs split their command line
// (CommandLineToArgvW). The POSIX process runner splits with the same rules, so a command line means
// the same thing on every platform.

// A value without blank, tab or double quote is returned unchanged; any other one is enclosed in double
// quotes, each inner quote written as \" and every run of backslashes before an inner quote or before the
// closing quote doubled.
std::string QuoteArgument(std::string_view value);

// Splits a whole command line. The first argument is the program path: it ends at the next blank or
// tab, or, when it begins with a quote, at the next quote, and backslashes have no special meaning in
// it. The other arguments follow the backslash and quote rules. An empty line gives no arguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// A program to start. POSIX starts `program` with `arguments` as they stand; Windows hands `line`, which
// spells both out by the rules above, to the program, which splits it again. `line` is also what the user
// is shown, so it must read back as exactly the program path and the arguments. `title` names the window
// the program runs in, where the platform lets it be named; empty: the platform's own title.
struct TCommand
{
    std::string program;
    std::vector<std::string> arguments;
    std::string line;
    std::string title;
};

// Takes what a running program writes to its console, in pieces as they come, on the thread that waits
// for it. Empty: nobody reads it.
using OutputSink = std::function<void(std::string_view bytes)>;
