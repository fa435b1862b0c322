#pragma once

#include "jobs/CommandLine.h"
#include "jobs/JobStatus.h"
#include "util/ArgvQuote.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TProgramSettings;
class TJobListModel;
struct TPendingBox;

// How a worker runs Wget; the program uses the platform's process runner, tests a fake.
using ProcessRunner = std::function<int(const TCommand& command, std::uint16_t showCmd, std::string* error)>;

// The UI thread's side of the workers: starts them, shows their command-line boxes on their request,
// and applies their status changes to rows that still exist. On destruction pending boxes are abandoned,
// so that their workers end without starting Wget; later status changes are dropped.
class TDownloadHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadHost)

public:
    TDownloadHost(TJobListModel& jobs, TProgramSettings& settings, QObject* parent = nullptr);
    ~TDownloadHost() override;

    // Starts a worker for a job whose row has already been marked "Running".
    void Start(JobId job, TWgetArguments arguments);

    // Replaces the process runner for every worker started afterwards; empty restores the platform's.
    static void SetProcessRunner(ProcessRunner runner);

    class Bridge;

    // Runs what the workers have handed over. Invoked by name, so that everything a worker hands over
    // passes through the bridge's own lock, which the thread checker sees, and not through Qt's.
    Q_INVOKABLE void DrainInbox();

Q_SIGNALS:
    // A job's worker has ended and its row still exists: Wget ended with 0, or it failed for the reason.
    void JobEnded(const QString& url, bool failed, const QString& reason);

private:
    void ShowBox(const std::shared_ptr<TPendingBox>& box, const std::string& commandLine);
    void ApplyStatus(JobId job, const std::string& status, const std::string& tip);

    TJobListModel& jobs_;
    std::shared_ptr<Bridge> bridge_;
};
