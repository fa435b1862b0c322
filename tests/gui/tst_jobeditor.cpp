/*
 * Drives the job editor dialog and the main window commands that open it, and checks which record,
 * list row and message box come out. Before each test function, and each of its data rows, the
 * fixture is built anew with a main window, an editor and a message box recorder. Tests of the
 * dialog alone show it without a modal loop. Tests of whole flows start a command and act on the
 * dialog while it is open, then look at the job model. The fixed clock, the settings from init()
 * and one date format decide the expected texts, so a change to one of them changes many
 * expectations.
 */
#include "core/settings/ProgramSettings.h"
#include "gui/editor/DateEdit.h"
#include "gui/editor/DdhNumEd.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/editor/TimeEdit.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/ui/DialogKeys.h"
#include "gui/ui/FolderBrowse.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/FocusReports.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ShownText.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <initializer_list>
#include <memory>

using namespace Qt::StringLiterals;

// Lets a whole job record be a column of test data, passed through addColumn and QFETCH.
Q_DECLARE_METATYPE(TWgetStartupInfo)

namespace {
// 22 December 2026, 14:30 local time.
dt::TDateTime fixedNow()
{
    // A date plus a time of day. The time is deliberately not midnight here: new items are
    // expected to start at 00:00, so a time of day taken over from the clock would show. The
    // optionals are dereferenced unchecked, which holds as long as the literals form a valid date
    // and time.
    return *dt::TryEncodeDate(2026, 12, 22) + *dt::TryEncodeTime(14, 30, 0, 0);
}

// Texts in row order, with empty and duplicate entries kept, so a comparison also checks order and
// count.
QStringList Entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}
} // namespace

// QTest runs the private slots. init() and cleanup() enclose every test function and every row of
// its data, so no test can build on the jobs or field contents of another.
class TestJobEditor final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(), which already needs the formats set here.
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndDefaults();
    void laidOutFromTheDesign();
    void growingGivesTheRoomToListsAndEdits();
    void showJobThenReadJobGivesTheRecordBack_data();
    void showJobThenReadJobGivesTheRecordBack();
    void buttonsWithoutCaptionHaveAccessibleNames();
    void helpContextPerPage_data();
    void helpContextPerPage();
    void newItemResetsJobFieldsButKeepsListEdits();
    void addingListEntries();
    void deletingListEntries();
    void urlFilterConvertsTypedBackslashesOnly();
    void timeCheck_data();
    void timeCheck();
    void errorBoxLeavesTheFocusReportInItsField_data();
    void errorBoxLeavesTheFocusReportInItsField();
    void okWithInvalidTimeKeepsTheDialogOpen();
    void failedTimeCheckOnAPageChangeStaysOnTheTimePage();
    void addingByMouseOrSpaceLeavesDeleteAlone();
    void everyOpeningStartsInTheURLField();
    void minimizedWhileOpenComesBack();
    void defaultOutputDirIsTakenTrimmed_data();
    void defaultOutputDirIsTakenTrimmed();
    void escapeClosesNothingAndEnterFollowsTheDefaults();
    void targetDirectoryBrowse();

    void newItemFlowAddsARow();
    void cancelAddsNothing();
    void newJobTakesTheSelectionFromAnother_data();
    void newJobTakesTheSelectionFromAnother();
    void enterAndDoubleClickOpenProperties_data();
    void enterAndDoubleClickOpenProperties();
    void listsAreJoinedAndSplit();
    void levelAndCutDirsKeepTheirLowBits();
    void oneDigitHourGivesTwoBlanks();
    void altEnterOnTheKeypadOpensProperties();
    void emptyDateIsDayZero();
    void editingKeepsTheStatus();
    void unconvertedTimeAddsNoRowAndEditsNothing();

private:
    // Runs a flow; `inside` acts on the modal editor, then OK (by default) or Cancel ends it. False when a
    // check failed.
    [[nodiscard]] bool WithEditor(
        const std::function<void()>& flow, const std::function<void(TfrmDownloadOptions&)>& inside, bool ok = true);
    // Shows the editor without a modal loop, for tests that need focus, keys or real geometry but
    // no job.
    void ShowEditor();

    // Owns the windows for the length of one test function; pointers obtained from it are stale
    // after cleanup().
    TMainWindowFixture fx_;
    dt::TFormatSettings formats_;
};

void TestJobEditor::initTestCase()
{
    // New items take their start date from this clock, hence the 22/12/2026 in the expectations
    // below.
    dt::SetClock(fixedNow);
    formats_ = dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM");
}

void TestJobEditor::init()
{
    // The second value comes back as the target directory of new items, for example in
    // newItemFlowAddsARow().
    fx_.Make(TProgramSettingsValues {"/usr/bin", "/srv/downloads", true});
    fx_.MakeEditor(formats_);
    // A failure here makes QTest skip the test function, so no test runs against a window that did
    // not appear.
    QVERIFY(fx_.Show());
}

void TestJobEditor::cleanup()
{
    // The folder browser is set through a free function and not through the fixture, so a
    // replacement from targetDirectoryBrowse() would otherwise last into later tests.
    SetFolderBrowser({});
    fx_.Reset();
    // A modal dialog left open would block input to the windows of the next test, so it is
    // reported in the test that left it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestJobEditor::ShowEditor()
{
    fx_.Editor()->show();
    fx_.Editor()->activateWindow();
    // QApplication::focusWidget() and key handling depend on an active window, so the focus checks
    // in the callers would fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(fx_.Editor()));
}

bool TestJobEditor::WithEditor(
    const std::function<void()>& flow, const std::function<void(TfrmDownloadOptions&)>& inside, bool ok)
{
    // The flow is still waiting in the modal dialog while the callback runs. Callers therefore
    // look at the job model only after this returns.
    return DriveModal(fx_.Editor(), flow, [&] {
        // An empty function is allowed and means accepting the dialog as it stands, as
        // editingKeepsTheStatus() does; calling it would throw std::bad_function_call.
        if (inside)
            inside(*fx_.Editor());
        // The callback may have closed the dialog itself, so the button is pressed only while the
        // dialog is still visible. After a failed check neither button is pressed here.
        if (!QTest::currentTestFailed() && fx_.Editor()->isVisible())
            (ok ? fx_.Editor()->btnAdd : fx_.Editor()->btnClose)->click();
    });
}

// Looks at the editor as constructed: it has not been shown, and no job or new item has been
// loaded into it.
void TestJobEditor::layoutAndDefaults()
{
    TfrmDownloadOptions& d = *fx_.Editor();
    QCOMPARE(d.windowTitle(), u"New item"_s);
    QCOMPARE(d.PageControl->count(), 6);
    const QStringList tabs
        = {u"Standard"_s, u"Recurse"_s, u"Recurse accept"_s, u"Recurse reject"_s, u"Directory Options"_s, u"Time"_s};
    // The access key marker is removed first, so the expected names do not depend on which letter
    // is underlined.
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(WithoutAccessKey(d.PageControl->tabText(i)), tabs[i]);
    QCOMPARE(d.PageControl->currentWidget(), d.tabStandard);
    // btnAdd is the OK button. Being the default, it receives Enter from fields that do not handle
    // the key themselves.
    QVERIFY(d.btnAdd->isDefault());
    QCOMPARE(d.edtURL->text(), u"http://"_s);
    QCOMPARE(d.nedtTries->Value(), 0);
    QCOMPARE(d.nedtLevel->Value(), 1);
    QCOMPARE(d.nedtCutDirs->Value(), 0);
    QVERIFY(d.chkUseCache->isChecked());
    QVERIFY(!d.chkNoClobber->isChecked() && !d.chkRecurse->isChecked() && !d.chkNoHostDirectory->isChecked());
    // Add waits for text in its edit; Delete waits for the list to receive the focus while it has
    // entries.
    QVERIFY(!d.btnAddAccept->isEnabled() && !d.btnDeleteAccept->isEnabled());
    QCOMPARE(d.edtTime->text(), u"00:00"_s);
    // The date is still empty because only ClearNewItem() fills in today;
    // newItemResetsJobFieldsButKeepsListEdits() checks that side.
    QCOMPARE(d.edtDate->text(), QString());
    // Extended selection lets several entries be removed by one press of the delete button.
    QCOMPARE(d.lstbAccept->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Every field is announced by its caption.
    QCOMPARE(d.lblURL->buddy(), d.edtURL);
    QCOMPARE(d.lblStartTime->buddy(), d.edtTime);
    QCOMPARE(d.lblStartDate->buddy(), d.edtDate);
    QCOMPARE(d.lblTargetDir->buddy(), d.edtTargetDir);
}

void TestJobEditor::laidOutFromTheDesign()
{
    // Widget sizes mean little before the dialog is shown and laid out, so this comes before any
    // measuring.
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    // The default size is the least the dialog takes; it is not fixed.
    QVERIFY(d.minimumWidth() >= 500 && d.minimumHeight() >= 260);
    // Equal minimum and maximum sizes would make the dialog fixed.
    QVERIFY(d.maximumWidth() > d.minimumWidth() && d.maximumHeight() > d.minimumHeight());
    QVERIFY(d.edtURL->width() >= 321);
    QVERIFY(d.edtTargetDir->width() >= 305);
    // The list gets its real size only when its page is the current one.
    d.PageControl->setCurrentWidget(d.tabAccept);
    QVERIFY(d.lstbAccept->width() >= 137 && d.lstbAccept->height() >= 129);
    // Help, Cancel and OK in one row, in that order, below the pages and at the right.
    const QRect help = d.btnHelp->geometry();
    const QRect cancel = d.btnClose->geometry();
    const QRect ok = d.btnAdd->geometry();
    // A geometry is relative to the parent widget, so these comparisons need the buttons and the
    // page control to share one parent.
    QVERIFY(help.top() == cancel.top() && cancel.top() == ok.top());
    QVERIFY(help.right() < cancel.left() && cancel.right() < ok.left());
    QVERIFY(help.top() > d.PageControl->geometry().bottom());
    // Right-aligned means a gap of less than a tenth of the width: in a dialog 500 pixels wide,
    // fewer than 50 pixels to the right of OK.
    QVERIFY(d.width() - ok.right() < d.width() / 10);
    for (const QRect& button : {help, cancel, ok})
        QVERIFY(button.width() >= 75 && button.height() >= 25);
    // Captions lead to their fields, which follow them on the same row. A page is laid out once shown.
    for (int page = 0; page < d.PageControl->count(); ++page)
        d.PageControl->setCurrentIndex(page);
    // Same row means that the vertical ranges overlap, not that the tops match, since a label and
    // its field may differ in height. A label from 10 to 25 and a field from 6 to 29 pass, as 6 <
    // 25 and 10 < 29. A label without a buddy fails.
    const auto besideItsLabel = [](const QLabel* label) {
        const QWidget* field = label->buddy();
        return field != nullptr && field->geometry().left() > label->geometry().right()
            && field->geometry().top() < label->geometry().bottom()
            && label->geometry().top() < field->geometry().bottom();
    };
    for (const QLabel* label : {d.lblURL, d.lblTries, d.lblTargetDir, d.lblCutDir, d.lblStartTime, d.lblStartDate})
        QVERIFY2(besideItsLabel(label), qPrintable(label->objectName()));
}

// Measures the same widgets at the minimum size and again 300 pixels wider and 200 higher, then
// compares the two lists index by index.
void TestJobEditor::growingGivesTheRoomToListsAndEdits()
{
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.resize(d.minimumSize());
    const auto measure = [&d] {
        QList<QSize> sizes;
        // A page is laid out when it becomes current, so each page holding a measured widget is
        // visited after the resize.
        for (QWidget* page : {d.tabStandard, d.tabAccept, d.tabDirectoryOptions}) {
            d.PageControl->setCurrentWidget(page);
            // Delivers the pending layout requests at once; without it the sizes could still be
            // those from before the resize.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // The order fixes the indexes used below: 0 is the list, 1 to 3 are the edits that widen,
        // and 4 onward must not change. The type is spelled out because the pointers have
        // different classes, from which the loop could not deduce one.
        for (const QWidget* w : std::initializer_list<const QWidget*> {d.lstbAccept, d.edtURL, d.edtTargetDir,
                 d.edtAccept, d.nedtTries, d.btnAdd, d.btnHelp, d.btnAddAccept, d.btnOpenDir})
            sizes << w->size();
        return sizes;
    };
    const QList<QSize> small = measure();
    d.resize(d.minimumSize() + QSize(300, 200));
    const QList<QSize> large = measure();
    QVERIFY(large[0].width() > small[0].width() && large[0].height() > small[0].height()); // the list
    QVERIFY(large[1].width() > small[1].width()); // the URL
    QVERIFY(large[2].width() > small[2].width()); // the target directory
    QVERIFY(large[3].width() > small[3].width()); // the accept edit
    // Of the added width the list must take a larger share than the edit next to it.
    QVERIFY(large[0].width() - small[0].width() > large[3].width() - small[3].width());
    for (qsizetype i = 4; i < small.size(); ++i) // the numbers and the buttons keep their size
        QCOMPARE(large[i], small[i]);
    // A single-line edit widens but must not become taller.
    QCOMPARE(large[1].height(), small[1].height());
}

// The rows sit at the edges of what the fields can hold, since a value in the middle could pass
// through a field that clips or drops something.
void TestJobEditor::showJobThenReadJobGivesTheRecordBack_data()
{
    QTest::addColumn<TWgetStartupInfo>("job");
    QTest::addColumn<char>("separator");
    TWgetStartupInfo all;
    all.URL = "ftp://h/dir/";
    // The largest 32-bit signed number, so the number edit must neither clip nor overflow it.
    all.Tries = 2147483647;
    all.Overwrite = all.UseCache = all.Recurse = all.NoDirectories = all.FollowFTP = all.NoHostDirectory = true;
    // The largest value of the 8-bit level field.
    all.Level = 255;
    // The empty part in the middle has to survive as a list entry of its own, or joining the
    // entries would give "html,htm".
    all.Accept = "html,,htm";
    all.Reject = "gif";
    all.TargetDir = "/srv/My Files";
    all.CutDirs = 3;
    // Seconds stay zero because the time field holds only hours and minutes; a time with seconds
    // could not come back equal.
    all.StartTime = *dt::TryEncodeDate(2027, 1, 31) + *dt::TryEncodeTime(23, 59, 0, 0);
    QTest::newRow("every option set") << all << ':';
    TWgetStartupInfo none;
    none.StartTime = *dt::TryEncodeTime(7, 5, 0, 0); // day zero: an empty date field
    QTest::newRow("every option clear") << none << ':';
    // Shows that reading the time back goes by the configured separator and not by a fixed colon.
    QTest::newRow("a dot between hours and minutes") << all << '.';
}

void TestJobEditor::showJobThenReadJobGivesTheRecordBack()
{
    QFETCH(TWgetStartupInfo, job);
    QFETCH(char, separator);
    // A separate dialog is built here because the separator differs per row, while the fixture's
    // editor has the colon.
    TfrmDownloadOptions d(*fx_.Help(), dt::MakeFormatSettings("dd/mm/yyyy", '/', separator, "AM", "PM"));
    // Starting on another page and with text in the accept edit makes the next checks meaningful:
    // ShowJob() must return to the first page and must leave text that is not yet an entry alone.
    d.PageControl->setCurrentWidget(d.TabTime);
    d.edtAccept->setText(u"typed"_s);
    d.ShowJob(job);
    QCOMPARE(d.PageControl->currentWidget(), d.tabStandard);
    QCOMPARE(d.edtAccept->text(), u"typed"_s);
    // The expected text is built from the record with two digits each: 7:05 gives "07:05", and
    // 23:59 with a dot gives "23.59".
    const dt::TTimeOfDay time = dt::DecodeTime(job.StartTime);
    QCOMPARE(d.edtTime->text(),
        u"%1%2%3"_s.arg(time.Hour, 2, 10, '0'_L1).arg(QLatin1Char(separator)).arg(time.Minute, 2, 10, '0'_L1));
    // Nothing is edited in between, so any difference was made by ShowJob() or ReadJob().
    QVERIFY(d.ReadJob() == job);
}

void TestJobEditor::buttonsWithoutCaptionHaveAccessibleNames()
{
    TfrmDownloadOptions& d = *fx_.Editor();
    // The calendar button belongs to an action inside the date edit and is no member of the
    // dialog, so it is looked up through the action's object name.
    QToolButton* calendar = ActionButton(d.edtDate, d.edtDate->findChild<QAction*>(u"btnCalendar"_s));
    QVERIFY(calendar != nullptr);
    QWidget* const buttons[]
        = {calendar, d.btnOpenDir, d.btnAddAccept, d.btnDeleteAccept, d.btnAddReject, d.btnDeleteReject};
    // These buttons show no words, so a screen reader has only the accessible name to announce.
    for (QWidget* button : buttons)
        QVERIFY2(!AccessibleName(button).isEmpty(), qPrintable(button->objectName()));
}

void TestJobEditor::helpContextPerPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("context");
    // One entry per page in tab order. The accept and reject pages share context 3, so from there
    // on the context is one less than the page's position counted from 1.
    const int contexts[] = {1, 2, 3, 3, 4, 5};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("page %d", i) << i << contexts[i];
}

void TestJobEditor::helpContextPerPage()
{
    QFETCH(int, page);
    QFETCH(int, context);
    fx_.Editor()->PageControl->setCurrentIndex(page);
    fx_.Editor()->btnHelp->click();
    QCOMPARE(fx_.Help()->LastContext(), context);
    // The help request must not end in a message box.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
}

// First changes fields of every kind, then lets the main window prepare a new item in the same
// editor. What belongs to a job returns to its default, while text still waiting in the accept and
// reject edits stays.
void TestJobEditor::newItemResetsJobFieldsButKeepsListEdits()
{
    TfrmDownloadOptions& d = *fx_.Editor();
    d.edtURL->setText(u"ftp://x"_s);
    d.nedtTries->SetValue(9);
    d.chkUseCache->setChecked(false);
    d.chkRecurse->setChecked(true);
    d.lstbAccept->addItem(u"old"_s);
    d.edtAccept->setText(u"typed"_s);
    d.edtReject->setText(u"kept"_s);
    d.edtTime->setText(u"12:00"_s);
    d.PageControl->setCurrentWidget(d.TabTime);

    fx_.Main()->ClearNewItem();
    QCOMPARE(d.edtURL->text(), u"http://"_s);
    QCOMPARE(d.nedtTries->Value(), 0);
    QVERIFY(d.chkUseCache->isChecked());
    QVERIFY(!d.chkRecurse->isChecked());
    QCOMPARE(d.nedtLevel->Value(), 1);
    QCOMPARE(d.lstbAccept->count(), 0);
    // Comes from the output directory in the settings given by init().
    QCOMPARE(d.edtTargetDir->text(), u"/srv/downloads"_s);
    QCOMPARE(d.edtTime->text(), u"00:00"_s);
    // The date is today by the fixed clock, but the time above is 00:00 and not the clock's 14:30.
    QCOMPARE(d.edtDate->text(), u"22/12/2026"_s);
    QCOMPARE(d.PageControl->currentWidget(), d.tabStandard);
    QCOMPARE(d.edtAccept->text(), u"typed"_s);
    QCOMPARE(d.edtReject->text(), u"kept"_s);
    // Follows from the kept text: the edit is not empty, so there is something to add.
    QVERIFY(d.btnAddAccept->isEnabled());
    QCOMPARE(d.windowTitle(), u"New item"_s);
}

void TestJobEditor::addingListEntries()
{
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.PageControl->setCurrentWidget(d.tabAccept);
    // The edit needs the focus so that the later check shows it coming back after the button was
    // pressed.
    d.edtAccept->setFocus();
    QTest::keyClicks(d.edtAccept, u"abc"_s);
    QVERIFY(d.btnAddAccept->isEnabled());
    d.btnAddAccept->click();
    QCOMPARE(Entries(d.lstbAccept), QStringList {u"abc"_s});
    // Adding empties the edit, returns the focus to it and so disables the button again, ready for
    // the next entry.
    QCOMPARE(d.edtAccept->text(), QString());
    QCOMPARE(QApplication::focusWidget(), d.edtAccept);
    QVERIFY(!d.btnAddAccept->isEnabled());

    // A single blank is enough, entries are not trimmed, and duplicates stay.
    QTest::keyClicks(d.edtAccept, u" "_s);
    QVERIFY(d.btnAddAccept->isEnabled());
    d.edtAccept->setText(u"abc"_s);
    d.btnAddAccept->click();
    QCOMPARE(Entries(d.lstbAccept), (QStringList {u"abc"_s, u"abc"_s}));

    // Enter in a non-empty edit adds the entry and leaves the dialog open.
    QTest::keyClicks(d.edtAccept, u"x,y"_s);
    QTest::keyClick(d.edtAccept, Qt::Key_Return);
    QCOMPARE(d.lstbAccept->count(), 3);
    // A comma does not split the entry here. That happens only when a stored job is shown again,
    // see listsAreJoinedAndSplit().
    QCOMPARE(d.lstbAccept->item(2)->text(), u"x,y"_s);
    QVERIFY(d.isVisible());
    // The reject page is untouched.
    QCOMPARE(d.lstbReject->count(), 0);
    QVERIFY(!d.btnAddReject->isEnabled());
}

// The delete button is updated at two moments: when the list receives the focus, and after a press
// of the button itself. The steps below move the focus away and back to separate these from
// changes to the list or the selection.
void TestJobEditor::deletingListEntries()
{
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.PageControl->setCurrentWidget(d.tabReject);

    // Entering the empty list does not enable "<-".
    d.lstbReject->setFocus();
    QVERIFY(!d.btnDeleteReject->isEnabled());
    // The focus must leave the list first, or the next setFocus() on it would change nothing and
    // the button would not be updated.
    d.edtReject->setFocus();

    d.lstbReject->addItems({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    d.lstbReject->setFocus();
    QVERIFY(d.btnDeleteReject->isEnabled());
    // Rows 1 and 2, "b" and "c", go in one press. Removing by index from the front would shift the
    // second row, so "a" and "d" remaining shows that both were really hit.
    d.lstbReject->item(1)->setSelected(true);
    d.lstbReject->item(2)->setSelected(true);
    d.btnDeleteReject->click();
    QCOMPARE(Entries(d.lstbReject), (QStringList {u"a"_s, u"d"_s}));
    QVERIFY(d.btnDeleteReject->isEnabled());

    // Leaving the list does not disable it; nothing selected deletes nothing and it stays enabled.
    d.edtReject->setFocus();
    d.lstbReject->clearSelection();
    d.btnDeleteReject->click();
    QCOMPARE(d.lstbReject->count(), 2);
    QVERIFY(d.btnDeleteReject->isEnabled());

    // Removing the last entries disables the button, unlike the partial delete above.
    d.lstbReject->selectAll();
    d.btnDeleteReject->click();
    QCOMPARE(d.lstbReject->count(), 0);
    QVERIFY(!d.btnDeleteReject->isEnabled());

    // Emptying the list from outside leaves "<-" as it was.
    d.lstbReject->addItem(u"z"_s);
    d.lstbReject->setFocus();
    QVERIFY(d.btnDeleteReject->isEnabled());
    fx_.Main()->ClearNewItem();
    QVERIFY(d.btnDeleteReject->isEnabled());
    d.btnDeleteReject->click(); // on an empty list: deletes nothing and disables it
    QVERIFY(!d.btnDeleteReject->isEnabled());
}

// Typed keys pass through the filter, pasted text does not. The literals are escaped: the text is
// C, colon, one backslash, x.
void TestJobEditor::urlFilterConvertsTypedBackslashesOnly()
{
    ShowEditor();
    QLineEdit* url = fx_.Editor()->edtURL;
    url->clear();
    url->setFocus();
    QTest::keyClicks(url, u"C:\\x"_s);
    QCOMPARE(url->text(), u"C:/x"_s);

    url->clear();
    QGuiApplication::clipboard()->setText(u"C:\\x"_s);
    url->paste();
    QCOMPARE(url->text(), u"C:\\x"_s);
}

// An empty message marks a time that is accepted. The refused ones are each just past a limit:
// hour 24 and minute 60.
void TestJobEditor::timeCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("23:59") << u"23:59"_s << QString();
    QTest::newRow("leading blank") << u" 7:05"_s << QString();
    QTest::newRow("24:00") << u"24:00"_s << u"24:00 is not a valid time"_s;
    QTest::newRow("12:60") << u"12:60"_s << u"12:60 is not a valid time"_s;
}

void TestJobEditor::timeCheck()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.PageControl->setCurrentWidget(d.TabTime);
    d.edtTime->setFocus();
    d.edtTime->setText(text);
    // Tab takes the focus out of the field, and that is what starts the check.
    QTest::keyClick(d.edtTime, Qt::Key_Tab);
    if (message.isEmpty()) {
        QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
        QCOMPARE(QApplication::focusWidget(), d.edtDate);
        return;
    }
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), message);
    QCOMPARE(fx_.Boxes()->Last().caption, std::string("Pendrow"));
    // The flags combine several settings of the box; the mask leaves only the icon.
    QCOMPARE(fx_.Boxes()->Last().flags & mb::IconMask, mb::IconError);
    // After a refusal the focus returns and the text stays as typed, so that the user can correct
    // it.
    QCOMPARE(QApplication::focusWidget(), d.edtTime);
    QCOMPARE(d.edtTime->text(), text);
}

// Three ways to fail with three different messages. The field supplies the separator itself, so
// typing 2500 reads 25:00, while 25 alone leaves the minutes without digits.
void TestJobEditor::errorBoxLeavesTheFocusReportInItsField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a valid time") << u"edtTime"_s << u"2500"_s << u"25:00 is not a valid time"_s;
    QTest::newRow("digit missing") << u"edtTime"_s << u"25"_s
                                   << u"Invalid input value.  Use escape key to abandon changes."_s;
    QTest::newRow("not a valid date") << u"edtDate"_s << u"32/13/2024"_s << u"'32/13/2024' is not a valid date."_s;
}

// The box comes while the focus is on its way to the next field; a screen reader must end up told of the
// field that has the caret.
void TestJobEditor::errorBoxLeavesTheFocusReportInItsField()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.PageControl->setCurrentWidget(d.TabTime);
    auto* edit = d.TabTime->findChild<QLineEdit*>(field);
    QVERIFY(edit != nullptr);
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Selecting everything makes the typed characters replace the present content instead of being
    // inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, typed);

    // Where a bridge is expected its absence is a failure; elsewhere the test is only skipped by
    // the next statement.
    QVERIFY2(TFocusReports::Available() || !TFocusReports::Expected(), "the bridge is off on the accessibility bus");
    if (!TFocusReports::Available())
        QSKIP("no accessibility bridge: tst_jobeditor_a11y runs this on an accessibility bus");
    // Created right before the key press, so that earlier focus changes are not what gets counted.
    const TFocusReports reports;
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), message);
    QTest::qWait(50); // what the focus change still has to say comes after the box
    QCOMPARE(QApplication::focusWidget(), edit);
    // Guards the next check, which would mean nothing if no report had arrived.
    QVERIFY(reports.Count() > 0);
    QCOMPARE(reports.LastObject(), edit);
}

// Presses OK twice in one opening of the dialog: first with a refused time, then with a valid one.
void TestJobEditor::okWithInvalidTimeKeepsTheDialogOpen()
{
    int rowsBefore = fx_.Main()->Jobs().rowCount();
    const bool checked = DriveModal(
        fx_.Editor(), [this] { fx_.Main()->mnuFileNewitemClick(); },
        [this] {
            TfrmDownloadOptions& d = *fx_.Editor();
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.PageControl->setCurrentWidget(d.TabTime);
            d.edtTime->setFocus();
            d.edtTime->setText(u"25:00"_s);
            // A real mouse click moves the focus to OK and so runs the field's check. Calling
            // click() would leave the focus where it is, as
            // unconvertedTimeAddsNoRowAndEditsNothing() uses on purpose.
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
            QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), u"25:00 is not a valid time"_s);
            QVERIFY(d.isVisible());
            QCOMPARE(QApplication::focusWidget(), d.edtTime);
            // Once the time is right, the same click closes the dialog.
            d.edtTime->setText(u"21:30"_s);
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
        });
    if (!checked)
        return;
    QCOMPARE(fx_.Main()->Jobs().rowCount(), rowsBefore + 1);
    // New jobs are appended, so the former row count is the index of the new row.
    QCOMPARE(fx_.Main()->Jobs().TimeAt(rowsBefore), u"22/12/2026 21:30"_s);
}

// Tries to leave an invalid time by the mouse on a tab, by Ctrl+Tab and by OK. The box count
// rising 1, 2, 3 shows that every attempt is refused with exactly one message.
void TestJobEditor::failedTimeCheckOnAPageChangeStaysOnTheTimePage()
{
    int rowsBefore = fx_.Main()->Jobs().rowCount();
    const bool checked = DriveModal(
        fx_.Editor(), [this] { fx_.Main()->mnuFileNewitemClick(); },
        [this] {
            TfrmDownloadOptions& d = *fx_.Editor();
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.PageControl->setCurrentWidget(d.TabTime);
            d.edtTime->setFocus();
            d.edtTime->selectAll();
            // Typed rather than set as text, so the field's own key handling places the separator:
            // 2500 becomes 25:00.
            QTest::keyClicks(d.edtTime, u"2500"_s);
            QCOMPARE(d.edtTime->text(), u"25:00"_s);
            QTabBar* tabs = d.PageControl->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), u"25:00 is not a valid time"_s);
            // Back on the Time page, the tab bar in step, the focus in the field.
            QTRY_COMPARE(QApplication::focusWidget(), d.edtTime);
            QCOMPARE(d.PageControl->currentWidget(), d.TabTime);
            // The tab bar and the visible page are checked apart, because refusing the change
            // could otherwise leave one tab marked while another page shows.
            QCOMPARE(tabs->currentIndex(), d.PageControl->indexOf(d.TabTime));
            QVERIFY(d.TabTime->isVisible() && !d.tabStandard->isVisible());
            QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
            // The same by the keyboard.
            QTest::keyClick(d.edtTime, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(fx_.Boxes()->Count(), std::size_t {2});
            QTRY_COMPARE(QApplication::focusWidget(), d.edtTime);
            QCOMPARE(d.PageControl->currentWidget(), d.TabTime);
            QCOMPARE(tabs->currentIndex(), d.PageControl->indexOf(d.TabTime));
            // OK checks again and stays open.
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
            QCOMPARE(fx_.Boxes()->Count(), std::size_t {3});
            QVERIFY(d.isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), d.edtTime);
            // With a valid time the same click on OK closes the dialog and adds the job.
            d.edtTime->selectAll();
            QTest::keyClicks(d.edtTime, u"2130"_s);
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
        });
    if (!checked)
        return;
    QCOMPARE(fx_.Main()->Jobs().rowCount(), rowsBefore + 1);
    QCOMPARE(fx_.Main()->Jobs().TimeAt(rowsBefore), u"22/12/2026 21:30"_s);
}

void TestJobEditor::addingByMouseOrSpaceLeavesDeleteAlone()
{
    ShowEditor();
    TfrmDownloadOptions& d = *fx_.Editor();
    d.PageControl->setCurrentWidget(d.tabAccept);
    // Adding an entry from code does not give the list the focus, so the delete button stays
    // disabled although there is something to delete.
    d.lstbAccept->addItem(u"old"_s);
    QVERIFY(!d.btnDeleteAccept->isEnabled());
    d.edtAccept->setFocus();
    QTest::keyClicks(d.edtAccept, u"abc"_s);
    QTest::mouseClick(d.btnAddAccept, Qt::LeftButton);
    QCOMPARE(Entries(d.lstbAccept), (QStringList {u"old"_s, u"abc"_s}));
    QCOMPARE(QApplication::focusWidget(), d.edtAccept);
    QVERIFY(!d.btnDeleteAccept->isEnabled());

    QTest::keyClicks(d.edtAccept, u"def"_s);
    // Adding empties the edit and disables this button while it has the focus. Qt then passes the
    // focus on; if it went through the list, that would enable the delete button, which the checks
    // below rule out.
    d.btnAddAccept->setFocus();
    QTest::keyClick(d.btnAddAccept, Qt::Key_Space);
    QCOMPARE(d.lstbAccept->count(), 3);
    QCOMPARE(QApplication::focusWidget(), d.edtAccept);
    QVERIFY(!d.btnDeleteAccept->isEnabled());

    // The list receiving the focus itself does enable it.
    d.lstbAccept->setFocus();
    QVERIFY(d.btnDeleteAccept->isEnabled());
}

// The same dialog object is reused for all four openings, so page and focus left by one would
// carry over into the next unless they are reset. It is left by Cancel, by OK from another page,
// and with the focus on Help.
void TestJobEditor::everyOpeningStartsInTheURLField()
{
    const auto startsInTheURLField = [](TfrmDownloadOptions& d) {
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTRY_COMPARE(QApplication::focusWidget(), d.edtURL);
        QCOMPARE(d.PageControl->currentWidget(), d.tabStandard);
    };
    // Left with Cancel clicked, the focus on Cancel.
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [&](TfrmDownloadOptions& d) {
                startsInTheURLField(d);
                // Closes the dialog here, so WithEditor() finds it hidden and does not press OK.
                QTest::mouseClick(d.btnClose, Qt::LeftButton);
            }))
        return;
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [&](TfrmDownloadOptions& d) {
                startsInTheURLField(d);
                // Left from another page with OK clicked.
                d.PageControl->setCurrentWidget(d.tabRecurse);
                d.nedtLevel->setFocus();
                QTest::mouseClick(d.btnAdd, Qt::LeftButton);
            }))
        return;
    // The cancelled opening added nothing and the accepted one added a single row, which the
    // properties command then edits.
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    if (!WithEditor([this] { fx_.Main()->mnuItemPropertiesClick(); },
            [&](TfrmDownloadOptions& d) {
                startsInTheURLField(d);
                d.btnHelp->setFocus();
            },
            false))
        return;
    // The drop handler takes the link from this field, so it must be set before the call.
    fx_.Main()->DropURLTarget.DroppedURL = "http://h/dropped";
    if (!WithEditor([this] { fx_.Main()->DropURLTargetDrop(TDragType::dtLink); }, startsInTheURLField, false))
        return;
}

void TestJobEditor::minimizedWhileOpenComesBack()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) {
                // The window has to be on screen first, or there would be nothing yet to minimize.
                QVERIFY(QTest::qWaitForWindowExposed(&d));
                // Minimized by the window manager, a modal dialog would leave nothing to click.
                d.setWindowState(d.windowState() | Qt::WindowMinimized);
                // No test code restores the window; the dialog has to do it by itself, which may
                // take some turns of the event loop.
                QTRY_VERIFY(!d.isMinimized());
                QVERIFY(d.isVisible());
            },
            false))
        return;
}

// Blanks, tabs and line breaks go at both ends, a blank inside a path stays, and a text of blanks
// only becomes empty.
void TestJobEditor::defaultOutputDirIsTakenTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::newRow("blanks") << u"  /srv/out  "_s << u"/srv/out"_s;
    QTest::newRow("tab and line break") << u"\t/srv/out\r\n"_s << u"/srv/out"_s;
    QTest::newRow("blank inside") << u" /srv/my out "_s << u"/srv/my out"_s;
    QTest::newRow("blanks only") << u"   "_s << QString();
}

void TestJobEditor::defaultOutputDirIsTakenTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    // As the options dialog publishes it while the user types; the file stores it trimmed.
    fx_.Settings()->SetOutputDir(typed.toStdString());
    // The setting is read when a new item is prepared, so a change made after the editor was built
    // still counts.
    fx_.Main()->ClearNewItem();
    QCOMPARE(fx_.Editor()->edtTargetDir->text(), taken);
}

void TestJobEditor::escapeClosesNothingAndEnterFollowsTheDefaults()
{
    // Neither Accepted nor Rejected, so the comparison below proves that exec() returned a result.
    int result = -1;
    if (!DriveModal(
            fx_.Editor(), [&] { result = fx_.Editor()->exec(); },
            [this] {
                TfrmDownloadOptions& d = *fx_.Editor();
                d.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&d));
                d.edtURL->setFocus();
                // QDialog closes on Escape by default; here the key must leave the dialog open.
                QTest::keyClick(d.edtURL, Qt::Key_Escape);
                QVERIFY(d.isVisible());
                // Enter on a focused button presses that button.
                d.btnHelp->setFocus();
                QTest::keyClick(d.btnHelp, Qt::Key_Return);
                QCOMPARE(fx_.Help()->LastContext(), 1);
                QVERIFY(d.isVisible());
                // Enter in an empty accept edit presses OK.
                d.PageControl->setCurrentWidget(d.tabAccept);
                d.edtAccept->clear();
                d.edtAccept->setFocus();
                // With text in the edit the same key would add an entry instead, as
                // addingListEntries() shows.
                QTest::keyClick(d.edtAccept, Qt::Key_Return);
            }))
        return;
    QCOMPARE(result, int(QDialog::Accepted));

    // The close box ends the dialog as Cancel does.
    if (!DriveModal(
            fx_.Editor(), [&] { result = fx_.Editor()->exec(); }, [this] { fx_.Editor()->close(); }))
        return;
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestJobEditor::targetDirectoryBrowse()
{
    fx_.Editor()->edtTargetDir->setText(u"/old"_s);
    // An empty optional stands for a cancelled choice and must leave the directory as it was.
    SetFolderBrowser([](QWidget*) { return std::optional<QString>(); });
    fx_.Editor()->btnOpenDir->click();
    QCOMPARE(fx_.Editor()->edtTargetDir->text(), u"/old"_s);
    // A chosen path replaces the old one whole, including the blank inside it.
    SetFolderBrowser([](QWidget*) { return std::optional<QString>(u"/home/u/My Files"_s); });
    fx_.Editor()->btnOpenDir->click();
    QCOMPARE(fx_.Editor()->edtTargetDir->text(), u"/home/u/My Files"_s);
}

// The plain way from the menu command to the list: the editor opens with defaults, only the URL is
// changed, and WithEditor() presses OK.
void TestJobEditor::newItemFlowAddsARow()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) {
                QCOMPARE(d.edtURL->text(), u"http://"_s);
                d.edtURL->setText(u"http://h/f.zip"_s);
            }))
        return;
    TJobListModel& jobs = fx_.Main()->Jobs();
    QCOMPARE(jobs.rowCount(), 1);
    QCOMPARE(jobs.CaptionAt(0), u"http://h/f.zip"_s);
    QCOMPARE(jobs.StatusAt(0), u"Initialized"_s);
    QCOMPARE(jobs.TimeAt(0), u"22/12/2026 00:00"_s);
    const TWgetStartupInfo& r = *jobs.RecordAt(0);
    QCOMPARE(r.URL, std::string("http://h/f.zip"));
    QCOMPARE(r.Level, std::uint8_t {1});
    QVERIFY(r.UseCache && !r.Overwrite && !r.Recurse);
    QCOMPARE(r.TargetDir, std::string("/srv/downloads"));
    // Equal to the date alone, which means that the time part is midnight.
    QCOMPARE(r.StartTime, *dt::TryEncodeDate(2026, 12, 22));
    // The new job is the one the Item menu and its keys act on.
    QCOMPARE(fx_.Main()->SelectedCount(), 1);
    QCOMPARE(fx_.Main()->FirstSelectedRow(), 0);
    // The selection and the current row are separate in a Qt view, so both are checked.
    QCOMPARE(fx_.Main()->lstvURL->currentIndex().row(), 0);
}

// The URL is changed before Cancel, so a job would be recognisable if one were added after all.
void TestJobEditor::cancelAddsNothing()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) { d.edtURL->setText(u"http://h/x"_s); }, false))
        return;
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
}

void TestJobEditor::listsAreJoinedAndSplit()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) {
                // The third entry contains a comma. Joined, the four parts can no longer be told
                // from three entries, so reopening the job gives "a" and "b" separately.
                d.lstbAccept->addItems({u"html"_s, u"htm"_s, u"a,b"_s});
            }))
        return;
    TJobListModel& jobs = fx_.Main()->Jobs();
    QCOMPARE(jobs.RecordAt(0)->Accept, std::string("html,htm,a,b"));
    QCOMPARE(jobs.RecordAt(0)->Reject, std::string());

    // Splitting goes comma by comma: an empty part, "x", an empty part, and then an empty rest
    // that is dropped. That makes three entries.
    jobs.RecordAt(0)->Reject = ",x,,";
    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    if (!WithEditor([this] { fx_.Main()->mnuItemPropertiesClick(); },
            [](TfrmDownloadOptions& d) {
                QCOMPARE(Entries(d.lstbAccept), (QStringList {u"html"_s, u"htm"_s, u"a"_s, u"b"_s}));
                // Empty parts before a comma are entries; an empty rest is not.
                QCOMPARE(Entries(d.lstbReject), (QStringList {QString(), u"x"_s, QString()}));
            },
            false))
        return;
}

// The record keeps level and cut directories in 8 bits, so only the remainder modulo 256 survives:
// 300 - 256 = 44, and 256 gives 0. The number of tries is wider and may be negative.
void TestJobEditor::levelAndCutDirsKeepTheirLowBits()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) {
                d.nedtLevel->SetValue(300);
                d.nedtCutDirs->SetValue(256);
                d.nedtTries->SetValue(-7);
            }))
        return;
    const TWgetStartupInfo& r = *fx_.Main()->Jobs().RecordAt(0);
    QCOMPARE(r.Level, std::uint8_t {44});
    QCOMPARE(r.CutDirs, std::uint8_t {0});
    QCOMPARE(r.Tries, -7);
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    if (!WithEditor([this] { fx_.Main()->mnuItemPropertiesClick(); },
            [](TfrmDownloadOptions& d) {
                // Reopening shows the stored 44, not the 300 that was entered.
                QCOMPARE(d.nedtLevel->text(), u"44"_s);
                QCOMPARE(d.nedtCutDirs->Value(), 0);
            },
            false))
        return;
}

void TestJobEditor::oneDigitHourGivesTwoBlanks()
{
    // The list shows the time as it was entered. The blank between date and time and the blank
    // before the 9 give the two blanks expected below.
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) { d.edtTime->setText(u" 9:05"_s); }))
        return;
    TJobListModel& jobs = fx_.Main()->Jobs();
    QCOMPARE(jobs.TimeAt(0), u"22/12/2026  9:05"_s);
    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    // Alt+Enter runs the same flow; the editor shows the time as hh:mm.
    fx_.Main()->activateWindow();
    // The shortcut reaches the list only in an active window, and the dialog that just closed had
    // taken the activation.
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    if (!WithEditor([this] { QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_Return, Qt::AltModifier); },
            [](TfrmDownloadOptions& d) {
                QCOMPARE(d.edtTime->text(), u"09:05"_s);
                QCOMPARE(d.edtDate->text(), u"22/12/2026"_s);
            }))
        return;
    // Nothing was edited the second time; OK alone wrote back the two-digit time that the editor
    // had shown.
    QCOMPARE(jobs.TimeAt(0), u"22/12/2026 09:05"_s);
}

// Qt reports the keypad's key as Key_Enter with a keypad modifier, not as Key_Return, so the
// shortcut has to cover both.
void TestJobEditor::altEnterOnTheKeypadOpensProperties()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) { d.edtURL->setText(u"http://h/keypad"_s); }))
        return;
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    if (!WithEditor(
            [this] { QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier); },
            [](TfrmDownloadOptions& d) { QCOMPARE(d.edtURL->text(), u"http://h/keypad"_s); }, false))
        return;
}

// Without a date the start time is only a time of day: 06:00 equals the encoded time with no days
// added. The list then shows an empty date, the separating blank and the time.
void TestJobEditor::emptyDateIsDayZero()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); },
            [](TfrmDownloadOptions& d) {
                d.edtDate->clear();
                d.edtTime->setText(u"06:00"_s);
            }))
        return;
    const TWgetStartupInfo& r = *fx_.Main()->Jobs().RecordAt(0);
    QCOMPARE(r.StartTime, *dt::TryEncodeTime(6, 0, 0, 0));
    QCOMPARE(fx_.Main()->Jobs().TimeAt(0), u" 06:00"_s);
}

void TestJobEditor::editingKeepsTheStatus()
{
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); }, {}))
        return;
    TJobListModel& jobs = fx_.Main()->Jobs();
    // Differs from the status given to new jobs, so a reset by the edit would be noticed.
    jobs.SetStatus(0, u"Done"_s);
    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    // A double-click on the row opens the same flow.
    const QRect cell = fx_.Main()->lstvURL->visualRect(jobs.index(0, 0));
    if (!WithEditor([&] { QTest::mouseDClick(fx_.Main()->lstvURL->viewport(), Qt::LeftButton, {}, cell.center()); },
            [](TfrmDownloadOptions& d) {
                // The title is the same for editing an existing job.
                QCOMPARE(d.windowTitle(), u"New item"_s);
                d.edtURL->setText(u"http://h/new"_s);
                d.edtTime->setText(u"18:45"_s);
            }))
        return;
    QCOMPARE(jobs.StatusAt(0), u"Done"_s);
    QCOMPARE(jobs.CaptionAt(0), u"http://h/new"_s);
    QCOMPARE(jobs.TimeAt(0), u"22/12/2026 18:45"_s);
    QCOMPARE(jobs.RecordAt(0)->URL, std::string("http://h/new"));
}

void TestJobEditor::unconvertedTimeAddsNoRowAndEditsNothing()
{
    // Enter in the time field presses OK without any check; the conversion then fails, and the menu
    // command's error display shows it.
    auto pressOkWith = [](const QString& time) {
        // The time is captured by value because the returned function runs after pressOkWith() has
        // returned.
        return [time](TfrmDownloadOptions& d) {
            d.edtTime->setText(time);
            // A second, valid change: if the job were partly written before the time failed, this
            // URL would show up in it.
            d.edtURL->setText(u"http://h/changed"_s);
            d.btnAdd->click();
        };
    };
    if (!WithEditor([this] { fx_.Main()->mnuFileNewitem->trigger(); }, pressOkWith(u"25:00"_s)))
        return;
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    // This text comes from the conversion, with quotes and a full stop, and not from the field's
    // own check, which words it differently.
    QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), u"'25:00' is not a valid time."_s);
    QCOMPARE(fx_.Boxes()->Last().flags & mb::IconMask, mb::IconError);

    if (!WithEditor([this] { fx_.Main()->mnuFileNewitemClick(); }, {}))
        return;
    TJobListModel& jobs = fx_.Main()->Jobs();
    // A copy, not a reference; a reference would follow any change to the record and always
    // compare equal.
    const TWgetStartupInfo before = *jobs.RecordAt(0);
    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    if (!WithEditor([this] { fx_.Main()->mnuItemProperties->trigger(); }, pressOkWith(u"24:61"_s)))
        return;
    // The recorder has counted since init(): one box for the refused new item and one for the
    // refused edit.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {2});
    QCOMPARE(jobs.CaptionAt(0), u"http://"_s);
    QCOMPARE(jobs.TimeAt(0), u"22/12/2026 00:00"_s);
    QVERIFY(*jobs.RecordAt(0) == before);
}

void TestJobEditor::newJobTakesTheSelectionFromAnother_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("new item") << false;
    QTest::newRow("a dropped link") << true;
}

// Start right after OK starts the new job, not the one selected before.
void TestJobEditor::newJobTakesTheSelectionFromAnother()
{
    QFETCH(bool, dropped);
    TfrmMain& main = *fx_.Main();
    // A job that is already selected, so the new one has to take the selection away from it.
    auto old = std::make_unique<TWgetStartupInfo>();
    old->URL = "http://h/old";
    main.Jobs().AppendRow(u"http://h/old"_s, QString(), std::move(old));
    main.lstvURL->setCurrentIndex(main.Jobs().index(0, 0));
    QCOMPARE(main.FirstSelectedRow(), 0);
    // Both ways of creating a job run through the same checks; only the dropped one brings its URL
    // along.
    const auto flow = [&] {
        if (!dropped) {
            main.mnuFileNewitemClick();
            return;
        }
        main.DropURLTarget.DroppedURL = "http://h/dropped";
        main.DropURLTargetDrop(TDragType::dtCopy);
    };
    if (!WithEditor(flow, [](TfrmDownloadOptions& d) {
            // Only the menu command opens with the bare default, so a dropped URL is left as it
            // arrived.
            if (d.edtURL->text() == u"http://"_s)
                d.edtURL->setText(u"http://h/new"_s);
        }))
        return;
    QCOMPARE(main.Jobs().rowCount(), 2);
    QCOMPARE(main.FirstSelectedRow(), 1);
    QCOMPARE(main.lstvURL->currentIndex().row(), 1);
    // Brings the Item menu up to date for the selected job before its Start entry is checked.
    main.mnuItemClick();
    QVERIFY(main.mnuItemStart->isEnabled());
    QVERIFY(main.PanelText(1).contains(dropped ? u"http://h/dropped"_s : u"http://h/new"_s));
}

// The last two rows are the counterpart: a double-click on the empty area and Return with Ctrl
// must not open the editor.
void TestJobEditor::enterAndDoubleClickOpenProperties_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Return") << u"return"_s << true;
    QTest::newRow("Enter on the keypad") << u"enter"_s << true;
    QTest::newRow("double click on the row") << u"double click"_s << true;
    QTest::newRow("double click beside the rows") << u"double click below"_s << false;
    QTest::newRow("Ctrl+Return is no Enter") << u"ctrl return"_s << false;
}

void TestJobEditor::enterAndDoubleClickOpenProperties()
{
    QFETCH(QString, how);
    QFETCH(bool, opens);
    TfrmMain& main = *fx_.Main();
    // Two jobs, with the second one selected below, so opening the wrong row would show a
    // different URL.
    for (const char* url : {"http://h/a", "http://h/b"}) {
        auto record = std::make_unique<TWgetStartupInfo>();
        record->URL = url;
        main.Jobs().AppendRow(QString::fromLatin1(url), QString(), std::move(record));
    }
    TJobListView* list = main.lstvURL;
    list->setCurrentIndex(main.Jobs().index(1, 0));
    main.activateWindow();
    list->setFocus();
    // Keys sent to the list are handled as a user's only once its window is active.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Row 1 is the last row, so a point 20 pixels below its bottom edge lies on no item.
    const QRect row = list->visualRect(main.Jobs().index(1, 0));
    // Filled only when the editor opens, so an empty string afterwards means that it did not.
    QString shown;
    // The opening is optional here: in the two rows that must not open the editor, its absence is
    // the expected result and not a failure of the driver.
    const bool done = DriveModal(
        fx_.Editor(),
        [&] {
            if (how == u"return"_s)
                QTest::keyClick(list, Qt::Key_Return);
            else if (how == u"enter"_s)
                QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
            else if (how == u"ctrl return"_s)
                QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
            else if (how == u"double click"_s)
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
            else
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), row.bottom() + 20));
        },
        [&] {
            shown = fx_.Editor()->edtURL->text();
            fx_.Editor()->btnClose->click();
        },
        ModalOpening::Optional);
    if (!done)
        return;
    QCOMPARE(shown, opens ? u"http://h/b"_s : QString());
    // Opening the properties and cancelling must not add or remove a job.
    QCOMPARE(main.Jobs().rowCount(), 2);
}

// The test class has Q_OBJECT in a source file, so the moc output included below must come after
// the class definition.
MARLOBE_GUI_TEST_MAIN(TestJobEditor)
#include "tst_jobeditor.moc"
