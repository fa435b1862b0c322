#include "core/jobs/CommandLine.h"

#include "core/util/ArgvQuote.h"

void AppendArgument(std::string& list, std::string_view piece)
{
    list += ' ';
    list += piece;
}

namespace {
// Adds one piece to both forms: the option, and its value when it has one (quoted in the list, whole in
// the vector).
void Add(TWgetArguments& out, std::string_view option, const std::string* value = nullptr)
{
    if (value == nullptr) {
        AppendArgument(out.list, option);
        out.argv.emplace_back(option);
        return;
    }
    AppendArgument(out.list, std::string(option) + ' ' + QuoteArgument(*value));
    out.argv.emplace_back(option);
    out.argv.push_back(*value);
}
} // namespace

TWgetArguments BuildWgetArguments(const TWgetStartupInfo& job, bool useProxy, bool continuePartial)
{
    TWgetArguments out;
    const std::string tries = std::to_string(job.Tries);
    Add(out, "-t", &tries);
    if (continuePartial)
        Add(out, "-c");
    else if (!job.Overwrite)
        Add(out, "-nc");
    if (!job.UseCache)
        // GNU Wget dropped "-C"; the long form has meant the same since the first versions.
        Add(out, "--cache=off");
    if (job.Recurse) {
        Add(out, "-r");
        if (job.Level != 0) {
            const std::string level = std::to_string(job.Level);
            Add(out, "-l", &level);
        }
        if (job.NoDirectories)
            Add(out, "-nd");
        if (job.FollowFTP)
            Add(out, "--follow-ftp");
        if (!job.Accept.empty())
            Add(out, "-A", &job.Accept);
        if (!job.Reject.empty())
            Add(out, "-R", &job.Reject);
    }
    if (!job.TargetDir.empty())
        Add(out, "-P", &job.TargetDir);
    if (job.NoHostDirectory)
        Add(out, "-nH");
    if (job.CutDirs != 0)
        Add(out, "--cut-dirs=" + std::to_string(job.CutDirs));
    if (!useProxy)
        Add(out, "--proxy=off");
    // A URL that begins with "-" would reach Wget as an option; "--" ends the options before it.
    if (!job.URL.empty() && job.URL.front() == '-')
        Add(out, "--");
    AppendArgument(out.list, QuoteArgument(job.URL));
    if (!job.URL.empty())
        out.argv.push_back(job.URL);
    out.url = job.URL;
    return out;
}

std::string BuildArgumentList(const TWgetStartupInfo& job, bool useProxy, bool continuePartial)
{
    return BuildWgetArguments(job, useProxy, continuePartial).list;
}
