#include "core/util/MessageBox.h"
#include "gui/ui/QtMessageBox.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/ShownText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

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

void TestMessageBoxes::burstTakesOneActivationAndSharesTheIcon()
{
    const TMessageBoxHandlersGuard restore;
    InstallQtMessageBoxHandler();
    auto answered = std::make_shared<std::vector<int>>();
    ActivationCounter activations;
    // As the workers of "Start downloads now" ask for them: all in one pass of the event loop.
    for (int i = 0; i < kBoxes; ++i)
        ShowMessageBoxAsync("wget  -t 0 -nc http://h/" + std::to_string(i), mb::IconInformation,
            [answered, i](int) { answered->push_back(i); });
    QTRY_COMPARE(OpenMessageBoxCount(), std::size_t {kBoxes});
    const QList<QDialog*> boxes = shownBoxes();
    QCOMPARE(boxes.size(), kBoxes);

    // The focus ends on the newest box alone, and the others did not take it on the way.
    QDialog* newest = nullptr;
    for (QDialog* box : boxes)
        if (WidgetShowing(box, u"wget  -t 0 -nc http://h/%1"_s.arg(kBoxes - 1)) != nullptr)
            newest = box;
    QVERIFY(newest != nullptr);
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

    // Enter answers the newest, and it alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(answered->size(), std::size_t {1});
    QCOMPARE(answered->front(), kBoxes - 1);
    QCOMPARE(OpenMessageBoxCount(), std::size_t {kBoxes - 1});

    // A box that comes on its own later is the newest then, and takes the focus.
    ShowMessageBoxAsync(
        "wget  -t 0 -nc http://h/later", mb::IconInformation, [answered](int) { answered->push_back(kBoxes); });
    QTRY_COMPARE(OpenMessageBoxCount(), std::size_t {kBoxes});
    QTRY_VERIFY(QApplication::activeWindow() != nullptr
        && WidgetShowing(QApplication::activeWindow(), u"wget  -t 0 -nc http://h/later"_s) != nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(answered->size(), std::size_t {2});
    QCOMPARE(answered->back(), kBoxes);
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
