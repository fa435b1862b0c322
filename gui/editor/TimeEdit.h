#pragma once

#include <QLineEdit>

class QContextMenuEvent;
class QFocusEvent;
class QHideEvent;
class QInputMethodEvent;
class QKeyEvent;

// The job editor's start time: a masked field of five positions, an optional hour digit, a required hour
// digit, the time separator and two required minute digits. Typing overwrites position by position and
// steps over the separator. While the field has the focus an empty position shows "_"; outside it shows
// a blank, so an hour without its first digit reads " 9:05".
//
// Leaving the field after changing it with a required digit still empty is refused: the error box says
// how to abandon the changes and the focus stays. Escape puts back the text the field had when it got
// the focus.
class TTimeMaskEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTimeMaskEdit)

public:
    explicit TTimeMaskEdit(QWidget* parent = nullptr);

    // Also rewrites the separator of the current text.
    void SetTimeSeparator(char separator);
    char TimeSeparator() const;

    // The second hour digit and both minute digits are there.
    bool IsComplete() const;

    // Takes the focus back from inside the change that is taking it away, screen readers told of it too.
    void TakeFocusBack();

Q_SIGNALS:
    // The focus left and the field let it go; the owner checks the time now.
    void Exited();
    // The field kept the focus because a required digit is missing.
    void ExitRefused();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The five positions of the current text, "_" for an empty one.
    QString Cells() const;
    // Shows the positions in the form for editing or for rest and puts the cursor.
    void Show(const QString& cells, int cursor);
    // Show for a change by the user.
    void Edit(const QString& cells, int cursor);
    // Brings text that came in past the key handling (setText, a middle-button paste) into the five positions.
    void Refit();

    void Type(const QString& input);
    void Erase(bool backwards);
    void Cut();
    void Paste();
    void Abandon();
    void EndEditing();

    char separator_ = ':';
    bool editing_ = false;
    bool changed_ = false;
    bool fitting_ = false;
    QString entry_; // the positions when the field got the focus
};
