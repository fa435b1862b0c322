/*
 * Puts into words why a Wget run failed, from its exit code and the runner's text, and foretells
 * the failure that an unreadable WGETRC file causes. FailureReason recognises a signal by
 * comparing the runner's text with SignalReason, so both must keep using the same wording.
 */
#include "core/jobs/WgetExit.h"

#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"

#include <cerrno>
#include <cstdlib>

std::string WgetExitMeaning(int exitCode)
{
    switch (exitCode) {
    case 0:
        return "no problems occurred";
    case 1:
        return "generic error";
    case 2:
        return "parse error in the options or the settings file";
    case 3:
        return "file I/O error";
    case 4:
        return "network failure";
    case 5:
        return "SSL verification failure";
    case 6:
        return "username/password authentication failure";
    case 7:
        return "protocol error";
    case 8:
        return "the server issued an error response";
    default:
        return "unknown exit status";
    }
}

namespace {

// SIGINT, Ctrl+C's signal, has this number on every system Wget runs on.
constexpr int kInterruptSignal = 2;

} // namespace

std::string SignalReason(int signal)
{
    if (signal == kInterruptSignal)
        return "stopped with Ctrl+C";
    return "ended by signal " + std::to_string(signal);
}

std::string FailureReason(int exitCode, const std::string& startError)
{
    // -1 means that no exit code exists, so the start error stands alone.
    if (exitCode == -1)
        return startError.empty() ? std::string("Wget could not be started") : startError;
    // The text must match too, since a program can exit with such a code by itself: 130 with
    // "stopped with Ctrl+C" gives "Wget stopped with Ctrl+C", while 130 with no text gives "Wget
    // exited with code 130: unknown exit status".
    if (exitCode > 128 && startError == SignalReason(exitCode - 128))
        return "Wget " + startError;
    std::string reason = "Wget exited with code " + std::to_string(exitCode) + ": " + WgetExitMeaning(exitCode);
    if (!startError.empty())
        reason += " (" + startError + ")";
    return reason;
}

std::string WgetrcRefusal(bool* missing)
{
    // Set before the early returns, so the caller's flag is defined on every path.
    if (missing != nullptr)
        *missing = false;
    const char* named = std::getenv("WGETRC");
    if (named == nullptr || named[0] == '\0')
        return {};
    std::string first;
    int error = 0;
    const TReadStatus status = ReadFileContents(named, first, &error, 1);
    if (status == TReadStatus::Ok)
        return {};
    if (missing != nullptr)
        *missing = status == TReadStatus::Missing;
    // Wget takes only a regular file and calls anything else a permission error.
    if (status == TReadStatus::NotRegular || error == 0)
        error = EACCES;
    return std::string("WGETRC points to ") + named
        + ", which couldn't be accessed because of error: " + OsErrorText(error) + ".";
}
