#include "gui/main/DownloadHost.h"

#include "core/jobs/DownloadThread.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/MessageBox.h"
#include "gui/main/JobListModel.h"
#include "os/Runtime.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

// A command-line box that a worker waits for; it holds the worker until the box closes or is abandoned.
struct TPendingBox
{
    enum class State
    {
        Waiting,
        Closed,
        Abandoned
    };

    explicit TPendingBox(std::function<void()> whenClosed)
        : closed(std::move(whenClosed))
    {
    }

    // The first call decides; closing hands the worker on, abandoning frees it.
    void Finish(State to)
    {
        std::function<void()> action;
        {
            const std::lock_guard lock(mutex);
            if (state != State::Waiting)
                return;
            state = to;
            action.swap(closed);
        }
        if (to == State::Closed)
            action();
    }
    bool IsWaiting()
    {
        const std::lock_guard lock(mutex);
        return state == State::Waiting;
    }

    std::mutex mutex;
    State state = State::Waiting;
    std::function<void()> closed;
};

// Shared by the host and its workers; outlives the host while workers run.
class TDownloadHost::Bridge final : public IDownloadEnvironment
{
public:
    Bridge(TDownloadHost* host, TProgramSettings* settings, TDownloadHooks hooks)
        : hooks_(std::move(hooks))
        , host_(host)
        , settings_(settings)
    {
    }

    std::string WgetProgram() override
    {
        const std::lock_guard lock(mutex_);
        if (settings_ == nullptr)
            return {};
        return platform::WgetProgramPath(settings_->WgetDir());
    }

    void ShowCommandLine(JobId, const std::string& commandLine, std::function<void()> closed) override
    {
        auto box = std::make_shared<TPendingBox>(std::move(closed));
        const std::lock_guard lock(mutex_);
        if (host_ == nullptr)
            return; // the program is ending: the worker goes with the box
        pending_.insert(box);
        PostLocked([box, commandLine](TDownloadHost& host) { host.ShowBox(box, commandLine); });
    }

    void StartThread(std::function<void()> body) override
    {
        if (hooks_.launcher)
            hooks_.launcher(std::move(body));
        else
            platform::StartDetachedThread(std::move(body));
    }

    int Run(const TCommand& command, std::string& error, const OutputSink& output) override
    {
        if (hooks_.runner)
            return hooks_.runner(command, platform::ShowShow, &error, output);
        return platform::RunProcessAndWait(command, platform::ShowShow, &error, output);
    }

    void PostProgress(JobId, const TDownloadProgress&) override { }

    void PostStatus(JobId job, const std::string& status, const std::string& tip) override
    {
        const std::lock_guard lock(mutex_);
        if (host_ == nullptr)
            return;
        PostLocked([job, status, tip](TDownloadHost& host) { host.ApplyStatus(job, status, tip); });
    }

    // The user has closed the box: its worker goes on, outside the lock, for it posts as well.
    void Closed(const std::shared_ptr<TPendingBox>& box)
    {
        {
            const std::lock_guard lock(mutex_);
            pending_.erase(box);
        }
        box->Finish(TPendingBox::State::Closed);
    }

    // On the UI thread: takes what the workers handed over.
    std::vector<std::function<void(TDownloadHost&)>> TakeInbox()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(inbox_, {});
    }

    // The host goes: nothing reaches it any more, and every waiting worker is freed without Wget.
    void Close()
    {
        std::unordered_set<std::shared_ptr<TPendingBox>> pending;
        std::vector<std::function<void(TDownloadHost&)>> inbox;
        {
            const std::lock_guard lock(mutex_);
            host_ = nullptr;
            settings_ = nullptr;
            pending.swap(pending_);
            inbox.swap(inbox_);
        }
        for (const auto& box : pending)
            box->Finish(TPendingBox::State::Abandoned);
    }

private:
    // With mutex_ held and the host alive.
    void PostLocked(std::function<void(TDownloadHost&)> action)
    {
        inbox_.push_back(std::move(action));
        QMetaObject::invokeMethod(host_, &TDownloadHost::DrainInbox, Qt::QueuedConnection);
    }

    const TDownloadHooks hooks_; // set once, then only read, from any thread
    std::mutex mutex_;
    TDownloadHost* host_;
    TProgramSettings* settings_;
    std::unordered_set<std::shared_ptr<TPendingBox>> pending_; // many workers may wait at once
    std::vector<std::function<void(TDownloadHost&)>> inbox_;
};

TDownloadHost::TDownloadHost(TJobListModel& jobs, TProgramSettings& settings, TDownloadHooks hooks, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , bridge_(std::make_shared<Bridge>(this, &settings, std::move(hooks)))
{
}

TDownloadHost::~TDownloadHost()
{
    bridge_->Close();
}

void TDownloadHost::Start(JobId job, TWgetArguments arguments)
{
    TDownloadThread::Start(job, std::move(arguments), bridge_);
}

void TDownloadHost::ShowBox(const std::shared_ptr<TPendingBox>& box, const std::string& commandLine)
{
    if (!box->IsWaiting())
        return;
    ShowMessageBoxAsync(commandLine, mb::IconInformation, [bridge = bridge_, box](int) { bridge->Closed(box); });
}

void TDownloadHost::DrainInbox()
{
    for (const auto& action : bridge_->TakeInbox())
        action(*this);
}

void TDownloadHost::ApplyStatus(JobId job, const std::string& status, const std::string& tip)
{
    const QString reason = QString::fromStdString(tip);
    if (!jobs_.SetStatusById(job, QString::fromStdString(status), reason))
        return;
    const bool failed = status == status::Failed;
    if (failed || status == status::Done)
        if (const auto row = jobs_.RowOf(job))
            Q_EMIT JobEnded(jobs_.CaptionAt(*row), failed, reason);
}
