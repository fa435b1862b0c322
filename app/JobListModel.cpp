/*
 * Holds the job rows and serves them to the view as a flat table of three columns. AppendRow gives
 * each row an identity that rises with its position, so RowOf can find a job by binary search even
 * after other rows have gone. The setters change a row and then announce the cell through
 * CellChanged, which is what makes views and the command preview follow.
 */
#include "app/JobListModel.h"

#include <algorithm>
#include <utility>

TJobListModel::TJobListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TJobListModel::~TJobListModel() = default;

int TJobListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent must yield 0; otherwise a tree view would see the
    // whole table again beneath each row.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TJobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[Index(index.row())];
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
    if (role == Qt::ToolTipRole && index.column() == ColStatus && !row.statusTip.isEmpty())
        return row.statusTip;
    return {};
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColURL:
        return QStringLiteral("URL");
    case ColStatus:
        return QStringLiteral("Status");
    case ColTime:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the list as a whole: a drop is accepted there, not on a single
    // row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

int TJobListModel::AppendRow(const QString& caption, const QString& time, std::unique_ptr<TWgetStartupInfo> record)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    // nextId_ only counts up and new rows go to the end, which keeps rows_ sorted by identity.
    // Inserting elsewhere or reusing an identity would break RowOf.
    rows_.push_back(Row {nextId_++, caption,
        QString::fromLatin1(status::Initialized.data(), static_cast<qsizetype>(status::Initialized.size())), time, {},
        std::move(record)});
    endInsertRows();
    return row;
}

void TJobListModel::RemoveJobRow(int row)
{
    // The row must exist, since erase, unlike the at() used by the setters, checks nothing.
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row); // frees the row's record
    endRemoveRows();
}

std::optional<int> TJobListModel::RowOf(JobId id) const
{
    // lower_bound finds the first identity not below the one sought. With 1, 2 and 4 left, a
    // search for 3 stops at 4, and the comparison below reports the row as gone.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Row& r, JobId v) { return r.id < v; });
    if (it == rows_.end() || it->id != id)
        return std::nullopt;
    return static_cast<int>(it - rows_.begin());
}

void TJobListModel::CellChanged(int row, int column)
{
    const QModelIndex cell = index(row, column);
    // No roles are named, which tells views that any may have changed, the tooltip included.
    Q_EMIT dataChanged(cell, cell);
}

void TJobListModel::SetCaption(int row, const QString& caption)
{
    rows_.at(Index(row)).caption = caption;
    CellChanged(row, ColURL);
}

void TJobListModel::SetTime(int row, const QString& time)
{
    rows_.at(Index(row)).time = time;
    CellChanged(row, ColTime);
}

void TJobListModel::SetStatus(int row, const QString& status, const QString& tip)
{
    Row& r = rows_.at(Index(row));
    r.status = status;
    // A call without a tip clears the previous one.
    r.statusTip = tip;
    CellChanged(row, ColStatus);
}

bool TJobListModel::SetStatusById(JobId id, const QString& status, const QString& tip)
{
    // The row is looked up afresh, because removals shift the indexes while a job runs.
    const auto row = RowOf(id);
    if (!row)
        return false;
    SetStatus(*row, status, tip);
    return true;
}
