#pragma once

#include "core/util/DateTime.h"

#include <QLineEdit>

class QAction;
class QCalendarWidget;
class QDate;
class QFocusEvent;
class QKeyEvent;

// The job editor's date field: a line edit in the user's date layout with a button that drops down a
// calendar. Leaving the field with a text that is not a date shows the error and keeps the focus.
class TDateEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDateEdit)

public:
    explicit TDateEdit(QWidget* parent = nullptr);
    ~TDateEdit() override;

    // Default-constructed settings until set; setting them does not rewrite the text.
    void SetFormatSettings(const dt::TFormatSettings& fs);
    const dt::TFormatSettings& FormatSettings() const;

    // The text's date; day zero for an empty or invalid text.
    dt::TDateTime Date() const;
    // Day zero empties the field.
    void SetDate(dt::TDateTime value);

    // The drop-down calendar; null until first opened.
    QCalendarWidget* Calendar() const;
    // What the button does: shows the calendar on the field's date, or on today without one.
    void OpenCalendar();

Q_SIGNALS:
    // Emitted after the field refused to let the focus go.
    void ExitRefused();

protected:
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Alt+Down and F4 drop the calendar down, as they do in a combo box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(const QDate& date);

    dt::TFormatSettings fs_;
    QAction* button_ = nullptr;
    QCalendarWidget* calendar_ = nullptr; // a child window of the field, so the field owns it
};
