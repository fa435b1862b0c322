#pragma once

#include "core/jobs/JobStatus.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

class QTimer;
class TJobListModel;

// Keeps the job list in a file between sessions. Load() reads the file into the list and from then on
// every change of the list is written, those that come close together once, by a worker thread: a change
// costs the UI thread a mark on its row alone, as each row's text is kept and re-made only when the row
// changes; the write joins the texts. The destructor writes what is still to write and waits for it.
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

    // Appends the kept jobs to the list and starts keeping it. A job that was running when the program
    // ended comes back failed. With `keep` off nothing is read and nothing is kept until SetKeep(true).
    void Load(bool keep = true);
    // Off: the file is removed and nothing more is written; on again: the list is written.
    void SetKeep(bool keep);
    // Writes at once what is still to write, and returns when it is on disk (or failed).
    void Flush();

    const std::string& Path() const { return path_; }
    // Whether a broken file that could not be moved aside stopped keeping for this session.
    bool Blocked() const { return blocked_; }
    // The writes handed to the disk so far, removals included.
    int Writes() const;

private:
    struct Task
    {
        bool remove = false;
        std::string bytes;
    };

    void Watch();
    void Forget(JobId id) { texts_.erase(id); }
    void Changed();
    void WriteNow();
    void Hand(Task task);
    void WaitIdle();
    void Run();
    void MoveAside(const std::string& reason);

    TJobListModel& jobs_;
    const std::string path_;
    QTimer* timer_ = nullptr;
    bool watching_ = false;
    bool keep_ = false;
    bool blocked_ = false;
    bool pending_ = false; // a change not yet handed to the worker
    std::unordered_map<JobId, std::string> texts_; // each row's object, while the row stays as it was

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Task> task_;
    bool busy_ = false;
    bool stop_ = false;
    int writes_ = 0;
    bool errorTold_ = false; // a failed write is told once a session
    std::thread worker_;
};
