#pragma once

#include "core/jobs/WgetStartupInfo.h"

#include <string>
#include <string_view>
#include <vector>

// Appends one blank and the piece.
void AppendArgument(std::string& list, std::string_view piece);

// The Wget argument list of a job: every piece preceded by one blank, values from the job quoted so that
// each reaches Wget as one argument.
// `continuePartial`: this run goes on with the file that a stopped or failed run left part way (Wget's -c);
// "-nc" is left out then, for it would leave the partial file as it lies.
std::string BuildArgumentList(const TWgetStartupInfo& job, bool useProxy, bool continuePartial = false);

// A job's Wget arguments, held twice from one build: as the argument list, the text the user reads, and as
// the vector that Wget receives. The list read by the quoting rules gives exactly the vector (an empty URL
// adds only its blank to the list and nothing to the vector).
struct TWgetArguments
{
    std::string list;
    std::vector<std::string> argv;
    std::string url;
};

TWgetArguments BuildWgetArguments(const TWgetStartupInfo& job, bool useProxy, bool continuePartial = false);
