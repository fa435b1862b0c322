#pragma once

#include "core/jobs/JobStatus.h"
#include "core/jobs/WgetStartupInfo.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The job rows of the job list: caption (the URL), the status cell with the job's record, the Time cell.
// Rows are appended in creation order and never sorted. Each row owns its record.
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
        ColumnCount = 3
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

private:
    struct Row
    {
        JobId id = 0;
        QString caption;
        QString status;
        QString time;
        QString statusTip;
        std::unique_ptr<TWgetStartupInfo> record;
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

    // The rows in list order, cut into chunks: a removal moves the rest of one chunk, not the rest of the
    // list. Identities ascend in list order, so a lookup by identity is a binary search.
    std::vector<Chunk> chunks_;
    std::vector<int> firstRows_; // the list row of each chunk's first row
    int count_ = 0;
    // The last chunk looked up: rows are mostly read one after another.
    mutable std::size_t lastChunk_ = 0;
    JobId nextId_ = 1;
};
