#pragma once

#include <QLineEdit>

#include <cstdint>

class QInputMethodEvent;
class QKeyEvent;

// A single-line edit for whole numbers. Typed characters other than digits and backspace are dropped and
// reported; text that arrives another way (paste, setText) is taken as it is, and Value then reads 0 for
// anything that is not a number.
class TDdhNumEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDdhNumEdit)

public:
    explicit TDdhNumEdit(QWidget* parent = nullptr);

    // Read from the text every time, 0 when the text is not a number.
    std::int32_t Value() const;
    // Writes the plain decimal form: a minus sign for negatives, no leading zeros, no grouping.
    void SetValue(std::int32_t value);

Q_SIGNALS:
    // Once for every refused typed character, after it was dropped.
    void OnInputError(TDdhNumEdit* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void ReportRefused(qsizetype count);
};
