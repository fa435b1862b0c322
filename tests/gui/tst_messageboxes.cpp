#include "core/util/MessageBox.h"
#include "gui/ui/QtMessageBox.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/ShownText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBoxes = 200;

// Counts the activations of the program's windows.
class ActivationCounter final : public QObject
{
public:
    ActivationCounter() { qApp->installEventFilter(this); }
    ~ActivationCounter() override { qApp->removeEventFilter(this); }
    ActivationCounter(const ActivationCounter&) = delete;
    ActivationCounter& operator=(const ActivationCounter&) = delete;

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            ++count;
        return false;
    }
};

QList<QDialog*> shownBoxes()
{
    QList<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w); box != nullptr && box->isVisible())
            out << box;
    return out;
}
} // namespace

class TestMessageBoxes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void burstTakesOneActivationAndSharesTheIcon();
    void withdrawnBoxesCloseWithoutAnswer();
    void yesNoBoxAnswers_data();
    void yesNoBoxAnswers();
};

void TestMessageBoxes::yesNoBoxAnswers_data()
{
    QTest::addColumn<QString>("press"); // a button's caption, or a key
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("answer");
    const unsigned defaultNo = mb::YesNo | mb::IconQuestion | mb::DefButton2;
    QTest::newRow("Yes") << u"&Yes"_s << defaultNo << mb::IdYes;
    QTest::newRow("No") << u"&No"_s << defaultNo << mb::IdNo;
    QTest::newRow("Escape") << u"Escape"_s << defaultNo << mb::IdNo;
    QTest::newRow("Enter, No by default") << u"Enter"_s << defaultNo << mb::IdNo;
    QTest::newRow("Enter, Yes by default") << u"Enter"_s << (mb::YesNo | mb::IconQuestion) << mb::IdYes;
}

// Two buttons and no third: a question that only Yes answers.
void TestMessageBoxes::yesNoBoxAnswers()
{
    QFETCH(QString, press);
    QFETCH(unsigned, flags);
    QFETCH(int, answer);
    QStringList buttons;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        driver.stop();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        if (press == u"Escape"_s || press == u"Enter"_s) {
            QTest::keyClick(box, press == u"Escape"_s ? Qt::Key_Escape : Qt::Key_Return);
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press) {
                button->click();
                return;
            }
        // No such button: the box must not stay open for the rest of the run.
        box->reject();
    });
    driver.start();
    QCOMPARE(ShowQtMessageBox({"Pendrow", "Stop it?", flags}), answer);
    buttons.sort();
    QCOMPARE(buttons, (QStringList {u"&No"_s, u"&Yes"_s}));
}

void TestMessageBoxes::cleanup()
{
    DeleteOpenMessageBoxes();
}

namespace {
QDialog* boxShowing(const QString& text)
{
    for (QDialog* box : shownBoxes())
        if (WidgetShowing(box, text) != nullptr)
            return box;
    return nullptr;
}

QString line(int i)
{
    return u"wget  -t 0 -nc http://h/%1"_s.arg(i);
}
} // namespace

void TestMessageBoxes::burstTakesOneActivationAndSharesTheIcon()
{
    const TMessageBoxHandlersGuard restore;
    InstallQtMessageBoxHandler();
    auto answered = std::make_shared<std::vector<int>>();
    ActivationCounter activations;
    // As the workers of "Start downloads now" ask for them: all in one pass of the event loop.
    for (int i = 0; i < kBoxes; ++i)
        ShowMessageBoxAsync(line(i).toStdString(), mb::IconInformation, [answered, i](int) { answered->push_back(i); });
    // The first ones are windows; the others wait their turn without a window.
    constexpr int shown = int(kMostMessageBoxesShown);
    QTRY_COMPARE(OpenMessageBoxCount(), kMostMessageBoxesShown);
    QCOMPARE(WaitingMessageBoxCount(), std::size_t {kBoxes - shown});
    const QList<QDialog*> boxes = shownBoxes();
    QCOMPARE(boxes.size(), shown);
    for (int i = 0; i < shown; ++i)
        QVERIFY2(boxShowing(line(i)) != nullptr, qPrintable(line(i)));

    // The focus ends on the newest box alone, and the others did not take it on the way.
    QDialog* newest = boxShowing(line(shown - 1));
    QVERIFY(QTest::qWaitForWindowActive(newest));
    QTest::qWait(20);
    if (QGuiApplication::platformName() != "offscreen"_L1)
        QVERIFY2(activations.count <= 2, qPrintable(u"%1 activations"_s.arg(activations.count)));

    // One pixmap for all.
    QSet<qint64> icons;
    for (QDialog* box : boxes) {
        const auto* icon = box->findChild<QLabel*>(u"lblIcon"_s);
        QVERIFY(icon != nullptr);
        QVERIFY(!icon->pixmap().isNull());
        icons.insert(icon->pixmap().cacheKey());
    }
    QCOMPARE(icons.size(), 1);

    // Enter answers the newest, and it alone; the next one waiting comes up in its place and takes the
    // focus, so that Enter goes on answering.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(answered->size(), std::size_t {1});
    QCOMPARE(answered->front(), shown - 1);
    QTRY_VERIFY(
        QApplication::activeWindow() != nullptr && WidgetShowing(QApplication::activeWindow(), line(shown)) != nullptr);
    QCOMPARE(OpenMessageBoxCount(), kMostMessageBoxesShown);
    QCOMPARE(WaitingMessageBoxCount(), std::size_t {kBoxes - shown - 1});

    // A box that comes on its own later waits behind the others; every box is answered once, in the end.
    ShowMessageBoxAsync(
        line(kBoxes).toStdString(), mb::IconInformation, [answered](int) { answered->push_back(kBoxes); });
    while (answered->size() < std::size_t {kBoxes + 1}) {
        const std::size_t before = answered->size();
        // Once none is waiting, a closed box leaves the focus to the window manager, or to the user's click.
        if (WaitingMessageBoxCount() == 0 && !shownBoxes().isEmpty() && QApplication::activeWindow() == nullptr)
            shownBoxes().back()->activateWindow();
        QTRY_VERIFY2(QApplication::activeWindow() != nullptr && QApplication::focusWidget() != nullptr,
            qPrintable(u"%1 answered, %2 open, %3 waiting"_s.arg(before)
                           .arg(OpenMessageBoxCount())
                           .arg(WaitingMessageBoxCount())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY2(answered->size() == before + 1, qPrintable(u"%1 answered"_s.arg(before)));
    }
    std::vector<int> sorted = *answered;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i <= kBoxes; ++i)
        QCOMPARE(sorted[std::size_t(i)], i);
    QTRY_COMPARE(OpenMessageBoxCount(), std::size_t {0});
    QCOMPARE(WaitingMessageBoxCount(), std::size_t {0});
}

// A box taken back leaves the screen, or never comes, and its answer never runs.
void TestMessageBoxes::withdrawnBoxesCloseWithoutAnswer()
{
    const TMessageBoxHandlersGuard restore;
    InstallQtMessageBoxHandler();
    auto answered = std::make_shared<std::vector<int>>();
    constexpr int count = int(kMostMessageBoxesShown) + 2;
    std::vector<std::shared_ptr<TBoxWithdrawal>> withdrawals;
    for (int i = 0; i < count; ++i) {
        withdrawals.push_back(std::make_shared<TBoxWithdrawal>());
        ShowMessageBoxAsync(
            line(i).toStdString(), mb::IconInformation, [answered, i](int) { answered->push_back(i); },
            withdrawals.back());
    }
    QTRY_COMPARE(OpenMessageBoxCount(), kMostMessageBoxesShown);

    // A shown one goes, and the first one waiting takes its room.
    QPointer<QDialog> first = boxShowing(line(0));
    QVERIFY(first != nullptr);
    withdrawals[0]->Withdraw();
    QTRY_VERIFY(first == nullptr);
    QTRY_VERIFY(boxShowing(line(count - 2)) != nullptr);
    // One still waiting never shows.
    withdrawals[std::size_t(count - 1)]->Withdraw();
    QCOMPARE(WaitingMessageBoxCount(), std::size_t {0});
    QVERIFY(boxShowing(line(count - 2))->close());
    QTRY_COMPARE(answered->size(), std::size_t {1});
    QTest::qWait(50);
    QVERIFY(boxShowing(line(count - 1)) == nullptr);
    // Taken back before it was asked for: nothing shows.
    auto early = std::make_shared<TBoxWithdrawal>();
    early->Withdraw();
    ShowMessageBoxAsync(
        line(99).toStdString(), mb::IconInformation, [answered](int) { answered->push_back(99); }, early);
    QTest::qWait(50);
    QVERIFY(boxShowing(line(99)) == nullptr);
    QCOMPARE(*answered, std::vector<int> {count - 2});
}

int main(int argc, char** argv)
{
    // The offscreen platform activates every window it shows, whatever the window asks; the X server does not.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication app(argc, argv);
    TestMessageBoxes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_messageboxes.moc"
