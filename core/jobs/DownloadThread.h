#pragma once

#include "core/jobs/CommandLine.h"
#include "core/jobs/JobStatus.h"
#include "core/jobs/StopRequest.h"
#include "core/jobs/WgetOutput.h"
#include "core/util/ArgvQuote.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What a worker needs from the rest of the program.
class IDownloadEnvironment
{
public:
    virtual ~IDownloadEnvironment() = default;

    // The Wget program path from the Wget directory setting of this moment. From any thread.
    virtual std::string WgetProgram() = 0;
    // Asks for the command line to be shown and returns at once, on the thread that starts the job.
    // `closed` is called once the user has closed the box; a box abandoned because the program is ending
    // drops it uncalled, and Wget does not start.
    virtual void ShowCommandLine(JobId job, const std::string& commandLine, std::function<void()> closed) = 0;
    // Runs `body` on a new detached thread, or throws (std::system_error when the system has none left).
    // On the thread that closed the job's box.
    virtual void StartThread(std::function<void()> body) = 0;
    // Runs the command in a shown console and waits; the exit code, or -1 with the reason. What Wget writes
    // to its console reaches `output` meanwhile, where the platform can read it. `stop`, when given, ends
    // the program and all it started once asked for. On the worker's thread.
    virtual int Run(const TCommand& command, std::string& error, const OutputSink& output, TStopRequest* stop) = 0;
    // Hands what Wget's output has told so far to the UI thread, which keeps only the latest per job and
    // drops it when the job's row is gone. From any thread.
    virtual void PostProgress(JobId job, const TDownloadProgress& progress) = 0;
    // Hands what Wget wrote, unchanged, to the UI thread, which gathers it for the job until the next drain
    // and drops it when the job's row is gone; the command line comes first. From any thread.
    virtual void PostOutput(JobId job, std::string_view bytes) = 0;
    // Hands the job's final status to the UI thread, which drops it when the job's row is gone. From any thread.
    virtual void PostStatus(JobId job, const std::string& status, const std::string& tip) = 0;
};

// The Wget command line: the program path (quoted like a value from the job when it holds a blank, a tab or
// a double quote), one blank, and the argument list, which begins with a blank of its own.
std::string ComposeCommandLine(const std::string& program, const std::string& arguments);

// What runs for a job: the program path with the job's argument vector, the command line that shows them,
// and the job's URL as the console's title.
TCommand ComposeCommand(const std::string& program, const TWgetArguments& arguments);

// One started job. While its command-line box is open it is a small object held by the box's request and
// has no thread: thousands may wait at once. When the box closes it gets a thread of its own, runs Wget
// there, frees itself when that ends, and is never waited for. The argument list was taken on the UI
// thread when the job started.
class TDownloadThread final
{
public:
    // Composes the command line and asks for its box; no thread is made until the box closes. A stop, when
    // given and asked for, keeps Wget from starting or ends it, and the job fails "stopped by the user".
    static void Start(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment,
        std::shared_ptr<TStopRequest> stop = {});

    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;
    ~TDownloadThread();

    // How many workers exist at this moment, waiting ones included.
    static int LiveCount() { return live_.load(); }

private:
    TDownloadThread(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment,
        std::shared_ptr<TStopRequest> stop);

    // The box has closed: the worker's thread is made, or the job fails for want of one.
    static void Launch(const std::shared_ptr<TDownloadThread>& worker);
    // The thread body.
    void Execute();

    static inline std::atomic<int> live_ {0};

    JobId job_;
    TWgetArguments arguments_;
    std::shared_ptr<IDownloadEnvironment> environment_;
    std::shared_ptr<TStopRequest> stop_;
    TWgetOutputParser output_; // what Wget has printed so far, read on the worker's thread
};
