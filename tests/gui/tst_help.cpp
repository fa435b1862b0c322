#include "core/settings/ProgramSettings.h"
#include "core/util/DateTime.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/settings/FOptions.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The help viewer opened from the application-modal dialogs, used as a keyboard user would: the keys and
// clicks go in through the window system, where a window blocked by a modal dialog loses them.
class TestHelp final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void usableOverEachDialog_data();
    void usableOverEachDialog();
    void tabReachesBackAndTopics_data();
    void tabReachesBackAndTopics();
    void topicListAndBackWork_data();
    void topicListAndBackWork();
    void outlivesTheDialogAndStandsAloneAfterIt();

private:
    // Opens the dialog of the row's "dialog" column modally, clicks its Help button and runs `inside` with
    // the help window while the dialog is still open.
    void WithHelpOverDialog(const std::function<void(QWidget& help, QDialog& dialog)>& inside);

    QTemporaryDir home_;
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<TProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<TfrmDownloadOptions> editor_;
    std::unique_ptr<TfrmOptions> options_;
};

namespace {
QWidget* HelpWindow(const THelpSystem& help)
{
    return help.Viewer() == nullptr ? nullptr : help.Viewer()->window();
}

// A key pressed on the window as the window system hands it over.
void PressOn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window.windowHandle(), key, modifiers);
}
} // namespace

void TestHelp::initTestCase()
{
    QVERIFY(home_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(home_.filePath(u"wgetrc"_s)));
}

void TestHelp::init()
{
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    settings_ = std::make_unique<TProgramSettings>();
    help_ = std::make_unique<THelpSystem>(QString());
    editor_ = std::make_unique<TfrmDownloadOptions>(*help_, dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    options_ = std::make_unique<TfrmOptions>(*settings_, *help_);
}

void TestHelp::cleanup()
{
    options_.reset();
    editor_.reset();
    help_.reset();
    settings_.reset();
    boxes_.reset();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(QApplication::topLevelWidgets().size() <= 1);
}

void TestHelp::WithHelpOverDialog(const std::function<void(QWidget& help, QDialog& dialog)>& inside)
{
    QFETCH(QString, dialog);
    QDialog* shown = dialog == u"editor"_s ? static_cast<QDialog*>(editor_.get()) : options_.get();
    QPushButton* helpButton = dialog == u"editor"_s ? editor_->btnHelp : options_->btnHelp;
    static_cast<void>(DriveModal(
        shown, [shown] { shown->exec(); },
        [&] {
            helpButton->click();
            QWidget* window = HelpWindow(*help_);
            QVERIFY(window != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            inside(*window, *shown);
            window->close();
            shown->reject();
        }));
}

void TestHelp::usableOverEachDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("job editor") << u"editor"_s;
    QTest::newRow("options dialog") << u"options"_s;
}

void TestHelp::usableOverEachDialog()
{
    WithHelpOverDialog([this](QWidget& help, QDialog& dialog) {
        // The window system gives it the focus, and keys reach it: Page Down scrolls the topic.
        QTRY_COMPARE(QApplication::activeWindow(), &help);
        QTextBrowser& text = *help_->Viewer();
        QCOMPARE(QApplication::focusWidget(), &text);
        help.resize(help.width(), 240);
        QTRY_VERIFY(text.verticalScrollBar()->maximum() > 0);
        PressOn(help, Qt::Key_PageDown);
        QTRY_VERIFY(text.verticalScrollBar()->value() > 0);

        // The window manager keeps a window above the one it is transient for.
        QCOMPARE(help.windowHandle()->transientParent(), dialog.windowHandle());

        // A screen reader finds a window with its title, not a text or a label.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&help);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), u"Marlobe Help"_s);

        // Escape closes the help and leaves the dialog open.
        PressOn(help, Qt::Key_Escape);
        QTRY_VERIFY(!help.isVisible());
        QVERIFY(dialog.isVisible());
    });
}

void TestHelp::tabReachesBackAndTopics_data()
{
    usableOverEachDialog_data();
}

void TestHelp::tabReachesBackAndTopics()
{
    WithHelpOverDialog([](QWidget& help, QDialog&) {
        auto* back = help.findChild<QPushButton*>(u"btnBack"_s);
        auto* topics = help.findChild<QListWidget*>(u"lstTopics"_s);
        QVERIFY(back != nullptr);
        QVERIFY(topics != nullptr);
        QTRY_COMPARE(QApplication::activeWindow(), &help);
        // A second topic, so that there is a way back.
        topics->setCurrentRow(0);
        QVERIFY(back->isEnabled());
        // Forwards and backwards: the topic's links come first, then the controls around them.
        for (const Qt::KeyboardModifiers direction : {Qt::NoModifier, Qt::ShiftModifier}) {
            help.findChild<QTextBrowser*>()->setFocus();
            bool reachedBack = false;
            bool reachedTopics = false;
            for (int press = 0; press < 40 && !(reachedBack && reachedTopics); ++press) {
                PressOn(help, Qt::Key_Tab, direction);
                QVERIFY(QApplication::focusWidget() != nullptr);
                QCOMPARE(QApplication::focusWidget()->window(), &help);
                reachedBack = reachedBack || QApplication::focusWidget() == back;
                reachedTopics = reachedTopics || QApplication::focusWidget() == topics;
            }
            QVERIFY2(reachedBack, direction == Qt::NoModifier ? "Tab" : "Shift+Tab");
            QVERIFY2(reachedTopics, direction == Qt::NoModifier ? "Tab" : "Shift+Tab");
        }
    });
}

void TestHelp::topicListAndBackWork_data()
{
    usableOverEachDialog_data();
}

void TestHelp::topicListAndBackWork()
{
    WithHelpOverDialog([this](QWidget& help, QDialog&) {
        auto* back = help.findChild<QPushButton*>(u"btnBack"_s);
        auto* topics = help.findChild<QListWidget*>(u"lstTopics"_s);
        QVERIFY(back != nullptr);
        QVERIFY(topics != nullptr);
        QTextBrowser& text = *help_->Viewer();
        const QUrl first = text.source();
        QCOMPARE(topics->currentItem()->data(Qt::UserRole).toUrl(), first);

        // A click on a topic opens it.
        const QList<QListWidgetItem*> found = topics->findItems(u"Time"_s, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const QPoint inViewport = topics->visualItemRect(found.first()).center();
        QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {}, topics->viewport()->mapTo(&help, inViewport));
        QTRY_COMPARE(text.source(), help_->TopicUrl(5));
        QVERIFY(back->isEnabled());

        // Back by its access key returns to the topic the dialog opened.
        PressOn(help, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(text.source(), first);
        QCOMPARE(topics->currentItem()->data(Qt::UserRole).toUrl(), first);
        QVERIFY(!back->isEnabled());
    });
}

void TestHelp::outlivesTheDialogAndStandsAloneAfterIt()
{
    // Over a dialog the help belongs to it; the dialog goes away and takes the help along.
    {
        auto dialog
            = std::make_unique<TfrmDownloadOptions>(*help_, dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
        QVERIFY(DriveModal(
            dialog.get(), [&] { dialog->exec(); },
            [&] {
                dialog->btnHelp->click();
                QVERIFY(HelpWindow(*help_) != nullptr);
                QCOMPARE(HelpWindow(*help_)->parentWidget(), dialog.get());
                dialog->reject();
            }));
    }
    QCOMPARE(help_->Viewer(), nullptr);

    // Asked for again without a dialog, it is a window of its own, and open to the keys.
    help_->ShowContext(0);
    QWidget* help = HelpWindow(*help_);
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->parentWidget(), nullptr);
    QTRY_COMPARE(QApplication::activeWindow(), help);

    // Shown over the options dialog it moves there, keeping its place and size, and leaves again after.
    const QRect before = help->geometry();
    QVERIFY(DriveModal(
        options_.get(), [this] { options_->exec(); },
        [&] {
            options_->btnHelp->click();
            QCOMPARE(HelpWindow(*help_), help);
            QCOMPARE(help->parentWidget(), options_.get());
            QCOMPARE(help->size(), before.size());
            QTRY_COMPARE(QApplication::activeWindow(), help);
            options_->reject();
        }));
    help_->ShowContext(0);
    QCOMPARE(HelpWindow(*help_), help);
    QCOMPARE(help->parentWidget(), nullptr);
    QVERIFY(help->isVisible());
    PressOn(*help, Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
}

MARLOBE_GUI_TEST_MAIN(TestHelp)
#include "tst_help.moc"
