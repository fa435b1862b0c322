#include "core/util/InstanceMessage.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/main/LocaleFormat.h"
#include "gui/main/OneInstance.h"
#include "gui/main/Startup.h"
#include "platform/Paths.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MainWindowFixture.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#include <utility>

using namespace Qt::StringLiterals;

namespace {
bool Listening(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(200);
}
} // namespace

// The program's own start-up against an instance in this test: a real second process hands its URLs over.
class TestOneInstance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartHandsItsURLsInOrder();
    void urlsWaitForAModalWindowAndOKAddsTheJob();
    void secondStartWithoutURLOnlyRaises();
    void tooManyURLsAreRefused();
    void garbageIsDropped_data();
    void garbageIsDropped();
    void firstOneKilledLeavesTheNameToTheNext();
    void twoStartsAtOnceMakeOneInstance();
    void socketOfAnotherUserIsNotUsed();

private:
    // Closes every job editor that opens, with Cancel, after noting its URL field; an editor stays open
    // while `hold` says so.
    void WatchEditor(std::function<bool()> hold = {});
    // Starts the program with `arguments`; true when it ended with 0 within `ms`.
    static bool SecondStart(const QStringList& arguments, int ms = 10000);

    QTemporaryDir runtime_;
    QString name_;
    TMainWindowFixture fx_;
    std::unique_ptr<TOneInstance> instance_;
    QStringList shown_; // the URL field of every editor that opened
    QTimer* watch_ = nullptr;
    bool noted_ = false; // the open editor's URL is in shown_
    QStringList accepted_; // URLs whose editor the watcher closes with OK
};

void TestOneInstance::initTestCase()
{
#ifndef Q_OS_WIN
    // The program started by the test finds this instance by the session's runtime folder.
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
#endif
    name_ = QString::fromStdString(platform::InstanceSocketName());
}

void TestOneInstance::init()
{
    fx_.Make(TProgramSettingsValues {"/usr/bin", "/srv/downloads", true});
    fx_.MakeEditor(FormatSettingsFromLocale(QLocale::system()));
    QVERIFY(fx_.Show());
    shown_.clear();
    accepted_.clear();
    instance_ = std::make_unique<TOneInstance>(name_);
    QString error;
    QCOMPARE(instance_->Claim({}, error), TOneInstance::Outcome::First);
    ConnectOneInstance(*instance_, *fx_.Main());
}

void TestOneInstance::cleanup()
{
    delete watch_;
    watch_ = nullptr;
    instance_.reset();
    fx_.Reset();
}

void TestOneInstance::WatchEditor(std::function<bool()> hold)
{
    noted_ = false;
    watch_ = new QTimer;
    connect(watch_, &QTimer::timeout, watch_, [this, hold = std::move(hold)] {
        TfrmDownloadOptions* editor = fx_.Editor();
        if (QApplication::activeModalWidget() != editor)
            return;
        if (!noted_)
            shown_ << editor->edtURL->text();
        noted_ = true;
        if (hold && hold())
            return;
        noted_ = false;
        (accepted_.contains(editor->edtURL->text()) ? editor->btnAdd : editor->btnClose)->click();
    });
    watch_->start(20);
}

bool TestOneInstance::SecondStart(const QStringList& arguments, int ms)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(DRAVOLT), arguments);
    // The first one answers from its event loop, so this one waits in it.
    while (program.state() != QProcess::NotRunning && clock.elapsed() < ms)
        QTest::qWait(10);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 && clock.elapsed() < ms;
}

// Each URL fills the editor as given, one editor after the other; those that come while one is open wait.
void TestOneInstance::secondStartHandsItsURLsInOrder()
{
    const QStringList first {u"http://h/a?x=1&y=2"_s, u"ftp://h/a b/\u00e4\u4e0b"_s, u"-dash"_s};
    QProcess one;
    QProcess two;
    QElapsedTimer clock;
    clock.start();
    qint64 oneTook = -1;
    qint64 twoTook = -1;
    one.start(QStringLiteral(DRAVOLT), {first[0], first[1], u"--"_s, first[2]});
    connect(&one, &QProcess::finished, this, [&] { oneTook = clock.elapsed(); });
    // The first editor stays open until a third start has handed over its URL.
    WatchEditor([&] {
        if (two.state() == QProcess::NotRunning && twoTook < 0) {
            clock.restart();
            connect(&two, &QProcess::finished, this, [&] { twoTook = clock.elapsed(); });
            two.start(QStringLiteral(DRAVOLT), {u"http://h/later"_s});
        }
        return twoTook < 0;
    });
    QTRY_COMPARE_WITH_TIMEOUT(shown_, first + QStringList {u"http://h/later"_s}, 20000);
    QTest::qWait(100);
    QCOMPARE(shown_.size(), 4);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0); // every one was cancelled
    // Both ended at once with 0, the second while the editor was open.
    QCOMPARE(one.exitCode(), 0);
    QCOMPARE(two.exitCode(), 0);
    QVERIFY2(oneTook >= 0 && oneTook < 5000 && twoTook >= 0 && twoTook < 5000,
        qPrintable(u"%1 ms, %2 ms"_s.arg(oneTook).arg(twoTook)));
}

// The editor does not open over another modal window; once that closes, OK makes a job of the URL.
void TestOneInstance::urlsWaitForAModalWindowAndOKAddsTheJob()
{
    QDialog other(fx_.Main());
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &other);
    accepted_ = {u"http://h/kept"_s};
    WatchEditor();
    fx_.Main()->OpenURLs({u"http://h/kept"_s, u"http://h/skipped"_s});
    QTest::qWait(400);
    QCOMPARE(shown_, QStringList());
    other.close();
    QTRY_COMPARE(shown_, (QStringList {u"http://h/kept"_s, u"http://h/skipped"_s}));
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    QCOMPARE(fx_.Main()->Jobs().RecordAt(0)->URL, "http://h/kept");
}

void TestOneInstance::secondStartWithoutURLOnlyRaises()
{
    WatchEditor();
    fx_.Main()->showMinimized();
    QTRY_VERIFY(fx_.Main()->isMinimized());
    QVERIFY(SecondStart({}));
    QTRY_VERIFY(!fx_.Main()->isMinimized());
    QVERIFY(fx_.Main()->isVisible());
    QTest::qWait(100);
    QCOMPARE(shown_, QStringList());
}

// More URLs than one message holds: the second start says so and ends with 1, opening no window of its
// own; the running one gets none of them.
void TestOneInstance::tooManyURLsAreRefused()
{
    WatchEditor();
    QStringList urls;
    for (std::size_t i = 0; i <= instance::kMaxURLs; ++i)
        urls << u"http://h/%1"_s.arg(i);
    QProcess program;
    program.start(QStringLiteral(DRAVOLT), urls);
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
    QCOMPARE(program.exitCode(), 1);
    const QString told = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(told.contains(u"Too many or too long URLs"_s), qPrintable(told));
    QTest::qWait(100);
    QCOMPARE(shown_, QStringList());
}

void TestOneInstance::garbageIsDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("another protocol") << "GET / HTTP/1.0\r\n\r\n"_ba;
    QTest::newRow("oversize") << QByteArray(instance::kMagic.data()) + "\x7f\xff\xff\xff"_ba;
    QTest::newRow("bad UTF-8") << QByteArray(instance::kMagic.data()) + QByteArray("\0\0\0\x05\0\0\0\x01\xff", 9);
}

// Whoever connects with something else is cut off unanswered; the instance goes on taking URLs.
void TestOneInstance::garbageIsDropped()
{
    QFETCH(QByteArray, bytes);
    QSignalSpy reached(instance_.get(), &TOneInstance::Reached);
    QLocalSocket socket;
    socket.connectToServer(name_);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(bytes);
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(socket.readAll(), QByteArray());
    QCOMPARE(reached.size(), 0);
    WatchEditor();
    QVERIFY(SecondStart({u"http://h/x"_s}));
    QTRY_COMPARE(shown_, QStringList {u"http://h/x"_s});
}

// A program killed with SIGKILL leaves its socket; the next start takes the name over and is the instance.
void TestOneInstance::firstOneKilledLeavesTheNameToTheNext()
{
    instance_.reset();
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(DRAVOLT));
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(name_), 10000);
    first.kill();
    QVERIFY(first.waitForFinished());
#ifndef Q_OS_WIN
    QVERIFY(QFile::exists(name_)); // the socket file is left behind
#endif
    instance_ = std::make_unique<TOneInstance>(name_);
    QString error;
    QCOMPARE(instance_->Claim({}, error), TOneInstance::Outcome::First);
    ConnectOneInstance(*instance_, *fx_.Main());
    WatchEditor();
    QVERIFY(SecondStart({u"http://h/after"_s}));
    QTRY_COMPARE(shown_, QStringList {u"http://h/after"_s});
}

// Started together with no instance there, one of two programs keeps running and the other hands over.
void TestOneInstance::twoStartsAtOnceMakeOneInstance()
{
    instance_.reset();
    for (int round = 0; round < 3; ++round) {
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(DRAVOLT));
        b.start(QStringLiteral(DRAVOLT));
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 10000);
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& running = &ended == &a ? b : a;
        QCOMPARE(ended.exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        QVERIFY(running.waitForFinished());
    }
}

// A program of another user that put its socket at the name in a shared folder gets no URL, nor is its
// socket removed: this start runs on its own.
void TestOneInstance::socketOfAnotherUserIsNotUsed()
{
#ifdef Q_OS_WIN
    QSKIP("the pipe takes the user's access rules");
#else
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString name = runtime_.filePath(u"other"_s);
    TOneInstance other(name);
    QString error;
    QCOMPARE(other.Claim({}, error), TOneInstance::Outcome::First);
    QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
    QSignalSpy reached(&other, &TOneInstance::Reached);
    TOneInstance mine(name);
    QCOMPARE(mine.Claim({u"http://h/secret"_s}, error), TOneInstance::Outcome::Alone);
    QVERIFY2(error.contains(u"another user"_s), qPrintable(error));
    QTest::qWait(100);
    QCOMPARE(reached.size(), 0);
    QVERIFY(Listening(name));
#endif
}

MARLOBE_GUI_TEST_MAIN(TestOneInstance)
#include "tst_oneinstance.moc"
