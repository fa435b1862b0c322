/*
 * Keeps the job list in a file across sessions. Load connects to the model's signals and, if
 * keeping is on, reads the file on a reader thread; FinishLoad then appends the rows on the
 * store's own thread. Changes drop the cached text of their rows and start a short timer, after
 * which WriteNow hands the whole list to a worker thread that replaces the file. The model and the
 * cached texts stay on the store's thread; tasks and read results cross over under mutex_. Flush
 * finishes the read, writes what is pending and waits for the worker, and the destructor relies on
 * it.
 */
#include "gui/main/JobListStore.h"

#include "core/jobs/JobListFile.h"
#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"
#include "core/util/MessageBox.h"
#include "gui/main/JobListModel.h"
#include "os/FileSystem.h"

#include <QDateTime>
#include <QTimer>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view kEndedWhileRunning = "the program ended while it ran";

joblist::TKeptJob KeptJobOf(const TJobListModel& jobs, int row)
{
    joblist::TKeptJob job;
    // A row without a record keeps the default one, since the file's form holds the record by
    // value.
    if (const TWgetStartupInfo* record = jobs.RecordAt(row))
        job.record = *record;
    job.caption = jobs.CaptionAt(row).toStdString();
    job.status = jobs.StatusAt(row).toStdString();
    job.statusTip = jobs.StatusTipAt(row).toStdString();
    job.time = jobs.TimeAt(row).toStdString();
    // The values are given by position, so their order must follow the fields of TKeptProgress. A
    // job that never ran keeps no progress, and comes back without one.
    if (const TJobListModel::Progress* p = jobs.ProgressAt(row))
        job.progress
            = joblist::TKeptProgress {p->size, p->received, p->speed, p->secondsLeft, p->percent, p->filesSaved,
                p->error.toStdString(), p->savedFile.toStdString(), p->firstSaved.toStdString(), p->partial, p->named};
    job.continues = jobs.RunContinuesAt(row);
    return job;
}

// Its Wget may have finished in its terminal, or not: the user looks and starts it again.
void MarkEnded(joblist::TKeptJob& job)
{
    if (job.status == status::Running) {
        // The old tip is replaced as well, so the row explains its failure when it is shown again.
        job.status = status::Failed;
        job.statusTip = kEndedWhileRunning;
    }
}

// Moves the record out of the job, so anything else that needs the whole job, such as its text,
// must be made first.
TJobListModel::KeptRow RowOf(joblist::TKeptJob& job)
{
    TJobListModel::KeptRow row;
    row.caption = QString::fromStdString(job.caption);
    row.status = QString::fromStdString(job.status);
    row.statusTip = QString::fromStdString(job.statusTip);
    row.time = QString::fromStdString(job.time);
    row.record = std::make_unique<TWgetStartupInfo>(std::move(job.record));
    // Also filled by position: a field added to the model's Progress has to be added here and in
    // KeptJobOf at the same place.
    if (const auto& p = job.progress)
        row.progress = std::make_unique<TJobListModel::Progress>(TJobListModel::Progress {p->size, p->received,
            p->speed, p->secondsLeft, p->percent, p->filesSaved, QString::fromStdString(p->error),
            QString::fromStdString(p->savedFile), QString::fromStdString(p->firstSaved), p->partial, p->named});
    row.continues = job.continues;
    return row;
}

bool Exists(const std::string& path)
{
    std::string nothing;
    // A folder or an unreadable file counts as existing too: the name is taken unless the read
    // says it is missing.
    return ReadFileContents(path, nothing, nullptr, 0) != TReadStatus::Missing;
}

} // namespace

// The worker starts as soon as worker_ is constructed, so the lock and the fields that Run reads
// must be declared before it.
TJobListStore::TJobListStore(TJobListModel& jobs, std::string path, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , path_(std::move(path))
    , timer_(new QTimer(this))
    , worker_([this] { Run(); })
{
    timer_->setSingleShot(true);
    timer_->setInterval(kWriteDelayMs);
    connect(timer_, &QTimer::timeout, this, [this] { WriteNow(); });
}

TJobListStore::~TJobListStore()
{
    // Reads the model for a last write, so the model must outlive the store.
    Flush();
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void TJobListStore::Load(bool keep)
{
    keep_ = keep;
    // Connected even when keeping is off, so SetKeep can later write a list that is up to date.
    Watch();
    // A second call during a read must not start another thread over the first.
    if (keep_ && !loading_) {
        loading_ = true;
        reader_ = std::thread([this] { Read(); });
    }
}

// Runs on the reader thread and so leaves the model alone; the result is built locally and
// published in one step.
void TJobListStore::Read()
{
    ReadResult result;
    // A replacement killed half-way leaves its temporary file behind; this is the moment no other is under way.
    RemoveStaleTemporaries(path_);
    std::string bytes;
    int error = 0;
    switch (ReadFileContents(path_, bytes, &error)) {
    // No file is the normal first start: the result has no rows and is not marked broken.
    case TReadStatus::Missing:
        break;
    case TReadStatus::NotRegular:
        result.broken = "it is not a regular file";
        break;
    case TReadStatus::Failed:
        result.broken = OsErrorText(error);
        break;
    case TReadStatus::Ok: {
        std::string reason;
        auto kept = joblist::ParseDocument(bytes, reason);
        if (!kept) {
            result.broken = reason;
            break;
        }
        // Releases the file's bytes before the rows and their texts are built, which lowers the
        // peak memory for a long list.
        bytes = std::string();
        result.rows.reserve(kept->size());
        result.texts.reserve(kept->size());
        for (joblist::TKeptJob& job : *kept) {
            // Done before the text is made, so that the cached text and the row agree on the new
            // status.
            MarkEnded(job);
            // The row's text as the next write makes it, so that the first write after the start re-makes none.
            result.texts.push_back(std::make_shared<const std::string>(joblist::JobText(job)));
            // Comes after JobText because RowOf empties the job's record.
            result.rows.push_back(RowOf(job));
        }
        break;
    }
    }
    {
        const std::lock_guard lock(mutex_);
        read_ = std::move(result);
    }
    // Queued to the store's thread, since the model belongs there. If Flush or SetKeep has
    // finished the load by then, the call finds loading_ false and does nothing.
    QMetaObject::invokeMethod(
        this, [this] { FinishLoad(); }, Qt::QueuedConnection);
}

void TJobListStore::FinishLoad()
{
    if (!loading_)
        return;
    // Waits for the reader when called early. Read publishes its result before it ends, so read_
    // is filled after the join.
    reader_.join();
    loading_ = false;
    ReadResult result;
    {
        const std::lock_guard lock(mutex_);
        result = std::move(*read_);
        read_.reset();
    }
    if (result.broken) {
        MoveAside(*result.broken);
    } else if (!result.rows.empty()) {
        // Jobs added while the file was read stay in front; the kept ones follow them, and their
        // texts are stored under the identities just given.
        const int first = jobs_.rowCount();
        // Tells the insertion handler that these rows came from the file, so it neither drops
        // their texts nor starts a write.
        appendingKept_ = true;
        jobs_.AppendRows(std::move(result.rows));
        appendingKept_ = false;
        for (std::size_t i = 0; i < result.texts.size(); ++i)
            texts_[jobs_.IdAt(first + static_cast<int>(i))] = std::move(result.texts[i]);
    }
    // What changed while the file was read is written now, with the kept jobs.
    if (pending_)
        Changed();
}

void TJobListStore::MoveAside(const std::string& reason)
{
    const std::string stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s).toStdString();
    std::string aside = path_ + ".broken-" + stamp;
    // If the stamped name is taken, "-2" is added, then "-3", until a free one is found.
    for (int n = 2; Exists(aside); ++n)
        aside = path_ + ".broken-" + stamp + "-" + std::to_string(n);
    std::string text = "The job list " + path_ + " cannot be read: " + reason + ".";
    if (const auto failure = platform::ReplaceByRename(path_, aside)) {
        // With the unreadable file still in place, writing stops for the session, as a write would
        // replace it.
        blocked_ = true;
        text += " It could not be moved to " + aside + " (" + *failure
            + "), so the list starts empty and is not kept in this session.";
    } else {
        text += " It was moved to " + aside + " and the list starts empty.";
    }
    ShowMessageBox(text, mb::IconError);
}

void TJobListStore::Watch()
{
    // A second set of connections would run each handler twice.
    if (watching_)
        return;
    watching_ = true;
    connect(&jobs_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (appendingKept_)
            return; // as they are in the file
        for (int row = first; row <= last; ++row)
            Forget(jobs_.IdAt(row));
        Changed();
    });
    // Uses the signal sent before the removal, while the rows still have identities to look up.
    // The write waits for the timer and so sees the list without them.
    connect(&jobs_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            Forget(jobs_.IdAt(row));
        Changed();
    });
    connect(&jobs_, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            // The text is dropped for progress changes too, so the next write, whatever causes it,
            // includes them.
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                Forget(jobs_.IdAt(row));
            // Wget's progress alone is written with the next change of the row or at the end; a run's end changes
            // the status.
            if (topLeft.column() < TJobListModel::ColProgress)
                Changed();
            else
                pending_ = true;
        });
    // After such a change, cached texts are not matched to rows one by one; the next write makes
    // them anew.
    const auto all = [this] {
        texts_.clear();
        Changed();
    };
    connect(&jobs_, &QAbstractItemModel::modelReset, this, all);
    connect(&jobs_, &QAbstractItemModel::rowsMoved, this, all);
    connect(&jobs_, &QAbstractItemModel::layoutChanged, this, all);
}

void TJobListStore::Changed()
{
    pending_ = true;
    // A running timer is not restarted, so a steady stream of changes cannot put the write off. A
    // change that may not be written yet stays in pending_.
    if (keep_ && !blocked_ && !loading_ && !timer_->isActive())
        timer_->start();
}

void TJobListStore::WriteNow()
{
    timer_->stop();
    // A write during the load would replace the file with a list that lacks the kept jobs.
    if (!keep_ || blocked_ || !watching_ || loading_)
        return;
    pending_ = false;
    const int count = jobs_.rowCount();
    std::vector<Text> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        // Only rows whose text was dropped are turned into text again: with 1000 rows and one
        // changed, 999 texts are reused.
        auto [it, made] = texts_.try_emplace(jobs_.IdAt(row));
        if (made)
            it->second = std::make_shared<const std::string>(joblist::JobText(KeptJobOf(jobs_, row)));
        // The text is shared, not copied; it stays alive for the worker even if the row changes
        // and the cache lets go of it.
        texts.push_back(it->second);
    }
    Hand(Task {false, std::move(texts)});
}

void TJobListStore::Flush()
{
    // Ends a load still under way, because WriteNow refuses to write during one.
    FinishLoad();
    if (pending_ || timer_->isActive())
        WriteNow();
    WaitIdle();
}

void TJobListStore::SetKeep(bool keep)
{
    if (keep == keep_)
        return;
    // Comes before keep_ changes, so the kept jobs reach the list even when keeping is being
    // turned off.
    FinishLoad();
    keep_ = keep;
    if (blocked_ || !watching_)
        return;
    if (keep) {
        // Marks the list as changed, then writes at once without waiting for the timer.
        Changed();
        WriteNow();
    } else {
        timer_->stop();
        // The removal goes through the worker, so it follows a write already under way and takes
        // the place of one still waiting.
        Hand(Task {true, {}});
    }
}

int TJobListStore::Writes() const
{
    // The count covers each finished task, including removals and failed writes.
    const std::lock_guard lock(mutex_);
    return writes_;
}

void TJobListStore::Hand(Task task)
{
    {
        const std::lock_guard lock(mutex_);
        task_ = std::move(task); // a later list takes the place of one not yet begun
    }
    wake_.notify_all();
}

void TJobListStore::WaitIdle()
{
    std::unique_lock lock(mutex_);
    // Both conditions are needed: a task already taken has left task_ but is still being written.
    idle_.wait(lock, [this] { return !task_ && !busy_; });
}

void TJobListStore::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || task_; });
        // A task is tested before stopping, so a list handed over just before the end is still
        // written.
        if (!task_)
            return;
        Task task = std::move(*task_);
        task_.reset();
        // Set under the same lock that takes the task, so WaitIdle cannot see an idle worker in
        // between.
        busy_ = true;
        // The lock is released during the file work, so the store's thread can hand over a newer
        // list meanwhile.
        lock.unlock();
        std::string error;
        try {
            if (task.remove)
                platform::RemoveFile(path_);
            else {
                // These pointers stay valid because task holds the shared texts until the write is
                // over.
                std::vector<const std::string*> texts;
                texts.reserve(task.texts.size());
                for (const Text& text : task.texts)
                    texts.push_back(text.get());
                // Only the user may read what they download, and from where.
                ReplaceFileContents(
                    path_, joblist::DocumentText(texts), "Unable to keep the job list in " + path_, 0600U, 077U);
            }
        } catch (const EFileError& e) {
            error = e.what();
        }
        lock.lock();
        busy_ = false;
        ++writes_;
        // Only the first failure of the session is shown; otherwise a full disk would bring a
        // message at each write. The box is queued to the store's thread, with its own copy of the
        // text.
        if (!error.empty() && !errorTold_) {
            errorTold_ = true;
            QMetaObject::invokeMethod(
                this, [error] { ShowMessageBox(error, mb::IconError); }, Qt::QueuedConnection);
        }
        idle_.notify_all();
    }
}
