/*
 * Packs a key sequence into one integer: VirtualKey finds the code of the key, and ShortcutCode
 * adds a bit for each of three modifiers.
 */
#include "gui/main/Shortcuts.h"

namespace {
int VirtualKey(Qt::Key key)
{
    // Letters run without gaps in both encodings, so the offset carries over: Key_C gives 'A' + 2
    // = 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Space:
        return 0x20;
    default:
        return 0;
    }
}
} // namespace

int ShortcutCode(const QKeySequence& key)
{
    if (key.isEmpty())
        return 0;
    // A sequence may hold several combinations; those after the first are ignored.
    const QKeyCombination combination = key[0];
    const int vk = VirtualKey(combination.key());
    if (vk == 0)
        return 0;
    int code = vk;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The modifier bits lie above the low byte and cannot disturb the key: Ctrl+Shift+S is 0x53 +
    // 0x2000 + 0x4000 = 0x6053.
    if (modifiers & Qt::ShiftModifier)
        code |= 0x2000;
    if (modifiers & Qt::ControlModifier)
        code |= 0x4000;
    if (modifiers & Qt::AltModifier)
        code |= 0x8000;
    return code;
}
