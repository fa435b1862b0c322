#include "core/jobs/DownloadThread.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/ArgvQuote.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/main/JobListView.h"
#include "gui/main/OutputWindow.h"
#include "gui/main/ProgressText.h"
#include "gui/ui/HelpSystem.h"
#include "platform/ProcessRunner.h"
#include "tests/support/FakeWgetLog.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Real processes get time enough on a loaded machine.
constexpr int kProcessTimeout = 20'000;
// The exit probe gives up on its own waits after 10 s each; this only catches a probe that hangs.
constexpr int kProbeTimeout = 30'000;

const QByteArray kTextPath = "/files/text.txt";
const QByteArray kBinaryPath = "/files/binary.bin";
const QByteArray kEmptyPath = "/files/empty";
const QByteArray kSlowPath = "/files/slow.bin";
const QByteArray kMissingPath = "/files/missing.txt";

constexpr int kSlowPieces = 8;

const QByteArray kTextBody = "Marlobe fetched this line.\n";

QByteArray BinaryBody()
{
    // Every byte value, line ends of both kinds and NULs: nothing on the way may treat it as text.
    QByteArray body;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value)
            body.append(static_cast<char>(value));
        body.append("\r\n\n\r\0\0", 6);
    }
    return body;
}

QByteArray SlowBody()
{
    QByteArray body;
    for (int i = 0; body.size() < 48 * 1024; ++i)
        body.append(QByteArray::number(i)).append('\n');
    return body;
}

const QString kNotFoundTip = u"Wget exited with code 8: the server issued an error response"_s;

std::optional<QStringList> Args(const QStringList& args)
{
    return args;
}

std::optional<QByteArray> Bytes(const QByteArray& bytes)
{
    return bytes;
}

// The process ids whose command line holds `text`.
QStringList ProcessesNaming(const QString& text)
{
    QStringList found;
    const QByteArray wanted = text.toUtf8();
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
        if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            found << pid;
    }
    return found;
}

QStringList Replaced(QStringList values, const QString& tmp)
{
    for (QString& value : values)
        value.replace(u"@TMP@"_s, tmp);
    return values;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestRealWget final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void downloadThroughTheEditor_data();
    void downloadThroughTheEditor();
    void missingWgetFailsAtOnce();
    void startingTwiceRunsWgetTwice();
    void everyValueArrivesAsOneArgument_data();
    void everyValueArrivesAsOneArgument();
    void consoleRunsWgetInATerminal_data();
    void consoleRunsWgetInATerminal();
    void exitDuringADownload_data();
    void exitDuringADownload();
    void progressReachesTheList_data();
    void progressReachesTheList();
    void stopThenContinue();

private:
    // Makes a job through File > New item: the editor reset, the URL and target folder set, `more` done,
    // and OK. False when a check failed.
    [[nodiscard]] bool AddJob(
        const QString& url, const QString& targetDir, const std::function<void(TfrmDownloadOptions&)>& more = {});
    // Item > Start on a row, by its shortcut on the job list.
    void start(int row);
    // A terminal of xterm's form that writes what its window shows into a file in the folder it returns:
    // the terminal's side of the helper's relay. It needs no X server, only a DISPLAY for the runner to open
    // a terminal at all. Empty when it could not be made.
    QString UseRecordingTerminal();
    // A folder (under the test's folder) holding a copy of the fake Wget under Wget's own name.
    QString FakeWgetDir(const QString& name = u"fake wget"_s);
    QString StatusAt(int row) const { return fx_.Main()->Jobs().StatusAt(row); }
    QString Tmp() const { return dir_->path(); }
    QString Url(const QByteArray& path) const { return server_->Url(QString::fromLatin1(path)); }

    QString wgetDir_;
    QString xterm_;
    QString xdotool_;
    QByteArray display_;
    QByteArray path_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TLoopbackHttpServer> server_;
    TMainWindowFixture fx_;
};

void TestRealWget::initTestCase()
{
    const QString wget = QStandardPaths::findExecutable(u"wget"_s);
    QVERIFY2(!wget.isEmpty(), "GNU Wget is not installed; scripts/dev.sh installs it");
    wgetDir_ = QFileInfo(wget).absolutePath();
    QVERIFY2(QFile::exists(QStringLiteral(FAKE_WGET)), FAKE_WGET);
    QVERIFY2(QFile::exists(QStringLiteral(CONSOLE_HELPER)), CONSOLE_HELPER);
    QVERIFY2(QFile::exists(QStringLiteral(EXIT_PROBE)), EXIT_PROBE);
    if (const QString xterm = QStandardPaths::findExecutable(u"xterm"_s); !xterm.isEmpty())
        xterm_ = QFileInfo(xterm).canonicalFilePath();
    xdotool_ = QStandardPaths::findExecutable(u"xdotool"_s);
    display_ = qgetenv("DISPLAY");
    path_ = qgetenv("PATH");
}

void TestRealWget::init()
{
    // Without a display the runner starts Wget directly; only the terminal test brings the display back.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("PATH", path_);
    for (const char* name : {"FAKE_WGET_LOG", "FAKE_WGET_SLEEP_MS", "FAKE_WGET_EXIT", "FAKE_TERMINAL_DIR"})
        qunsetenv(name);
    platform::SetConsoleHelperPath(CONSOLE_HELPER);

    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    server_ = std::make_unique<TLoopbackHttpServer>();
    QVERIFY2(server_->Listen(), qPrintable(server_->ErrorString()));
    server_->Serve(kTextPath, kTextBody);
    server_->Serve(kBinaryPath, BinaryBody());
    server_->Serve(kEmptyPath, QByteArray());
    server_->ServeSlowly(kSlowPath, SlowBody(), kSlowPieces, 150ms);

    fx_.Make(TProgramSettingsValues {wgetDir_.toStdString(), "", false});
    fx_.MakeEditor(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    QVERIFY(fx_.Show());
}

void TestRealWget::cleanup()
{
    // Boxes still held are abandoned with the window; a Wget already started is waited for, so that no
    // worker outlives the test.
    fx_.CloseWindows();
    QTRY_COMPARE_WITH_TIMEOUT(TDownloadThread::LiveCount(), 0, kProcessTimeout);
    fx_.Reset();
    server_.reset();
    dir_.reset();
    if (display_.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display_);
    qputenv("PATH", path_);
    platform::SetConsoleHelperPath(CONSOLE_HELPER);
}

bool TestRealWget::AddJob(
    const QString& url, const QString& targetDir, const std::function<void(TfrmDownloadOptions&)>& more)
{
    const int rows = fx_.Main()->Jobs().rowCount();
    if (!DriveModal(
            fx_.Editor(), [this] { fx_.Main()->mnuFileNewitemClick(); },
            [&] {
                fx_.Editor()->edtURL->setText(url);
                fx_.Editor()->edtTargetDir->setText(targetDir);
                if (more)
                    more(*fx_.Editor());
                if (!QTest::currentTestFailed())
                    fx_.Editor()->btnAdd->click();
            }))
        return false;
    return QTest::qCompare(fx_.Main()->Jobs().rowCount(), rows + 1, "rowCount()", "rows + 1", __FILE__, __LINE__);
}

void TestRealWget::start(int row)
{
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(row, 0));
    fx_.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_S, Qt::ControlModifier);
}

QString TestRealWget::UseRecordingTerminal()
{
    const QString dir = Tmp() + u"/terminal"_s;
    const QString terminal = dir + u"/x-terminal-emulator"_s;
    if (!QDir().mkpath(dir) || !QFile::copy(QStringLiteral(FAKE_TERMINAL), terminal)
        || !QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner))
        return {};
    qputenv("FAKE_TERMINAL_DIR", QFile::encodeName(dir));
    qputenv("PATH", QFile::encodeName(dir) + ':' + path_);
    qputenv("DISPLAY", "fake-display:0");
    return dir;
}

QString TestRealWget::FakeWgetDir(const QString& name)
{
    const QString dir = Tmp() + u'/' + name;
    if (!QDir().mkpath(dir) || !QFile::copy(QStringLiteral(FAKE_WGET), dir + u"/wget"_s))
        return {};
    return dir;
}

void TestRealWget::downloadThroughTheEditor_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<std::optional<QByteArray>>("file"); // what the target folder holds at the end
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");

    QTest::newRow("text") << kTextPath << Bytes(kTextBody) << u"Done"_s << QString();
    QTest::newRow("binary") << kBinaryPath << Bytes(BinaryBody()) << u"Done"_s << QString();
    QTest::newRow("empty") << kEmptyPath << Bytes({}) << u"Done"_s << QString();
    QTest::newRow("slow, in pieces") << kSlowPath << Bytes(SlowBody()) << u"Done"_s << QString();
    QTest::newRow("404") << kMissingPath << std::optional<QByteArray>() << u"Failed"_s << kNotFoundTip;
}

void TestRealWget::downloadThroughTheEditor()
{
    QFETCH(QByteArray, path);
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    const QString target = Tmp() + u"/downloads"_s;
    QVERIFY(QDir().mkpath(target));
    const QString saved = target + u'/' + QFileInfo(QString::fromLatin1(path)).fileName();

    if (!AddJob(Url(path), target))
        return;
    fx_.Boxes()->HoldAsync(true);
    start(0);
    QCOMPARE(StatusAt(0), u"Running"_s);
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    const TMessageBoxRequest box = fx_.Boxes()->AsyncRequests().front();
    QCOMPARE(box.flags & mb::IconMask, mb::IconInformation);
    QCOMPARE(
        QString::fromStdString(box.text), u"%1/wget  -t 0 -nc -P %2 --proxy=off %3"_s.arg(wgetDir_, target, Url(path)));
    // Nothing is fetched while the box is open.
    QCOMPARE(StatusAt(0), u"Running"_s);
    QVERIFY(server_->Requests().isEmpty());

    // What the row says while the slow body is still on its way, and what the file holds the moment the
    // row's status changes.
    QStringList statusWhileSending;
    std::optional<QByteArray> fileAtChange;
    QString statusAtChange;
    const QObject watching; // ends the watching with this function
    connect(server_.get(), &TLoopbackHttpServer::SlowPieceSent, &watching, [&](int piece, int pieces) {
        if (piece < pieces)
            statusWhileSending << StatusAt(0);
    });
    connect(&fx_.Main()->Jobs(), &QAbstractItemModel::dataChanged, &watching, [&] {
        if (statusAtChange.isEmpty() && StatusAt(0) != u"Running"_s) {
            statusAtChange = StatusAt(0);
            fileAtChange = ExistingFileBytes(saved);
        }
    });

    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), status, kProcessTimeout);
    QCOMPARE(statusAtChange, status);
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), tip);
    QCOMPARE(fileAtChange, file);
    QCOMPARE(server_->Requests(), QList<QByteArray> {"GET " + path + " HTTP/1.1"});
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), file ? qsizetype {1} : qsizetype {0});
    if (path == kSlowPath)
        QCOMPARE(statusWhileSending, QStringList(kSlowPieces - 1, u"Running"_s));
}

void TestRealWget::missingWgetFailsAtOnce()
{
    const QString missing = Tmp() + u"/no wget here"_s;
    fx_.Settings()->SetWgetDir(missing.toStdString());
    if (!AddJob(Url(kTextPath), Tmp()))
        return;
    start(0);
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), u"Failed"_s, kProcessTimeout);
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), u"cannot start %1/wget: no such file"_s.arg(missing));
    QVERIFY(server_->Requests().isEmpty());
}

void TestRealWget::startingTwiceRunsWgetTwice()
{
    // With Overwrite ticked Wget gets no -nc and keeps the first file, saving the second as text.txt.1:
    // each run leaves a file of its own, and the server sees each.
    if (!AddJob(Url(kTextPath), Tmp(), [](TfrmDownloadOptions& d) { d.chkNoClobber->setChecked(true); }))
        return;
    fx_.Boxes()->HoldAsync(true);
    start(0);
    start(0);
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {2});
    const std::vector<TMessageBoxRequest> shown = fx_.Boxes()->AsyncRequests();
    QCOMPARE(shown[0].text, shown[1].text);
    QVERIFY(!QString::fromStdString(shown[0].text).contains(u" -nc "_s));

    // One after the other, so that which run writes which file is known.
    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), u"Done"_s, kProcessTimeout);
    QCOMPARE(server_->Requests().size(), 1);
    QCOMPARE(ExistingFileBytes(Tmp() + u"/text.txt"_s), Bytes(kTextBody));
    QVERIFY(!QFile::exists(Tmp() + u"/text.txt.1"_s));

    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE_WITH_TIMEOUT(TDownloadThread::LiveCount(), 0, kProcessTimeout);
    QCOMPARE(server_->Requests().size(), 2);
    QCOMPARE(ExistingFileBytes(Tmp() + u"/text.txt.1"_s), Bytes(kTextBody));
    QCOMPARE(StatusAt(0), u"Done"_s);
}

void TestRealWget::everyValueArrivesAsOneArgument_data()
{
    QTest::addColumn<QString>("wgetFolder"); // below the test's folder
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("accept");
    QTest::addColumn<QStringList>("reject");
    QTest::addColumn<QString>("targetDir");
    QTest::addColumn<QStringList>("expected"); // @TMP@ is the test's folder

    const QString nasty = u"http://127.0.0.1/a b\"c;$(touch @TMP@/pwned1)|touch @TMP@/pwned2`touch @TMP@/pwned3`"_s;
    QTest::newRow("every kind of value") << u"fake wget"_s << nasty << true << QStringList {u"a b"_s, u"\"c\""_s}
                                         << QStringList {u"C:\\tmp\\*.bak"_s, u"x\ty\\"_s} << u"@TMP@/my dir\\"_s
                                         << QStringList {u"-t"_s, u"0"_s, u"-nc"_s, u"-r"_s, u"-l"_s, u"1"_s, u"-A"_s,
                                                u"a b,\"c\""_s, u"-R"_s, u"C:\\tmp\\*.bak,x\ty\\"_s, u"-P"_s,
                                                u"@TMP@/my dir\\"_s, u"--proxy=off"_s, nasty};
    QTest::newRow("backslashes before quotes")
        << u"fake wget"_s << u"http://h/\\\"\\\\\""_s << true << QStringList {u"\\"_s, u"\\\""_s}
        << QStringList {u"\\\\"_s} << u"@TMP@/\\\\"_s
        << QStringList {u"-t"_s, u"0"_s, u"-nc"_s, u"-r"_s, u"-l"_s, u"1"_s, u"-A"_s, u"\\,\\\""_s, u"-R"_s, u"\\\\"_s,
               u"-P"_s, u"@TMP@/\\\\"_s, u"--proxy=off"_s, u"http://h/\\\"\\\\\""_s};
    // Lists are sent only with Recurse on; a URL that looks like an option comes after "--".
    QTest::newRow("a URL like an option")
        << u"fake wget"_s << u"-e robots=off"_s << false << QStringList {u"x"_s} << QStringList() << QString()
        << QStringList {u"-t"_s, u"0"_s, u"-nc"_s, u"--proxy=off"_s, u"--"_s, u"-e robots=off"_s};
    // A quote is legal in a POSIX folder name: the program path must not end at it, nor turn the quoting
    // of the values after it inside out.
    const QString hostile = u"http://h/x\" --execute=x -O @TMP@/pwned1"_s;
    const QStringList hostileArgs = {u"-t"_s, u"0"_s, u"-nc"_s, u"-r"_s, u"-l"_s, u"1"_s, u"-A"_s, u"a\" -O b"_s,
        u"-R"_s, u"c d\\"_s, u"-P"_s, u"@TMP@/t \"u\\"_s, u"--proxy=off"_s, hostile};
    for (const char* folder : {"q/a\"b c", "q/a\"b", "q/\"", "q/a b\\\"c\\", "q/\\\"\\ \"\""})
        QTest::addRow("Wget folder %s", folder)
            << QString::fromUtf8(folder) << hostile << true << QStringList {u"a\" -O b"_s} << QStringList {u"c d\\"_s}
            << u"@TMP@/t \"u\\"_s << hostileArgs;
}

void TestRealWget::everyValueArrivesAsOneArgument()
{
    QFETCH(QString, wgetFolder);
    QFETCH(QString, url);
    QFETCH(bool, recurse);
    QFETCH(QStringList, accept);
    QFETCH(QStringList, reject);
    QFETCH(QString, targetDir);
    QFETCH(QStringList, expected);
    const QString dir = FakeWgetDir(wgetFolder);
    QVERIFY(!dir.isEmpty());
    fx_.Settings()->SetWgetDir(dir.toStdString());
    const QString log = Tmp() + u"/argv"_s;
    qputenv("FAKE_WGET_LOG", QFile::encodeName(log));

    if (!AddJob(
            url.replace(u"@TMP@"_s, Tmp()), QString(targetDir).replace(u"@TMP@"_s, Tmp()), [&](TfrmDownloadOptions& d) {
                d.chkRecurse->setChecked(recurse);
                d.lstbAccept->addItems(accept);
                d.lstbReject->addItems(reject);
            }))
        return;
    fx_.Boxes()->HoldAsync(true);
    start(0);
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    const QString shown = QString::fromStdString(fx_.Boxes()->AsyncRequests().front().text);
    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), u"Done"_s, kProcessTimeout);
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), QString());
    QCOMPARE(ReadFakeWgetLog(log), Args(Replaced(expected, Tmp())));
    // The box shows what ran: read by the quoting rules of the values, it gives back the program path and
    // every argument.
    QStringList read;
    for (const std::string& arg : SplitCommandLine("x " + shown.toStdString()))
        read << QString::fromStdString(arg);
    QCOMPARE(read, (QStringList {u"x"_s, dir + u"/wget"_s} + Replaced(expected, Tmp())));
    // So does the status-bar preview, after "wget".
    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    read.clear();
    for (const std::string& arg : SplitCommandLine(fx_.Main()->PanelText(1).toStdString()))
        read << QString::fromStdString(arg);
    QCOMPARE(read, (QStringList {u"wget"_s} + Replaced(expected, Tmp())));
    for (const char* name : {"pwned1", "pwned2", "pwned3"})
        QVERIFY2(!QFile::exists(Tmp() + u'/' + QLatin1String(name)), name);
}

void TestRealWget::consoleRunsWgetInATerminal_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("closeWindow"); // while the body is on its way, as xkill does
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");

    QTest::newRow("slow download") << kSlowPath << false << Bytes(SlowBody()) << u"Done"_s << QString();
    QTest::newRow("404") << kMissingPath << false << std::optional<QByteArray>() << u"Failed"_s << kNotFoundTip;
    // The download ends with its window: no Wget goes on in the background.
    QTest::newRow("window closed during the download")
        << kSlowPath << true << std::optional<QByteArray>() << u"Failed"_s << u"the terminal window was closed"_s;
}

void TestRealWget::consoleRunsWgetInATerminal()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, closeWindow);
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    if (display_.isEmpty())
        QSKIP("needs an X display and DISPLAY is unset; scripts/dev.sh test runs the suite under xvfb-run");
    QVERIFY2(!xterm_.isEmpty(), "xterm is not installed; scripts/dev.sh installs it");
    QVERIFY2(!xdotool_.isEmpty(), "xdotool is not installed; scripts/dev.sh installs it");

    // The terminal is xterm whatever the machine's x-terminal-emulator is; its window is titled with the
    // job's URL, whose port is this test's own: no other test's window can be taken for ours.
    const QString terminalDir = Tmp() + u"/terminal"_s;
    QVERIFY(QDir().mkpath(terminalDir));
    QVERIFY(QFile::link(xterm_, terminalDir + u"/x-terminal-emulator"_s));
    const QString helperName = u"marlobe-console-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString helper = Tmp() + u'/' + helperName;
    QVERIFY(QFile::link(QStringLiteral(CONSOLE_HELPER), helper));
    platform::SetConsoleHelperPath(helper.toStdString());
    qputenv("PATH", QFile::encodeName(terminalDir) + ':' + path_);
    qputenv("DISPLAY", display_);

    // Wget starts in the program's folder, where it would leave "wget-log".
    const QString working = Tmp() + u"/working"_s;
    QVERIFY(QDir().mkpath(working));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working));
    const auto restoreFolder = qScopeGuard([&before] { QDir::setCurrent(before); });

    // The titles of all xterm windows; ours is the one named after the job's URL.
    const QByteArray title = Url(path).toUtf8();
    const auto xdotool = [&](const QStringList& args) {
        QProcess run;
        run.start(xdotool_, args);
        return run.waitForFinished(kProcessTimeout) ? run.readAllStandardOutput() : QByteArray();
    };
    const auto windowShown = [&] {
        return xdotool({u"search"_s, u"--class"_s, u"xterm"_s, u"getwindowname"_s, u"%@"_s})
            .split('\n')
            .contains(title);
    };
    // Only our window has the URL for its name; xdotool takes a pattern, which the URL's dots still match.
    const QStringList ourWindow = {u"search"_s, u"--name"_s, u'^' + Url(path) + u'$'};
    bool windowSeen = false;
    bool windowClosed = false;
    const QString saved = Tmp() + u'/' + QFileInfo(QString::fromLatin1(path)).fileName();
    std::optional<QByteArray> fileAtChange;
    QString statusAtChange;
    const QObject watching; // ends the watching with this function
    connect(server_.get(), &TLoopbackHttpServer::SlowPieceSent, &watching, [&](int piece, int pieces) {
        if (piece < pieces && !windowSeen)
            windowSeen = windowShown();
        if (closeWindow && windowSeen && !windowClosed) {
            xdotool(ourWindow + QStringList {u"windowkill"_s});
            windowClosed = true;
        }
    });
    connect(&fx_.Main()->Jobs(), &QAbstractItemModel::dataChanged, &watching, [&] {
        if (statusAtChange.isEmpty() && StatusAt(0) != u"Running"_s) {
            statusAtChange = StatusAt(0);
            fileAtChange = ExistingFileBytes(saved);
        }
    });

    if (!AddJob(Url(path), Tmp()))
        return;
    start(0);
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), status, kProcessTimeout);
    QCOMPARE(statusAtChange, status);
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), tip);
    if (closeWindow) {
        // Wget ended with its window, before the whole body had come; nothing of it runs on.
        QVERIFY(windowClosed);
        QVERIFY(fileAtChange != Bytes(SlowBody()));
        QVERIFY2(ProcessesNaming(Url(path)).isEmpty(), qPrintable(ProcessesNaming(Url(path)).join(u", "_s)));
    } else {
        QCOMPARE(fileAtChange, file);
    }
    QVERIFY(!QFile::exists(working + u"/wget-log"_s));
    QCOMPARE(server_->Requests(), QList<QByteArray> {"GET " + path + " HTTP/1.1"});
    if (path == kSlowPath)
        QVERIFY2(windowSeen, "no xterm window appeared while Wget ran");
    if (status == u"Failed"_s && !closeWindow) {
        // A failure keeps the window open for the user to read; the test closes it.
        QVERIFY2(windowShown(), "the window of a failed download did not stay");
        xdotool(ourWindow + QStringList {u"windowkill"_s});
    }
}

void TestRealWget::exitDuringADownload_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("wgetRuns");
    QTest::newRow("Wget running") << u"running"_s << true;
    QTest::newRow("box still open") << u"box-open"_s << false;
}

void TestRealWget::exitDuringADownload()
{
    QFETCH(QString, mode);
    QFETCH(bool, wgetRuns);

    // A Wget stand-in that says when it has started and then waits for the gate, which is opened only
    // once the program has ended: what it logs afterwards was done by a Wget that outlived the program.
    const QString wgetDir = Tmp() + u"/wget"_s;
    QVERIFY(QDir().mkpath(wgetDir));
    const QString started = Tmp() + u"/started"_s;
    const QString gate = Tmp() + u"/gate"_s;
    const QString log = Tmp() + u"/log"_s;
    const QString script = u"#!/bin/sh\n"
                           u": > '%1'\n"
                           u"while [ ! -e '%2' ]; do\n"
                           u"  [ -d '%3' ] || exit 1\n" // the test is gone; so is the need to wait
                           u"  sleep 0.05\n"
                           u"done\n"
                           u"exec '%4' \"$@\"\n"_s.arg(started, gate, Tmp(), QStringLiteral(FAKE_WGET));
    QVERIFY(WriteExecutable(wgetDir + u"/wget"_s, script.toUtf8()));

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"FAKE_WGET_LOG"_s, log);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    probe.setProcessEnvironment(environment);
    probe.setStandardOutputFile(Tmp() + u"/probe.out"_s);
    probe.setStandardErrorFile(Tmp() + u"/probe.err"_s);
    probe.start(QStringLiteral(EXIT_PROBE), {mode, wgetDir, started});
    QVERIFY2(probe.waitForFinished(kProbeTimeout), "the program did not end by itself");
    const QByteArray errors = FileBytes(Tmp() + u"/probe.err"_s);
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(probe.exitCode() == 0, errors.constData());
    QCOMPARE(QFile::exists(started), wgetRuns);
    QVERIFY(!QFile::exists(log));

    QFile gateFile(gate);
    QVERIFY(gateFile.open(QIODevice::WriteOnly));
    gateFile.close();
    if (wgetRuns) {
        QTRY_COMPARE_WITH_TIMEOUT(ReadFakeWgetLog(log),
            Args({u"-t"_s, u"0"_s, u"-nc"_s, u"--proxy=off"_s, u"http://127.0.0.1:9/probe"_s}), kProcessTimeout);
    } else {
        // The program is gone, so nothing of it can start Wget any more; a Wget started in its last moment
        // would show within this time.
        QTest::qWait(2000);
        QVERIFY(!QFile::exists(started));
        QVERIFY(!QFile::exists(log));
    }
}

void TestRealWget::progressReachesTheList_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("inTerminal");
    for (const bool terminal : {true, false}) {
        const char* how = terminal ? "in a terminal" : "without a terminal";
        QTest::addRow("trickled file, %s", how) << kSlowPath << terminal;
        QTest::addRow("404, %s", how) << kMissingPath << terminal;
    }
}

void TestRealWget::progressReachesTheList()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, inTerminal);
    const bool found = path != kMissingPath;
    fx_.Settings()->SetShowTerminal(inTerminal);
    const QString terminalDir = UseRecordingTerminal();
    QVERIFY(!terminalDir.isEmpty());
    // Long enough for Wget to print a time left, which it does after a few seconds.
    const QByteArray body = SlowBody();
    server_->ServeSlowly(kSlowPath, body, 32, 200ms);

    const TJobListModel& jobs = fx_.Main()->Jobs();
    QList<int> percents;
    QList<int> lefts;
    const QObject watching; // ends the watching with this function
    connect(&jobs, &QAbstractItemModel::dataChanged, &watching, [&] {
        if (const TJobListModel::Progress* p = jobs.ProgressAt(0)) {
            if (p->percent >= 0 && (percents.isEmpty() || percents.back() != p->percent))
                percents << p->percent;
            if (p->secondsLeft >= 0 && (lefts.isEmpty() || lefts.back() != p->secondsLeft))
                lefts << p->secondsLeft;
        }
    });

    if (!AddJob(Url(path), Tmp()))
        return;
    start(0);
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), found ? u"Done"_s : u"Failed"_s, kProcessTimeout);
    const auto cell = [&jobs](int column) { return jobs.index(0, column).data().toString(); };
    // What the terminal showed; without one, what the output window shows, and no terminal ever started.
    QString screen;
    if (inTerminal) {
        screen = QString::fromUtf8(FileBytes(terminalDir + u"/screen-x-terminal-emulator"_s));
    } else {
        QVERIFY(!QFile::exists(terminalDir + u"/ran-x-terminal-emulator"_s));
        fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
        fx_.Main()->mnuItemShowOutputClick();
        const QList<TOutputWindow*> windows = fx_.Main()->findChildren<TOutputWindow*>();
        QCOMPARE(windows.size(), 1);
        screen = windows.front()->Text();
        // The command line heads it.
        QVERIFY2(screen.section(u'\n', 0, 0).endsWith(Url(path)), qPrintable(screen));
    }
    if (!found) {
        // Wget's own words, in the list itself.
        QCOMPARE(cell(TJobListModel::ColProgress), u"404 Not Found"_s);
        QVERIFY(jobs.index(0, TJobListModel::ColStatus).data(Qt::DecorationRole).isValid());
        QVERIFY2(screen.contains(u"ERROR 404: Not Found."_s), qPrintable(screen));
        return;
    }

    // The percent rose while the body came, to 100; the time left fell.
    QVERIFY2(percents.size() >= 3, qPrintable(QDebug::toString(percents)));
    QVERIFY2(std::is_sorted(percents.begin(), percents.end()), qPrintable(QDebug::toString(percents)));
    QCOMPARE(percents.back(), 100);
    QVERIFY2(
        lefts.size() >= 2 && lefts.front() > 0 && lefts.back() < lefts.front(), qPrintable(QDebug::toString(lefts)));
    QCOMPARE(jobs.ProgressAt(0)->size, body.size());
    QCOMPARE(cell(TJobListModel::ColSize), SizeText(body.size(), QLocale()));
    QCOMPARE(cell(TJobListModel::ColProgress).section(u',', 0, 0), PercentText(100, QLocale()));
    // The row knows its file.
    const QString saved = Tmp() + u"/slow.bin"_s;
    QCOMPARE(FileBytes(saved), body);
    QCOMPARE(QDir::current().absoluteFilePath(jobs.ProgressAt(0)->savedFile), saved);
    QCOMPARE(jobs.FileToOpen(0), saved);
    fx_.Main()->lstvURL->setCurrentIndex(jobs.index(0, 0));
    fx_.Main()->mnuItemClick(); // as the menu does when it opens
    QVERIFY(fx_.Main()->mnuItemOpenFile->isEnabled());
    QVERIFY(fx_.Main()->mnuItemOpenFolder->isEnabled());
    // The terminal still showed Wget's own bar, redrawn in place; the window shows the last drawing alone.
    QVERIFY2(screen.contains(u"100%[="_s), qPrintable(screen));
    if (inTerminal)
        QVERIFY2(screen.contains(u'\r'), qPrintable(screen));
    else
        QVERIFY2(!screen.contains(u" 50%[="_s), qPrintable(screen));
}

// Item > Stop ends the real Wget in its terminal within a second, and nothing of it runs on; started again,
// the job goes on from where the file ends, and the file is the server's byte for byte.
void TestRealWget::stopThenContinue()
{
    const QString terminalDir = UseRecordingTerminal();
    QVERIFY(!terminalDir.isEmpty());
    const QByteArray body = SlowBody();
    server_->ServeSlowly(kSlowPath, body, 24, 150ms);
    const QString saved = Tmp() + u"/slow.bin"_s;

    int sent = 0;
    const QObject watching; // ends the watching with this function
    connect(server_.get(), &TLoopbackHttpServer::SlowPieceSent, &watching, [&](int piece) { sent = piece; });
    if (!AddJob(Url(kSlowPath), Tmp()))
        return;
    start(0);
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 6, kProcessTimeout);
    QVERIFY(QFileInfo(saved).size() > 0);

    fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(0, 0));
    QElapsedTimer stopping;
    stopping.start();
    fx_.Main()->mnuItemStopClick();
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), u"Failed"_s, 1000);
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), u"stopped by the user"_s);
    QVERIFY2(ProcessesNaming(Url(kSlowPath)).isEmpty(), qPrintable(ProcessesNaming(Url(kSlowPath)).join(u", "_s)));
    const qint64 partial = QFileInfo(saved).size();
    QVERIFY2(partial > 0 && partial < body.size(), qPrintable(QString::number(partial)));

    // Started again, the run continues the file: the box shows -c, as it runs.
    fx_.Boxes()->HoldAsync(true);
    start(0);
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    const QString shown = QString::fromStdString(fx_.Boxes()->AsyncRequests().back().text);
    QVERIFY2(shown.contains(u" -c "_s) && !shown.contains(u" -nc "_s), qPrintable(shown));
    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE_WITH_TIMEOUT(StatusAt(0), u"Done"_s, kProcessTimeout);
    QCOMPARE(FileBytes(saved), body);
    QVERIFY(!QFile::exists(saved + u".1"_s));
}

MARLOBE_GUI_TEST_MAIN(TestRealWget)
#include "tst_realwget.moc"
