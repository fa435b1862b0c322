#pragma once

#include "core/jobs/JobStatus.h"

#include "gui/main/JobListModel.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class QTimer;

// Keeps the job list in a file between sessions. Load() has a thread of its own read the file while the
// window stays responsive; the kept jobs then come after any the user added meanwhile, as rows keep the
// order they were made in, and nothing is written before the file is read. From then on every change of
// the list is written, those that come close together once, by a worker thread: a change costs the UI
// thread a mark on its row alone, as each row's text is kept and re-made only when the row changes; the
// worker joins the texts. The destructor writes what is still to write and waits for it.
// A file that cannot be read is never overwritten: it is moved aside, or, when that fails, nothing is kept
// in this session.
class TJobListStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJobListStore)

public:
    static constexpr int kWriteDelayMs = 500;

    TJobListStore(TJobListModel& jobs, std::string path, QObject* parent = nullptr);
    ~TJobListStore() override;

    // Starts reading the kept jobs, which are appended to the list when read, and keeping the list. A job
    // that was running when the program ended comes back failed. With `keep` off nothing is read and
    // nothing is kept until SetKeep(true).
    void Load(bool keep = true);
    // Whether the kept jobs are still being read.
    bool Loading() const { return loading_; }
    // Off: the file is removed and nothing more is written; on again: the list is written.
    void SetKeep(bool keep);
    // Waits for the load, writes at once what is still to write, and returns when it is on disk (or failed).
    void Flush();

    const std::string& Path() const { return path_; }
    // Whether a broken file that could not be moved aside stopped keeping for this session.
    bool Blocked() const { return blocked_; }
    // The writes handed to the disk so far, removals included.
    int Writes() const;

private:
    using Text = std::shared_ptr<const std::string>;
    struct Task
    {
        bool remove = false;
        std::vector<Text> texts; // each job's object in list order
    };
    // What the reading thread hands over: the rows and their texts, or why the file cannot be read.
    struct ReadResult
    {
        std::optional<std::string> broken;
        std::vector<TJobListModel::KeptRow> rows;
        std::vector<Text> texts;
    };

    void Watch();
    void Forget(JobId id) { texts_.erase(id); }
    void Changed();
    void WriteNow();
    void Hand(Task task);
    void WaitIdle();
    void Run();
    void MoveAside(const std::string& reason);
    void Read(); // on the reading thread
    void FinishLoad();

    TJobListModel& jobs_;
    const std::string path_;
    QTimer* timer_ = nullptr;
    bool watching_ = false;
    bool keep_ = false;
    bool blocked_ = false;
    bool pending_ = false; // a change not yet handed to the worker
    bool loading_ = false;
    bool appendingKept_ = false;
    std::unordered_map<JobId, Text> texts_; // each row's object, while the row stays as it was
    std::thread reader_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Task> task_;
    std::optional<ReadResult> read_;
    bool busy_ = false;
    bool stop_ = false;
    int writes_ = 0;
    bool errorTold_ = false; // a failed write is told once a session
    std::thread worker_;
};
