#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Starts args[0] with `args` as its argument vector in a session of its own whose controlling terminal is
// the pseudo-terminal `slave` (its standard input, output and error), in `folder` when one is given, as a
// terminal window starts its command. Returns the process id, or -1 with `error` (errno's number) set.
pid_t SpawnOnTerminal(
    const std::string& slave, std::vector<std::string> args, int& error, const std::string& folder = {});
