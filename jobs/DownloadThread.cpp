#include "jobs/DownloadThread.h"

#include "jobs/WgetExit.h"

#include <exception>
#include <thread>
#include <utility>

std::string ComposeCommandLine(const std::string& program, const std::string& arguments)
{
    // A POSIX folder name may hold a quote; quoted like a value, the path still reads back whole. A Windows
    // path cannot hold one, so there only a blank or a tab leads to quotes, as before.
    std::string line = QuoteArgument(program);
    line += ' ';
    line += arguments;
    return line;
}

TCommand ComposeCommand(const std::string& program, const TWgetArguments& arguments)
{
    return {program, arguments.argv, ComposeCommandLine(program, arguments.list), arguments.url};
}

TDownloadThread::TDownloadThread(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment)
    : job_(job)
    , arguments_(std::move(arguments))
    , environment_(std::move(environment))
{
    ++live_;
}

TDownloadThread::~TDownloadThread()
{
    --live_;
}

void TDownloadThread::Start(JobId job, TWgetArguments arguments, std::shared_ptr<IDownloadEnvironment> environment)
{
    auto worker = std::make_unique<TDownloadThread>(job, std::move(arguments), std::move(environment));
    std::thread([worker = std::move(worker)] { worker->Execute(); }).detach();
}

void TDownloadThread::Execute()
{
    IDownloadEnvironment& env = *environment_;
    try {
        if (!env.ShowCommandLine(job_, ComposeCommandLine(env.WgetProgram(), arguments_.list)))
            return;
        // The directory is read again: it may have changed while the box was open.
        std::string error;
        const int code = env.Run(ComposeCommand(env.WgetProgram(), arguments_), error);
        if (code == 0)
            env.PostStatus(job_, std::string(status::Done), {});
        else
            env.PostStatus(job_, std::string(status::Failed), FailureReason(code, error));
    } catch (const std::exception& e) {
        // A worker has no handler above it; what went wrong goes into the job's status.
        env.PostStatus(job_, std::string(status::Failed), e.what());
    }
}
