#pragma once

#include "core/util/MessageBox.h"

#include <cstddef>

// The real message boxes: installs the handlers that show a QMessageBox owned by no window, modal for the
// blocking ones, not modal for the others.
void InstallQtMessageBoxHandler();

// Deletes the boxes that are still open without their answer being taken; used at the end of the program.
void DeleteOpenMessageBoxes();

// The boxes that are not modal and are shown now.
std::size_t OpenMessageBoxCount();
// The boxes that are not modal and wait for room before they are shown: at most this many are windows at
// a time, and the others come up in their order as those close.
std::size_t WaitingMessageBoxCount();
inline constexpr std::size_t kMostMessageBoxesShown = 10;

int ShowQtMessageBox(const TMessageBoxRequest& request);
