// The keyboard in the job editor and the options dialog: access keys, page changes, the calendar keys and
// the folder buttons. On the xcb platform when there is a display, so that the accessibility bridge is on
// and its focus events can be watched.
#include "core/settings/ProgramSettings.h"
#include "gui/editor/DateEdit.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/editor/TimeEdit.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/Application.h"
#include "gui/ui/DirectoryEdit.h"
#include "gui/ui/FolderBrowse.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// The letter of an Alt+letter key, or 0.
int LetterOf(const QKeySequence& key)
{
    // An empty sequence has a count of 0 and leaves here before key[0] is read. The modifiers must
    // be exactly Alt, so Alt+Shift+S gives 0 just as Ctrl+S does.
    if (key.count() != 1 || key[0].keyboardModifiers() != Qt::AltModifier)
        return 0;
    const int letter = key[0].key();
    // The Qt codes of the letters run from Key_A to Key_Z without a gap. A digit such as Alt+1
    // falls outside that range and counts as no access key.
    return letter >= Qt::Key_A && letter <= Qt::Key_Z ? letter : 0;
}

// One caption that should carry an access key. page and tab exclude each other: a tab caption has
// page -1 and its index in tab, while a label or button has tab -1.
struct TKeyedControl
{
    QWidget* control; // the label, the button or the tab bar
    int page; // the page it lies on, -1 for the dialog's own buttons and the tab captions
    int tab; // the tab a caption names, else -1
    // Still holds its "&" marks, or the accessible name for a button without a text.
    QString caption;
    // From LetterOf, so 0 means that the caption has no access key.
    int letter;
};

// The nearest line edit that encloses the widget, or null. The search starts at the parent, so a
// line edit that stands on its own is not inside itself.
QWidget* InsideEdit(QWidget* widget)
{
    for (QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget())
        if (qobject_cast<QLineEdit*>(at) != nullptr)
            return at;
    return nullptr;
}

// The index of the page that holds the widget at any depth. It is -1 for what lies outside the
// pages, such as the tab bar or the dialog's own buttons.
int PageOf(const QTabWidget& pages, const QWidget* widget)
{
    for (int i = 0; i < pages.count(); ++i)
        if (pages.widget(i)->isAncestorOf(widget))
            return i;
    return -1;
}

// Every label, button and page caption of the dialog with its access key. The buttons an edit draws
// inside itself belong to the edit.
std::vector<TKeyedControl> KeyedControls(QWidget& dialog, QTabWidget& pages)
{
    std::vector<TKeyedControl> out;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || InsideEdit(label) != nullptr)
            continue;
        out.push_back(
            {label, PageOf(pages, label), -1, label->text(), LetterOf(QKeySequence::mnemonic(label->text()))});
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        // The second test drops the buttons that a tab bar makes for itself, its scroll arrows for
        // one; they have no caption of the dialog.
        if (InsideEdit(button) != nullptr || qobject_cast<QTabBar*>(button->parentWidget()) != nullptr)
            continue;
        // A button that shows only an icon is named by its accessible name. Its letter comes from
        // shortcut(), which Qt sets from the "&" in the text and which code can also set directly.
        const QString caption = button->text().isEmpty() ? button->accessibleName() : button->text();
        out.push_back({button, PageOf(pages, button), -1, caption, LetterOf(button->shortcut())});
    }
    // The captions share one widget, the tab bar, so the tab index is what tells these entries
    // apart.
    for (int i = 0; i < pages.count(); ++i)
        out.push_back({pages.tabBar(), -1, i, pages.tabText(i), LetterOf(QKeySequence::mnemonic(pages.tabText(i)))});
    return out;
}

QString RowName(const QString& dialog, const TKeyedControl& keyed)
{
    // Used for row names and failure texts. In the dialog "editor" a tab caption "&Time" becomes
    // "editor/tab Time", so it can't be mistaken for a label "Time" there.
    QString caption = keyed.caption;
    caption.remove('&'_L1);
    return dialog + '/'_L1 + (keyed.tab >= 0 ? u"tab "_s : QString()) + caption;
}

// Every control the Tab key stops at, on every page.
std::vector<QWidget*> TabStops(QWidget& dialog, const QTabWidget& pages)
{
    std::vector<QWidget*> out;
    // The focus chain is a ring through the dialog and its children, those of hidden pages
    // included, so the walk ends when it comes back to the dialog.
    for (QWidget* at = dialog.nextInFocusChain(); at != &dialog; at = at->nextInFocusChain()) {
        const int page = PageOf(pages, at);
        // The tab bar's own scroll arrows show only when the captions overflow; with a screen reader Qt
        // makes them Tab stops even while hidden.
        if (qobject_cast<const QTabBar*>(at->parentWidget()) != nullptr)
            continue;
        // StrongFocus and WheelFocus contain the TabFocus bits, hence the mask. A widget with a
        // focus proxy hands the focus on and would never be the focus widget itself. isVisibleTo
        // asks whether the control would show if its page did, so controls of pages not in front
        // count too. The window test leaves out children that are windows of their own.
        if ((at->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && at->focusProxy() == nullptr && at->isEnabled()
            && at->window() == &dialog && at->isVisibleTo(page >= 0 ? pages.widget(page) : &dialog))
            out.push_back(at);
    }
    return out;
}

// The object of the last focus event the accessibility bridge was handed.
QPointer<QObject>& LastAccessibleFocus()
{
    // A QPointer turns null when the object is deleted, so a later comparison can't meet a stale
    // address.
    static QPointer<QObject> last;
    return last;
}

// Qt calls this for accessibility updates while accessibility is active. It keeps the object of
// the latest focus event and ignores the other types.
void RecordFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        LastAccessibleFocus() = event->object();
}
} // namespace

// The data functions put raw widget pointers into their rows. That works because both dialogs are
// made once in initTestCase and live until cleanupTestCase; building them anew in init would leave
// the rows with dangling pointers.
class TestDialogKeys final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void accessKeysArePresentAndUnique_data();
    void accessKeysArePresentAndUnique();
    void accessKeyReachesItsControl_data();
    void accessKeyReachesItsControl();
    void pageKeysWorkFromEveryControl_data();
    void pageKeysWorkFromEveryControl();
    void keysOpenTheCalendar_data();
    void keysOpenTheCalendar();
    void folderButtonsAreInTheTabOrder_data();
    void folderButtonsAreInTheTabOrder();

private:
    struct TDialog
    {
        QWidget* dialog;
        QTabWidget* pages;
        // Indexed by page: the control that must have the focus after a change to that page.
        std::vector<QWidget*> firstControls;
    };
    // Keyed by the name that the test rows carry. The widgets stay owned by editor_ and options_.
    std::map<QString, TDialog> Dialogs() const;
    // Brings the dialog to the front with the given page open; -1 leaves the page as it is.
    void Show(QWidget& dialog, int page);

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<TProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<TfrmDownloadOptions> editor_;
    std::unique_ptr<TfrmOptions> options_;
};

void TestDialogKeys::initTestCase()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // Both variables are set before the settings and the dialogs are made, so that whatever reads
    // them there finds the temporary folder and not the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_->filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(home_->filePath(u"wgetrc"_s)));
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    settings_ = std::make_unique<TProgramSettings>();
    help_ = std::make_unique<THelpSystem>(QString());
    editor_ = std::make_unique<TfrmDownloadOptions>(*help_, dt::TFormatSettings {});
    options_ = std::make_unique<TfrmOptions>(*settings_, *help_);
    QAccessible::installUpdateHandler(RecordFocus);
}

void TestDialogKeys::cleanupTestCase()
{
    // Taken out before the dialogs are hidden and deleted, so the focus events this causes are no
    // longer recorded.
    QAccessible::installUpdateHandler(nullptr);
    editor_->hide();
    options_->hide();
    // The dialogs were built with references to the help system and the settings, so they go
    // before those.
    options_.reset();
    editor_.reset();
    help_.reset();
    settings_.reset();
    boxes_.reset();
}

void TestDialogKeys::init()
{
    // Runs before each data row and puts the editor back to a new job. The options dialog is not
    // reset here, so a test that changes it has to undo that itself.
    editor_->ShowNewJob(home_->path().toStdString());
    // Both arrows of each list page can be pressed.
    for (auto [edit, list] :
        {std::pair {editor_->edtAccept, editor_->lstbAccept}, std::pair {editor_->edtReject, editor_->lstbReject}}) {
        // The edit gets a text that could be added and the list an item that could be taken out.
        // The list is cleared first, or the items of earlier rows would pile up.
        edit->setText(u"*.txt"_s);
        list->clear();
        list->addItem(u"*.htm"_s);
    }
    editor_->lstbAcceptEnter();
    editor_->lstbRejectEnter();
    // Answers a folder request at once with "/chosen", so that pressing a folder button opens no
    // dialog that would wait for a user.
    SetFolderBrowser([](QWidget*) { return std::optional<QString>(u"/chosen"_s); });
}

void TestDialogKeys::cleanup()
{
    SetFolderBrowser({});
    // A calendar left open when a check fails would catch the keys meant for the next row.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

std::map<QString, TestDialogKeys::TDialog> TestDialogKeys::Dialogs() const
{
    TfrmDownloadOptions& e = *editor_;
    TfrmOptions& o = *options_;
    // The controls are listed in the order of the tabs, as pageKeysWorkFromEveryControl looks them
    // up by page index. A page that is added or moved needs the same change here.
    return {
        {u"editor"_s,
            {&e, e.PageControl, {e.edtURL, e.chkRecurse, e.edtAccept, e.edtReject, e.edtTargetDir, e.edtTime}}},
        {u"options"_s, {&o, o.PageControl, {o.ichkUseProxy, o.ichkPassiveFTP, o.dedtWgetDir}}},
    };
}

void TestDialogKeys::Show(QWidget& dialog, int page)
{
    // The page is chosen before the dialog is shown and activated.
    if (auto* pages = dialog.findChild<QTabWidget*>(u"PageControl"_s); pages != nullptr && page >= 0)
        pages->setCurrentIndex(page);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Shortcuts and the focus widget belong to the active window, so the tests can press keys only
    // after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(QApplication::activeWindow() == &dialog);
}

void TestDialogKeys::accessKeysArePresentAndUnique_data()
{
    QTest::addColumn<QString>("dialog");
    for (const auto& [name, dialog] : Dialogs())
        QTest::newRow(qPrintable(name)) << name;
}

void TestDialogKeys::accessKeysArePresentAndUnique()
{
    QFETCH(QString, dialog);
    const TDialog d = Dialogs().at(dialog);
    const std::vector<TKeyedControl> keyed = KeyedControls(*d.dialog, *d.pages);
    for (const TKeyedControl& k : keyed) {
        // Without a key the letter is 0, and several zeros would show up below as a shared key, so
        // this is reported first.
        if (k.letter == 0)
            QFAIL(qPrintable(u"no access key: "_s + RowName(dialog, k)));
        // The key of a label moves the focus to its buddy; without one it would lead nowhere.
        if (auto* label = qobject_cast<QLabel*>(k.control))
            QVERIFY2(label->buddy() != nullptr, qPrintable(u"no buddy: "_s + RowName(dialog, k)));
    }
    // A page's keys share the dialog with its buttons and the tab captions.
    for (int page = 0; page < d.pages->count(); ++page) {
        // Started anew for each page: two controls on different pages may share a letter, as they
        // are never on screen together.
        std::map<int, QString> taken;
        for (const TKeyedControl& k : keyed) {
            if (k.page != page && k.page != -1)
                continue;
            // emplace keeps the first entry when the letter is taken, so the message can name both
            // controls.
            const auto [at, added] = taken.emplace(k.letter, RowName(dialog, k));
            QVERIFY2(added, qPrintable(at->second + u" and "_s + RowName(dialog, k) + u" share a key"_s));
        }
    }
}

void TestDialogKeys::accessKeyReachesItsControl_data()
{
    QTest::addColumn<QWidget*>("dialog");
    QTest::addColumn<QWidget*>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("letter");
    for (const auto& [name, d] : Dialogs())
        for (const TKeyedControl& k : KeyedControls(*d.dialog, *d.pages))
            QTest::newRow(qPrintable(RowName(name, k))) << d.dialog << k.control << k.page << k.tab << k.letter;
}

void TestDialogKeys::accessKeyReachesItsControl()
{
    QFETCH(QWidget*, dialog);
    QFETCH(QWidget*, control);
    QFETCH(int, page);
    QFETCH(int, tab);
    QFETCH(int, letter);
    QVERIFY(letter != 0);
    // A tab's start page is the next one, with a wrap: of six pages, tab 2 is pressed from page 3
    // and tab 5 from page 0. Otherwise the page would be in front already and the key would prove
    // nothing.
    auto* pages = dialog->findChild<QTabWidget*>(u"PageControl"_s);
    // A caption is pressed from a page other than its own.
    Show(*dialog, tab >= 0 ? (tab + 1) % pages->count() : page);
    auto* button = qobject_cast<QAbstractButton*>(control);
    // A check box is an abstract button as well, so both pointers are set for it. That is why the
    // branches below ask for the check box first.
    auto* check = qobject_cast<QCheckBox*>(control);
    const bool wasChecked = check != nullptr && check->isChecked();
    // The spy has to listen before the key is pressed, and only a button has the signal.
    std::unique_ptr<QSignalSpy> clicks;
    if (button != nullptr)
        clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);

    // Pressed from the default button, which no access key names.
    QPushButton* from = nullptr;
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->isDefault())
            from = candidate;
    QVERIFY(from != nullptr);
    from->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), from);
    QTest::keyClick(from, Qt::Key(letter), Qt::AltModifier);

    if (tab >= 0) {
        QCOMPARE(pages->currentIndex(), tab);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // The label itself takes no focus; its buddy does.
        QTRY_COMPARE(QApplication::focusWidget(), label->buddy());
    } else if (check != nullptr) {
        QTRY_COMPARE(check->isChecked(), !wasChecked);
        QCOMPARE(QApplication::focusWidget(), check);
        // The dialog lives on through the other rows, so the box gets its old state back.
        check->setChecked(wasChecked);
    } else {
        QVERIFY(button != nullptr);
        // One press must give exactly one click.
        QTRY_COMPARE(clicks->count(), 1);
    }
}

void TestDialogKeys::pageKeysWorkFromEveryControl_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QWidget*>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    struct TKey
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // 1 for the next page, -1 for the one before.
        int step;
    };
    // Qt reports Shift+Tab as Key_Backtab, so the backward key is that code with Shift still among
    // the modifiers.
    const TKey keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    for (const auto& [name, d] : Dialogs())
        for (QWidget* control : TabStops(*d.dialog, *d.pages))
            for (const TKey& key : keys) {
                // A control without an object name is listed under its class name, so that its row
                // can still be told from others.
                const QString controlName = control->objectName().isEmpty()
                    ? QString::fromLatin1(control->metaObject()->className())
                    : control->objectName();
                QTest::addRow("%s/%s/%s", qPrintable(name), qPrintable(controlName), key.name)
                    << name << control << int(key.key) << int(key.modifiers) << key.step;
            }
}

void TestDialogKeys::pageKeysWorkFromEveryControl()
{
    QFETCH(QString, dialog);
    QFETCH(QWidget*, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    const TDialog d = Dialogs().at(dialog);
    const int count = d.pages->count();
    // PageOf gives -1 for the dialog's own buttons and the tab bar; those are tried from page 0.
    const int start = std::max(0, PageOf(*d.pages, control));
    Show(*d.dialog, start);
    control->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);
    // Cleared after the control has taken the focus, so that only an event caused by the key can
    // satisfy the last check.
    LastAccessibleFocus() = nullptr;

    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Adding count keeps the left side from going negative, as % takes the sign of its left
    // operand. With six pages, -1 from page 0 gives 5, and +1 from page 5 gives 0.
    const int target = (start + step + count) % count;
    QCOMPARE(d.pages->currentIndex(), target);
    QTRY_COMPARE(QApplication::focusWidget(), d.firstControls[std::size_t(target)]);
    // The bridge is on only where an accessibility bus answers; the run on one must have it on.
    if (qEnvironmentVariableIsSet("MARLOBE_A11Y_SESSION"))
        QVERIFY2(QAccessible::isActive(), "the accessibility bridge is off on the accessibility bus");
    // While accessibility is off Qt does not call the handler, so there is no event to compare.
    if (QAccessible::isActive())
        QCOMPARE(LastAccessibleFocus().data(), static_cast<QObject*>(d.firstControls[std::size_t(target)]));
}

void TestDialogKeys::keysOpenTheCalendar_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
}

void TestDialogKeys::keysOpenTheCalendar()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TfrmDownloadOptions& e = *editor_;
    Show(e, e.PageControl->indexOf(e.TabTime));
    e.edtDate->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), e.edtDate);
    // Before the first opening there may be no calendar at all, which counts as closed.
    QVERIFY(e.edtDate->Calendar() == nullptr || !e.edtDate->Calendar()->isVisible());

    QTest::keyClick(e.edtDate, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QVERIFY(e.edtDate->Calendar() != nullptr);
    QTRY_VERIFY(e.edtDate->Calendar()->isVisible());
    // Sent to the calendar, which has to close by its own key.
    QTest::keyClick(e.edtDate->Calendar(), Qt::Key_Escape);
    QTRY_VERIFY(!e.edtDate->Calendar()->isVisible());
}

void TestDialogKeys::folderButtonsAreInTheTabOrder_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("Wget dir") << u"dedtWgetDir"_s;
    QTest::newRow("Default output dir") << u"dedtOutput"_s;
}

void TestDialogKeys::folderButtonsAreInTheTabOrder()
{
    QFETCH(QString, field);
    TfrmOptions& o = *options_;
    auto* edit = o.findChild<TDirectoryEdit*>(field);
    QVERIFY(edit != nullptr);
    Show(o, o.PageControl->indexOf(o.tabProgram));
    // Differs from the folder browser's answer "/chosen", so the change of text shows that the
    // button was pressed.
    edit->setText(u"/before"_s);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    QTest::keyClick(edit, Qt::Key_Tab);
    auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
    QVERIFY(button != nullptr);
    // The focus must land on a button inside the edit itself, not on the next control of the page.
    QCOMPARE(button->parentWidget(), edit);
    QVERIFY(button->defaultAction() != nullptr);
    QCOMPARE(button->defaultAction()->objectName(), u"btnBrowse"_s);
    // Space presses it; Shift+Tab goes back to the field.
    QTest::keyClick(button, Qt::Key_Space);
    QTRY_COMPARE(edit->text(), u"/chosen"_s);
    // Sent to whatever holds the focus after the press, as a user's key would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

int main(int argc, char** argv)
{
    // The offscreen platform has no accessibility bridge; on a display the bridge is on without a reader.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Set before the application object is made, because Qt picks its platform plugin while
        // that is constructed.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    TApplication app(argc, argv);
    TestDialogKeys test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialogkeys.moc"
