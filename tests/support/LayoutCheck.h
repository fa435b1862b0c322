#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// What a user would see wrong in a laid-out window, one readable line per fault, none when all is well:
// a label, a button with a caption or a tab smaller than its text needs, two visible sibling controls on
// top of each other, a control that sticks out of its parent (out of the inside of a group box, below its
// title). A main window's menu bar and status bar count as controls, so that they keep clear of the rest.
// Only what is visible now is looked at, so a tabbed window is checked page by page.
QStringList LayoutProblems(QWidget& window);

// The looks a user may bring, as the rows of a Qt Test table with the columns "style" (a style by name;
// empty: as the platform chose) and "points" (a font size; 0: as it is).
void AddLookRows();

// Gives the whole application the style and the font size, as the user's settings would before start, and
// lets the posted events through, by which the change and the layouts it asks for reach the widgets.
// False, with nothing changed, where this Qt has no such style.
[[nodiscard]] bool ApplyLook(const QString& style, int points);

// Keeps the application's font and style as they are when it is made and gives them back when it goes, so
// that one look does not carry over into the next test.
class TLookKeeper final
{
public:
    TLookKeeper();
    ~TLookKeeper();
    TLookKeeper(const TLookKeeper&) = delete;
    TLookKeeper& operator=(const TLookKeeper&) = delete;

    const QFont& Font() const { return font_; }

private:
    QFont font_;
    QString style_;
};
