/*
 * Turns a list into one comma-separated text and back, without escaping.
 */
#include "core/jobs/EntryList.h"

std::string JoinEntries(const std::vector<std::string>& entries)
{
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            joined += ',';
        joined += entries[i];
    }
    return joined;
}

std::vector<std::string> SplitEntries(std::string_view joined)
{
    std::vector<std::string> entries;
    for (std::size_t comma = joined.find(','); comma != std::string_view::npos; comma = joined.find(',')) {
        entries.emplace_back(joined.substr(0, comma));
        joined.remove_prefix(comma + 1);
    }
    // "a,,b" gives "a", "" and "b", but "a," gives only "a", so an empty last entry does not
    // survive a round trip.
    if (!joined.empty())
        entries.emplace_back(joined);
    return entries;
}
