#pragma once

#include "jobs/JobStatus.h"
#include "jobs/WgetStartupInfo.h"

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

    JobId IdAt(int row) const { return rows_.at(Index(row)).id; }
    std::optional<int> RowOf(JobId id) const;

    TWgetStartupInfo* RecordAt(int row) const { return rows_.at(Index(row)).record.get(); }
    QString CaptionAt(int row) const { return rows_.at(Index(row)).caption; }
    QString StatusAt(int row) const { return rows_.at(Index(row)).status; }
    QString StatusTipAt(int row) const { return rows_.at(Index(row)).statusTip; }
    QString TimeAt(int row) const { return rows_.at(Index(row)).time; }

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

    static std::size_t Index(int row) { return static_cast<std::size_t>(row); }
    void CellChanged(int row, int column);

    std::vector<Row> rows_; // identities ascend with the index, so a lookup is a binary search
    JobId nextId_ = 1;
};
