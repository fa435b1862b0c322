#include "core/jobs/DownloadThread.h"

#include "core/jobs/WgetExit.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace {
// The list needs no more than a few updates a second; Wget redraws its bar far more often.
constexpr std::chrono::milliseconds kProgressInterval {250};
} // namespace

std::string ComposeCommandLine(const std::string& program, const std::string& arguments)
{
    // A POSIX folder name may hold a quote; quoted like a value, the path still reads back whole. A Windows
    // path cannot hold one, so there only a blank or a tab leads to quotes.
    std::string line = QuoteArgument(program);
    line += ' ';
    line += arguments;
    return line;
}

TCommand ComposeCommand(const std::string& program, const TWgetArguments& arguments)
{
    return {program, arguments.argv, ComposeCommandLine(program, arguments.list), arguments.url};
}

TDownloadThread::TDownloadThread(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment,
    std::shared_ptr<TStopRequest> stop)
    : job_(job)
    , arguments_(std::move(arguments))
    , environment_(std::move(environment))
    , stop_(std::move(stop))
{
    ++live_;
}

TDownloadThread::~TDownloadThread()
{
    --live_;
}

void TDownloadThread::Start(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment,
    std::shared_ptr<TStopRequest> stop)
{
    const std::shared_ptr<IDownloadEnvironment> env = environment;
    try {
        // Until the box closes the worker belongs to the request alone; an abandoned box frees it.
        std::shared_ptr<TDownloadThread> worker(
            new TDownloadThread(job, std::move(arguments), std::move(environment), std::move(stop)));
        const std::string line = ComposeCommandLine(env->WgetProgram(), worker->arguments_.list);
        env->ShowCommandLine(job, line, [worker = std::move(worker)] { Launch(worker); });
    } catch (const std::exception& e) {
        // The row reads "Running" already; what went wrong goes into the job's status, as on the thread.
        env->PostStatus(job, std::string(status::Failed), e.what());
    }
}

void TDownloadThread::Launch(const std::shared_ptr<TDownloadThread>& worker)
{
    try {
        worker->environment_->StartThread([worker] { worker->Execute(); });
    } catch (const std::exception& e) {
        // Most often the system has no thread left (std::system_error): Wget does not run, and the job
        // says why.
        worker->environment_->PostStatus(
            worker->job_, std::string(status::Failed), std::string("the download could not be started: ") + e.what());
    }
}

void TDownloadThread::Execute()
{
    IDownloadEnvironment& env = *environment_;
    const auto stopped = [this] { return stop_ != nullptr && stop_->Requested(); };
    try {
        if (stopped()) {
            env.PostStatus(job_, std::string(status::Failed), std::string(kStoppedReason));
            return;
        }
        // The directory is read again: it may have changed while the box was open.
        std::string error;
        std::uint64_t postedVersion = output_.Version();
        std::optional<std::chrono::steady_clock::time_point> postedAt;
        const OutputSink sink = [&](std::string_view bytes) {
            env.PostOutput(job_, bytes);
            output_.Feed(bytes);
            if (output_.Version() == postedVersion)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (postedAt && now - *postedAt < kProgressInterval)
                return;
            postedAt = now;
            postedVersion = output_.Version();
            env.PostProgress(job_, output_.Progress());
        };
        const TCommand command = ComposeCommand(env.WgetProgram(), arguments_);
        // What ran heads its output, as a shell's prompt would show it.
        env.PostOutput(job_, command.line + "\r\n");
        const int code = env.Run(command, error, sink, stop_.get());
        // The last word, a line cut short included, reaches the list before the status does.
        output_.Finish();
        const bool stoppedRun = code != 0 && stop_ != nullptr && stop_->Ended();
        TDownloadProgress last = output_.Progress();
        // A stopped Wget's own last complaint is not why the job failed.
        if (stoppedRun)
            last.error.clear();
        env.PostProgress(job_, last);
        if (stoppedRun) {
            env.PostStatus(job_, std::string(status::Failed), std::string(kStoppedReason));
        } else if (code == 0) {
            env.PostStatus(job_, std::string(status::Done), {});
        } else {
            std::string reason = FailureReason(code, error);
            // Code 1 is Wget's generic error; a settings file that $WGETRC names and Wget cannot read
            // ends every run with it, and Wget's own words say what to mend.
            if (const std::string refusal = code == 1 ? WgetrcRefusal() : std::string(); !refusal.empty())
                reason = "Wget exited with code 1: " + refusal + (error.empty() ? "" : " (" + error + ")");
            env.PostStatus(job_, std::string(status::Failed), reason);
        }
    } catch (const std::exception& e) {
        // A worker has no handler above it; what went wrong goes into the job's status.
        env.PostStatus(job_, std::string(status::Failed), e.what());
    }
}
