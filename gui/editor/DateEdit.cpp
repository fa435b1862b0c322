/*
 * A line edit for a date, with a calendar that pops up beneath it. The text is the only store of
 * the date: it is parsed on each read and rewritten on each set, both by the format settings held
 * here, so those must be set before a date is. The button, Alt+Down and F4 open the calendar, and
 * a day picked there comes back as text. Leaving the field with text that is neither blank nor a
 * date reports an error and pulls the focus back.
 */
#include "gui/editor/DateEdit.h"

#include "core/util/Errors.h"
#include "gui/ui/Application.h"

#include <QAction>
#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>

#include <exception>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QDate ToQDate(dt::TDateTime value)
{
    const dt::TDate d = dt::DecodeDate(value);
    return QDate(d.Year, d.Month, d.Day);
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The icon comes when the edit is first shown: looking it up searches the icon theme.
    button_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    button_->setObjectName(u"btnCalendar"_s);
    // The button shows an icon only; the text names it for screen readers.
    button_->setText(u"Open the calendar"_s);
    button_->setToolTip(u"Open the calendar"_s);
    connect(button_, &QAction::triggered, this, Guarded([this] { OpenCalendar(); }));
}

TDateEdit::~TDateEdit() = default;

void TDateEdit::showEvent(QShowEvent* event)
{
    if (button_->icon().isNull())
        button_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    QLineEdit::showEvent(event);
}

void TDateEdit::SetFormatSettings(const dt::TFormatSettings& fs)
{
    // Text already in the field is not rewritten; from here on it is read by the new settings.
    fs_ = fs;
}

const dt::TFormatSettings& TDateEdit::FormatSettings() const
{
    return fs_;
}

dt::TDateTime TDateEdit::Date() const
{
    return dt::EditTextToDate(text().toStdString(), fs_);
}

void TDateEdit::SetDate(dt::TDateTime value)
{
    setText(QString::fromStdString(dt::DateToEditText(value, fs_)));
}

QCalendarWidget* TDateEdit::Calendar() const
{
    // Null until the calendar has been opened for the first time.
    return calendar_;
}

void TDateEdit::OpenCalendar()
{
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(u"calDate"_s);
        // As a pop-up the calendar is a window of its own despite its parent, so it is placed in
        // screen coordinates.
        calendar_->setWindowFlags(Qt::Popup);
        // The same years as the conversions accept.
        calendar_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
        QTextCharFormat weekend = calendar_->weekdayTextFormat(Qt::Saturday);
        weekend.setForeground(QColor(0, 0, 128));
        calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);
        connect(calendar_, &QCalendarWidget::clicked, this, Guarded([this](const QDate& d) { Choose(d); }));
        connect(calendar_, &QCalendarWidget::activated, this, Guarded([this](const QDate& d) { Choose(d); }));
    }

    // Text that does not parse opens the calendar at today and stays as typed until a day is
    // chosen.
    const auto value = dt::TryEditTextToDate(text().toStdString(), fs_);
    const QDate shown = ToQDate(value ? *value : dt::Today());
    calendar_->setSelectedDate(shown);
    calendar_->setCurrentPage(shown.year(), shown.month());

    // Below the field's right edge, moved up or left when the screen ends.
    calendar_->adjustSize();
    const QSize size = calendar_->sizeHint();
    // Right edges line up: a field 120 wide and a calendar 250 wide give x = -130 from the field's
    // left.
    QPoint pos = mapToGlobal(QPoint(width() - size.width(), height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (pos.y() + size.height() > area.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner qMax keeps the upper bound from falling below the lower one when the calendar
        // is wider than the screen.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - size.width())));
        pos.setY(qMax(area.top(), pos.y()));
    }
    calendar_->move(pos);
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::Choose(const QDate& date)
{
    // A date that cannot be encoded leaves the text alone; the calendar closes either way.
    if (const auto value = dt::TryEncodeDate(date.year(), date.month(), date.day()))
        SetDate(*value);
    calendar_->hide();
    setFocus(Qt::PopupFocusReason);
}

void TDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows and opening a pop-up, the calendar among them, are no leaving of the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    const QString current = text();
    const std::string trimmed = current.trimmed().toStdString();
    if (trimmed.empty() || dt::IsEditDate(trimmed, fs_))
        return;
    // The error is wrapped and reported without being thrown, as an exception must not escape into
    // Qt's event delivery.
    ReportException(std::make_exception_ptr(EConvertError("'" + current.toStdString() + "' is not a valid date")));
    TakeFocusBack(*this);
    Q_EMIT ExitRefused();
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    // Qt flags keypad keys with a modifier of their own; without masking it, Alt+Down on the
    // keypad would not match.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Down && modifiers == Qt::AltModifier)
        || (event->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)) {
        event->accept();
        Guarded([this] { OpenCalendar(); })();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
