#pragma once

#include "jobs/WgetStartupInfo.h"

#include <string>
#include <string_view>

// Appends one blank and the piece.
void AppendArgument(std::string& list, std::string_view piece);

// The Wget argument list of a job: every piece preceded by one blank, values from the job quoted so that
// each reaches Wget as one argument.
std::string BuildArgumentList(const TWgetStartupInfo& job, bool useProxy);
