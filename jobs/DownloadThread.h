#pragma once

#include "jobs/CommandLine.h"
#include "jobs/JobStatus.h"
#include "util/ArgvQuote.h"

#include <atomic>
#include <memory>
#include <string>

// What a worker needs from the rest of the program. Every call may come from any worker thread.
class IDownloadEnvironment
{
public:
    virtual ~IDownloadEnvironment() = default;

    // The Wget program path from the Wget directory setting of this moment.
    virtual std::string WgetProgram() = 0;
    // Shows the command line and blocks until the user has closed the box; false when the box was
    // abandoned because the program is ending, and Wget must not start.
    virtual bool ShowCommandLine(JobId job, const std::string& commandLine) = 0;
    // Runs the command in a shown console and waits; the exit code, or -1 with the reason.
    virtual int Run(const TCommand& command, std::string& error) = 0;
    // Hands the job's final status to the UI thread, which drops it when the job's row is gone.
    virtual void PostStatus(JobId job, const std::string& status, const std::string& tip) = 0;
};

// The Wget command line: the program path (quoted like a value from the job when it holds a blank, a tab or
// a double quote), one blank, and the argument list, which begins with a blank of its own.
std::string ComposeCommandLine(const std::string& program, const std::string& arguments);

// What runs for a job: the program path with the job's argument vector, the command line that shows them,
// and the job's URL as the console's title.
TCommand ComposeCommand(const std::string& program, const TWgetArguments& arguments);

// One started job. It runs on a thread of its own from construction, frees itself when its body
// returns, and is never waited for. The argument list was taken on the UI thread when the job started.
class TDownloadThread final
{
public:
    static void Start(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment);

    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    // The thread body; public so that tests can run it on their own thread.
    void Execute();

    TDownloadThread(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment);
    ~TDownloadThread();

    // How many workers exist at this moment.
    static int LiveCount() { return live_.load(); }

private:
    static inline std::atomic<int> live_ {0};

    JobId job_;
    TWgetArguments arguments_;
    std::shared_ptr<IDownloadEnvironment> environment_;
};
