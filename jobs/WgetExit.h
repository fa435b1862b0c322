#pragma once

#include <string>

// What GNU Wget's exit statuses mean, for the tooltip of a failed job.
std::string WgetExitMeaning(int exitCode);

// The tooltip of a failed job: the start error, or the exit code with its meaning.
std::string FailureReason(int exitCode, const std::string& startError);

// Wget's own words when $WGETRC names a file that it cannot read, after which it ends with code 1 before
// it reads a URL: "WGETRC points to <file>, which couldn't be accessed because of error: <reason>.".
// Empty when WGETRC is unset or empty or names a readable file. `missing`, when given, tells whether the
// file is simply not there. Safe on any thread.
std::string WgetrcRefusal(bool* missing = nullptr);
