#include "gui/editor/TimeEdit.h"

#include "gui/ui/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLength = 5;
constexpr int kSeparatorPos = 2;
constexpr QChar kEmpty = u'_';

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsEditable(int pos)
{
    return pos >= 0 && pos < kLength && pos != kSeparatorPos;
}

// The first position at or after pos that takes a digit; kLength when there is none.
int NextEditable(int pos)
{
    while (pos < kLength && !IsEditable(pos))
        ++pos;
    return pos;
}

// The first position at or before pos that takes a digit; -1 when there is none.
int PreviousEditable(int pos)
{
    while (pos >= 0 && !IsEditable(pos))
        --pos;
    return pos;
}

QString Digits(QStringView text)
{
    QString out;
    for (const QChar c : text)
        if (IsDigit(c))
            out += c;
    return out;
}

// Five characters are read position by position. A text of another length is split at the first
// character that can only be a separator: the last two digits before it are the hour, right-aligned, the
// first two after it the minutes. A text without one fills the positions in order.
QString Fit(const QString& text, QChar separator)
{
    QString cells = QString(2, kEmpty) + separator + QString(2, kEmpty);
    if (text.size() == kLength) {
        for (int pos = 0; pos < kLength; ++pos)
            if (IsEditable(pos) && IsDigit(text[pos]))
                cells[pos] = text[pos];
        return cells;
    }
    const auto split
        = std::find_if(text.begin(), text.end(), [](QChar c) { return !IsDigit(c) && c != u' ' && c != kEmpty; });
    if (split == text.end()) {
        int pos = 0;
        for (const QChar c : text) {
            pos = NextEditable(pos);
            if (pos >= kLength)
                break;
            if (IsDigit(c))
                cells[pos] = c;
            ++pos;
        }
        return cells;
    }
    const auto at = split - text.begin();
    const QString hour = Digits(QStringView(text).left(at)).right(2);
    const QString minutes = Digits(QStringView(text).mid(at + 1)).left(2);
    for (qsizetype i = 0; i < hour.size(); ++i)
        cells[kSeparatorPos - hour.size() + i] = hour[i];
    for (qsizetype i = 0; i < minutes.size(); ++i)
        cells[kSeparatorPos + 1 + i] = minutes[i];
    return cells;
}

// Outside editing an empty position reads as a blank.
QString AtRest(QString cells)
{
    for (int pos = 0; pos < kLength; ++pos)
        if (IsEditable(pos) && cells[pos] == kEmpty)
            cells[pos] = u' ';
    return cells;
}

QString Clear(QString cells, int from, int to)
{
    for (int pos = from; pos < to; ++pos)
        if (IsEditable(pos))
            cells[pos] = kEmpty;
    return cells;
}

// Switching windows and opening a pop-up menu do not leave the field.
bool IsPassingFocusChange(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

QString MenuText(const QString& text, QKeySequence::StandardKey key)
{
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    return shortcut.isEmpty() ? text : text + u'\t' + shortcut;
}
} // namespace

TTimeMaskEdit::TTimeMaskEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Dropped text would bypass the positions; a middle-button paste is brought back into them by Refit.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, [this] { Refit(); });
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (editing_)
            changed_ = true;
    });
    setText(u"00:00"_s);
}

void TTimeMaskEdit::SetTimeSeparator(char separator)
{
    separator_ = separator;
    if (!entry_.isEmpty())
        entry_[kSeparatorPos] = QLatin1Char(separator);
    Show(Cells(), cursorPosition());
}

char TTimeMaskEdit::TimeSeparator() const
{
    return separator_;
}

bool TTimeMaskEdit::IsComplete() const
{
    const QString cells = Cells();
    return IsDigit(cells[1]) && IsDigit(cells[3]) && IsDigit(cells[4]);
}

QString TTimeMaskEdit::Cells() const
{
    return Fit(text(), QLatin1Char(separator_));
}

void TTimeMaskEdit::Show(const QString& cells, int cursor)
{
    const QString shown = editing_ ? cells : AtRest(cells);
    if (shown != text()) {
        fitting_ = true;
        setText(shown);
        fitting_ = false;
    }
    setCursorPosition(cursor);
}

void TTimeMaskEdit::Edit(const QString& cells, int cursor)
{
    const bool differs = cells != Cells();
    Show(cells, cursor);
    if (!differs)
        return;
    changed_ = true;
    setModified(true);
    Q_EMIT textEdited(text());
}

void TTimeMaskEdit::Refit()
{
    if (fitting_)
        return;
    const QString cells = Cells();
    const QString shown = editing_ ? cells : AtRest(cells);
    if (shown == text())
        return;
    const bool modified = isModified();
    Show(cells, std::min(cursorPosition(), kLength));
    setModified(modified);
}

void TTimeMaskEdit::Type(const QString& input)
{
    QString cells = Cells();
    int from = hasSelectedText() ? selectionStart() : cursorPosition();
    int to = hasSelectedText() ? selectionEnd() : from;
    bool refused = false;
    for (const QChar c : input) {
        const int pos = NextEditable(from);
        const bool blankForHour = c == u' ' && pos == 0;
        if ((IsDigit(c) || blankForHour) && pos < kLength) {
            cells = Clear(cells, from, to);
            cells[pos] = blankForHour ? kEmpty : c;
            from = to = NextEditable(pos + 1);
        } else if (c == QLatin1Char(separator_) && from <= kSeparatorPos + 1) {
            cells = Clear(cells, from, to);
            // A single hour digit typed before the separator is the second one: "9:" means " 9:".
            if (from == 1 && IsDigit(cells[0]) && cells[1] == kEmpty) {
                cells[1] = cells[0];
                cells[0] = kEmpty;
            }
            from = to = kSeparatorPos + 1;
        } else {
            refused = true;
        }
    }
    if (refused)
        QApplication::beep();
    if (to > from)
        setSelection(from, to - from);
    else
        Edit(cells, from);
}

void TTimeMaskEdit::Erase(bool backwards)
{
    if (hasSelectedText()) {
        const int from = selectionStart();
        Edit(Clear(Cells(), from, selectionEnd()), from);
        return;
    }
    const int cursor = cursorPosition();
    const int pos = backwards ? PreviousEditable(cursor - 1) : NextEditable(cursor);
    if (pos < 0 || pos >= kLength) {
        QApplication::beep();
        return;
    }
    QString cells = Cells();
    cells[pos] = kEmpty;
    Edit(cells, pos);
}

void TTimeMaskEdit::Cut()
{
    if (!hasSelectedText())
        return;
    copy();
    Erase(false);
}

void TTimeMaskEdit::Paste()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    if (!pasted.isEmpty())
        Type(pasted);
}

void TTimeMaskEdit::Abandon()
{
    if (!editing_)
        return;
    Show(entry_, 0);
    changed_ = false;
    setModified(false);
}

void TTimeMaskEdit::EndEditing()
{
    editing_ = false;
    Show(Cells(), std::min(cursorPosition(), kLength));
}

bool TTimeMaskEdit::event(QEvent* event)
{
    // Escape belongs to the field while it has the focus, ahead of any shortcut on it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TTimeMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Abandon();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->matches(QKeySequence::Cut)) {
        Cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        Abandon();
        return;
    }
    if (event->matches(QKeySequence::Redo))
        return;

    switch (event->key()) {
    case Qt::Key_Backspace:
        Erase(true);
        return;
    case Qt::Key_Delete:
        Erase(false);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }

    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+Alt is AltGr on Windows and types a character.
    const bool command
        = ((mods & Qt::ControlModifier) != 0) != ((mods & Qt::AltModifier) != 0) || (mods & Qt::MetaModifier) != 0;
    const QString text = event->text();
    if (command || text.isEmpty() || !text[0].isPrint()) {
        // Other keys with Ctrl, Alt or Meta are shortcuts and mnemonics; keys without a character do
        // nothing here. Neither may edit the text past the positions.
        event->ignore();
        return;
    }
    Type(text);
}

void TTimeMaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString committed = event->commitString();
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&composing);
    event->accept();
    Type(committed);
}

void TTimeMaskEdit::focusInEvent(QFocusEvent* event)
{
    // Coming back after a refused exit, a pop-up or another window continues the same editing.
    if (!editing_) {
        editing_ = true;
        changed_ = false;
        entry_ = Cells();
        Show(entry_, std::min(cursorPosition(), kLength));
        setModified(false);
    }
    QLineEdit::focusInEvent(event);
}

void TTimeMaskEdit::focusOutEvent(QFocusEvent* event)
{
    if (!editing_ || IsPassingFocusChange(event->reason())) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (changed_ && !IsComplete()) {
        // A field on a page that is being left cannot keep the focus: taking it back would only start a
        // tug with the page that comes up. The refusal is still shown and the owner told.
        const bool keep = isVisible();
        if (!keep)
            EndEditing();
        QLineEdit::focusOutEvent(event);
        QApplication::beep();
        ReportException(
            std::make_exception_ptr(std::runtime_error("Invalid input value.  Use escape key to abandon changes")));
        if (keep)
            TakeFocusBack();
        Q_EMIT ExitRefused();
        return;
    }
    EndEditing();
    QLineEdit::focusOutEvent(event);
    Q_EMIT Exited();
}

void TTimeMaskEdit::TakeFocusBack()
{
    ::TakeFocusBack(*this);
}

void TTimeMaskEdit::hideEvent(QHideEvent* event)
{
    // A closed window takes the editing with it, unchecked: the focus left it as the window went inactive,
    // and when the window is used again the field starts afresh.
    if (editing_ && !event->spontaneous() && !window()->isVisible())
        EndEditing();
    QLineEdit::hideEvent(event);
}

void TTimeMaskEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu's Paste, Cut, Delete and Undo would edit past the positions.
    QMenu menu(this);
    const bool selected = hasSelectedText();
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto handler) {
        QAction* action = menu.addAction(MenuText(text, key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    add(tr("&Undo"), QKeySequence::Undo, changed_, [this] { Abandon(); });
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selected, [this] { Cut(); });
    add(tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { Paste(); });
    add(tr("Delete"), QKeySequence::UnknownKey, selected, [this] { Erase(false); });
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    menu.exec(event->globalPos());
    event->accept();
}
