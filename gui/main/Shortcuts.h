#pragma once

#include <QKeySequence>

// A shortcut in the 16-bit encoding that Windows menus store: the virtual-key code in the low byte, 0x2000
// for Shift, 0x4000 for Ctrl, 0x8000 for Alt; 0 for a key without a virtual-key code.
int ShortcutCode(const QKeySequence& key);
