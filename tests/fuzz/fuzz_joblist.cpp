// Reads arbitrary bytes as a kept job list. Whatever it accepts must write back to a document that reads
// as the same jobs and writes the same text again; whatever it refuses must come with a reason.

#include "core/jobs/JobListFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const auto jobs = joblist::ParseDocument(text, reason);
    if (!jobs) {
        Check(!reason.empty());
        return 0;
    }
    // Compared as text: a NaN start time is kept, but is not equal to itself.
    const std::string written = joblist::DocumentText(*jobs);
    const auto again = joblist::ParseDocument(written, reason);
    Check(again.has_value());
    Check(again->size() == jobs->size());
    Check(joblist::DocumentText(*again) == written);
    return 0;
}
