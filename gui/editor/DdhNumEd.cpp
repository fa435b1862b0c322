#include "gui/editor/DdhNumEd.h"

#include "core/util/NumberConvert.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
constexpr char32_t kBackspace = 8;

// The characters of a typed text that are no digits. A lone backspace passes too; inside a longer text it
// would become a character of the number.
qsizetype CountRefused(const QString& text)
{
    if (text == u"\b"_s)
        return 0;
    qsizetype refused = 0;
    for (const char32_t c : text.toUcs4())
        if (c < U'0' || c > U'9')
            ++refused;
    return refused;
}

bool HasPrintable(const QString& text)
{
    for (const QChar c : text)
        if (c.isPrint())
            return true;
    return false;
}

// Keys outside the character range (Enter, Delete, Escape, Tab, arrows, function keys) edit or move as in
// any line edit, even when the platform attaches a control character to them.
bool IsKeyWithoutCharacter(const QKeyEvent& event)
{
    const int key = event.key();
    return key >= Qt::Key_Escape && key != Qt::Key_unknown && !HasPrintable(event.text());
}

// Ctrl with a letter types that letter's control character (Ctrl+C is 3); Qt fills text() for it on some
// platforms only, so it is worked out from the key. Ctrl+Alt is AltGr on Windows and types the character
// that text() holds.
std::optional<char32_t> ControlCharacter(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
        return std::nullopt;
    const int key = event.key();
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return std::nullopt;
    return static_cast<char32_t>(key - Qt::Key_A + 1);
}
} // namespace

TDdhNumEdit::TDdhNumEdit(QWidget* parent)
    : QLineEdit(parent)
{
    SetValue(0);
}

std::int32_t TDdhNumEdit::Value() const
{
    return StrToIntDef(text().toStdString(), 0);
}

void TDdhNumEdit::SetValue(std::int32_t value)
{
    setText(QString::number(value));
}

void TDdhNumEdit::keyPressEvent(QKeyEvent* event)
{
    if (const auto control = ControlCharacter(*event)) {
        if (*control == kBackspace) {
            // Ctrl+H is the backspace character and deletes like the Backspace key.
            QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, u"\b"_s, event->isAutoRepeat());
            QLineEdit::keyPressEvent(&backspace);
            event->setAccepted(backspace.isAccepted());
            return;
        }
        event->accept();
        ReportRefused(1);
        return;
    }

    const QString text = event->text();
    if (text.isEmpty() || IsKeyWithoutCharacter(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    const qsizetype refused = CountRefused(text);
    if (refused == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    ReportRefused(refused);
}

void TDdhNumEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // A committed text is typed text too: it goes in only when every character of it is a digit.
    const qsizetype refused = CountRefused(event->commitString());
    if (refused == 0) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&composing);
    event->accept();
    ReportRefused(refused);
}

void TDdhNumEdit::ReportRefused(qsizetype count)
{
    // A handler may destroy the edit; the remaining signals then have no sender.
    const QPointer<TDdhNumEdit> self(this);
    for (qsizetype i = 0; i < count && self; ++i)
        Q_EMIT OnInputError(this);
}
