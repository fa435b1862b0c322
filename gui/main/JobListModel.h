#pragma once

#include "core/jobs/JobStatus.h"
#include "core/jobs/WgetOutput.h"
#include "core/jobs/WgetStartupInfo.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The job rows of the job list: caption (the URL), the status cell with the job's record, the Time cell, and
// what Wget's output told of the download: progress, size, speed and time left. Rows are appended in
// creation order and never sorted. Each row owns its record.
class TJobListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJobListModel)

public:
    enum Column
    {
        ColURL = 0,
        ColStatus = 1,
        ColTime = 2,
        ColProgress = 3,
        ColSize = 4,
        ColSpeed = 5,
        ColLeft = 6,
        ColumnCount = 7
    };
    enum Role
    {
        // The percent that the Progress cell draws as a bar, or nothing where it shows text alone.
        PercentRole = Qt::UserRole + 1
    };

    // What a row keeps of Wget's output; only rows that ran have one.
    struct Progress
    {
        std::int64_t size = -1; // the file's length, -1 when not known
        std::int64_t received = 0;
        float speed = -1; // bytes per second, -1 when not known
        std::int32_t secondsLeft = -1;
        std::int16_t percent = -1;
        std::int32_t filesSaved = 0;
        QString error; // Wget's own reason for its last failure
        QString savedFile; // the last file saved, as Wget printed it
        QString firstSaved; // the first file saved that reached the list
        bool partial = false; // Wget began writing a file and did not print it saved
        bool named = false; // Wget named the file it writes
    };

    explicit TJobListModel(QObject* parent = nullptr);
    ~TJobListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends a row with the status "Initialized" and returns its index.
    int AppendRow(const QString& caption, const QString& time, std::unique_ptr<TWgetStartupInfo> record);
    void RemoveJobRow(int row);

    // A row as a kept list brings it back: its own status, tip and what its last run showed.
    struct KeptRow
    {
        QString caption;
        QString status;
        QString statusTip;
        QString time;
        std::unique_ptr<TWgetStartupInfo> record;
        std::unique_ptr<Progress> progress;
        bool continues = false;
    };
    // Appends them all in their order, as one insertion.
    void AppendRows(std::vector<KeptRow> rows);

    JobId IdAt(int row) const { return At(row).id; }
    std::optional<int> RowOf(JobId id) const;

    TWgetStartupInfo* RecordAt(int row) const { return At(row).record.get(); }
    QString CaptionAt(int row) const { return At(row).caption; }
    QString StatusAt(int row) const { return At(row).status; }
    QString StatusTipAt(int row) const { return At(row).statusTip; }
    QString TimeAt(int row) const { return At(row).time; }

    void SetCaption(int row, const QString& caption);
    void SetTime(int row, const QString& time);
    void SetStatus(int row, const QString& status, const QString& tip = {});

    // A status change addressed by job identity; dropped, with false, when that job's row is gone.
    bool SetStatusById(JobId id, const QString& status, const QString& tip = {});

    // What Wget's output has told so far, addressed by job identity; dropped, with false, when the row is gone.
    bool SetProgressById(JobId id, const TDownloadProgress& progress);
    // Many at once, as a drain of the workers' posts brings them: the view hears of each run of neighbouring
    // rows once, not of each row. Those whose row is gone are dropped.
    void SetProgressByIds(const std::vector<std::pair<JobId, const TDownloadProgress*>>& updates);
    // A new run starts from nothing.
    void ClearProgress(int row);
    const Progress* ProgressAt(int row) const { return At(row).progress.get(); }
    // Whether the row's next run goes on with the file that its last run, stopped or failed, left part way;
    // while it runs, whether the run goes on with one.
    bool ContinuesPartial(int row) const;
    // The run that starts now goes on with a partial file: a run stopped before Wget named its file left
    // that file as it was.
    void SetRunContinues(int row, bool continues) { At(row).continues = continues; }
    bool RunContinuesAt(int row) const { return At(row).continues; }
    // Why a failed row failed: Wget's own reason where it printed one, else the status tip.
    QString ReasonAt(int row) const;
    // "Failed: " and the reason for a failed row with a reason; empty for any other row.
    QString FailureTextAt(int row) const;
    // The file of a done row that saved one file, absolute; empty when not known.
    QString FileToOpen(int row) const;
    // The folder of a done row's download: the file's folder, or the top folder of a recursive one;
    // empty when not known.
    QString FolderToOpen(int row) const;

private:
    struct Row
    {
        JobId id = 0;
        QString caption;
        QString status;
        QString time;
        QString statusTip;
        std::unique_ptr<TWgetStartupInfo> record;
        std::unique_ptr<Progress> progress; // kept apart: most of a long list never runs
        bool continues = false; // the last run started went on with a partial file
    };

    using Chunk = std::vector<Row>;
    // Enough rows that the index of chunks stays small, few enough that moving one chunk's rows is cheap.
    static constexpr std::size_t kChunkRows = 512;

    struct Place
    {
        std::size_t chunk;
        std::size_t offset;
    };
    // Throws std::out_of_range for a row that does not exist.
    Place Locate(int row) const;
    const Row& At(int row) const;
    Row& At(int row);
    // Drops an emptied chunk, or merges a small one into a neighbour, so that chunks stay few.
    void Compact(std::size_t chunk);
    void CellChanged(int row, int column);
    void CellsChanged(int row, int first, int last);
    QVariant ProgressData(const Row& row, int column, int role) const;
    void StoreProgress(int row, const TDownloadProgress& progress);
    QString ToolTip(const Row& row) const;
    static QString Reason(const Row& row);
    static QString FailureText(const Row& row);

    // The rows in list order, cut into chunks: a removal moves the rest of one chunk, not the rest of the
    // list. Identities ascend in list order, so a lookup by identity is a binary search.
    std::vector<Chunk> chunks_;
    std::vector<int> firstRows_; // the list row of each chunk's first row
    int count_ = 0;
    // The last chunk looked up: rows are mostly read one after another.
    mutable std::size_t lastChunk_ = 0;
    JobId nextId_ = 1;
    mutable QIcon failedIcon_; // made at its first use, from the style of that moment
};
