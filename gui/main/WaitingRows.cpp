/*
 * Keeps an index of the waiting rows so that a tick need not scan the list. Model signals lead to
 * Read, which drops each row of the changed range from the index and enters it again if it still
 * waits; Due then answers from the index. A row in starts_ is also in byStart_ when its cell
 * converts, and otherwise in unreported_ until its text is reported.
 */
#include "gui/main/WaitingRows.h"

#include "gui/ui/Application.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {
int ClockYear()
{
    return dt::DecodeDate(dt::Now()).Year;
}
} // namespace

TWaitingRows::TWaitingRows(const TJobListModel& jobs, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
{
    connect(&jobs_, &QAbstractItemModel::rowsInserted, this,
        Guarded([this](const QModelIndex& parentIndex, int first, int last) {
            if (!parentIndex.isValid())
                Read(first, last);
        }));
    // A caption changes nothing here; a status or a Time cell may.
    connect(&jobs_, &QAbstractItemModel::dataChanged, this,
        Guarded([this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (topLeft.column() <= TJobListModel::ColTime && bottomRight.column() >= TJobListModel::ColStatus)
                Read(topLeft.row(), bottomRight.row());
        }));
    // Handled before the removal, while IdAt can still give the identities of the rows that go.
    connect(&jobs_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        Guarded([this](const QModelIndex& parentIndex, int first, int last) {
            if (parentIndex.isValid())
                return;
            for (int row = first; row <= last; ++row) {
                const JobId id = jobs_.IdAt(row);
                Drop(id);
                reported_.erase(id);
            }
        }));
    ReadAll();
}

TWaitingRows::~TWaitingRows() = default;

void TWaitingRows::SetFormats(const dt::TFormatSettings& formats)
{
    formats_ = formats;
    ReadAll();
}

void TWaitingRows::Drop(JobId id)
{
    const auto entry = starts_.find(id);
    if (entry == starts_.end())
        return;
    // The key in byStart_ contains the start, which is known from starts_ alone, so the entry
    // there is erased last.
    if (entry->second)
        byStart_.erase({*entry->second, id});
    else
        unreported_.erase(id);
    starts_.erase(entry);
}

void TWaitingRows::Read(int first, int last)
{
    const QLatin1StringView waiting(status::Initialized.data(), qsizetype(status::Initialized.size()));
    bool clockRead = false;
    for (int row = first; row <= last; ++row) {
        const JobId id = jobs_.IdAt(row);
        // Dropped first even if the row still waits: its old start would otherwise stay in
        // byStart_ beside the new one.
        Drop(id);
        if (jobs_.StatusAt(row) != waiting)
            continue;
        // The conversion takes the current year for a cell that lacks one: a cell read in a year other
        // than the rest's makes the next tick read them all again.
        if (!clockRead) {
            mixedYears_ = mixedYears_ || ClockYear() != year_;
            clockRead = true;
        }
        const QString cell = jobs_.TimeAt(row);
        const auto start = dt::TryStrToDateTime(cell.toStdString(), formats_);
        // Rows are appended at the end: their identities come last, where the map's hint puts them.
        starts_.emplace_hint(starts_.end(), id, start);
        if (start) {
            byStart_.emplace(*start, id);
        } else {
            const auto reported = reported_.find(id);
            // A row that waits again with the text already reported for it stays quiet; a
            // different text is entered anew.
            if (reported == reported_.end() || reported->second != cell)
                unreported_.insert(id);
        }
    }
}

void TWaitingRows::ReadAll()
{
    // reported_ is left alone, so reading everything again does not repeat a report for an
    // unchanged text.
    starts_.clear();
    byStart_.clear();
    unreported_.clear();
    year_ = ClockYear();
    mixedYears_ = false;
    if (jobs_.rowCount() > 0)
        Read(0, jobs_.rowCount() - 1);
}

std::vector<JobId> TWaitingRows::Due(dt::TDateTime now, JobId after, JobId last, bool withUnreported)
{
    if (mixedYears_ || dt::DecodeDate(now).Year != year_)
        ReadAll();
    // An empty range ends here, as the merge below needs its lower bound not to lie past its upper
    // one.
    if (after >= last)
        return {};
    std::vector<JobId> started;
    for (auto it = byStart_.begin(); it != byStart_.end() && it->first <= now; ++it)
        if (it->second > after && it->second <= last)
            started.push_back(it->second);
    // Collected by start time, but wanted by identity: row 7 due at 9:00 and row 3 at 10:00 come
    // out as 3, 7.
    std::sort(started.begin(), started.end());
    if (!withUnreported)
        return started;
    std::vector<JobId> due;
    due.reserve(started.size());
    // Both bounds are upper ones, which leaves out `after` and takes in `last`: after 2 up to 5
    // gives 3, 4 and 5. No row is in both inputs, so none comes twice.
    std::merge(started.begin(), started.end(), unreported_.upper_bound(after), unreported_.upper_bound(last),
        std::back_inserter(due));
    return due;
}

std::vector<JobId> TWaitingRows::InListOrder() const
{
    std::vector<JobId> ids;
    ids.reserve(starts_.size());
    for (const auto& entry : starts_)
        ids.push_back(entry.first);
    return ids;
}

std::optional<dt::TDateTime> TWaitingRows::StartOf(JobId id) const
{
    const auto entry = starts_.find(id);
    // Nothing is also the answer for a row that is not waiting; IsWaiting tells the two cases
    // apart.
    return entry == starts_.end() ? std::nullopt : entry->second;
}

void TWaitingRows::MarkReported(JobId id, const QString& text)
{
    reported_[id] = text;
    unreported_.erase(id);
}
