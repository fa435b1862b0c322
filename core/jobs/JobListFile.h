#pragma once

#include "core/jobs/WgetStartupInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kept job list: one JSON document {"format":"marlobe-jobs","version":1,"jobs":[...]}, each job an
// object with its record, the row's texts and what the list showed of its last run. Texts are UTF-8.
// Keys this version does not know are skipped, so that a later program of the same version may add some;
// a document of a later version is refused. A key that an earlier program did not write reads as its
// default.
namespace joblist {

inline constexpr std::string_view kFormat = "marlobe-jobs";
inline constexpr std::int64_t kVersion = 1;

// What the list shows of a job's last run.
struct TKeptProgress
{
    std::int64_t size = -1;
    std::int64_t received = 0;
    float speed = -1;
    std::int32_t secondsLeft = -1;
    std::int16_t percent = -1;
    std::int32_t filesSaved = 0;
    std::string error;
    std::string savedFile;
    std::string firstSaved;
    bool partial = false;
    bool named = false; // Wget named the file it writes

    friend bool operator==(const TKeptProgress&, const TKeptProgress&) = default;
};

struct TKeptJob
{
    TWgetStartupInfo record;
    std::string caption;
    std::string status;
    std::string statusTip;
    std::string time;
    std::optional<TKeptProgress> progress; // only a job that ran has one
    bool continues = false; // its last run went on with a partial file

    friend bool operator==(const TKeptJob&, const TKeptJob&) = default;
};

// One job's object, as it stands in the "jobs" array.
std::string JobText(const TKeptJob& job);

// The whole document from the jobs' objects in list order.
std::string DocumentText(const std::vector<const std::string*>& jobTexts);
std::string DocumentText(const std::vector<TKeptJob>& jobs);

// The jobs of a document, or none with the reason it cannot be read.
std::optional<std::vector<TKeptJob>> ParseDocument(std::string_view document, std::string& reason);

} // namespace joblist
