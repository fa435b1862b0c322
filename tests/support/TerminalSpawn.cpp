/*
 * Turns the arguments into a C vector and lets posix_spawn set up the session, the descriptors and
 * the folder in the child.
 */
#include "tests/support/TerminalSpawn.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

pid_t SpawnOnTerminal(const std::string& slave, std::vector<std::string> args, int& error, const std::string& folder)
{
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
    // A new session opening the terminal gets it as its controlling terminal.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    ::posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
    // File actions run in the order added, so a relative `slave` is opened before the folder
    // changes.
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    // The error number is the return value, and PATH is not searched for args[0].
    error = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}
