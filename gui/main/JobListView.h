#pragma once

#include <QTableView>

// The job list as a report: three columns under a header, whole rows selected one at a time, rows as high
// as the font needs, keys that move from row to row as in a list. A table and not a tree because a table
// does not lay out every row again after a removal, which made deleting cost more the longer the list.
class TJobListView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJobListView)

public:
    explicit TJobListView(QWidget* parent = nullptr);
    ~TJobListView() override;

    void setModel(QAbstractItemModel* model) override;

    // What the empty list shows in its middle, and tells screen readers, until the first row comes.
    static QString EmptyHint();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PaintEmptyHint();
    // The hint is the list's description while the list is empty.
    void FollowRowCount();
    // Rows as high as the style makes a line of text in the view's font.
    void FitRowsToFont();
    QRect RowRect(int row) const;
    // The focus frame goes around the whole row: a row is repainted whole when it gains or loses it.
    void UpdateRow(const QModelIndex& index);
};
