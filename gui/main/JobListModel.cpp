#include "gui/main/JobListModel.h"

#include <algorithm>
#include <iterator>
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

QVariant TJobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = At(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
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
    // Why a job failed: a tip for the mouse, a description for screen readers.
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && index.column() == ColStatus
        && !row.statusTip.isEmpty())
        return row.statusTip;
    return {};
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
    default:
        return {};
    }
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // A flat list: the view then never asks a row for children while it lays the rows out.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

TJobListModel::Place TJobListModel::Locate(int row) const
{
    if (row < 0 || row >= count_)
        throw std::out_of_range("job row " + std::to_string(row) + " does not exist");
    const auto holds = [this, row](std::size_t c) {
        return c < chunks_.size() && row >= firstRows_[c] && row - firstRows_[c] < static_cast<int>(chunks_[c].size());
    };
    std::size_t chunk = lastChunk_;
    if (!holds(chunk) && !holds(++chunk))
        chunk
            = static_cast<std::size_t>(std::upper_bound(firstRows_.begin(), firstRows_.end(), row) - firstRows_.begin())
            - 1;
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
    if (chunks_.empty() || chunks_.back().size() >= kChunkRows) {
        chunks_.emplace_back();
        firstRows_.push_back(row);
    }
    // One static text for every new row: no allocation per row, and the timer, which compares the status of
    // every waiting row on each tick, reads the same text for all of them.
    static_assert(status::Initialized == "Initialized");
    chunks_.back().push_back(Row {nextId_++, caption, u"Initialized"_s, time, {}, std::move(record)});
    ++count_;
    endInsertRows();
    return row;
}

void TJobListModel::RemoveJobRow(int row)
{
    const Place p = Locate(row);
    beginRemoveRows({}, row, row);
    Chunk& chunk = chunks_[p.chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(p.offset)); // frees the row's record
    --count_;
    for (std::size_t c = p.chunk + 1; c < firstRows_.size(); ++c)
        --firstRows_[c];
    Compact(p.chunk);
    endRemoveRows();
}

void TJobListModel::Compact(std::size_t c)
{
    const auto drop = [this](std::size_t gone) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(gone));
        firstRows_.erase(firstRows_.begin() + static_cast<std::ptrdiff_t>(gone));
    };
    const auto mergeInto = [this, &drop](std::size_t into, std::size_t from) {
        Chunk& target = chunks_[into];
        std::move(chunks_[from].begin(), chunks_[from].end(), std::back_inserter(target));
        drop(from);
    };
    if (chunks_[c].empty()) {
        drop(c);
        return;
    }
    if (chunks_[c].size() >= kChunkRows / 4)
        return;
    // Into the smaller neighbour, if the two fit one chunk; a small chunk between two full ones stays.
    const std::size_t before = c > 0 ? chunks_[c - 1].size() : kChunkRows + 1;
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
    if (chunk == chunks_.end())
        return std::nullopt;
    const auto it = std::lower_bound(chunk->begin(), chunk->end(), id, [](const Row& r, JobId v) { return r.id < v; });
    if (it == chunk->end() || it->id != id)
        return std::nullopt;
    const auto c = static_cast<std::size_t>(chunk - chunks_.begin());
    return firstRows_[c] + static_cast<int>(it - chunk->begin());
}

void TJobListModel::CellChanged(int row, int column)
{
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell);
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
    Row& r = At(row);
    r.status = status;
    r.statusTip = tip;
    CellChanged(row, ColStatus);
}

bool TJobListModel::SetStatusById(JobId id, const QString& status, const QString& tip)
{
    const auto row = RowOf(id);
    if (!row)
        return false;
    SetStatus(*row, status, tip);
    return true;
}
