// A real drag under an X server: another program drags a link onto the job list, the mouse driven by
// xdotool. Runs on the xcb platform; without a display it is skipped.
#include "core/settings/ProgramSettings.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestRealDrag final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void linkDraggedFromAnotherProgram();

private:
    // Runs xdotool with `args` while this program goes on answering the X server.
    bool Xdotool(const QStringList& args);

    QString xdotool_;
    TMainWindowFixture fx_;
    std::unique_ptr<QProcess> source_;
};

void TestRealDrag::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X display; the test command runs the tests under xvfb-run");
    if (QGuiApplication::platformName() != "xcb"_L1)
        QSKIP("needs the xcb platform");
    xdotool_ = QStandardPaths::findExecutable(u"xdotool"_s);
    if (xdotool_.isEmpty())
        QSKIP("xdotool is not installed");
    RegisterDropFormats();
}

void TestRealDrag::init()
{
    fx_.Make(TProgramSettingsValues {"/usr/bin", "/srv/downloads", true});
    fx_.MakeEditor(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    // No window manager places the windows: both are put side by side, clear of each other.
    fx_.Main()->setGeometry(300, 100, 568, 267);
    QVERIFY(fx_.Show());
}

void TestRealDrag::cleanup()
{
    if (source_ != nullptr && source_->state() != QProcess::NotRunning) {
        source_->kill();
        source_->waitForFinished(5000);
    }
    source_.reset();
    fx_.Reset();
}

bool TestRealDrag::Xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(xdotool_, args);
    if (!tool.waitForStarted(5000))
        return false;
    while (!tool.waitForFinished(10))
        QCoreApplication::processEvents();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void TestRealDrag::linkDraggedFromAnotherProgram()
{
    // Capitals, a blank and an escape that a URL parser would change: the job gets the link as sent.
    const QString url = u"https://Example.org/Real Drag/%7Euser?q=1"_s;
    source_ = std::make_unique<QProcess>();
    source_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source_->start(QStringLiteral(DRAG_SOURCE), {url, u"40"_s, u"100"_s});
    QVERIFY2(source_->waitForStarted(5000), qPrintable(source_->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(source_->canReadLine(), 10000);
    const QList<QByteArray> ready = source_->readLine().trimmed().split(' ');
    QCOMPARE(ready.size(), 3);
    QCOMPARE(ready[0], QByteArray("ready"));
    const QPoint from(ready[1].toInt(), ready[2].toInt());
    QWidget* viewport = fx_.Main()->lstvURL->viewport();
    const QPoint to = viewport->mapToGlobal(viewport->rect().center());

    // The editor opens inside the drop; it is answered from the running modal loop.
    QString shown;
    const auto at = [](QPoint p) { return QStringList {QString::number(p.x()), QString::number(p.y())}; };
    const auto drag = [&] {
        QVERIFY(Xdotool(QStringList {u"mousemove"_s} + at(from)));
        QTest::qWait(100);
        QVERIFY(Xdotool({u"mousedown"_s, u"1"_s}));
        QTest::qWait(200);
        constexpr int steps = 25;
        for (int i = 1; i <= steps; ++i) {
            QVERIFY(Xdotool(QStringList {u"mousemove"_s} + at(from + (to - from) * i / steps)));
            QTest::qWait(30);
        }
        // A few small moves over the list, so that the target's answer reaches the source before the release.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(Xdotool(QStringList {u"mousemove"_s} + at(to + QPoint(i % 2, 0))));
            QTest::qWait(50);
        }
        QVERIFY(Xdotool({u"mouseup"_s, u"1"_s}));
        // The drop, and the editor it opens, come after the release: waiting for them is part of the flow.
        QTRY_COMPARE_WITH_TIMEOUT(fx_.Main()->Jobs().rowCount(), 1, 15000);
    };
    if (!DriveModal(fx_.Editor(), drag, [&] {
            shown = fx_.Editor()->edtURL->text();
            fx_.Editor()->btnAdd->click();
        }))
        return;
    QCOMPARE(shown, url);
    QCOMPARE(fx_.Main()->Jobs().CaptionAt(0), url);
    QCOMPARE(fx_.Main()->Jobs().RecordAt(0)->URL, url.toStdString());
    QVERIFY(fx_.Main()->DropURLTarget.DroppedURL.empty());

    QTRY_VERIFY_WITH_TIMEOUT(source_->canReadLine(), 10000);
    QCOMPARE(source_->readLine().trimmed(), QByteArray("done ") + QByteArray::number(int(Qt::LinkAction)));
    QTRY_COMPARE_WITH_TIMEOUT(source_->state(), QProcess::NotRunning, 10000);
    QCOMPARE(source_->exitCode(), 0);
}

int main(int argc, char** argv)
{
    // The tests' environment chooses the offscreen platform; a real drag needs the X server.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    TApplication app(argc, argv);
    TestRealDrag test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_realdrag.moc"
