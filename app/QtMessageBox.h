#pragma once

#include "util/MessageBox.h"

// The real message boxes: installs a handler that shows a QMessageBox owned by no window.
void InstallQtMessageBoxHandler();

int ShowQtMessageBox(const MessageBoxRequest& request);
