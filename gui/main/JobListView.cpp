/*
 * Shows a model's rows as a table in which a whole row acts as one item. A cell delegate sizes and
 * paints the cells and draws a percent as a cached picture of a progress bar; the view then adds
 * what spans the cells: a focus frame around the current row, or a hint when there are no rows.
 * Row signals tied in setModel keep the hint and the accessible description in step with the row
 * count. Construction and font or style changes go through FitRowsToFont, which measures the same
 * sample text as the delegate's empty cells, so row heights, icons and cells fit together.
 */
#include "gui/main/JobListView.h"

#include "gui/main/JobListModel.h"
#include "gui/main/ProgressText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionProgressBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// A cell draws no focus frame of its own: the view draws one around the whole current row. A cell with a
// percent draws it as the style's progress bar over the cell's background.
class TRowCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A failed row's icon fits the row of text: it never makes the row higher.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        if (!index.data(Qt::DisplayRole).isValid() && !index.data(Qt::DecorationRole).isValid()) {
            // An empty cell is as high as a line of text, as its row is; some styles make it a pixel higher.
            QStyleOptionViewItem text(option);
            initStyleOption(&text, index);
            text.features |= QStyleOptionViewItem::HasDisplay;
            text.text = u"Xy"_s;
            // The width is 0 so that an empty cell asks for no room in its column; only its height
            // counts.
            return {0, style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), widget).height()};
        }
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(Qt::DecorationRole).isValid())
            return size;
        QStyleOptionViewItem text(option);
        initStyleOption(&text, index);
        text.features &= ~QStyleOptionViewItem::HasDecoration;
        // Measured again without the icon, and only the height is replaced: the width keeps the
        // room for the icon that the base hint counted.
        size.setHeight(style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), widget).height());
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        cell.state &= ~QStyle::State_HasFocus;
        const QVariant percent = index.data(TJobListModel::PercentRole);
        if (!percent.isValid()) {
            QStyledItemDelegate::paint(painter, cell, index);
            return;
        }
        initStyleOption(&cell, index);
        // initStyleOption filled in the cell's own text; left there, it would show behind the bar,
        // which carries its own label.
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        QStyleOptionProgressBar bar;
        bar.initFrom(widget);
        // initFrom took the state of the whole widget. It is replaced by the cell's enabled and
        // active flags alone, so hover and selection do not lead to further cached pictures of the
        // same bar.
        bar.state = option.state & (QStyle::State_Enabled | QStyle::State_Active);
        bar.state |= QStyle::State_Horizontal;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
        // With a margin of 3, a cell 100 wide and 20 high gets a bar of 94 by 18, which leaves the
        // cell's background visible around it.
        bar.rect = option.rect.adjusted(margin, 1, -margin, -1);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = percent.toInt();
        bar.text = PercentText(bar.progress, QLocale());
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        DrawBar(bar, painter, style, widget);
    }

private:
    // Styles draw their bars with gradients and curves, which costs more than everything else a drain
    // of the workers' progress does; a bar of the same size, percent, state and palette looks the same.
    static void DrawBar(QStyleOptionProgressBar& bar, QPainter* painter, const QStyle* style, const QWidget* widget)
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        // Bars with the same key share one picture, so rows of equal size and percent are drawn by
        // the style once. The position is not part of the key, as the picture is drawn at its own
        // origin.
        const QString key = u"marlobe-bar-%1x%2-%3-%4-%5-%6-%7"_s.arg(bar.rect.width())
                                .arg(bar.rect.height())
                                .arg(bar.progress)
                                .arg(int(bar.state))
                                .arg(bar.palette.cacheKey())
                                .arg(ratio)
                                .arg(quintptr(style));
        QPixmap pixmap;
        // The cache may drop a picture at any time, so a miss is normal and the bar is just drawn
        // again.
        if (!QPixmapCache::find(key, &pixmap)) {
            // The pixmap is measured in device pixels: a bar of 94 by 18 at a ratio of 2 takes 188
            // by 36, which keeps it sharp on a scaled screen.
            pixmap = QPixmap((QSizeF(bar.rect.size()) * ratio).toSize());
            pixmap.setDevicePixelRatio(ratio);
            // A new pixmap starts with undefined content; transparent lets the cell painted before
            // show through where the style leaves gaps.
            pixmap.fill(Qt::transparent);
            QStyleOptionProgressBar at(bar);
            at.rect = QRect(QPoint(0, 0), bar.rect.size());
            QPainter into(&pixmap);
            // A painter on a pixmap does not start with the cell's font, so the label's font is
            // handed on.
            into.setFont(painter->font());
            style->drawControl(QStyle::CE_ProgressBar, &at, &into, widget);
            into.end();
            QPixmapCache::insert(key, pixmap);
        }
        painter->drawPixmap(bar.rect.topLeft(), pixmap);
    }
};
} // namespace

TJobListView::TJobListView(QWidget* parent)
    : QTableView(parent)
{
    // The view does not take ownership of a delegate; its parent deletes it.
    setItemDelegate(new TRowCellDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    // A long URL keeps its host and its file name in sight; the model's tip holds it whole.
    setTextElideMode(Qt::ElideMiddle);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false); // Tab leaves the list instead of walking its cells
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    verticalHeader()->hide();
    // Fixed rows take the header's default size, which FitRowsToFont sets, whatever their cells
    // hold.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    FitRowsToFont();
}

TJobListView::~TJobListView() = default;

QString TJobListView::EmptyHint()
{
    return u"No downloads yet. Press Ctrl+N, or drop a link here."_s;
}

void TJobListView::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TJobListView::FollowRowCount);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TJobListView::FollowRowCount);
        connect(model, &QAbstractItemModel::modelReset, this, &TJobListView::FollowRowCount);
    }
    // The new model may already hold rows, and a null one sends no signals, so the state is worked
    // out once here.
    FollowRowCount();
}

void TJobListView::FollowRowCount()
{
    const bool empty = model() == nullptr || model()->rowCount(rootIndex()) == 0;
    // The description serves as the memory of the last state. From 0 rows to 1 it still equals the
    // hint, so it is cleared and the whole viewport repainted, as the hint reaches beyond the new
    // row; from 1 to 2 nothing happens.
    if (empty != (accessibleDescription() == EmptyHint())) {
        setAccessibleDescription(empty ? EmptyHint() : QString());
        viewport()->update();
    }
}

QModelIndex TJobListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int rows = model() != nullptr ? model()->rowCount(rootIndex()) : 0;
    const int column = current.isValid() ? current.column() : 0;
    switch (cursorAction) {
    case MoveLeft:
    case MoveRight:
    case MoveNext:
    case MovePrevious:
        // A row is one item: there is no cell beside the current one to go to.
        return current;
    case MoveHome:
        // The base class would go to the row's first cell. Here Home and End change the row and
        // keep the column: with 5 rows and column 2 current, End gives row 4, column 2.
        return rows > 0 ? model()->index(0, column, rootIndex()) : current;
    case MoveEnd:
        return rows > 0 ? model()->index(rows - 1, column, rootIndex()) : current;
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

QRect TJobListView::RowRect(int row) const
{
    const QHeaderView* header = horizontalHeader();
    // In viewport coordinates: scrolled right by 40 with columns 600 wide in all, the row runs
    // from -40 to 560. It ends with the last column, not at the viewport's edge.
    return QRect(-header->offset(), rowViewportPosition(row), header->length(), rowHeight(row));
}

void TJobListView::UpdateRow(const QModelIndex& index)
{
    if (index.isValid())
        viewport()->update(RowRect(index.row()));
}

void TJobListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Either index may be invalid, as when the first row becomes current; UpdateRow skips it.
    UpdateRow(previous);
    UpdateRow(current);
}

void TJobListView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // paintEvent draws the frame only while the view has the focus, so gaining it, and losing it
    // below, changes how the current row looks.
    UpdateRow(currentIndex());
}

void TJobListView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    UpdateRow(currentIndex());
}

void TJobListView::paintEvent(QPaintEvent* event)
{
    // The cells come first, so that the hint or the frame lies on top of them.
    QTableView::paintEvent(event);
    if (model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        PaintEmptyHint();
        return;
    }
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    // As a list draws it: one frame around every column of the current row.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Some styles draw a focus frame only after keyboard use; this flag asks for it after a mouse
    // click too.
    option.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    // The current row need not be selected, so the colour given to the style follows what really
    // lies under the frame.
    option.backgroundColor = palette().color(group,
        selectionModel() != nullptr && selectionModel()->isSelected(current) ? QPalette::Highlight : QPalette::Window);
    option.rect = RowRect(current.row());
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void TJobListView::PaintEmptyHint()
{
    const int margin = fontMetrics().averageCharWidth() * 2;
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    // An average character 7 wide gives a margin of 14, so a viewport of 28 or less has no room
    // for the hint.
    if (area.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, EmptyHint());
}

void TJobListView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the other key of the pop-up menu: it opens it as the Menu key does, at the current row.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Only the keypad flag is ignored: with Ctrl held as well, the key goes to the base class.
        event->accept();
        const QModelIndex current = currentIndex();
        const QRect row = current.isValid() ? visualRect(current) : QRect();
        // A current row scrolled out of sight would put the menu outside the list; it then opens
        // at the top left corner, as it does without a current row.
        const QPoint at = row.isValid() && viewport()->rect().intersects(row) ? row.center() : QPoint(0, 0);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), event->modifiers());
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(viewport(), &menu);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TJobListView::changeEvent(QEvent* event)
{
    // The base class takes in the new font or style before the rows are measured with it.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitRowsToFont();
}

void TJobListView::FitRowsToFont()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without this flag the style would not count the text in the height.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = u"Xy"_s;
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    // The minimum is set along with the default, as the header's own minimum may be higher than a
    // line of text.
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
    // A failed row's icon fits inside the row of text.
    const int side = std::max(8, height - 2);
    // A row 22 high gets icons of 20, one pixel free above and below; 8 is the least, however
    // small the font.
    setIconSize(QSize(side, side));
}
