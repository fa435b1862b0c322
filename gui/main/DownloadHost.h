#pragma once

#include "core/jobs/CommandLine.h"
#include "core/jobs/JobStatus.h"
#include "core/util/ArgvQuote.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class IDownloadEnvironment;
class QTimer;
class TStopRequest;
class TProgramSettings;
class TJobListModel;
class TOutputLog;
struct TPendingBox;

// How a worker runs Wget; the program uses the platform's process runner, tests a fake.
using ProcessRunner = std::function<int(
    const TCommand& command, std::uint16_t showCmd, std::string* error, const OutputSink& output, TStopRequest* stop)>;
// How a worker gets its thread: runs `body` on a new detached thread, or throws std::system_error.
using ThreadLauncher = std::function<void(std::function<void()> body)>;

// What the host's workers run with; an empty member takes the platform's own: its process runner, and a
// detached thread made with the system's run time.
struct TDownloadHooks
{
    ProcessRunner runner;
    ThreadLauncher launcher;
};

// The UI thread's side of the workers: starts them, shows their command-line boxes on their request,
// and applies their progress and status changes to rows that still exist. Progress is coalesced: only
// the latest per job is kept, and it reaches the list a few times a second at most, however many jobs run. On
// destruction pending boxes are abandoned, so that their workers end without starting Wget; later status changes are
// dropped.
class TDownloadHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadHost)

public:
    TDownloadHost(
        TJobListModel& jobs, TProgramSettings& settings, TDownloadHooks hooks = {}, QObject* parent = nullptr);
    ~TDownloadHost() override;

    // Starts a worker for a job whose row has already been marked "Running".
    void Start(JobId job, TWgetArguments arguments);

    // Ends a running job's Wget and all it started, or abandons its command-line box; the row then fails
    // "stopped by the user". A job that does not run is left alone.
    void Stop(JobId job);
    // Whether a running job has no terminal that shows it: its Wget started without one, or will.
    bool RunsWithoutTerminal(JobId job) const;
    std::vector<JobId> RunningWithoutTerminal() const;
    // From the start until the job's final status, its box's time included.
    bool IsRunning(JobId job) const;
    int RunningCount() const;

    // What the job's Wget has written so far, the command line first; null before anything came. Kept
    // after the job ends, until ForgetOutput (its row goes).
    const TOutputLog* OutputOf(JobId job) const;
    void ForgetOutput(JobId job);

    // What the workers post to, from any thread.
    std::shared_ptr<IDownloadEnvironment> Environment() const;

    // The least time between two drains that carry progress alone.
    static constexpr int kProgressSpacingMs = 200;

    class Bridge;

Q_SIGNALS:
    // A job's worker has ended and its row still exists: Wget ended with 0, and `detail` says what was saved
    // ("report.pdf, 2.3 MB saved") or is empty; or it failed, and `detail` is the reason.
    void JobEnded(const QString& url, bool failed, const QString& detail);
    // More of the job's output has come; OutputOf has it.
    void OutputChanged(JobId job);

private:
    // Runs what the workers have handed over, queued from the bridge: the latest progress of each job
    // first, then the rest in order. The call carries no data: what a worker hands over passes through
    // the bridge's own lock alone.
    void DrainInbox();
    // Progress is waiting: a drain follows once the spacing since the last one has passed.
    void ScheduleDrain();
    void ShowBox(JobId job, const std::shared_ptr<TPendingBox>& box, const std::string& commandLine);
    void ApplyStatus(JobId job, const std::string& status, const std::string& tip);

    TJobListModel& jobs_;
    std::shared_ptr<Bridge> bridge_;
    // What stops each run of a job, and its box while that is open. The worker owns its stop request: an
    // entry whose request is gone belongs to a run that has ended. A job started twice runs twice.
    struct Running
    {
        std::weak_ptr<TStopRequest> stop;
        std::weak_ptr<TPendingBox> box;
    };
    std::unordered_multimap<JobId, Running> running_;
    // Drops the entries of runs that have ended.
    void Prune(JobId job);
    std::unordered_map<JobId, std::unique_ptr<TOutputLog>> logs_;
    QTimer* drainTimer_;
    QElapsedTimer sinceDrain_;
};
