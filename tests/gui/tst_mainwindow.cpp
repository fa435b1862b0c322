/*
 * Drives the program's main window and its about box with keys, clicks and triggered actions. Each
 * test gets a new window with an empty list, fills the model with AppendRow, and reads the outcome
 * from the model, the panels of the status bar, the help system or the recorded message boxes.
 * Rows live in the model and the selection in the view; the command preview, the reason panel and
 * the enabled menu entries follow from both, so many tests change one side and look at the other.
 * Message boxes are recorded instead of shown, except where a test puts the real handler back.
 * Keyboard tests first make the window active or give the list the focus, since the keys depend on
 * it.
 */
#include "core/settings/ProgramSettings.h"
#include "gui/main/Fabout.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/main/Shortcuts.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "gui/ui/QtMessageBox.h"
#include "tests/support/FocusReports.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ShownText.h"
#include "tests/support/TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
std::unique_ptr<TWgetStartupInfo> record(const std::string& url)
{
    auto r = std::make_unique<TWgetStartupInfo>();
    r->URL = url;
    r->UseCache = true;
    return r;
}

// Where a widget lies in its window's coordinates.
QRect InWindow(const QWidget* widget)
{
    // Widgets with different parents can only be compared in one common system of coordinates,
    // here that of their window.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// What holds at any font and style: every caption whole, nothing on top of anything else; the faults
// one a line, empty when there are none.
QByteArray LayoutFaults(QWidget& window)
{
    // Callers keep the returned bytes in a variable, because QVERIFY2 takes a plain char pointer
    // that must stay valid while it is used.
    return LayoutProblems(window).join(u"\n  "_s).toUtf8();
}

// A separator becomes "-", so a comparison with the expected list covers the place and number of
// separators as well as the captions.
QStringList Captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? u"-"_s : a->text());
    return out;
}
} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too, so each one begins with an empty list and with menus that
    // have not been opened.
    void init();
    void cleanup();

    void windowLayout();
    void windowFitsTheFont_data() { AddLookRows(); }
    void windowFitsTheFont();
    void menusAndShortcuts_data();
    void menusAndShortcuts();
    void popupMenuCopiesTheItemMenu();
    void enablingFollowsRowsAndSelection();
    void shortcutsRunTheMenuEnablingFirst();
    void shortcutsWorkWithTheMenuBarFocused();
    void openMenuTakesNoShortcuts();
    void listKeysMoveFromRowToRow_data();
    void listKeysMoveFromRowToRow();
    void clickSelectsTheWholeRow_data();
    void clickSelectsTheWholeRow();
    void previewShowsTwoBlanksAndEmptiesOnDeselect();
    void previewReadsUseProxyAtChange();
    void previewAndBoxesShowPlainText_data();
    void previewAndBoxesShowPlainText();
    void deleteFreesTheSelectedRowOnly();
    void statusChangesByIdentityAreDroppedForDeletedRows();
    void screenReadersGetTheListAndTheReason();
    void emptyListShowsTheHint();
    void windowGrowsWithALargeFont();
    void urlElidesInTheMiddle();
    void placementIsKept_data();
    void placementIsKept();
    void shiftF10OpensThePopupMenuAtTheCurrentRow();
    void focusedCellOfAFailedRowReadsTheReason_data();
    void focusedCellOfAFailedRowReadsTheReason();
    void statusBarShowsTheReasonOfTheSelectedRow();
    void throwingHandlerShowsTheErrorBox_data();
    void throwingHandlerShowsTheErrorBox();
    void helpOpensContextZero();
    void helpWithoutTopicSaysSo();
    void aboutBox();
    void aboutBoxFitsTheFont_data() { AddLookRows(); }
    void aboutBoxFitsTheFont();
    void aboutPictureMatchesThePixelRatio();

private:
    TMainWindowFixture fx_;
};

// The window is shown here, so a test that needs another look from the start has to reset the
// fixture and make the window again, as windowGrowsWithALargeFont does.
void TestMainWindow::init()
{
    fx_.Make(TProgramSettingsValues {"/usr/bin", "", false});
    QVERIFY(fx_.Show());
}

void TestMainWindow::cleanup()
{
    fx_.Reset();
    // Passes when no top-level widget is left, or when none of those left is an active modal one:
    // a dialog still open would take the input of the next test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

// Checks what the window looks like before anything has happened, then makes it larger and follows
// the list and the status bar.
void TestMainWindow::windowLayout()
{
    QCOMPARE(fx_.Main()->windowTitle(), u"Marlobe"_s);
    TJobListView* list = fx_.Main()->lstvURL;
    QCOMPARE(fx_.Main()->centralWidget(), list);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->isSortingEnabled());
    // A report: one header over the columns, no row numbers, no grid.
    QVERIFY(list->verticalHeader()->isHidden());
    QVERIFY(!list->showGrid());
    QVERIFY(!list->horizontalHeader()->sectionsClickable());
    QVERIFY(!list->horizontalHeader()->sectionsMovable());
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), u"URL"_s);
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), u"Status"_s);
    QCOMPARE(list->model()->headerData(2, Qt::Horizontal).toString(), u"Time"_s);
    QCOMPARE(fx_.Main()->PanelText(0), u"Timer: Disabled"_s);
    QCOMPARE(fx_.Main()->PanelText(1), QString());
    QVERIFY(!fx_.Main()->Timer->isActive());
    // QTimer counts in milliseconds, so this is ten seconds.
    QCOMPARE(fx_.Main()->Timer->interval(), 10000);

    // Panel 1 reaches to the right end of the bar and grows with the window.
    auto* panel1 = fx_.Main()->StatusBar->findChild<QLabel*>(u"StatusBarPanel1"_s);
    QVERIFY(panel1);
    const int before = panel1->width();
    fx_.Main()->resize(fx_.Main()->width() + 200, fx_.Main()->height() + 50);
    // The window grew by 200 pixels and the panel has to take at least 150 of them. The wait is
    // needed because the layout follows the resize later.
    QTRY_VERIFY(panel1->width() >= before + 150);
    // The list must end above the status bar at the new height too.
    QCOMPARE(list->geometry().bottom() < fx_.Main()->StatusBar->geometry().top(), true);
}

// Fills the list, then changes style and font under the window that is already open, and checks
// that columns, rows and panels have followed. The rows come first so that the change has real
// cells to fit.
void TestMainWindow::windowFitsTheFont()
{
    QFETCH(QString, style);
    QFETCH(int, points);
    const TLookKeeper keeper;
    // Rows of every status, with Time cells as the job flows write them in the default formats.
    TJobListModel& jobs = fx_.Main()->Jobs();
    const QStringList statuses = {u"Initialized"_s, u"Running"_s, u"Done"_s, u"Failed"_s};
    const QStringList times = {u"28/12/2026 23:58"_s, u"08/08/2088 08:08"_s};
    // The two times alternate: rows 0 and 2 get the first, rows 1 and 3 the second.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        const int row
            = jobs.AppendRow(u"http://example.org/"_s, times[i % times.size()], record("http://example.org/"));
        jobs.SetStatus(row, statuses[i]);
    }
    // The window was made before the look changed: it follows the change.
    if (!ApplyLook(style, points))
        QSKIP(qPrintable(u"this Qt has no style named %1"_s.arg(style)));
    TJobListView* list = fx_.Main()->lstvURL;
    // A value of zero in points stands for the font the application had before, which the keeper
    // gives back.
    QCOMPARE(list->font().pointSize(), points > 0 ? points : keeper.Font().pointSize());

    // Each header and each cell shows its whole text: the view's own measure of a cell is its text's
    // advance in the view's font plus the style's margins.
    QHeaderView* header = list->horizontalHeader();
    // Begins after the URL column, which takes what room is left and may shorten its text.
    for (int column = TJobListModel::ColStatus; column < TJobListModel::ColumnCount; ++column) {
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
        // The call goes through the base class because sizeHintForColumn is public there and
        // protected in QTableView.
        QVERIFY2(list->columnWidth(column) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column),
            qPrintable(QString::number(column)));
    }
    // The style keeps the text away from both edges of a cell by the focus frame margin plus one
    // pixel: a margin of 2 gives 2 * 3 = 6 pixels.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (const QString& time : times)
        QVERIFY(list->columnWidth(TJobListModel::ColTime) >= list->fontMetrics().horizontalAdvance(time) + margins);
    // The URL takes the rest of the view.
    QTRY_COMPARE(header->length(), list->viewport()->width());
    // A window that had to grow for its columns grew only so far as to leave the URL its host and file name.
    if (fx_.Main()->width() > 568)
        QVERIFY2(list->columnWidth(TJobListModel::ColURL) <= 38 * list->fontMetrics().averageCharWidth(),
            qPrintable(
                u"%1 wide, the URL %2"_s.arg(fx_.Main()->width()).arg(list->columnWidth(TJobListModel::ColURL))));
    // Every row is as high as a line of its text in this font and this style, no more and no less.
    for (int row = 0; row < jobs.rowCount(); ++row) {
        // Asked for again in each row, as the height depends on the font and style now in force.
        const int hint = static_cast<QAbstractItemView*>(list)->sizeHintForRow(row);
        QVERIFY2(list->rowHeight(row) == hint,
            qPrintable(u"%1 row: %2 high, %3 hinted"_s.arg(jobs.StatusAt(row)).arg(list->rowHeight(row)).arg(hint)));
    }

    // The status bar grows with its panels' text; the layouts settle over a few event passes.
    QTRY_VERIFY(fx_.Main()->StatusBar->height() >= fx_.Main()->StatusBar->sizeHint().height());
    // Panel 0 holds both of its texts.
    const QByteArray faults = LayoutFaults(*fx_.Main());
    QVERIFY2(faults.isEmpty(), faults.constData());
    // The second text of panel 0 has another width, so the layout is checked again with it.
    fx_.Main()->mnuOptionsEnableTimer->trigger();
    QCOMPARE(fx_.Main()->PanelText(0), u"Timer: Enabled"_s);
    // Lets the pending layout requests run; without this the old geometry would be measured.
    QApplication::processEvents();
    const QByteArray faultsWithTheTimer = LayoutFaults(*fx_.Main());
    QVERIFY2(faultsWithTheTimer.isEmpty(), faultsWithTheTimer.constData());
}

// Captions are compared with their ampersands, so a changed access key fails as well as a changed
// word. A "-" stands for a separator, as Captions writes it.
void TestMainWindow::menusAndShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << u"&File"_s << QStringList {u"&New item"_s, u"&Start downloads now"_s, u"-"_s, u"E&xit"_s};
    QTest::newRow("Item") << u"&Item"_s
                          << QStringList {u"&Delete"_s, u"&Properties"_s, u"Start"_s, u"S&top"_s, u"Show o&utput"_s,
                                 u"Open &file"_s, u"Open f&older"_s};
    QTest::newRow("Options") << u"&Options"_s << QStringList {u"O&ptions"_s, u"Enable &timer"_s};
    QTest::newRow("Help") << u"&Help"_s << QStringList {u"&Help"_s, u"&About"_s};
}

void TestMainWindow::menusAndShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    // Stays null when no menu has the caption, and the check after the loop then stops the test
    // before it is used.
    const QMenu* found = nullptr;
    for (QAction* a : fx_.Main()->menuBar()->actions())
        if (a->text() == menu)
            found = a->menu();
    QVERIFY(found);
    QCOMPARE(Captions(found), entries);

    // The stored 16-bit codes of the six shortcuts.
    QCOMPARE(ShortcutCode(fx_.Main()->mnuFileNewitem->shortcut()), 16462);
    // Del and F1 are plain key codes, 46 and 112. Ctrl+N, compared above, is 16384 + 78, where 78
    // is the character N.
    QCOMPARE(ShortcutCode(fx_.Main()->mnuItemDelete->shortcut()), 46);
    QCOMPARE(ShortcutCode(fx_.Main()->mnuItemProperties->shortcut()), 32781);
    QCOMPARE(ShortcutCode(fx_.Main()->mnuItemStart->shortcut()), 16467);
    QCOMPARE(ShortcutCode(fx_.Main()->mnuItemStop->shortcut()), 27);
    QCOMPARE(ShortcutCode(fx_.Main()->mnuHelpHelp->shortcut()), 112);
    QVERIFY(fx_.Main()->mnuFileExit->shortcut().isEmpty());
    QVERIFY(fx_.Main()->mnuOptionsEnableTimer->isCheckable());
    QVERIFY(!fx_.Main()->mnuOptionsEnableTimer->isChecked());
}

// The copies are matched with the entries of the Item menu by position, so the two arrays below
// and the order of the popup menu have to change together.
void TestMainWindow::popupMenuCopiesTheItemMenu()
{
    const QList<QAction*> copies = fx_.Main()->mnuRightClick->actions();
    QCOMPARE(copies.size(), 7);
    const char* names[] = {"mnuItemDeleteCopy", "mnuItemPropertiesCopy", "mnuItemStartCopy", "mnuItemStopCopy",
        "mnuItemShowOutputCopy", "mnuItemOpenFileCopy", "mnuItemOpenFolderCopy"};
    const QAction* originals[]
        = {fx_.Main()->mnuItemDelete, fx_.Main()->mnuItemProperties, fx_.Main()->mnuItemStart, fx_.Main()->mnuItemStop,
            fx_.Main()->mnuItemShowOutput, fx_.Main()->mnuItemOpenFile, fx_.Main()->mnuItemOpenFolder};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(copies[i]->objectName(), QString::fromLatin1(names[i]));
        QCOMPARE(copies[i]->text(), originals[i]->text());
        // Qt treats one key on two enabled actions as ambiguous and runs neither, so the copies
        // must not carry the shortcuts of their originals.
        QVERIFY(copies[i]->shortcut().isEmpty());
        QVERIFY(!copies[i]->isChecked());
        QVERIFY(copies[i]->isEnabled());
    }
    // A copy does what its entry does: the Delete copy deletes the selected row.
    fx_.Main()->Jobs().AppendRow(u"a"_s, QString(), record("a"));
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    // Position 0 is the Delete copy, as the names above have just confirmed.
    copies[0]->trigger();
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
}

// Goes through the states that decide what is enabled: no rows, a row without a selection, a
// selected row, and the selection taken away again.
void TestMainWindow::enablingFollowsRowsAndSelection()
{
    // Until a menu is first opened, its entries keep the enabled state they are made with.
    QVERIFY(fx_.Main()->mnuFileStartDownloads->isEnabled());
    // The list is empty, so this entry will be disabled as soon as the enabling has run once.
    QVERIFY(fx_.Main()->mnuItemDelete->isEnabled());

    // Emitting aboutToShow runs the enabling of the three menus without opening a popup that would
    // take the keyboard. The arguments are the expected states of Start downloads, of Delete, and
    // of Properties and Start, in the menus as well as in the popup copies.
    auto check = [this](bool startDownloads, bool del, bool single) {
        Q_EMIT fx_.Main()->mnuFile->aboutToShow();
        Q_EMIT fx_.Main()->mnuItem->aboutToShow();
        Q_EMIT fx_.Main()->mnuRightClick->aboutToShow();
        QCOMPARE(fx_.Main()->mnuFileStartDownloads->isEnabled(), startDownloads);
        QVERIFY(fx_.Main()->mnuFileNewitem->isEnabled());
        QVERIFY(fx_.Main()->mnuFileExit->isEnabled());
        QCOMPARE(fx_.Main()->mnuItemDelete->isEnabled(), del);
        QCOMPARE(fx_.Main()->mnuItemProperties->isEnabled(), single);
        QCOMPARE(fx_.Main()->mnuItemStart->isEnabled(), single);
        const QList<QAction*> popup = fx_.Main()->mnuRightClick->actions();
        QCOMPARE(popup[0]->isEnabled(), del);
        QCOMPARE(popup[1]->isEnabled(), single);
        QCOMPARE(popup[2]->isEnabled(), single);
    };
    check(false, false, false);

    fx_.Main()->Jobs().AppendRow(u"a"_s, QString(), record("a"));
    // Starting the downloads needs only a row; the entries that act on one item also need a
    // selection.
    check(true, false, false);

    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    check(true, true, true);

    // clearSelection leaves the current index where it is, so the enabling has to look at the
    // selection and not at the current cell.
    fx_.Main()->lstvURL->clearSelection();
    check(true, false, false);
}

// A key must bring the enabled states up to date before it acts, since the menu that would do so
// may never have been opened.
void TestMainWindow::shortcutsRunTheMenuEnablingFirst()
{
    // Qt delivers shortcuts only in the active window, so the key clicks below would be lost
    // without the wait.
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    fx_.Main()->Jobs().AppendRow(u"a"_s, QString(), record("a"));
    fx_.Main()->lstvURL->setFocus();

    // Del without a selection does nothing, although the entry was enabled before.
    QVERIFY(fx_.Main()->mnuItemDelete->isEnabled());
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_Delete);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    // The entry was enabled just before the key: the key press itself has run the enabling, which
    // found no selection.
    QVERIFY(!fx_.Main()->mnuItemDelete->isEnabled());

    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_Delete);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);

    // F1 opens the contents.
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_F1);
    // Context 0 is the contents page.
    QCOMPARE(fx_.Help()->LastContext(), 0);
}

// Puts the focus on the menu bar, where no menu is open, and expects F1 and Del to work as they do
// from the list.
void TestMainWindow::shortcutsWorkWithTheMenuBarFocused()
{
    // For an ambiguous shortcut Qt only logs a warning and runs no action. This turns the warning
    // into a failure that names the cause.
    QTest::failOnWarning(QRegularExpression(u"Ambiguous shortcut"_s));
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    fx_.Main()->Jobs().AppendRow(u"a"_s, QString(), record("a"));
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    // As after Alt, or a click on the bar that opened no menu.
    fx_.Main()->menuBar()->setFocus(Qt::MenuBarFocusReason);
    // Makes sure that the bar really has the focus; otherwise the keys would test the list again.
    QCOMPARE(QApplication::focusWidget(), fx_.Main()->menuBar());
    QTest::keyClick(fx_.Main()->menuBar(), Qt::Key_F1);
    QCOMPARE(fx_.Help()->LastContext(), 0);
    QTest::keyClick(fx_.Main()->menuBar(), Qt::Key_Delete);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
}

// The counterpart of the test before: while a menu is open the same two keys must do nothing, and
// after it has closed they must work again.
void TestMainWindow::openMenuTakesNoShortcuts()
{
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    fx_.Main()->Jobs().AppendRow(u"a"_s, QString(), record("a"));
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    fx_.Main()->lstvURL->setFocus();
    // An open menu has the keyboard: Del there is no command, as on Windows. Opened by its key, the menu
    // leaves the bar in keyboard mode.
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_F, Qt::AltModifier);
    // Alt+F comes from the ampersand in "&File". The menu may open a little later than the key, so
    // the test waits for it.
    QTRY_VERIFY(fx_.Main()->mnuFile->isVisible());
    QTest::keyClick(fx_.Main()->mnuFile, Qt::Key_Delete);
    // The row is selected, so Del would have removed it if the shortcut had got through the open
    // menu.
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    QTest::keyClick(fx_.Main()->mnuFile, Qt::Key_F1);
    // Still -1, the value before any help has been shown, so F1 has opened nothing.
    QCOMPARE(fx_.Help()->LastContext(), -1);
    fx_.Main()->mnuFile->close();
    QTRY_VERIFY(!fx_.Main()->mnuFile->isVisible());
    // Closed again, the keys work.
    fx_.Main()->activateWindow();
    // The shortcut needs the active window again after the popup has closed.
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_Delete);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
}

// Each case gives a key, the row it starts from, the row it must reach and the column of the
// current cell, which must be the same before and after.
void TestMainWindow::listKeysMoveFromRowToRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("column"); // of the current cell, which stays
    QTest::newRow("Down") << int(Qt::Key_Down) << 1 << 2 << int(TJobListModel::ColURL);
    QTest::newRow("Up") << int(Qt::Key_Up) << 1 << 0 << int(TJobListModel::ColURL);
    QTest::newRow("Home: the first row, not the first cell")
        << int(Qt::Key_Home) << 3 << 0 << int(TJobListModel::ColURL);
    QTest::newRow("End: the last row, not the last cell") << int(Qt::Key_End) << 1 << 4 << int(TJobListModel::ColURL);
    // The five rows fit into one page, so PgDn goes straight to the last and PgUp to the first.
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << 0 << 4 << int(TJobListModel::ColURL);
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << 4 << 0 << int(TJobListModel::ColURL);
    // A row is one item: no key walks across its cells.
    QTest::newRow("Left") << int(Qt::Key_Left) << 2 << 2 << int(TJobListModel::ColTime);
    // The sideways keys start where a cell lies in their direction: Left and Shift+Tab in the Time
    // column, Right and Tab in the URL column. A key that did walk across cells would therefore be
    // noticed.
    QTest::newRow("Right") << int(Qt::Key_Right) << 2 << 2 << int(TJobListModel::ColURL);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 2 << 2 << int(TJobListModel::ColURL);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << 2 << 2 << int(TJobListModel::ColTime);
}

// Sets the current cell, sends one key and checks that the current row, the selected row and the
// command preview all agree on the new place.
void TestMainWindow::listKeysMoveFromRowToRow()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, column);
    TJobListModel& jobs = fx_.Main()->Jobs();
    for (const char* url : {"a", "b", "c", "d", "e"})
        jobs.AppendRow(QString::fromLatin1(url), QString(), record(url));
    TJobListView* list = fx_.Main()->lstvURL;
    list->setFocus();
    // The key is for the list, so the test waits until the list has the focus.
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(jobs.index(from, column));

    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(list->currentIndex().row(), to);
    QCOMPARE(list->currentIndex().column(), column);
    // Exactly one row stays selected: the key moves the selection and does not extend it.
    QCOMPARE(fx_.Main()->SelectedCount(), 1);
    QCOMPARE(fx_.Main()->FirstSelectedRow(), to);
    QVERIFY(list->selectionModel()->isRowSelected(to));
    // The preview is the word wget, a blank and the command string of the row, so it must already
    // belong to the new row.
    QCOMPARE(fx_.Main()->PanelText(1), u"wget "_s + fx_.Main()->GetCommandString(to));
}

void TestMainWindow::clickSelectsTheWholeRow_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("URL") << int(TJobListModel::ColURL);
    QTest::newRow("Status") << int(TJobListModel::ColStatus);
    QTest::newRow("Time") << int(TJobListModel::ColTime);
}

// Clicks into a cell of the given column and expects its whole row to be selected, and then only
// the other row after a second click.
void TestMainWindow::clickSelectsTheWholeRow()
{
    QFETCH(int, column);
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, u"28/12/2026 23:58"_s, record("a"));
    jobs.AppendRow(u"b"_s, u"28/12/2026 23:59"_s, record("b"));
    TJobListView* list = fx_.Main()->lstvURL;
    // visualRect answers in the coordinates of the viewport, so the clicks go to the viewport and
    // not to the list itself.
    const QRect cell = list->visualRect(jobs.index(1, column));
    // An empty rectangle would mean that the cell is not laid out or not in view, and its centre
    // would be no place to click.
    QVERIFY(!cell.isEmpty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(fx_.Main()->SelectedCount(), 1);
    QCOMPARE(fx_.Main()->FirstSelectedRow(), 1);
    QVERIFY(list->selectionModel()->isRowSelected(1));
    QVERIFY(!list->selectionModel()->isRowSelected(0));
    // One click more on another row: still one row, the new one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(jobs.index(0, column)).center());
    QCOMPARE(fx_.Main()->SelectedCount(), 1);
    QVERIFY(list->selectionModel()->isRowSelected(0));
}

// The preview must follow the selection both ways: the command of the selected row, and nothing
// once no row is selected.
void TestMainWindow::previewShowsTwoBlanksAndEmptiesOnDeselect()
{
    fx_.Main()->Jobs().AppendRow(u"u1"_s, QString(), record("http://h/one"));
    fx_.Main()->Jobs().AppendRow(u"u2"_s, QString(), record("http://h/two"));
    QCOMPARE(fx_.Main()->PanelText(1), QString());
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(1, 0));
    // One blank is put after wget by the panel and the other begins the command string, hence two.
    QCOMPARE(fx_.Main()->PanelText(1), u"wget  -t 0 -nc --proxy=off http://h/two"_s);

    // A click into empty space leaves no row selected and empties the panel.
    const QPoint empty(10, fx_.Main()->lstvURL->viewport()->height() - 5);
    // Five pixels above the lower edge lies below the two rows. The check keeps the clicks from
    // hitting a row in a smaller window.
    QVERIFY(!fx_.Main()->lstvURL->indexAt(empty).isValid());
    QTest::mouseClick(fx_.Main()->lstvURL->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(fx_.Main()->SelectedCount(), 0);
    QCOMPARE(fx_.Main()->PanelText(1), QString());

    // A double-click on empty space opens nothing and changes nothing.
    QTest::mouseDClick(fx_.Main()->lstvURL->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 2);
    // No box has been recorded, so the double-click was not taken for a command on a missing row.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
}

// The preview is a text made at the time of a change. The proxy setting is read when that text is
// made, so a new setting shows only after the list has changed again.
void TestMainWindow::previewReadsUseProxyAtChange()
{
    fx_.Main()->Jobs().AppendRow(u"u"_s, QString(), record("http://h/x"));
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    QCOMPARE(fx_.Main()->PanelText(1), u"wget  -t 0 -nc --proxy=off http://h/x"_s);
    // Not refreshed by the setting itself, only by the next change of the list.
    fx_.Settings()->SetUseProxy(true);
    QCOMPARE(fx_.Main()->PanelText(1), u"wget  -t 0 -nc --proxy=off http://h/x"_s);
    fx_.Main()->Jobs().SetStatus(0, u"Running"_s);
    // With the setting on, --proxy=off is gone and the rest of the command is the same.
    QCOMPARE(fx_.Main()->PanelText(1), u"wget  -t 0 -nc http://h/x"_s);
}

// Read as HTML these addresses would show something else: the first a bold x without its tags, the
// second a<b. They must appear letter for letter.
void TestMainWindow::previewAndBoxesShowPlainText_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("tags") << u"http://h/<b>x</b>"_s;
    QTest::newRow("entity") << u"http://h/a&lt;b"_s;
    QTest::newRow("both") << u"http://h/<i>&amp;</i><br>"_s;
}

// Looks for the address as shown text in two places, the status bar and a real message box.
void TestMainWindow::previewAndBoxesShowPlainText()
{
    QFETCH(QString, url);
    fx_.Main()->Jobs().AppendRow(url, QString(), record(url.toStdString()));
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    const QString preview = u"wget  -t 0 -nc --proxy=off "_s + url;
    QCOMPARE(fx_.Main()->PanelText(1), preview);
    QVERIFY(WidgetShowing(fx_.Main()->StatusBar, preview) != nullptr);

    // The program's own modal box, as the error box and the question use it.
    const TMessageBoxHandlersGuard restore;
    // The recorder has to go before the Qt handler is installed, since this test needs a real box
    // on the screen. The guard above is made before either change, so that it can put the handlers
    // back.
    fx_.StopRecordingBoxes();
    InstallQtMessageBoxHandler();
    bool shown = false;
    // The first function blocks in the box's own event loop, and the second runs while the box is
    // open. The second has to close the box, or the first would never return.
    if (!DriveModal(
            nullptr, [&] { ShowMessageBox(url.toStdString(), mb::IconError); },
            [&] {
                // The box is created inside ShowMessageBox, so it can only be reached as the
                // active modal widget.
                QWidget* box = QApplication::activeModalWidget();
                shown = WidgetShowing(box, url) != nullptr;
                box->close();
            }))
        return;
    // Set inside the callback and checked only here, after the box has closed, so that a failed
    // check cannot leave it open.
    QVERIFY(shown);
}

// Deletes the middle one of three rows and checks that caption, record, time and status of the row
// below it moved up together.
void TestMainWindow::deleteFreesTheSelectedRowOnly()
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, u"t1"_s, record("a"));
    jobs.AppendRow(u"b"_s, u"t2"_s, record("b"));
    jobs.AppendRow(u"c"_s, u"t3"_s, record("c"));

    // Without a selection the command must leave the list alone.
    fx_.Main()->mnuItemDeleteClick();
    QCOMPARE(jobs.rowCount(), 3);

    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(1, 0));
    fx_.Main()->mnuItemDeleteClick();
    QCOMPARE(jobs.rowCount(), 2);
    QCOMPARE(jobs.CaptionAt(0), u"a"_s);
    QCOMPARE(jobs.CaptionAt(1), u"c"_s);
    // The row "c" has moved from 2 to 1; its record has to come with it, or a start would fetch
    // another address than the one shown.
    QCOMPARE(jobs.RecordAt(1)->URL, std::string("c"));
    QCOMPARE(jobs.TimeAt(1), u"t3"_s);
    QCOMPARE(jobs.StatusAt(1), u"Initialized"_s);
}

// Rows change their position when one above them is deleted, but keep their identity. A status
// that arrives late for a deleted job must therefore be refused and not land on the row now in its
// place.
void TestMainWindow::statusChangesByIdentityAreDroppedForDeletedRows()
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, QString(), record("a"));
    jobs.AppendRow(u"b"_s, QString(), record("b"));
    // Taken while the row still exists, as a running job would hold it.
    const JobId a = jobs.IdAt(0);
    const JobId b = jobs.IdAt(1);
    QVERIFY(a != b);

    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    fx_.Main()->mnuItemDeleteClick();
    // The result tells the caller that the job is gone.
    QVERIFY(!jobs.SetStatusById(a, u"Done"_s));
    // Row 0 is now "b", which stood in row 1 before; the status sent for "a" must not have reached
    // it.
    QCOMPARE(jobs.StatusAt(0), u"Initialized"_s);

    // A new row never takes the identity of a deleted one.
    jobs.AppendRow(u"c"_s, QString(), record("c"));
    QVERIFY(jobs.IdAt(1) != a && jobs.IdAt(1) != b);
    // "b" is found by its identity although its row number has changed.
    QVERIFY(jobs.SetStatusById(b, u"Done"_s, u"why"_s));
    QCOMPARE(jobs.StatusAt(0), u"Done"_s);
    QCOMPARE(jobs.data(jobs.index(0, 1), Qt::ToolTipRole).toString(), u"why"_s);
    // A row without a reason gives an invalid value instead of an empty text.
    QVERIFY(!jobs.data(jobs.index(1, 1), Qt::ToolTipRole).isValid());
}

// Asks the accessible table of the list for its cells, as a screen reader does, and compares a
// failed row with one that has not run.
void TestMainWindow::screenReadersGetTheListAndTheReason()
{
    QVERIFY(!AccessibleName(fx_.Main()->lstvURL).isEmpty());
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, QString(), record("a"));
    jobs.AppendRow(u"b"_s, QString(), record("b"));
    const QString why = u"Wget exited with code 8: the server issued an error response"_s;
    jobs.SetStatus(1, u"Failed"_s, why);
    fx_.Main()->lstvURL->doItemsLayout(); // the view lays its rows out lazily
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(fx_.Main()->lstvURL);
    // Both are checked before use: without a table interface there would be no cell to ask for.
    QVERIFY(view != nullptr && view->tableInterface() != nullptr);
    QAccessibleInterface* failed = view->tableInterface()->cellAt(1, TJobListModel::ColStatus);
    QVERIFY(failed != nullptr);
    // The name of the cell joins status and reason, and the description holds the reason alone.
    QCOMPARE(failed->text(QAccessible::Name), u"Failed: "_s + why);
    QCOMPARE(failed->text(QAccessible::Description), why);
    QCOMPARE(view->tableInterface()->cellAt(0, TJobListModel::ColStatus)->text(QAccessible::Name), u"Initialized"_s);
    QCOMPARE(view->tableInterface()->cellAt(0, TJobListModel::ColStatus)->text(QAccessible::Description), QString());
}

// Tests the hint of the empty list by its pixels and by its accessible description. Both must go
// when a row is added and return when the last one is removed.
void TestMainWindow::emptyListShowsTheHint()
{
    TJobListView* list = fx_.Main()->lstvURL;
    TJobListModel& jobs = fx_.Main()->Jobs();
    // What is drawn below the first row's place, where only the hint can be.
    const auto drawnBelowTheFirstRow = [list] {
        // Counts the pixels that differ from the background, beginning below the place of the
        // first row. With no hint drawn the count is 0.
        const QImage image = list->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRgb base = list->palette().color(QPalette::Base).rgb();
        int drawn = 0;
        // Row height plus two pixels is a logical measure, while the image is in device pixels: a
        // height of 20 at a ratio of 2 begins at (20 + 2) * 2 = 44.
        for (int y = qRound((list->verticalHeader()->defaultSectionSize() + 2) * ratio); y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != base ? 1 : 0;
        return drawn;
    };
    const auto description
        = [list] { return QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description); };
    const QString hint = u"No downloads yet. Press Ctrl+N, or drop a link here."_s;
    QVERIFY(drawnBelowTheFirstRow() > 0);
    QCOMPARE(description(), hint);
    // Word-wrapped in a narrow list rather than cut.
    fx_.Main()->resize(fx_.Main()->minimumSizeHint().width(), fx_.Main()->height());
    QTRY_VERIFY(drawnBelowTheFirstRow() > 0);

    jobs.AppendRow(u"http://h/a"_s, QString(), record("http://h/a"));
    // The only row lies above the counted area, so anything still drawn there would be the hint.
    QTRY_COMPARE(drawnBelowTheFirstRow(), 0);
    QCOMPARE(description(), QString());
    jobs.RemoveJobRow(0);
    QTRY_VERIFY(drawnBelowTheFirstRow() > 0);
    QCOMPARE(description(), hint);
}

// Unlike windowFitsTheFont, which changes the font of an open window, this one sets the font first
// and checks the size a new window takes from it.
void TestMainWindow::windowGrowsWithALargeFont()
{
    // The window made by init has the old font; it must go before the look changes, so that the
    // new one is built with the large font.
    fx_.Reset();
    const TLookKeeper keeper;
    QVERIFY(ApplyLook(QString(), 18));
    fx_.Make(TProgramSettingsValues {"/usr/bin", "", false});
    QVERIFY(fx_.Show());
    // The lower limits come to 568 * 1.6 = 908.8 and 267 * 1.6 = 427.2, so the window must be at
    // least 909 x 428 pixels.
    TfrmMain& main = *fx_.Main();
    // Twice the usual 9 points: the window is about twice as large as 568 x 267.
    QVERIFY2(main.width() >= 568 * 1.6 && main.height() >= 267 * 1.6,
        qPrintable(u"%1 x %2"_s.arg(main.width()).arg(main.height())));
    // Every header whole, and the URL with room for a good part of an address.
    TJobListView* list = main.lstvURL;
    QHeaderView* header = list->horizontalHeader();
    // The header reaches its final widths only after the layout has settled, so the test waits
    // before it measures the columns.
    QTRY_COMPARE(header->length(), list->viewport()->width());
    for (int column = 0; column < TJobListModel::ColumnCount; ++column)
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
    QVERIFY(list->columnWidth(TJobListModel::ColURL) >= 24 * list->fontMetrics().averageCharWidth());
    const QByteArray faults = LayoutFaults(main);
    QVERIFY2(faults.isEmpty(), faults.constData());
}

// Gives the list an address too long for its column and works out the shortened text with the
// view's own elide mode, font and column width. The host and the file name must both remain.
void TestMainWindow::urlElidesInTheMiddle()
{
    QString url = u"http://h.org"_s;
    // The address has 12 + 20 * 7 + 9 = 161 characters.
    for (int i = 0; i < 20; ++i)
        url += u"/folder"_s;
    url += u"/file.iso"_s;
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(url, QString(), record(url.toStdString()));
    TJobListView* list = fx_.Main()->lstvURL;
    // The text the cell shows: the style elides it as the view says, within the cell's margins.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const QString shown = list->fontMetrics().elidedText(
        url, list->textElideMode(), list->columnWidth(TJobListModel::ColURL) - margins);
    // If the whole address fitted, the check of its two ends below would prove nothing.
    QVERIFY2(shown != url, qPrintable(shown));
    QVERIFY2(shown.startsWith(u"http://h.org/"_s) && shown.endsWith(u"/file.iso"_s), qPrintable(shown));
    // What the cell cuts out must still be readable in full as its tool tip.
    QCOMPARE(jobs.index(0, TJobListModel::ColURL).data(Qt::ToolTipRole).toString(), url);
}

// The first two cases let the window store its place itself; the other two write a file with a
// place that does not fit the present screen.
void TestMainWindow::placementIsKept_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("moved and sized") << u"normal"_s;
    QTest::newRow("maximized") << u"maximized"_s;
    QTest::newRow("left on a screen that is gone") << u"gone"_s;
    QTest::newRow("hanging off the screen's corner") << u"hanging"_s;
}

// Brings a place into the file, makes a new window, restores from the file before showing it, and
// compares with what the case allows.
void TestMainWindow::placementIsKept()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string file = dir.filePath(u"marlobe.ini"_s).toStdString();
    TfrmMain* main = fx_.Main();
    QVERIFY(!main->RestorePlacement(file)); // nothing stored yet: the caller centres it
    const QRect area = main->screen()->availableGeometry();
    // Taken from the screen so that the size fits on it: an area of 800 x 600 gives 600 x 400.
    const QSize size(area.width() * 3 / 4, area.height() * 2 / 3);
    if (how == u"gone"_s) {
        // Far off the screens there are, and larger than any of them.
        const int ppi = qRound(main->screen()->logicalDotsPerInch());
        // The stored rectangle lies 10000 pixels or more outside on both axes, and its size of
        // 20000 x 20000 has to be cut down as well.
        QVERIFY(WriteFileBytes(QString::fromStdString(file),
            u"[TfrmMain]\nShowCmd=1\nPixelsPerInch=%1\nNormPos=-30000,-30000,-10000,-10000\nSize=20000,20000\n"_s
                .arg(ppi)
                .toUtf8()));
    } else if (how == u"hanging"_s) {
        // On the screen by a corner only, as a place kept at a smaller font size or on a larger screen is.
        const int ppi = qRound(main->screen()->logicalDotsPerInch());
        const QPoint corner = area.bottomRight() - QPoint(100, 80);
        // Only about 100 x 80 pixels of the window would be on the screen. The file carries the
        // resolution of this very screen, and the size is expected back unchanged.
        QVERIFY(WriteFileBytes(QString::fromStdString(file),
            u"[TfrmMain]\nShowCmd=1\nPixelsPerInch=%1\nNormPos=%2,%3,%4,%5\nSize=%6,%7\n"_s.arg(ppi)
                .arg(corner.x())
                .arg(corner.y())
                .arg(corner.x() + size.width())
                .arg(corner.y() + size.height())
                .arg(size.width())
                .arg(size.height())
                .toUtf8()));
    } else {
        main->resize(size);
        main->move(area.topLeft() + QPoint(30, 20));
        if (how == u"maximized"_s) {
            main->showMaximized();
            QTRY_VERIFY(main->isMaximized());
        }
        // A normal window must have taken the size asked for. A maximized one must have a
        // different size, so that storing the wrong one could not go unnoticed.
        QTRY_COMPARE(main->size() == size, how == u"normal"_s);
        // Closing is what stores the place here: in these two cases nothing else in the test
        // writes the file, which was named in the first call of RestorePlacement.
        main->close();
    }

    fx_.Reset();
    fx_.Make(TProgramSettingsValues {"/usr/bin", "", false});
    main = fx_.Main();
    // Restored before the window is shown, as at the start of the program.
    QVERIFY(main->RestorePlacement(file));
    QVERIFY(fx_.Show());
    if (how == u"gone"_s) {
        QVERIFY(area.contains(main->frameGeometry().topLeft()));
        // The window may not stay larger than the screen, or parts of it could not be reached.
        QVERIFY(main->width() <= area.width() && main->height() <= area.height());
        return;
    }
    if (how == u"hanging"_s) {
        // The geometry with the frame is compared, since the title bar has to be on the screen
        // too. It may be known only some time after the window has been shown.
        QTRY_VERIFY2(area.contains(main->frameGeometry()),
            qPrintable(u"%1,%2 %3x%4"_s.arg(main->frameGeometry().x())
                           .arg(main->frameGeometry().y())
                           .arg(main->frameGeometry().width())
                           .arg(main->frameGeometry().height())));
        // The size fits the screen, so the window is moved and not made smaller.
        QCOMPARE(main->size(), size);
        return;
    }
    QCOMPARE(main->isMaximized(), how == u"maximized"_s);
    // Size and position are compared only for the normal window; a maximized one takes both from
    // the screen.
    if (!main->isMaximized()) {
        QCOMPARE(main->size(), size);
        QCOMPARE(main->frameGeometry().topLeft(), area.topLeft() + QPoint(30, 20));
    }
}

// The key must open the menu at the current row, wherever the mouse is, and with its entries
// enabled for that row.
void TestMainWindow::shiftF10OpensThePopupMenuAtTheCurrentRow()
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    for (const char* url : {"a", "b", "c"})
        jobs.AppendRow(QString::fromLatin1(url), QString(), record(url));
    TJobListView* list = fx_.Main()->lstvURL;
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(jobs.index(2, 0));
    QMenu* menu = fx_.Main()->mnuRightClick;
    QVERIFY(!menu->isVisible());

    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    const QRect row = list->visualRect(jobs.index(2, 0));
    // The row lies in viewport coordinates and a popup in screen coordinates, hence the
    // conversion.
    QCOMPARE(menu->pos(), list->viewport()->mapToGlobal(row.center()));
    // Opened as by the mouse: its entries enabled for the selected row.
    QVERIFY(menu->actions().at(0)->isEnabled());
    menu->close();
    QTRY_VERIFY(!menu->isVisible());

    // F10 alone is not the menu's key.
    QTest::keyClick(list, Qt::Key_F10);
    // A menu opened by mistake might appear a little later, so the test gives it 50 ms before it
    // looks.
    QTest::qWait(50);
    QVERIFY(!menu->isVisible());
}

void TestMainWindow::focusedCellOfAFailedRowReadsTheReason_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("URL") << int(TJobListModel::ColURL);
    QTest::newRow("Status") << int(TJobListModel::ColStatus);
    QTest::newRow("Time") << int(TJobListModel::ColTime);
}

// Moves the focus down into a failed row, once for each column, and checks that the cell now
// focused tells why the job failed. Where focus reports can be had, it also checks what was
// announced.
void TestMainWindow::focusedCellOfAFailedRowReadsTheReason()
{
    QFETCH(int, column);
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, u"28/12/2026 23:58"_s, record("a"));
    jobs.AppendRow(u"b"_s, u"28/12/2026 23:59"_s, record("b"));
    const QString why = u"Wget exited with code 4: a network failure"_s;
    jobs.SetStatus(1, u"Failed"_s, why);
    TJobListView* list = fx_.Main()->lstvURL;
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // Starts in the same column one row higher, so that the key press below causes a real change
    // of focus.
    list->setCurrentIndex(jobs.index(0, column));

    // Fails only where the reports are expected but not available. Where they are not expected,
    // the test goes on with the accessible texts alone.
    QVERIFY2(TFocusReports::Available() || !TFocusReports::Expected(), "the bridge is off on the accessibility bus");
    if (TFocusReports::Available()) {
        // What a screen reader is told when the focus comes to the row (tst_mainwindow_a11y).
        const TFocusReports reports;
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), jobs.index(1, column));
        // The report must come from the list itself, not from some other widget that took the
        // focus.
        QCOMPARE(reports.LastObject(), list);
        QVERIFY2(reports.LastText().contains(u"Failed: "_s + why), qPrintable(reports.LastText()));
    } else {
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), jobs.index(1, column));
    }

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    // focusChild leads from the table to the cell that has the focus, which is the one a screen
    // reader reads.
    QAccessibleInterface* focused = view != nullptr ? view->focusChild() : nullptr;
    QVERIFY(focused != nullptr);
    // Name and description are joined because the reason may stand in either of them.
    const QString read = focused->text(QAccessible::Name) + u" | "_s + focused->text(QAccessible::Description);
    QVERIFY2(read.contains(u"Failed: "_s + why), qPrintable(read));
    // A row that did not fail reads no failure.
    QAccessibleInterface* other = view->tableInterface()->cellAt(0, column);
    QVERIFY(!other->text(QAccessible::Name).contains(why) && !other->text(QAccessible::Description).contains(why));
}

// Follows panel 2 through changes of the selection and of the status: it has a text only while the
// selected row failed with a known reason, and is hidden otherwise.
void TestMainWindow::statusBarShowsTheReasonOfTheSelectedRow()
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    jobs.AppendRow(u"a"_s, QString(), record("a"));
    jobs.AppendRow(u"b"_s, QString(), record("b"));
    jobs.AppendRow(u"c"_s, QString(), record("c"));
    const QString why = u"Wget exited with code 8: the server issued an error response"_s;
    jobs.SetStatus(1, u"Failed"_s, why);
    jobs.SetStatus(2, u"Failed"_s); // failed with no reason known
    TJobListView* list = fx_.Main()->lstvURL;
    // The label is looked up by its object name because the text alone does not tell whether the
    // panel is visible.
    auto* reason = fx_.Main()->StatusBar->findChild<QLabel*>(u"StatusBarPanel2"_s);
    QVERIFY(reason != nullptr);

    list->setCurrentIndex(jobs.index(1, 0));
    QCOMPARE(fx_.Main()->PanelText(2), u"Failed: "_s + why);
    QTRY_VERIFY(reason->isVisible());
    // The other panels keep their texts.
    QCOMPARE(fx_.Main()->PanelText(0), u"Timer: Disabled"_s);
    QCOMPARE(fx_.Main()->PanelText(1), u"wget "_s + fx_.Main()->GetCommandString(1));

    // Row 0 has not failed, and row 2 has failed without a reason: both leave the panel empty.
    for (const int row : {0, 2}) {
        list->setCurrentIndex(jobs.index(row, 0));
        QCOMPARE(fx_.Main()->PanelText(2), QString());
        QVERIFY(!reason->isVisible());
    }
    // A row that fails while selected shows why at once; a fresh run takes the reason away.
    list->setCurrentIndex(jobs.index(0, 0));
    // The row is already selected, so the panel has to follow the change of the model without any
    // change of the selection.
    jobs.SetStatus(0, u"Failed"_s, why);
    QCOMPARE(fx_.Main()->PanelText(2), u"Failed: "_s + why);
    jobs.SetStatus(0, u"Running"_s);
    QCOMPARE(fx_.Main()->PanelText(2), QString());
    // No selection, no reason.
    list->setCurrentIndex(jobs.index(1, 0));
    // The current index stays on the failed row, so an empty panel shows that the selection
    // decides.
    list->clearSelection();
    QCOMPARE(fx_.Main()->PanelText(2), QString());
}

// The box ends its text with a full stop, and adds one only where the message has none.
void TestMainWindow::throwingHandlerShowsTheErrorBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full stop added") << u"Disk is full"_s << u"Disk is full."_s;
    QTest::newRow("full stop kept") << u"Stopped."_s << u"Stopped."_s;
}

// Lets an exception escape in two ways, from a guarded handler run by a timer and from the event
// method of an object. Each must end in one error box, with the program still running.
void TestMainWindow::throwingHandlerShowsTheErrorBox()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // A handler run from the event loop, as a menu command or the timer is, throws; the program goes on.
    bool after = false;
    QTimer::singleShot(0, fx_.Main(), Guarded([&] { throw std::runtime_error(message.toStdString()); }));
    // Timers of zero length fire in the order they were started, so this one runs after the one
    // that throws and shows that the event loop went on.
    QTimer::singleShot(0, fx_.Main(), [&] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    const TMessageBoxRequest box = fx_.Boxes()->Last();
    QCOMPARE(QString::fromStdString(box.text), shown);
    QCOMPARE(QString::fromStdString(box.caption), ApplicationTitle());
    // The mask leaves only the icon, so the buttons of the box do not matter here.
    QCOMPARE(box.flags & mb::IconMask, mb::IconError);
    QVERIFY(fx_.Main()->isVisible());

    // An event handler that throws past its own code lands in the same box.
    fx_.Boxes()->Clear();
    // A local class cannot have Q_OBJECT, and needs none, as it only overrides a virtual method.
    class Thrower final : public QObject
    {
    public:
        bool event(QEvent* e) override
        {
            // Throws for this one type only; other events go to the base class as usual.
            if (e->type() == QEvent::User)
                throw std::runtime_error("from an event");
            return QObject::event(e);
        }
    } thrower;
    QEvent event(QEvent::User);
    // sendEvent delivers the event before it returns, so the box has been recorded by the next
    // line and no waiting is needed.
    QApplication::sendEvent(&thrower, &event);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    QCOMPARE(fx_.Boxes()->Last().text, std::string("from an event."));
}

// The help entry must open the viewer on the contents page, with text in it and without any
// message box.
void TestMainWindow::helpOpensContextZero()
{
    fx_.Main()->mnuHelpHelp->trigger();
    QCOMPARE(fx_.Help()->LastContext(), 0);
    QVERIFY(fx_.Help()->Viewer());
    QTRY_VERIFY(fx_.Help()->Viewer()->isVisible());
    QVERIFY(fx_.Help()->Viewer()->toPlainText().contains(u"Marlobe"_s));
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
}

// Context 6 is the gap among the contexts 0 to 9: the others have a topic, and asking for this one
// must give a message with its number.
void TestMainWindow::helpWithoutTopicSaysSo()
{
    const QList<int> withTopic = {0, 1, 2, 3, 4, 5, 7, 8, 9};
    for (int context : withTopic)
        QVERIFY2(!fx_.Help()->TopicUrl(context).isEmpty(), qPrintable(QString::number(context)));
    fx_.Help()->ShowContext(6);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    QVERIFY(QString::fromStdString(fx_.Boxes()->Last().text).contains(u"6"_s));
    // The viewer is made only when there is something to show, so a context without a topic leaves
    // it null.
    QCOMPARE(fx_.Help()->Viewer(), nullptr);
}

// Checks the dialog before, during and after it is open. The picture is still missing after
// construction and must exist once the dialog has been shown.
void TestMainWindow::aboutBox()
{
    TfrmAbout about;
    QCOMPARE(about.windowTitle(), u"About"_s);
    QVERIFY(about.isModal());
    QVERIFY(about.Image->pixmap().isNull()); // painted on first show only
    // exec blocks until the dialog closes, so closing it is left to the second function, which
    // runs while it is open.
    if (!DriveModal(
            &about, [&] { about.exec(); }, [&] { about.close(); }))
        return;
    QVERIFY(!about.Image->pixmap().isNull());
    // A dialog border: its size is fixed, and kClientWidth x kClientHeight is the least it takes.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(about.width() >= TfrmAbout::kClientWidth && about.height() >= TfrmAbout::kClientHeight);
    // The names count from 1 and the indexes from 0: RxLabels[1] is called RxLabel2.
    for (std::size_t i = 0; i < about.RxLabels.size(); ++i)
        QCOMPARE(about.RxLabels[i]->objectName(), u"RxLabel%1"_s.arg(i + 1));
    QVERIFY(about.RxLabels[1]->text().contains(u"GNU Wget"_s));
}

// Builds the dialog first, changes the look and then shows it, so its layout has to follow the
// change. The places of the picture and the lines are then compared in window coordinates.
void TestMainWindow::aboutBoxFitsTheFont()
{
    QFETCH(QString, style);
    QFETCH(int, points);
    const TLookKeeper keeper;
    TfrmAbout about;
    if (!ApplyLook(style, points))
        QSKIP(qPrintable(u"this Qt has no style named %1"_s.arg(style)));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Lets the layout settle before anything is measured.
    QApplication::processEvents();
    QVERIFY(about.width() >= TfrmAbout::kClientWidth && about.height() >= TfrmAbout::kClientHeight);
    const QByteArray faults = LayoutFaults(about);
    QVERIFY2(faults.isEmpty(), faults.constData());

    // No line over the picture or over another line.
    QList<const QWidget*> parts = {about.Image};
    for (const QLabel* label : about.RxLabels)
        parts << label;
    // The inner loop begins after i, so each pair is compared once and no part with itself.
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            QVERIFY2(!InWindow(parts[i]).intersects(InWindow(parts[j])),
                qPrintable(parts[i]->objectName() + u" / "_s + parts[j]->objectName()));

    // Five lines down the left in order, left-aligned; the other three right-aligned beside the last three.
    const auto rect = [&](std::size_t i) { return InWindow(about.RxLabels[i]); };
    // Each of these lines must begin lower than the one before it.
    for (std::size_t i = 0; i < 5; ++i) {
        QVERIFY(about.RxLabels[i]->alignment() & Qt::AlignLeft);
        if (i > 0)
            QVERIFY(rect(i).top() > rect(i - 1).top());
    }
    for (std::size_t i = 5; i < 8; ++i) {
        QVERIFY(about.RxLabels[i]->alignment() & Qt::AlignRight);
        // Line i belongs to line i - 3: index 5 stands beside 2, 6 beside 3 and 7 beside 4.
        QVERIFY(rect(i).left() > rect(i - 3).right());
        // Beside means that the centre of the left line lies within the height of the right one,
        // so lines of different heights still pass.
        QVERIFY(rect(i).top() <= rect(i - 3).center().y() && rect(i).bottom() >= rect(i - 3).center().y());
    }

    // The picture was painted for the size it has now, not for the default one.
    QCOMPARE(about.Image->pixmap().deviceIndependentSize().toSize(), about.Image->size());
}

// A picture painted for another ratio would look blurred, so both its ratio and its number of
// pixels must match the dialog.
void TestMainWindow::aboutPictureMatchesThePixelRatio()
{
    TfrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Run once as it comes and once with QT_SCALE_FACTOR=2, where the window must have that ratio.
    const qreal ratio = about.devicePixelRatioF();
    // Stays false when the variable is not set or is no number; the ratio is then taken as it is
    // and not compared with a factor.
    bool scaled = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
    if (scaled)
        QCOMPARE(ratio, factor);
    const QPixmap picture = about.Image->pixmap();
    QCOMPARE(picture.devicePixelRatio(), ratio);
    // The pixmap counts device pixels and the label logical ones: a label of 100 x 80 at a ratio
    // of 2 needs a picture of 200 x 160.
    QCOMPARE(picture.size(), (QSizeF(about.Image->size()) * ratio).toSize());
}

MARLOBE_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
