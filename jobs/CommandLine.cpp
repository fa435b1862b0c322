#include "jobs/CommandLine.h"

#include "util/ArgvQuote.h"

void AppendArgument(std::string& list, std::string_view piece)
{
    list += ' ';
    list += piece;
}

std::string BuildArgumentList(const TWgetStartupInfo& job, bool useProxy)
{
    std::string list;
    AppendArgument(list, "-t " + std::to_string(job.Tries));
    if (!job.Overwrite)
        AppendArgument(list, "-nc");
    if (!job.UseCache)
        // GNU Wget dropped "-C"; the long form has meant the same since the first versions.
        AppendArgument(list, "--cache=off");
    if (job.Recurse) {
        AppendArgument(list, "-r");
        if (job.Level != 0)
            AppendArgument(list, "-l " + std::to_string(job.Level));
        if (job.NoDirectories)
            AppendArgument(list, "-nd");
        if (job.FollowFTP)
            AppendArgument(list, "--follow-ftp");
        if (!job.Accept.empty())
            AppendArgument(list, "-A " + QuoteArgument(job.Accept));
        if (!job.Reject.empty())
            AppendArgument(list, "-R " + QuoteArgument(job.Reject));
    }
    if (!job.TargetDir.empty())
        AppendArgument(list, "-P " + QuoteArgument(job.TargetDir));
    if (job.NoHostDirectory)
        AppendArgument(list, "-nH");
    if (job.CutDirs != 0)
        AppendArgument(list, "--cut-dirs=" + std::to_string(job.CutDirs));
    if (!useProxy)
        AppendArgument(list, "--proxy=off");
    // A URL that begins with "-" would reach Wget as an option; "--" ends the options before it.
    if (!job.URL.empty() && job.URL.front() == '-')
        AppendArgument(list, "--");
    AppendArgument(list, QuoteArgument(job.URL));
    return list;
}
