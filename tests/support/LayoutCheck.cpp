/*
 * Measures the visible widgets of a window and describes each geometry fault in words, and sets
 * the looks under which a test does so. LayoutProblems walks the widgets and hands one list to
 * CheckText, CheckTabs and CheckChildren, which append to it and carry on after a fault. ApplyLook
 * changes the whole application, so a TLookKeeper has to be made before it, and the window
 * measured after it returns.
 */
#include "tests/support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Gives the object name, or the class name where there is none, and then the caption if there is
// one, as in okButton "OK".
QString Describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* box = qobject_cast<const QGroupBox*>(w))
        text = box->title();
    const QString name
        = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return text.isEmpty() ? name : name + u" \""_s + text + '"'_L1;
}

QString SizeText(QSize size)
{
    return u"%1x%2"_s.arg(size.width()).arg(size.height());
}

QString RectText(QRect r)
{
    return u"%1,%2 %3"_s.arg(r.x()).arg(r.y()).arg(SizeText(r.size()));
}

// The controls a user looks at, and the bars of a main window. Their insides (a line edit's buttons, a
// list's scroll bars, a tab widget's bar and stack) are the control's own business.
bool IsControl(const QWidget* w)
{
    // Decides which siblings CheckChildren compares. Subclasses pass too, so a text edit counts as
    // a scroll area. A plain container is not compared itself, but LayoutProblems still looks at
    // its children.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QMenuBar*>(w)
        || qobject_cast<const QStatusBar*>(w);
}

bool ComposesItsInside(const QWidget* w)
{
    // QGroupBox and QTabWidget are controls but not in this list, so the walk still reaches the
    // controls they hold.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractButton*>(w);
}

bool InsideAControl(const QWidget* w, const QWidget* window)
{
    // Starts at the parent, so a combo box is checked itself while the line edit inside it is not.
    // The window ends the climb and is not asked.
    for (const QWidget* up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget())
        if (ComposesItsInside(up))
            return true;
    return false;
}

void CheckText(const QWidget* w, QStringList& problems)
{
    QSize need;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return;
        // A wrapping label may be narrower than its preferred size and use more lines, so only its
        // minimum counts.
        need = label->wordWrap() ? label->minimumSizeHint() : label->sizeHint();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return;
        need = button->sizeHint();
    } else {
        return;
    }
    if (w->width() < need.width() || w->height() < need.height())
        problems << u"%1 is %2, its text needs %3"_s.arg(Describe(w), SizeText(w->size()), SizeText(need));
}

void CheckTabs(const QTabBar* bar, QStringList& problems)
{
    // A bar narrower than its hint has to scroll or squeeze its tabs, even where each tab still
    // holds its text.
    if (bar->width() < bar->sizeHint().width())
        problems << u"the tab bar is %1 wide, its tabs need %2"_s.arg(bar->width()).arg(bar->sizeHint().width());
    const QFontMetrics metrics = bar->fontMetrics();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect tab = bar->tabRect(i);
        // TextShowMnemonic leaves the ampersand of a caption such as "&File" out of the width. A
        // text of 50 with a style's spacing of 24 needs 74, so a tab 70 wide is reported.
        const int need = metrics.size(Qt::TextShowMnemonic, bar->tabText(i)).width()
            + bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        if (tab.width() < need)
            problems << u"tab \"%1\" is %2 wide, its text needs %3"_s.arg(bar->tabText(i)).arg(tab.width()).arg(need);
        if (!bar->rect().contains(tab))
            problems << u"tab \"%1\" lies outside its bar"_s.arg(bar->tabText(i));
    }
}

void CheckChildren(const QWidget* parent, QStringList& problems)
{
    std::vector<const QWidget*> controls;
    for (const QObject* child : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // A child that is a window, such as a dialog, is placed in screen coordinates and cannot
        // be compared with its siblings.
        if (w != nullptr && !w->isWindow() && w->isVisible() && IsControl(w))
            controls.push_back(w);
    }
    // A child's geometry is relative to its parent, and so are both of these rectangles.
    const QRect room = qobject_cast<const QGroupBox*>(parent) ? parent->contentsRect() : parent->rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QWidget* w = controls[i];
        if (!room.contains(w->geometry()))
            problems << u"%1 sticks out of %2"_s.arg(Describe(w), Describe(parent));
        // Starting at i + 1 takes each pair once. Controls that only touch are fine: 50 wide at x
        // 0 and the next at x 50 share no pixel, while the next at x 49 would overlap.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (w->geometry().intersects(controls[j]->geometry()))
                problems << u"%1 overlaps %2 (%3 and %4)"_s.arg(
                    Describe(w), Describe(controls[j]), RectText(w->geometry()), RectText(controls[j]->geometry()));
    }
}
} // namespace

QStringList LayoutProblems(QWidget& window)
{
    QStringList problems;
    std::vector<QWidget*> widgets {&window};
    const QList<QWidget*> descendants = window.findChildren<QWidget*>();
    widgets.insert(widgets.end(), descendants.begin(), descendants.end());
    for (const QWidget* w : widgets) {
        // Widgets count as visible only once their window is shown, so for a window that was never
        // shown the result is an empty list.
        if (!w->isVisible() || (w != &window && w->isWindow()) || InsideAControl(w, &window))
            continue;
        CheckText(w, problems);
        if (const auto* bar = qobject_cast<const QTabBar*>(w))
            CheckTabs(bar, problems);
        if (!ComposesItsInside(w))
            CheckChildren(w, problems);
    }
    return problems;
}

void AddLookRows()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("points");
    QTest::newRow("default") << QString() << 0;
    QTest::newRow("18 points") << QString() << 18;
    QTest::newRow("Fusion") << u"Fusion"_s << 0;
    QTest::newRow("Fusion, 18 points") << u"Fusion"_s << 18;
    QTest::newRow("Windows, 18 points") << u"Windows"_s << 18;
}

bool ApplyLook(const QString& style, int points)
{
    if (!style.isEmpty()) {
        // By name, QApplication::setStyle quietly keeps the old style when there is no such one.
        if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
            return false;
        QApplication::setStyle(style);
    }
    if (points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    // Handling the change posts further events, such as layout requests; the second round delivers
    // those.
    QApplication::processEvents();
    QApplication::processEvents();
    return true;
}

TLookKeeper::TLookKeeper()
    : font_(QApplication::font())
    , style_(QApplication::style()->name())
{
}

TLookKeeper::~TLookKeeper()
{
    // The style is kept by name because QApplication deletes the old style object when another is
    // set, so a kept pointer would dangle.
    QApplication::setStyle(style_);
    QApplication::setFont(font_);
}
