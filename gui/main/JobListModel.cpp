/*
 * Backs the job list's table view: rows live in chunks of at most 512, and each cell's text, tip
 * and accessible text is made from its row when the view asks. Callers address a row by its list
 * position or by its job identity; Locate and RowOf turn these into a place in the chunks. Setters
 * change the row first and then signal the touched columns, so listeners read the new values.
 * Progress reports are condensed by StoreProgress and formatted later by ProgressData. Insertions
 * and removals keep chunks_, firstRows_ and count_ in step between Qt's begin and end calls.
 */
#include "gui/main/JobListModel.h"

#include "gui/main/ProgressText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

TJobListModel::TJobListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TJobListModel::~TJobListModel() = default;

int TJobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int TJobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
bool IsStatus(const QString& text, std::string_view word)
{
    // A string_view need not end in a null character, so its size is passed along; the comparison
    // makes no temporary QString.
    return text == QLatin1StringView(word.data(), qsizetype(word.size()));
}

// A name as Wget printed it, in the program's working folder, where Wget ran.
QString InWorkingFolder(const QString& name)
{
    // A name that is already absolute keeps its own folder; a relative one is joined to the
    // current directory as it is at the moment of the call.
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}
} // namespace

QVariant TJobListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a removal may point past the end; it gets an empty answer here,
    // where At would throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = At(index.row());
    const int column = index.column();
    // Columns from ColProgress on are answered by ProgressData; below this line the column is the
    // URL, the status or the time.
    if (column >= ColProgress)
        return ProgressData(row, column, role);
    if (role == Qt::DisplayRole) {
        switch (column) {
        case ColURL:
            return row.caption;
        case ColStatus:
            return row.status;
        case ColTime:
            return row.time;
        default:
            return {};
        }
    }
    // The cell elides a long URL in its middle; the tip holds it whole.
    if (column == ColURL && role == Qt::ToolTipRole)
        return row.caption.isEmpty() ? QVariant() : QVariant(row.caption);
    // A screen reader reads the focused cell, which may be any cell of the row: each one of a failed row
    // tells why, and the status cell reads it with the status.
    if (role == Qt::AccessibleDescriptionRole && column != ColStatus) {
        const QString failure = FailureText(row);
        return failure.isEmpty() ? QVariant() : QVariant(failure);
    }
    if (column != ColStatus)
        return {};
    if (role == Qt::AccessibleTextRole) {
        // The accessible text of a failed status cell is the status together with the reason, or
        // the plain status when no reason is known.
        const QString failure = FailureText(row);
        return failure.isEmpty() ? QVariant(row.status) : QVariant(failure);
    }
    if (role == Qt::DecorationRole && IsStatus(row.status, status::Failed)) {
        // The icon is looked up when the first failed row is painted and then shared by later
        // ones. The style's own critical icon stands in where the theme has none.
        if (failedIcon_.isNull())
            failedIcon_ = QIcon::fromTheme(
                u"dialog-error"_s, QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical));
        return failedIcon_;
    }
    // Why a job failed: a tip for the mouse, a description for screen readers.
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        const QString tip = ToolTip(row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

QString TJobListModel::ToolTip(const Row& row) const
{
    // Wget's error is added only to a failed row, and not when it equals the status tip, so the
    // same text is not shown twice. With the error "404 Not Found" and the tip "exit code 8" the
    // result is two lines, the error first.
    if (row.progress == nullptr || row.progress->error.isEmpty() || row.progress->error == row.statusTip
        || !IsStatus(row.status, status::Failed))
        return row.statusTip;
    return row.statusTip.isEmpty() ? row.progress->error : row.progress->error + u'\n' + row.statusTip;
}

QVariant TJobListModel::ProgressData(const Row& row, int column, int role) const
{
    const bool failed = IsStatus(row.status, status::Failed);
    // In a failed row the Progress cell gives the reason as its text and the full tip as its
    // tooltip. PercentRole is let through to the test below, which answers it with nothing, so no
    // bar is drawn.
    if (failed && column == ColProgress && role != PercentRole) {
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
            const QString tip = ToolTip(row);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const QString reason = Reason(row);
        return reason.isEmpty() ? QVariant() : QVariant(reason);
    }
    const Progress* p = row.progress.get();
    // A row that never ran has no Progress, and a failed row shows no size, speed or time left.
    if (p == nullptr || failed || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != PercentRole)
        || (role == PercentRole && column != ColProgress))
        return {};
    const bool done = IsStatus(row.status, status::Done);
    const QLocale locale;
    switch (column) {
    case ColProgress: {
        // The last report may come before the end of the download, so a done row is lifted to 100
        // if a size or a percent was known. With size 2048, received 1900 and percent 92, a done
        // row shows 100% and 2048 bytes of 2048.
        const int percent = done && (p->size >= 0 || p->percent >= 0) ? 100 : p->percent;
        if (role == PercentRole)
            return percent >= 0 ? QVariant(percent) : QVariant();
        if (percent >= 0) {
            // Without a size there is no total to set the received bytes against, so the percent
            // stands alone.
            if (p->size < 0)
                return PercentText(percent, locale);
            const std::int64_t received = done ? p->size : p->received;
            return QString(PercentText(percent, locale) + u", "_s + SizeText(received, locale) + u" of "_s
                + SizeText(p->size, locale));
        }
        // With no percent the cell shows just the bytes received. A done row shows them even at
        // zero, while a row that has received nothing yet stays empty.
        if (p->received > 0 || done)
            return SizeText(p->received, locale);
        return {};
    }
    case ColSize:
        return p->size >= 0 ? QVariant(SizeText(p->size, locale)) : QVariant();
    case ColSpeed:
        // Speed and time left describe a running transfer, so a done row leaves both cells empty
        // although the last values are still stored.
        return !done && p->speed >= 0 ? QVariant(SpeedText(p->speed, locale)) : QVariant();
    case ColLeft:
        return !done && p->secondsLeft >= 0 ? QVariant(LeftText(p->secondsLeft, locale)) : QVariant();
    default:
        return {};
    }
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColURL:
        return u"URL"_s;
    case ColStatus:
        return u"Status"_s;
    case ColTime:
        return u"Time"_s;
    case ColProgress:
        return u"Progress"_s;
    case ColSize:
        return u"Size"_s;
    case ColSpeed:
        return u"Speed"_s;
    case ColLeft:
        return u"Left"_s;
    default:
        return {};
    }
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the table itself. Drops are accepted there and not on single
    // rows, whose flags lack the drop bit.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // A flat list: the view then never asks a row for children while it lays the rows out.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

TJobListModel::Place TJobListModel::Locate(int row) const
{
    // Callers rely on this check: the search below assumes a row inside the list and at least one
    // chunk.
    if (row < 0 || row >= count_)
        throw std::out_of_range("job row " + std::to_string(row) + " does not exist");
    // The bounds test on c comes first because lastChunk_ may point past the end after chunks were
    // dropped or merged.
    const auto holds = [this, row](std::size_t c) {
        return c < chunks_.size() && row >= firstRows_[c] && row - firstRows_[c] < static_cast<int>(chunks_[c].size());
    };
    std::size_t chunk = lastChunk_;
    // Tries the remembered chunk, then the one after it, which covers reading the list from top to
    // bottom, and searches only when both miss. With first rows 0, 512 and 1000, row 700 makes
    // upper_bound stop at index 2; minus one gives chunk 1, offset 188. The first entry is 0, so
    // the subtraction cannot go below zero.
    if (!holds(chunk) && !holds(++chunk))
        chunk
            = static_cast<std::size_t>(std::upper_bound(firstRows_.begin(), firstRows_.end(), row) - firstRows_.begin())
            - 1;
    // Const readers write this field too, so the model must not be read from two threads at once.
    lastChunk_ = chunk;
    return {chunk, static_cast<std::size_t>(row - firstRows_[chunk])};
}

const TJobListModel::Row& TJobListModel::At(int row) const
{
    const Place p = Locate(row);
    return chunks_[p.chunk][p.offset];
}

TJobListModel::Row& TJobListModel::At(int row)
{
    const Place p = Locate(row);
    return chunks_[p.chunk][p.offset];
}

int TJobListModel::AppendRow(const QString& caption, const QString& time, std::unique_ptr<TWgetStartupInfo> record)
{
    const int row = count_;
    beginInsertRows({}, row, row);
    // Only the last chunk is filled up. Room freed by a removal in an earlier chunk is not reused,
    // as a new row there would break the order.
    if (chunks_.empty() || chunks_.back().size() >= kChunkRows) {
        chunks_.emplace_back();
        firstRows_.push_back(row);
    }
    // One static text for every new row: no allocation per row, and the timer, which compares the status of
    // every waiting row on each tick, reads the same text for all of them.
    static_assert(status::Initialized == "Initialized");
    // nextId_ only grows and rows are added only at the end. That keeps identities ascending, as
    // RowOf needs, and a removed job's identity is not given to another.
    chunks_.back().push_back(Row {nextId_++, caption, u"Initialized"_s, time, {}, std::move(record), nullptr});
    ++count_;
    endInsertRows();
    return row;
}

void TJobListModel::AppendRows(std::vector<KeptRow> rows)
{
    // An empty range cannot be announced: its last row would lie before its first.
    if (rows.empty())
        return;
    const int first = count_;
    // With 10 rows present and 3 to append, rows 10 to 12 are announced.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (KeptRow& kept : rows) {
        if (chunks_.empty() || chunks_.back().size() >= kChunkRows) {
            chunks_.emplace_back();
            // Many rows are expected here, so the chunk takes its full room at once and does not
            // move its rows as it grows.
            chunks_.back().reserve(kChunkRows);
            firstRows_.push_back(count_);
        }
        // The status words share one text each, as those of new rows do.
        static const QString kWords[] = {u"Initialized"_s, u"Running"_s, u"Done"_s, u"Failed"_s};
        // A known word is swapped for the shared copy; any other status keeps its own text.
        QString status = std::move(kept.status);
        for (const QString& word : kWords)
            if (status == word)
                status = word;
        chunks_.back().push_back(Row {nextId_++, std::move(kept.caption), std::move(status), std::move(kept.time),
            std::move(kept.statusTip), std::move(kept.record), std::move(kept.progress), kept.continues});
        ++count_;
    }
    endInsertRows();
}

void TJobListModel::RemoveJobRow(int row)
{
    // Locate comes before beginRemoveRows, so a bad row throws before any listener has been told
    // of a removal.
    const Place p = Locate(row);
    // Listeners to the signal sent here can still read the row and its identity, since it is
    // erased afterwards.
    beginRemoveRows({}, row, row);
    Chunk& chunk = chunks_[p.chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(p.offset)); // frees the row's record
    --count_;
    // Rows behind the removed one move up by one, so the first row of each later chunk drops by
    // one. This must precede Compact, which removes entries but does not recount them.
    for (std::size_t c = p.chunk + 1; c < firstRows_.size(); ++c)
        --firstRows_[c];
    Compact(p.chunk);
    endRemoveRows();
}

// Looks only at the chunk that just lost a row, so one removal leads to at most one drop or merge.
void TJobListModel::Compact(std::size_t c)
{
    // chunks_ and firstRows_ are parallel, so an entry leaves both or neither.
    const auto drop = [this](std::size_t gone) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(gone));
        firstRows_.erase(firstRows_.begin() + static_cast<std::ptrdiff_t>(gone));
    };
    // Appends the rows of one chunk to another. The source must directly follow the target: then
    // the list order holds and the target's first row stays right.
    const auto mergeInto = [this, &drop](std::size_t into, std::size_t from) {
        Chunk& target = chunks_[into];
        std::move(chunks_[from].begin(), chunks_[from].end(), std::back_inserter(target));
        drop(from);
    };
    // An empty chunk must not remain, because RowOf reads the last row of the chunks it visits.
    if (chunks_[c].empty()) {
        drop(c);
        return;
    }
    // A chunk of 128 rows or more is left alone, so most removals end here without moving rows
    // between chunks.
    if (chunks_[c].size() >= kChunkRows / 4)
        return;
    // Into the smaller neighbour, if the two fit one chunk; a small chunk between two full ones stays.
    const std::size_t before = c > 0 ? chunks_[c - 1].size() : kChunkRows + 1;
    // A missing neighbour counts as 513 rows, which fits with nothing. A chunk of 127 between
    // neighbours of 300 and 450 joins the first, making 427; if the smaller neighbour does not
    // fit, the larger would not either.
    const std::size_t after = c + 1 < chunks_.size() ? chunks_[c + 1].size() : kChunkRows + 1;
    if (before <= after && before + chunks_[c].size() <= kChunkRows)
        mergeInto(c - 1, c);
    else if (after < before && after + chunks_[c].size() <= kChunkRows)
        mergeInto(c, c + 1);
}

std::optional<int> TJobListModel::RowOf(JobId id) const
{
    // The first chunk whose last identity is not below the one sought, then the row within it.
    const auto chunk
        = std::lower_bound(chunks_.begin(), chunks_.end(), id, [](const Chunk& c, JobId v) { return c.back().id < v; });
    // Past the last chunk means the identity is higher than any in the list; this also covers an
    // empty list.
    if (chunk == chunks_.end())
        return std::nullopt;
    const auto it = std::lower_bound(chunk->begin(), chunk->end(), id, [](const Row& r, JobId v) { return r.id < v; });
    // The search stops at the first identity not below the one sought, which for a removed job is
    // a later job's row, so equality must be checked.
    if (it == chunk->end() || it->id != id)
        return std::nullopt;
    const auto c = static_cast<std::size_t>(chunk - chunks_.begin());
    return firstRows_[c] + static_cast<int>(it - chunk->begin());
}

void TJobListModel::CellChanged(int row, int column)
{
    CellsChanged(row, column, column);
}

void TJobListModel::CellsChanged(int row, int first, int last)
{
    // No roles are named, which tells views that any role of these cells may have changed, such as
    // tip, icon and percent as well as text.
    Q_EMIT dataChanged(index(row, first), index(row, last));
}

void TJobListModel::SetCaption(int row, const QString& caption)
{
    At(row).caption = caption;
    CellChanged(row, ColURL);
}

void TJobListModel::SetTime(int row, const QString& time)
{
    At(row).time = time;
    CellChanged(row, ColTime);
}

void TJobListModel::SetStatus(int row, const QString& status, const QString& tip)
{
    // At throws for a bad row before anything is changed. The default empty tip clears the tip of
    // an earlier status.
    Row& r = At(row);
    r.status = status;
    r.statusTip = tip;
    // The progress cells read the status too: a done row shows its whole size, a failed one its reason.
    CellsChanged(row, ColStatus, ColLeft);
}

bool TJobListModel::SetStatusById(JobId id, const QString& status, const QString& tip)
{
    const auto row = RowOf(id);
    if (!row)
        return false;
    // The row number holds good here because nothing is inserted or removed between the lookup and
    // its use.
    SetStatus(*row, status, tip);
    return true;
}

bool TJobListModel::SetProgressById(JobId id, const TDownloadProgress& progress)
{
    const auto row = RowOf(id);
    if (!row)
        return false;
    StoreProgress(*row, progress);
    CellsChanged(*row, ColProgress, ColLeft);
    return true;
}

void TJobListModel::SetProgressByIds(const std::vector<std::pair<JobId, const TDownloadProgress*>>& updates)
{
    // All reports are stored before the first signal goes out, so a listener finds the whole batch
    // in place.
    std::vector<int> rows;
    rows.reserve(updates.size());
    for (const auto& [id, progress] : updates) {
        const auto row = RowOf(id);
        if (!row)
            continue;
        StoreProgress(*row, *progress);
        rows.push_back(*row);
    }
    // One range for each run of neighbouring rows: whoever keeps a copy of each row (the kept list) then
    // re-makes the rows that changed, not every row between the first and the last.
    std::sort(rows.begin(), rows.end());
    // Sorted rows 3, 4, 4 and 7 give two signals, one for 3 to 4 and one for 7. The test allows
    // equal neighbours, so a job listed twice does not split a run.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] <= rows[j - 1] + 1)
            ++j;
        Q_EMIT dataChanged(index(rows[i], ColProgress), index(rows[j - 1], ColLeft));
        i = j;
    }
}

void TJobListModel::StoreProgress(int row, const TDownloadProgress& progress)
{
    Row& r = At(row);
    // Made at the first report and reused until ClearProgress, which lets firstSaved last from one
    // report to the next.
    if (r.progress == nullptr)
        r.progress = std::make_unique<Progress>();
    Progress& p = *r.progress;
    // An unknown size falls back to the size Wget gave for the saved file, then to -1. In that
    // fallback the saved size also counts as received, so both figures agree.
    p.size = progress.size.value_or(progress.savedSize.value_or(-1));
    p.received = progress.savedSize && !progress.size ? *progress.savedSize : progress.received;
    p.speed = progress.speed ? static_cast<float>(*progress.speed) : -1.0F;
    // The value is clamped before it is narrowed, so a huge estimate becomes the largest 32-bit
    // number and not a negative one, which would read as unknown.
    p.secondsLeft = progress.secondsLeft ? static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(*progress.secondsLeft, 0, std::numeric_limits<std::int32_t>::max()))
                                         : -1;
    p.percent = progress.percent ? static_cast<std::int16_t>(std::clamp(*progress.percent, 0, 100)) : -1;
    p.filesSaved = progress.filesSaved;
    p.error = QString::fromStdString(progress.error);
    // Names are bytes in the system's file name encoding, which need not be UTF-8.
    const std::string& saved = progress.savedFile.empty() ? progress.file : progress.savedFile;
    // Until a file has been saved, this holds the name of the one being written.
    p.savedFile = QFile::decodeName(QByteArray(saved.data(), qsizetype(saved.size())));
    // Set once, from a name reported as saved, and then left alone; FolderToOpen finds the top of
    // a recursive download with it.
    if (p.firstSaved.isEmpty() && !progress.savedFile.empty())
        p.firstSaved = p.savedFile;
    // With file "a.iso" and no saved name the file is partial; once "a.iso" is also the saved name
    // it is whole.
    p.partial = !progress.file.empty() && progress.savedFile != progress.file;
    p.named = !progress.file.empty();
}

bool TJobListModel::ContinuesPartial(int row) const
{
    const Row& r = At(row);
    // The preview of a running row reads what runs.
    if (IsStatus(r.status, status::Running))
        return r.continues;
    // Only a failed row has something to go on with; a waiting or done one starts afresh.
    if (!IsStatus(r.status, status::Failed))
        return false;
    // Once Wget has named a file, its own output decides. Before that, the run left things as they
    // were, so the flag set at its start still holds.
    if (r.progress != nullptr && r.progress->named)
        return r.progress->partial;
    return r.continues;
}

void TJobListModel::ClearProgress(int row)
{
    Row& r = At(row);
    // A row without progress has nothing to redraw, so no signal is sent.
    if (r.progress == nullptr)
        return;
    r.progress.reset();
    CellsChanged(row, ColProgress, ColLeft);
}

QString TJobListModel::ReasonAt(int row) const
{
    return Reason(At(row));
}

QString TJobListModel::FailureTextAt(int row) const
{
    return FailureText(At(row));
}

QString TJobListModel::Reason(const Row& row)
{
    // Does not look at the status, so a row that has not failed yields its status tip here;
    // FailureText makes that check.
    return row.progress != nullptr && !row.progress->error.isEmpty() ? row.progress->error : row.statusTip;
}

QString TJobListModel::FailureText(const Row& row)
{
    if (!IsStatus(row.status, status::Failed))
        return {};
    const QString reason = Reason(row);
    return reason.isEmpty() ? QString() : row.status + u": "_s + reason;
}

QString TJobListModel::FileToOpen(int row) const
{
    const Row& r = At(row);
    const Progress* p = r.progress.get();
    // After several saved files no single one stands for the job, so the answer is empty and
    // FolderToOpen serves instead.
    if (p == nullptr || !IsStatus(r.status, status::Done) || p->filesSaved > 1 || p->savedFile.isEmpty())
        return {};
    return InWorkingFolder(p->savedFile);
}

QString TJobListModel::FolderToOpen(int row) const
{
    const Row& r = At(row);
    const Progress* p = r.progress.get();
    if (p == nullptr || !IsStatus(r.status, status::Done))
        return {};
    const QString target
        = r.record != nullptr ? QDir::fromNativeSeparators(QString::fromStdString(r.record->TargetDir)) : QString();
    // One saved file, or none counted, gives the folder that holds it.
    if (p->filesSaved <= 1)
        return p->savedFile.isEmpty() ? QString() : QFileInfo(InWorkingFolder(p->savedFile)).absolutePath();
    const QString first = QDir::fromNativeSeparators(p->firstSaved.isEmpty() ? p->savedFile : p->firstSaved);
    // Several files were saved but no name is known, so the job's output folder is the best answer
    // left.
    if (first.isEmpty())
        return target.isEmpty() ? QString() : InWorkingFolder(target);
    // A recursive download fills a tree under the output folder: its top is what the user looks for.
    QString base;
    QString rest = QDir::cleanPath(first);
    // The slash in the test keeps the folder "out" from matching "output/x".
    if (const QString dir = QDir::cleanPath(target); !target.isEmpty() && rest.startsWith(dir + u'/')) {
        base = dir;
        rest = rest.mid(dir.size() + 1);
    }
    // A file outside the output folder with an absolute name, or one lying directly in its base,
    // has no subfolder to point at, so its own folder is returned.
    if (QDir::isAbsolutePath(rest) || !rest.contains(u'/'))
        return QFileInfo(InWorkingFolder(first)).absolutePath();
    // With the output folder "out" and the first file "out/site/a/b.html", rest is "site/a/b.html"
    // and top is "site", so "out/site" in the working folder is returned.
    const QString top = rest.section(u'/', 0, 0);
    return InWorkingFolder(base.isEmpty() ? top : base + u'/' + top);
}
