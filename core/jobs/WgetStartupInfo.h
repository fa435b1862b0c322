#pragma once

#include <cstdint>
#include <string>

// One download job's URL, Wget options and start; owned by its job row.
class TWgetStartupInfo final
{
public:
    std::string URL;
    std::int32_t Tries = 0;
    bool Overwrite = false;
    bool UseCache = false;
    bool Recurse = false;
    std::uint8_t Level = 0; // 0: no depth is given
    bool NoDirectories = false;
    bool FollowFTP = false;
    std::string Accept; // entries joined with "," and no blank
    std::string Reject;
    std::string TargetDir;
    std::uint8_t CutDirs = 0; // 0: not given
    bool NoHostDirectory = false;
    double StartTime = 0.0; // date-time value: days since 30 December 1899

    friend bool operator==(const TWgetStartupInfo&, const TWgetStartupInfo&) = default;
};
