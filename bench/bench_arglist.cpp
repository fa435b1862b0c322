// The Wget argument list of a job and the splitting of the command line made from it, for ordinary jobs
// and for jobs whose values are full of blanks, quotes and runs of backslashes. Both kinds are timed in
// alternating rounds of the same run; the figures are medians over the rounds.
//
// Usage: bench_arglist [--rounds N] [--jobs N]

#include "core/jobs/CommandLine.h"
#include "core/jobs/DownloadThread.h"
#include "core/util/ArgvQuote.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// A fixed set of 64 jobs, so each run of the program times the same input. The fields follow i
// with different moduli, which mixes the options without random numbers: job 7 gets an https URL
// on the fourth host, 2 tries, recursion at level 1, no directories, an empty Reject and an empty
// TargetDir.
std::vector<TWgetStartupInfo> OrdinaryJobs()
{
    std::vector<TWgetStartupInfo> jobs;
    const char* hosts[] = {"ftp.gnu.org", "downloads.example.org", "mirror.example.net", "cdn.example.com"};
    for (int i = 0; i < 64; ++i) {
        TWgetStartupInfo job;
        const std::string n = std::to_string(i);
        job.URL = std::string(i % 3 == 0 ? "ftp://" : "https://") + hosts[i % 4] + "/pub/project-" + n + "/releases/v1."
            + n + "/project-" + n + "-1." + n + ".tar.gz";
        job.Tries = i % 5;
        job.Overwrite = i % 4 == 0;
        job.UseCache = i % 2 == 0;
        job.Recurse = i % 3 == 1;
        job.Level = static_cast<std::uint8_t>(i % 6);
        job.NoDirectories = i % 7 == 0;
        job.FollowFTP = i % 5 == 0;
        if (job.Recurse) {
            job.Accept = "*.html,*.css,*.png";
            job.Reject = i % 2 == 0 ? "*.iso" : "";
        }
        job.TargetDir = i % 4 == 3 ? "" : "/home/user/Downloads/project-" + n;
        job.CutDirs = static_cast<std::uint8_t>(i % 3);
        job.NoHostDirectory = i % 6 == 0;
        jobs.push_back(job);
    }
    return jobs;
}

std::vector<TWgetStartupInfo> QuoteHeavyJobs()
{
    std::vector<TWgetStartupInfo> jobs;
    for (int i = 0; i < 64; ++i) {
        TWgetStartupInfo job;
        const std::string n = std::to_string(i);
        // The run grows with i from 8 backslashes at i = 0 to 64 at i = 56, then starts again at
        // 8. It is placed both right before a quote, as in the URL, and at the very end of a
        // value, as in Accept and TargetDir.
        const std::string slashes(static_cast<std::size_t>(8 + i % 57), '\\');
        job.URL = "http://host.example/a \"quoted\" path " + n + "/file name with blanks\t" + slashes + "\"end";
        job.Tries = 3;
        job.Recurse = true;
        job.Level = 2;
        job.Accept = "\"*.html\",*.c s s,\\\"odd\\\"" + slashes;
        job.Reject = "a b" + slashes + "\"" + slashes;
        job.TargetDir = "C:\\Users\\Some One\\My \"Downloads\"\\" + n + slashes;
        job.CutDirs = 1;
        jobs.push_back(job);
    }
    return jobs;
}

struct Figures
{
    double buildNs = 0; // per job
    double splitNs = 0; // per job
    double bytes = 0; // command-line length per job
};

// Being volatile, it forces the total to be stored, so the compiler cannot drop the splitting as
// work with an unused result.
volatile std::size_t sink = 0;

// Builds all lines first and keeps them, so that the second loop times splitting alone. Jobs are
// reused in turn when count exceeds the set; jobs must not be empty, because its size is the
// divisor of the modulo.
Figures TimeRound(const std::vector<TWgetStartupInfo>& jobs, int count)
{
    Figures f;
    std::vector<std::string> lines(static_cast<std::size_t>(count));
    std::size_t total = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto& job = jobs[static_cast<std::size_t>(i) % jobs.size()];
        // The set has an even size, so a job's index and i are both even or both odd, and a given
        // job gets the same flag on each pass.
        lines[static_cast<std::size_t>(i)] = ComposeCommandLine("/usr/bin/wget", BuildArgumentList(job, i % 2 == 0));
    }
    auto t1 = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto args = SplitCommandLine(lines[static_cast<std::size_t>(i)]);
        total += args.size() + args.back().size();
    }
    auto t2 = Clock::now();
    // Summed after t2, so that it counts in neither timed span.
    for (const auto& line : lines)
        f.bytes += static_cast<double>(line.size());
    f.bytes /= count;
    f.buildNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / count;
    f.splitNs = std::chrono::duration<double, std::nano>(t2 - t1).count() / count;
    sink = sink + total;
    return f;
}

// Takes a copy because sorting reorders it. The list must not be empty; main keeps rounds at 1 or
// more. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The split of a built line must give back every value as one argument; a benchmark of a wrong result
// would be worthless.
bool RoundTrips(const std::vector<TWgetStartupInfo>& jobs)
{
    for (const auto& job : jobs) {
        const auto args = SplitCommandLine(ComposeCommandLine("/usr/bin/wget", BuildArgumentList(job, false)));
        if (args.empty() || args.back() != job.URL)
            return false;
        // The URL has to come last, but the directory may stand anywhere. Jobs without one have
        // nothing to look for.
        if (!job.TargetDir.empty() && std::find(args.begin(), args.end(), job.TargetDir) == args.end())
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    int count = 20000;
    // Options are read in pairs, so a last word without a value is ignored. A value that is no
    // number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--jobs") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
    }
    const auto ordinary = OrdinaryJobs();
    const auto heavy = QuoteHeavyJobs();
    if (!RoundTrips(ordinary) || !RoundTrips(heavy)) {
        std::fprintf(stderr, "a value did not survive quoting and splitting\n");
        return 1;
    }

    std::vector<double> build[2], split[2], bytes[2];
    TimeRound(ordinary, count / 10); // warm-up
    TimeRound(heavy, count / 10);
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            // Even rounds time the ordinary jobs first, odd rounds the quote-heavy ones, so
            // neither kind gains from its place in the round.
            const int which = r % 2 == 0 ? k : 1 - k;
            const Figures f = TimeRound(which == 0 ? ordinary : heavy, count);
            build[which].push_back(f.buildNs);
            split[which].push_back(f.splitNs);
            bytes[which].push_back(f.bytes);
        }
    }
    std::printf("%d rounds of %d jobs each; medians\n", rounds, count);
    std::printf("%-12s %14s %14s %12s %14s %14s\n", "jobs", "build ns/job", "split ns/job", "bytes/line",
        "build ns/byte", "split ns/byte");
    const char* names[2] = {"ordinary", "quote-heavy"};
    for (int k = 0; k < 2; ++k) {
        // Dividing by the line length separates the cost of quoting from that of merely longer
        // lines.
        const double b = Median(bytes[k]);
        std::printf("%-12s %14.0f %14.0f %12.0f %14.2f %14.2f\n", names[k], Median(build[k]), Median(split[k]), b,
            Median(build[k]) / b, Median(split[k]) / b);
    }
    std::printf("ratio quote-heavy / ordinary: build %.2fx, split %.2fx, line length %.2fx\n",
        Median(build[1]) / Median(build[0]), Median(split[1]) / Median(split[0]), Median(bytes[1]) / Median(bytes[0]));
    return 0;
}
