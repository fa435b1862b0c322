#pragma once

#include "core/util/DateTime.h"
#include "gui/main/JobListModel.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// The waiting rows of a job list (status "Initialized"), each with the start its Time cell gives in the
// user's regional settings, ordered by that start: a tick looks at the rows that are due, not at every row.
// It follows the list through the model's signals (rows appended and removed, Status and Time cells
// changed). A cell that does not convert is kept apart, with the text last reported for its row, so that
// each text is reported once.
class TWaitingRows final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWaitingRows)

public:
    explicit TWaitingRows(const TJobListModel& jobs, QObject* parent = nullptr);
    ~TWaitingRows() override;

    // Every waiting row's cell is read again in the new settings.
    void SetFormats(const dt::TFormatSettings& formats);

    // The waiting rows after `after` up to `last`, in list order, that a tick at `now` (the clock's reading)
    // takes: those whose start has come and, with `withUnreported`, those whose cell does not convert and
    // whose text has not been reported for them yet. A cell without a year, or with two digits of one,
    // reads differently in another year: in a new year every cell is read again first.
    std::vector<JobId> Due(dt::TDateTime now, JobId after, JobId last, bool withUnreported);
    // The waiting rows in list order.
    std::vector<JobId> InListOrder() const;

    bool IsWaiting(JobId id) const { return starts_.contains(id); }
    // The start a waiting row's cell gave when it was last read; nothing when it did not convert.
    std::optional<dt::TDateTime> StartOf(JobId id) const;
    std::size_t Count() const { return starts_.size(); }
    // The row's cell, which does not convert, is being reported with this text: not again until it changes.
    void MarkReported(JobId id, const QString& text);

private:
    void Read(int first, int last);
    void Drop(JobId id);
    void ReadAll();

    const TJobListModel& jobs_;
    dt::TFormatSettings formats_;
    std::map<JobId, std::optional<dt::TDateTime>> starts_; // every waiting row, in list order
    std::set<std::pair<dt::TDateTime, JobId>> byStart_; // the rows whose cell converts
    std::set<JobId> unreported_; // the rows whose cell does not convert, with a text not reported yet
    std::unordered_map<JobId, QString> reported_; // kept while the row exists, waiting or not
    int year_ = 0; // of the clock when the cells were read
    bool mixedYears_ = false; // a cell was read in another year since
};
