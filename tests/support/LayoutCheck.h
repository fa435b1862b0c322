#pragma once

#include <QStringList>

class QWidget;

// What a user would see wrong in a laid-out window, one readable line per fault, none when all is well:
// a label, a button with a caption or a tab smaller than its text needs, two visible sibling controls on
// top of each other, a control that sticks out of its parent (out of the inside of a group box, below its
// title). A main window's menu bar and status bar count as controls, so that they keep clear of the rest.
// Only what is visible now is looked at, so a tabbed window is checked page by page.
QStringList LayoutProblems(QWidget& window);
