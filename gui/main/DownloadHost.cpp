#include "gui/main/DownloadHost.h"

#include "core/jobs/DownloadThread.h"
#include "core/jobs/OutputLog.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/MessageBox.h"
#include "gui/main/JobListModel.h"
#include "gui/main/ProgressText.h"
#include "os/Runtime.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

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
    // Takes the box off the screen when its run is stopped first.
    const std::shared_ptr<TBoxWithdrawal> withdrawal = std::make_shared<TBoxWithdrawal>();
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

    void ShowCommandLine(JobId job, const std::string& commandLine, std::function<void()> closed) override
    {
        {
            const std::lock_guard lock(mutex_);
            if (host_ == nullptr)
                return; // the program is ending: the worker goes with the box
            if (settings_->ShowCommandLine()) {
                auto box = std::make_shared<TPendingBox>(std::move(closed));
                pending_.insert(box);
                PostLocked([job, box, commandLine](TDownloadHost& host) { host.ShowBox(job, box, commandLine); });
                return;
            }
        }
        // No box to wait for: the worker goes on at once, outside the lock, for it posts as well.
        closed();
    }

    void StartThread(std::function<void()> body) override
    {
        if (hooks_.launcher)
            hooks_.launcher(std::move(body));
        else
            platform::StartDetachedThread(std::move(body));
    }

    int Run(const TCommand& command, std::string& error, const OutputSink& output, TStopRequest* stop) override
    {
        const std::uint16_t show = [this, stop] {
            const std::lock_guard lock(mutex_);
            const bool hidden = HiddenLocked();
            if (stop != nullptr)
                hidden_.insert_or_assign(stop, hidden);
            return hidden ? platform::ShowHide : platform::ShowShow;
        }();
        struct Ended
        {
            Bridge& bridge;
            TStopRequest* stop;
            ~Ended()
            {
                const std::lock_guard lock(bridge.mutex_);
                bridge.hidden_.erase(stop);
            }
        } ended {*this, stop};
        if (hooks_.runner)
            return hooks_.runner(command, show, &error, output, stop);
        return platform::RunProcessAndWait(command, show, &error, output, stop);
    }

    void PostProgress(JobId job, const TDownloadProgress& progress) override
    {
        const std::lock_guard lock(mutex_);
        if (host_ == nullptr)
            return;
        progress_.insert_or_assign(job, progress);
        if (progressQueued_)
            return;
        progressQueued_ = true;
        QMetaObject::invokeMethod(host_, &TDownloadHost::ScheduleDrain, Qt::QueuedConnection);
    }

    // Gathered like progress: however often Wget writes, one drain takes all of it.
    void PostOutput(JobId job, std::string_view bytes) override
    {
        const std::lock_guard lock(mutex_);
        if (host_ == nullptr)
            return;
        output_[job].append(bytes);
        if (progressQueued_)
            return;
        progressQueued_ = true;
        QMetaObject::invokeMethod(host_, &TDownloadHost::ScheduleDrain, Qt::QueuedConnection);
    }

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

    struct Inbox
    {
        std::unordered_map<JobId, TDownloadProgress> progress;
        std::unordered_map<JobId, std::string> output;
        std::vector<std::function<void(TDownloadHost&)>> actions;
    };
    // Whether the job that `stop` stops runs without a terminal: as its Wget was started, or, before it
    // starts, as it would start now.
    bool RunsHidden(const TStopRequest* stop)
    {
        const std::lock_guard lock(mutex_);
        const auto it = hidden_.find(stop);
        return it != hidden_.end() ? it->second : HiddenLocked();
    }

    // Whether progress waits for a drain: a drain for statuses may have taken it meanwhile.
    bool ProgressPending()
    {
        const std::lock_guard lock(mutex_);
        return progressQueued_;
    }

    // On the UI thread: takes what the workers handed over; the next post asks for a drain again.
    Inbox TakeInbox()
    {
        const std::lock_guard lock(mutex_);
        drainQueued_ = false;
        progressQueued_ = false;
        return {std::exchange(progress_, {}), std::exchange(output_, {}), std::exchange(inbox_, {})};
    }

    // A stop abandons the box: its worker goes without Wget, and the box's answer changes nothing.
    void Abandon(const std::shared_ptr<TPendingBox>& box)
    {
        {
            const std::lock_guard lock(mutex_);
            pending_.erase(box);
        }
        box->Finish(TPendingBox::State::Abandoned);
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
            progress_.clear();
            output_.clear();
        }
        for (const auto& box : pending)
            box->Finish(TPendingBox::State::Abandoned);
    }

private:
    bool HiddenLocked() const { return settings_ != nullptr && !settings_->ShowTerminal(); }

    // With mutex_ held and the host alive.
    void PostLocked(std::function<void(TDownloadHost&)> action)
    {
        inbox_.push_back(std::move(action));
        if (drainQueued_)
            return;
        drainQueued_ = true;
        QMetaObject::invokeMethod(host_, &TDownloadHost::DrainInbox, Qt::QueuedConnection);
    }

    const TDownloadHooks hooks_; // set once, then only read, from any thread
    std::mutex mutex_;
    TDownloadHost* host_;
    TProgramSettings* settings_;
    std::unordered_set<std::shared_ptr<TPendingBox>> pending_; // many workers may wait at once
    std::vector<std::function<void(TDownloadHost&)>> inbox_;
    std::unordered_map<JobId, TDownloadProgress> progress_; // the latest of each job
    std::unordered_map<JobId, std::string> output_; // what each job wrote since the last drain
    std::unordered_map<const TStopRequest*, bool> hidden_; // each running Wget's way: without a terminal
    bool drainQueued_ = false; // a drain is on its way for the inbox
    bool progressQueued_ = false; // a drain is on its way, or will be scheduled, for the progress
};

TDownloadHost::TDownloadHost(TJobListModel& jobs, TProgramSettings& settings, TDownloadHooks hooks, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , bridge_(std::make_shared<Bridge>(this, &settings, std::move(hooks)))
    , drainTimer_(new QTimer(this))
{
    drainTimer_->setSingleShot(true);
    connect(drainTimer_, &QTimer::timeout, this, &TDownloadHost::DrainInbox);
    sinceDrain_.start();
}

TDownloadHost::~TDownloadHost()
{
    bridge_->Close();
}

std::shared_ptr<IDownloadEnvironment> TDownloadHost::Environment() const
{
    return bridge_;
}

void TDownloadHost::Start(JobId job, TWgetArguments arguments)
{
    Prune(job);
    auto stop = std::make_shared<TStopRequest>();
    running_.emplace(job, Running {stop, {}});
    TDownloadThread::Start(job, std::move(arguments), bridge_, std::move(stop));
}

void TDownloadHost::Prune(JobId job)
{
    const auto [first, last] = running_.equal_range(job);
    for (auto it = first; it != last;)
        it = it->second.stop.expired() ? running_.erase(it) : std::next(it);
}

void TDownloadHost::Stop(JobId job)
{
    Prune(job);
    bool abandoned = false;
    const auto [first, last] = running_.equal_range(job);
    for (auto it = first; it != last; ++it) {
        if (const auto stop = it->second.stop.lock())
            stop->Stop();
        if (const auto box = it->second.box.lock(); box && box->IsWaiting()) {
            bridge_->Abandon(box);
            box->withdrawal->Withdraw();
            abandoned = true;
        }
    }
    if (abandoned)
        ApplyStatus(job, std::string(status::Failed), std::string(kStoppedReason));
}

const TOutputLog* TDownloadHost::OutputOf(JobId job) const
{
    const auto it = logs_.find(job);
    return it == logs_.end() ? nullptr : it->second.get();
}

void TDownloadHost::ForgetOutput(JobId job)
{
    logs_.erase(job);
}

bool TDownloadHost::RunsWithoutTerminal(JobId job) const
{
    const auto [first, last] = running_.equal_range(job);
    return std::any_of(first, last, [this](const auto& entry) {
        const auto stop = entry.second.stop.lock();
        return stop != nullptr && bridge_->RunsHidden(stop.get());
    });
}

std::vector<JobId> TDownloadHost::RunningWithoutTerminal() const
{
    std::vector<JobId> jobs;
    for (const auto& [job, running] : running_) {
        const auto stop = running.stop.lock();
        if (stop != nullptr && bridge_->RunsHidden(stop.get())
            && std::find(jobs.begin(), jobs.end(), job) == jobs.end())
            jobs.push_back(job);
    }
    return jobs;
}

bool TDownloadHost::IsRunning(JobId job) const
{
    const auto [first, last] = running_.equal_range(job);
    return std::any_of(first, last, [](const auto& entry) { return !entry.second.stop.expired(); });
}

int TDownloadHost::RunningCount() const
{
    std::unordered_set<JobId> jobs;
    for (const auto& [job, run] : running_)
        if (!run.stop.expired())
            jobs.insert(job);
    return static_cast<int>(jobs.size());
}

void TDownloadHost::ShowBox(JobId job, const std::shared_ptr<TPendingBox>& box, const std::string& commandLine)
{
    if (!box->IsWaiting())
        return;
    // The box belongs to a run of this job that has none yet.
    const auto [first, last] = running_.equal_range(job);
    for (auto it = first; it != last; ++it) {
        const auto stop = it->second.stop.lock();
        if (stop == nullptr || !it->second.box.expired())
            continue;
        // Stopped before its box could show: the box never does.
        if (stop->Requested()) {
            bridge_->Abandon(box);
            ApplyStatus(job, std::string(status::Failed), std::string(kStoppedReason));
            return;
        }
        it->second.box = box;
        break;
    }
    ShowMessageBoxAsync(
        commandLine, mb::IconInformation, [bridge = bridge_, box](int) { bridge->Closed(box); }, box->withdrawal);
}

void TDownloadHost::ScheduleDrain()
{
    if (!bridge_->ProgressPending())
        return;
    if (!drainTimer_->isActive())
        drainTimer_->start(static_cast<int>(std::max<qint64>(0, kProgressSpacingMs - sinceDrain_.elapsed())));
}

void TDownloadHost::DrainInbox()
{
    drainTimer_->stop();
    sinceDrain_.restart();
    const Bridge::Inbox inbox = bridge_->TakeInbox();
    // A worker posts its last progress before its status: the row shows it before it reads "Done".
    std::vector<std::pair<JobId, const TDownloadProgress*>> updates;
    updates.reserve(inbox.progress.size());
    for (const auto& [job, progress] : inbox.progress)
        updates.emplace_back(job, &progress);
    jobs_.SetProgressByIds(updates);
    // Output before the status too: a window that follows it has the last lines when the job ends.
    for (const auto& [job, bytes] : inbox.output) {
        if (!jobs_.RowOf(job))
            continue;
        auto it = logs_.find(job);
        if (it == logs_.end())
            it = logs_.emplace(job, std::make_unique<TOutputLog>()).first;
        it->second->Append(bytes);
        Q_EMIT OutputChanged(job);
    }
    for (const auto& action : inbox.actions)
        action(*this);
}

namespace {
// What a done job saved, as the end notification says it: "report.pdf, 2.3 MB saved", "12 files saved".
QString SavedText(const TJobListModel::Progress* progress)
{
    if (progress == nullptr)
        return {};
    const QLocale locale;
    if (progress->filesSaved > 1)
        return locale.toString(progress->filesSaved) + u" files saved"_s;
    if (progress->savedFile.isEmpty())
        return {};
    QString text = QFileInfo(progress->savedFile).fileName();
    if (progress->size >= 0)
        text += u", "_s + SizeText(progress->size, locale);
    return text + u" saved"_s;
}
} // namespace

void TDownloadHost::ApplyStatus(JobId job, const std::string& status, const std::string& tip)
{
    if (status != status::Running)
        Prune(job);
    if (!jobs_.SetStatusById(job, QString::fromStdString(status), QString::fromStdString(tip)))
        return;
    const bool failed = status == status::Failed;
    if (failed || status == status::Done)
        if (const auto row = jobs_.RowOf(job))
            Q_EMIT JobEnded(
                jobs_.CaptionAt(*row), failed, failed ? jobs_.ReasonAt(*row) : SavedText(jobs_.ProgressAt(*row)));
}
