#pragma once

#include <string>

// What GNU Wget's exit statuses mean, for the tooltip of a failed job.
std::string WgetExitMeaning(int exitCode);

// The tooltip of a failed job: the start error, or the exit code with its meaning.
std::string FailureReason(int exitCode, const std::string& startError);
