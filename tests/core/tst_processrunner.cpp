#include "core/jobs/StopRequest.h"
#include "core/jobs/WgetExit.h"
#include "core/util/ArgvQuote.h"
#include "platform/ProcessRunner.h"
#include "platform/TerminalCommand.h"
#include "tests/support/FakeWgetLog.h"
#include "tests/support/TerminalSpawn.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFakeWget = QStringLiteral(FAKE_WGET);

// How a test runs the program: directly, through a terminal stand-in (a script that runs its command the
// way `xterm -e` does, so the console helper is exercised without a display), through a real xterm, or
// hidden: through the helper with no terminal, while a terminal stand-in is there to be wrongly opened.
enum class Route
{
    Direct,
    TerminalScript,
    XTerm,
    Hidden
};

const char* RouteName(Route route)
{
    switch (route) {
    case Route::Direct:
        return "direct";
    case Route::TerminalScript:
        return "terminal script";
    case Route::XTerm:
        return "xterm";
    case Route::Hidden:
        return "hidden";
    }
    return "";
}

constexpr Route kAllRoutes[] = {Route::Direct, Route::TerminalScript, Route::XTerm, Route::Hidden};

// A display name that no server answers to: the runner must believe in it, and nothing may need it.
constexpr char kBogusDisplay[] = ":marlobe-no-server";

TCommand Command(const QString& program, const QStringList& args, const QString& title = {})
{
    TCommand command;
    command.program = program.toStdString();
    for (const QString& arg : args)
        command.arguments.push_back(arg.toStdString());
    // What the user would read; the POSIX runner must not go by it.
    command.line = "(not for POSIX)";
    command.title = title.toStdString();
    return command;
}

struct Outcome
{
    int code = 0;
    QString error;
};

Outcome Run(const TCommand& command, std::uint16_t show)
{
    std::string error = "(not touched)";
    const int code = platform::RunProcessAndWait(command, show, &error);
    return {code, QString::fromStdString(error)};
}

std::optional<QStringList> Args(const QStringList& args)
{
    return args;
}

QStringList Replaced(QStringList values, const QString& tmp)
{
    for (QString& value : values)
        value.replace("@TMP@"_L1, tmp);
    return values;
}

// Waits up to `ms` for `fd` to have something to read (or to be hung up); false on the time limit.
bool Readable(int fd, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        pollfd p {fd, POLLIN, 0};
        const int left = ms - static_cast<int>(clock.elapsed());
        if (left <= 0)
            return false;
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n == -1 && errno != EINTR)
            return false;
    }
}

// A TCP server on the loopback that takes connections and never answers: a Wget connected to it waits
// until it is ended, and the connection closes only when it is.
class SilentServer final
{
public:
    SilentServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ == -1 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        for (const int fd : {client_, listener_})
            if (fd != -1)
                ::close(fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    QString Url() const { return u"http://127.0.0.1:%1/never/answered"_s.arg(port_); }
    bool Listening() const { return port_ != 0; }
    bool AwaitClient(int ms)
    {
        if (!Readable(listener_, ms))
            return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ != -1;
    }
    // The client has closed its end: it has ended.
    bool AwaitClientGone(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        char buffer[4096];
        while (Readable(client_, ms - static_cast<int>(clock.elapsed()))) {
            const ssize_t n = ::read(client_, buffer, sizeof buffer);
            if (n == 0 || (n == -1 && errno == ECONNRESET))
                return true;
        }
        return false;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

// The console helper on a pseudo terminal of its own, as a terminal window would run it: a session whose
// controlling terminal the test holds, and a report FIFO that the test reads.
class HelperOnPty final
{
public:
    ~HelperOnPty()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {master_, report_, output_})
            if (fd != -1)
                ::close(fd);
    }

    // `rows` and `columns`: the window's size, when given.
    bool Start(const QString& folder, const QStringList& command, const QString& cwd, int rows = 0, int columns = 0)
    {
        const QByteArray reportPath = QFile::encodeName(folder + u"/report"_s);
        const QByteArray outputPath = QFile::encodeName(folder + u"/output"_s);
        if (::mkfifo(reportPath.constData(), 0600) != 0 || ::mkfifo(outputPath.constData(), 0600) != 0)
            return false;
        report_ = ::open(reportPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        output_ = ::open(outputPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (report_ == -1 || output_ == -1 || master_ == -1 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        if (rows > 0 && !Resize(rows, columns))
            return false;
        const std::string slave = ::ptsname(master_);

        const std::string where = QFile::encodeName(cwd).toStdString();
        std::vector<std::string> args {CONSOLE_HELPER, reportPath.toStdString(), where};
        for (const QString& arg : command)
            args.push_back(QFile::encodeName(arg).toStdString());
        int error = 0;
        pid_ = SpawnOnTerminal(slave, std::move(args), error, where);
        return pid_ != -1;
    }

    // Everything the helper reports, up to the end of the report; empty on the time limit.
    QByteArray Report(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        QByteArray text;
        char buffer[64];
        while (Readable(report_, ms - static_cast<int>(clock.elapsed()))) {
            const ssize_t n = ::read(report_, buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, n);
            else if (n == 0)
                return text;
        }
        return {};
    }

    // Reads the terminal until `text` has appeared; what was read.
    QByteArray ScreenUntil(const QByteArray& text, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        char buffer[512];
        while (!screen_.contains(text) && Readable(master_, ms - static_cast<int>(clock.elapsed()))) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            screen_.append(buffer, n);
        }
        return screen_;
    }

    // The copy of the program's output until `text` has appeared in it; what was read.
    QByteArray OutputUntil(const QByteArray& text, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        char buffer[512];
        while (!copy_.contains(text) && Readable(output_, ms - static_cast<int>(clock.elapsed()))) {
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n > 0)
                copy_.append(buffer, n);
            else if (n == 0)
                QTest::qSleep(10); // no writer yet, or gone
        }
        return copy_;
    }

    bool Resize(int rows, int columns)
    {
        const winsize size {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        return ::ioctl(master_, TIOCSWINSZ, &size) == 0;
    }

    // Whether the window is in raw mode: keys reach the program one by one, unread by the window.
    bool Raw() const
    {
        termios settings {};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & (ICANON | ISIG | ECHO)) == 0;
    }

    bool Type(const QByteArray& keys)
    {
        return ::write(master_, keys.constData(), std::size_t(keys.size())) == keys.size();
    }

    // Stops reading the report, as a runner that has gone would.
    void CloseReport()
    {
        ::close(report_);
        report_ = -1;
    }

    // Closes the terminal, as its window closing would.
    void Hangup()
    {
        ::close(master_);
        master_ = -1;
    }

    // Whether the helper has ended within `ms`, and with which status.
    bool Ended(int ms, int* status = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            int waited = 0;
            if (!ended_ && ::waitpid(pid_, &waited, WNOHANG) == pid_) {
                ended_ = true;
                status_ = waited;
            }
            if (ended_)
                break;
            QTest::qSleep(10);
        } while (clock.elapsed() < ms);
        if (status != nullptr)
            *status = status_;
        return ended_;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    int output_ = -1;
    bool ended_ = false;
    int status_ = 0;
    QByteArray screen_;
    QByteArray copy_;
};

// Real processes get time enough on a loaded machine.
constexpr int kProcessTimeout = 20'000;

} // namespace

#if defined(__SANITIZE_THREAD__)
// QtTest's watchdog thread ends through Qt's futex-based mutex, which the thread sanitizer cannot see in an
// uninstrumented Qt; when the test waits long enough for its children, the sanitizer then takes the
// watchdog's ending for a race with its clean-up. Nothing of ours is involved.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:libQt6Test.so\n";
}
#endif

Q_DECLARE_METATYPE(Route)

#define SKIP_XTERM_WITHOUT_DISPLAY(route)                                                                              \
    do {                                                                                                               \
        if ((route) == Route::XTerm && !hasDisplay_)                                                                   \
            QSKIP("needs an X display and DISPLAY is unset; scripts/dev.sh test runs the suite under xvfb-run");       \
        QVERIFY2((route) != Route::XTerm || !xterm_.isEmpty(), "xterm is not installed; scripts/dev.sh installs it");  \
    } while (false)

class TestProcessRunner final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void terminalCommand_data();
    void terminalCommand();
    void argumentsArriveWhole_data();
    void argumentsArriveWhole();
    void programFolderMayHoldAnything_data();
    void programFolderMayHoldAnything();
    void exitCode_data();
    void exitCode();
    void programIsFound_data();
    void programIsFound();
    void unstartable_data();
    void unstartable();
    void notAProgram_data();
    void notAProgram();
    void longCommandLine_data();
    void longCommandLine();
    void signals_data();
    void signals();
    void childGetsSessionOfItsOwn();
    void consoleChoice_data();
    void consoleChoice();
    void debianTerminals_data();
    void debianTerminals();
    void terminalReport_data();
    void terminalReport();
    void statusFolderLiesInTmpdirAndIsRemoved();
    void xtermWindowOpensAndRunnerWaits();
    void helperKeepsAFailureOnScreen_data();
    void helperKeepsAFailureOnScreen();
    void helperWithoutATerminalDoesNotWaitForEnter();
    void helperOutlivesTheRunner_data();
    void helperOutlivesTheRunner();
    void closingTheTerminalEndsTheProgram_data();
    void closingTheTerminalEndsTheProgram();
    void closingTheXtermEndsWget_data();
    void closingTheXtermEndsWget();
    void concurrentRuns_data();
    void concurrentRuns();
    void outputReachesSinkAndWindow_data();
    void outputReachesSinkAndWindow();
    void programRunsInTheCurrentFolder_data();
    void programRunsInTheCurrentFolder();
    void programSeesTheWindowsSize();
    void ctrlCReachesTheProgramThroughARawWindow();
    void stopEndsTheProgramAndItsChildren_data();
    void stopEndsTheProgramAndItsChildren();

private:
    // Sets PATH, DISPLAY, TMPDIR and the helper up for the route; returns the show code to run with.
    std::uint16_t UseRoute(Route route);
    QString MakeDir(const QString& name) const;
    QString WriteFile(const QString& name, const QByteArray& content, bool executable) const;
    QString TerminalScript(const QString& name) const;
    bool TerminalRan(const QString& name) const { return QFile::exists(Tmp() + u"/ran-"_s + name); }
    QString Screen(const QString& name) const; // what a terminal stand-in's command printed
    QString LogPath() const { return Tmp() + u"/log"_s; }
    QString Tmp() const { return dir_->path(); }
    bool TmpdirIsEmpty() const { return QDir(Tmp() + u"/tmpdir"_s).isEmpty(); }
    static void SetEnv(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }
    // X windows by a name of this test's own: whether one is there, and ending its client as xkill does
    // ("windowkill") or killing its process ("kill").
    bool XWindowShown(const QString& name);
    bool XWindowShownWithin(const QString& name, int ms);
    bool CloseXWindow(const QString& name, const QString& how);

    bool hasDisplay_ = false;
    QString xterm_;
    QString xwininfo_;
    QString originalPath_;
    QString originalCurrent_;
    QString helperName_;
    QString wget_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> savedEnvironment_;
};

void TestProcessRunner::initTestCase()
{
    QVERIFY2(QFile::exists(kFakeWget), FAKE_WGET);
    QVERIFY2(QFile::exists(QStringLiteral(CONSOLE_HELPER)), CONSOLE_HELPER);
    hasDisplay_ = !qEnvironmentVariableIsEmpty("DISPLAY");
    originalPath_ = qEnvironmentVariable("PATH");
    originalCurrent_ = QDir::currentPath();
    if (const QString xterm = QStandardPaths::findExecutable(u"xterm"_s); !xterm.isEmpty())
        xterm_ = QFileInfo(xterm).canonicalFilePath();
    xwininfo_ = QStandardPaths::findExecutable(u"xwininfo"_s);
    wget_ = QStandardPaths::findExecutable(u"wget"_s);
}

void TestProcessRunner::init()
{
    savedEnvironment_.clear();
    for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY", "TMPDIR", "FAKE_WGET_LOG", "FAKE_WGET_SLEEP_MS",
             "FAKE_WGET_EXIT", "FAKE_TERMINAL_DIR"}) {
        std::optional<QByteArray> value;
        if (qEnvironmentVariableIsSet(name))
            value = qgetenv(name);
        savedEnvironment_.emplace_back(name, value);
    }
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    MakeDir(u"tmpdir"_s);
    SetEnv("FAKE_WGET_LOG", LogPath());
    qunsetenv("FAKE_WGET_SLEEP_MS");
    qunsetenv("FAKE_WGET_EXIT");
    platform::SetConsoleHelperPath(CONSOLE_HELPER);
    // Long enough for the fake terminals that hand their window on, which start the helper after 0.3 s.
    platform::SetTerminalHandOffWait(std::chrono::milliseconds(1500));
}

void TestProcessRunner::cleanup()
{
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    QDir::setCurrent(originalCurrent_);
    platform::SetConsoleHelperPath(CONSOLE_HELPER);
    dir_.reset();
}

QString TestProcessRunner::MakeDir(const QString& name) const
{
    const QString path = Tmp() + u'/' + name;
    QDir().mkpath(path);
    return path;
}

QString TestProcessRunner::WriteFile(const QString& name, const QByteArray& content, bool executable) const
{
    const QString path = Tmp() + u'/' + name;
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return WriteFileBytes(path, content, permissions) ? path : QString();
}

// A terminal stand-in: it leaves a mark, writes down the title given with -T, insists on the `-e` form,
// leaves the current folder (so that a
// relative program path would no longer be found) and runs its command without a shell in between, with
// nothing to type (so that a helper waiting for Enter goes on at once).
QString TestProcessRunner::TerminalScript(const QString& name) const
{
    const QString script = u"#!/bin/sh\n: > '%1/ran-%2'\n"
                           u"if [ \"$1\" = -T ]; then printf '%s' \"$2\" > '%1/title-%2'; shift 2; fi\n"
                           u"[ \"$1\" = -e ] || exit 90\nshift\ncd /\n"
                           u"exec \"$@\" > '%1/screen-%2' 2>&1 < /dev/null\n"_s.arg(Tmp(), name);
    return WriteFile(name, script.toUtf8(), true);
}

QString TestProcessRunner::Screen(const QString& name) const
{
    return QString::fromUtf8(FileBytes(Tmp() + u"/screen-"_s + name));
}

std::uint16_t TestProcessRunner::UseRoute(Route route)
{
    SetEnv("TMPDIR", Tmp() + u"/tmpdir"_s);
    const QString terminalDir = MakeDir(u"terminal"_s);
    const QString link = terminalDir + u"/x-terminal-emulator"_s;
    switch (route) {
    case Route::Direct:
        // Hidden, the program runs directly only without a helper.
        platform::SetConsoleHelperPath(QString(Tmp() + u"/no-helper"_s).toStdString());
        return platform::ShowHide;
    case Route::TerminalScript:
    case Route::Hidden:
        QFile::link(TerminalScript(u"faketerm"_s), link);
        SetEnv("DISPLAY", QString::fromLatin1(kBogusDisplay));
        break;
    case Route::XTerm: {
        // The helper goes by a name of its own, which xterm shows as the window title.
        helperName_ = u"marlobe-console-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString helper = Tmp() + u'/' + helperName_;
        QFile::link(QStringLiteral(CONSOLE_HELPER), helper);
        platform::SetConsoleHelperPath(helper.toStdString());
        QFile::link(xterm_, link);
        break;
    }
    }
    SetEnv("PATH", terminalDir + u':' + originalPath_);
    return route == Route::Hidden ? platform::ShowHide : platform::ShowShow;
}

void TestProcessRunner::terminalCommand_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("head"); // what comes before the command

    QTest::newRow("xterm") << u"/usr/bin/xterm"_s << QString() << QStringList {u"/usr/bin/xterm"_s, u"-e"_s};
    QTest::newRow("an unknown terminal takes -e")
        << u"/usr/bin/lxterm"_s << QString() << QStringList {u"/usr/bin/lxterm"_s, u"-e"_s};
    QTest::newRow("gnome-terminal waits") << u"/usr/bin/gnome-terminal"_s << QString()
                                          << QStringList {u"/usr/bin/gnome-terminal"_s, u"--wait"_s, u"--"_s};
    QTest::newRow("gnome-terminal's wrapper gives way to the program beside it")
        << u"/usr/bin/gnome-terminal.wrapper"_s << QString()
        << QStringList {u"/usr/bin/gnome-terminal"_s, u"--wait"_s, u"--"_s};
    QTest::newRow("konsole runs separately")
        << u"/opt/kde/bin/konsole"_s << QString() << QStringList {u"/opt/kde/bin/konsole"_s, u"--separate"_s, u"-e"_s};
    QTest::newRow("xfce4-terminal without its server")
        << u"/usr/bin/xfce4-terminal"_s << QString()
        << QStringList {u"/usr/bin/xfce4-terminal"_s, u"--disable-server"_s, u"-x"_s};
    QTest::newRow("xfce4-terminal's wrapper gives way to the program beside it")
        << u"/usr/local/bin/xfce4-terminal.wrapper"_s << QString()
        << QStringList {u"/usr/local/bin/xfce4-terminal"_s, u"--disable-server"_s, u"-x"_s};
    QTest::newRow("only the base name counts") << u"/opt/gnome-terminal/konsole/xterm"_s << QString()
                                               << QStringList {u"/opt/gnome-terminal/konsole/xterm"_s, u"-e"_s};
    QTest::newRow("a name that only begins like a known one")
        << u"/usr/bin/gnome-terminal-server"_s << QString()
        << QStringList {u"/usr/bin/gnome-terminal-server"_s, u"-e"_s};
    QTest::newRow("a wrapper without a folder")
        << u"gnome-terminal.wrapper"_s << QString() << QStringList {u"gnome-terminal"_s, u"--wait"_s, u"--"_s};
    QTest::newRow("terminator off D-Bus, with the rest of the line")
        << u"/usr/bin/terminator"_s << QString() << QStringList {u"/usr/bin/terminator"_s, u"-u"_s, u"-x"_s};
    QTest::newRow("qterminal") << u"/usr/bin/qterminal"_s << QString()
                               << QStringList {u"/usr/bin/qterminal"_s, u"-e"_s};
    QTest::newRow("mate-terminal's wrapper gives way to the program, without its factory")
        << u"/usr/bin/mate-terminal.wrapper"_s << QString()
        << QStringList {u"/usr/bin/mate-terminal"_s, u"--disable-factory"_s, u"-x"_s};
    QTest::newRow("lxterminal without remote calls")
        << u"/usr/bin/lxterminal"_s << QString() << QStringList {u"/usr/bin/lxterminal"_s, u"--no-remote"_s, u"-e"_s};
    QTest::newRow("kitty") << u"/usr/bin/kitty"_s << QString() << QStringList {u"/usr/bin/kitty"_s, u"--"_s};
    QTest::newRow("zutty, xterm's -e") << u"/usr/bin/zutty"_s << QString()
                                       << QStringList {u"/usr/bin/zutty"_s, u"-e"_s};
    // @TEXT@: the command as one text, each argument in single quotes.
    QTest::newRow("tilix in a process of its own, with one text")
        << u"/usr/bin/tilix.wrapper"_s << QString()
        << QStringList {u"/usr/bin/tilix"_s, u"--new-process"_s, u"-e"_s, u"@TEXT@"_s};
    QTest::newRow("sakura, one text") << u"/usr/bin/sakura"_s << QString()
                                      << QStringList {u"/usr/bin/sakura"_s, u"-x"_s, u"@TEXT@"_s};
    QTest::newRow("terminology, one text")
        << u"/usr/bin/terminology"_s << QString() << QStringList {u"/usr/bin/terminology"_s, u"-e"_s, u"@TEXT@"_s};
    // The job's URL names the window; it is never taken for an option, whatever it begins with.
    const QString url = u"-x http://h/a \"b\""_s;
    QTest::newRow("xterm with a title") << u"/usr/bin/xterm"_s << url
                                        << QStringList {u"/usr/bin/xterm"_s, u"-T"_s, url, u"-e"_s};
    QTest::newRow("an unknown terminal takes -T")
        << u"/usr/bin/lxterm"_s << url << QStringList {u"/usr/bin/lxterm"_s, u"-T"_s, url, u"-e"_s};
    QTest::newRow("gnome-terminal with a title")
        << u"/usr/bin/gnome-terminal.wrapper"_s << url
        << QStringList {u"/usr/bin/gnome-terminal"_s, u"--title="_s + url, u"--wait"_s, u"--"_s};
    QTest::newRow("konsole with a title")
        << u"/opt/kde/bin/konsole"_s << url
        << QStringList {u"/opt/kde/bin/konsole"_s, u"--separate"_s, u"-p"_s, u"tabtitle="_s + url, u"-e"_s};
    QTest::newRow("xfce4-terminal with a title")
        << u"/usr/bin/xfce4-terminal"_s << url
        << QStringList {u"/usr/bin/xfce4-terminal"_s, u"--disable-server"_s, u"--title="_s + url, u"-x"_s};
    QTest::newRow("terminator with a title")
        << u"/usr/bin/terminator"_s << url << QStringList {u"/usr/bin/terminator"_s, u"-u"_s, u"-T"_s, url, u"-x"_s};
    QTest::newRow("qterminal takes no title")
        << u"/usr/bin/qterminal"_s << url << QStringList {u"/usr/bin/qterminal"_s, u"-e"_s};
    QTest::newRow("zutty with a title") << u"/usr/bin/zutty"_s << url
                                        << QStringList {u"/usr/bin/zutty"_s, u"-title"_s, url, u"-e"_s};
    QTest::newRow("sakura with a title") << u"/usr/bin/sakura"_s << url
                                         << QStringList {
                                                u"/usr/bin/sakura"_s, u"--title="_s + url, u"-x"_s, u"@TEXT@"_s};
}

void TestProcessRunner::terminalCommand()
{
    QFETCH(QString, terminal);
    QFETCH(QString, title);
    QFETCH(QStringList, head);
    // The command's own options must stay behind the terminal's.
    const QStringList command = {u"/opt/m/marlobe-console"_s, u"/tmp/s"_s, u"/usr/bin/wget"_s, u"-e"_s, u"a b"_s};
    std::vector<std::string> argv;
    for (const QString& arg : command)
        argv.push_back(arg.toStdString());

    QStringList actual;
    for (const std::string& arg : platform::TerminalCommand(terminal.toStdString(), argv, title.toStdString()))
        actual << QString::fromStdString(arg);
    if (head.endsWith(u"@TEXT@"_s)) {
        head.last() = u"'/opt/m/marlobe-console' '/tmp/s' '/usr/bin/wget' '-e' 'a b'"_s;
        QCOMPARE(actual, head);
    } else {
        QCOMPARE(actual, head + command);
    }
}

void TestProcessRunner::argumentsArriveWhole_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QStringList>("values");

    const std::pair<const char*, QStringList> sets[] = {
        {"blanks", {u"a b"_s, u" leading"_s, u"trailing "_s, u"two  blanks"_s, u" "_s}},
        {"tabs", {u"a\tb"_s, u"\t"_s, u"tab\t and blank"_s}},
        {"quotes", {uR"(a"b)"_s, uR"(")"_s, uR"("")"_s, uR"("quoted")"_s, uR"(x "y z)"_s}},
        {"backslashes",
            {uR"(a\b)"_s, uR"(a\\b)"_s, uR"(a\)"_s, uR"(a b\)"_s, uR"(a b\\\)"_s, uR"(\")"_s, uR"(\\"x y)"_s,
                uR"(C:\My Downloads\)"_s}},
        {"shell metacharacters",
            {u";"_s, u"a;touch @TMP@/pwned1"_s, u"$(touch @TMP@/pwned2)"_s, u"`touch @TMP@/pwned3`"_s, u"|"_s,
                u"a|touch @TMP@/pwned4"_s, u"&&"_s, u"&& touch @TMP@/pwned5"_s, u"*"_s, u">@TMP@/out"_s, u"$HOME"_s,
                u"~"_s, u"'single'"_s, uR"(a\ b)"_s, u"#"_s}},
        {"everything in one argument", {uR"(--post-data=a="1 2"\\&b=$(x);c|d `e` *>f)"_s}},
    };
    for (const Route route : kAllRoutes) {
        for (const auto& [name, values] : sets)
            QTest::addRow("%s: %s", RouteName(route), name) << route << values;
    }
}

void TestProcessRunner::argumentsArriveWhole()
{
    QFETCH(Route, route);
    QFETCH(QStringList, values);
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    const QStringList expected = Replaced(values, Tmp());

    const Outcome outcome = Run(Command(kFakeWget, expected), show);
    QCOMPARE(outcome.code, 0);
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args(expected));
    for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5", "out"})
        QVERIFY2(!QFile::exists(Tmp() + u'/' + QLatin1String(name)), name);
}

void TestProcessRunner::programFolderMayHoldAnything_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("folder"); // below the test's folder

    for (const Route route : kAllRoutes) {
        for (const char* folder : {"q/a\"b c", "q/\"", "q/a b\\\"c\\", "q/ -e x", "q/$(touch pwned1);`x`|y"})
            QTest::addRow("%s: %s", RouteName(route), folder) << route << QString::fromUtf8(folder);
    }
}

// The program path reaches the system as it is: no quote in it ends it or turns the arguments after it
// into other ones.
void TestProcessRunner::programFolderMayHoldAnything()
{
    QFETCH(Route, route);
    QFETCH(QString, folder);
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    const QString program = MakeDir(folder) + u"/wget"_s;
    QVERIFY(QFile::copy(kFakeWget, program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir::setCurrent(Tmp()));
    const QStringList args = {u"-P"_s, u"@TMP@/t \"u\\"_s, u"http://h/x\" --execute=x -O @TMP@/pwned2"_s};

    const Outcome outcome = Run(Command(program, Replaced(args, Tmp())), show);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args(Replaced(args, Tmp())));
    for (const char* name : {"pwned1", "pwned2"})
        QVERIFY2(!QFile::exists(Tmp() + u'/' + QLatin1String(name)), name);
}

void TestProcessRunner::exitCode_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("code");
    for (const Route route : kAllRoutes) {
        for (const int code : {0, 3, 8})
            QTest::addRow("%s: %d", RouteName(route), code) << route << code;
    }
}

void TestProcessRunner::exitCode()
{
    QFETCH(Route, route);
    QFETCH(int, code);
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    SetEnv("FAKE_WGET_EXIT", QString::number(code));
    const QString title = helperName_ + u"-window"_s;

    const Outcome outcome = Run(Command(kFakeWget, {u"-V"_s}, title), show);
    QCOMPARE(outcome.code, code);
    if (route == Route::TerminalScript) {
        QCOMPARE(QString::fromUtf8(FileBytes(Tmp() + u"/title-faketerm"_s)), title);
    }
    QCOMPARE(TerminalRan(u"faketerm"_s), route == Route::TerminalScript);
    // The result comes while a failure still shows in the window, which waits for Enter.
    if (route == Route::XTerm && code != 0) {
        QVERIFY2(XWindowShown(title), "the window of a failed run did not stay");
        QVERIFY(CloseXWindow(title, u"windowkill"_s));
    }
    QCOMPARE(outcome.error, QString());
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args({u"-V"_s}));
    QVERIFY(TmpdirIsEmpty());
    // A failure keeps the window open with the reason until Enter; a success closes it.
    const char* const meanings[]
        = {"", "", "", "file I/O error", "", "", "", "", "the server issued an error response"};
    if (route == Route::TerminalScript && code == 0)
        QCOMPARE(Screen(u"faketerm"_s), u"\nfake_wget ended with exit code 0.\n"_s);
    else if (route == Route::TerminalScript)
        QCOMPARE(Screen(u"faketerm"_s),
            u"\nWget exited with code %1: %2. Press Enter to close."_s.arg(code).arg(QLatin1String(meanings[code])));
}

void TestProcessRunner::programIsFound_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("program");

    // The terminal stand-in leaves the current folder, so a relative path must reach it resolved.
    for (const Route route : {Route::Direct, Route::TerminalScript}) {
        QTest::addRow("%s: absolute", RouteName(route)) << route << kFakeWget;
        QTest::addRow("%s: folder with a blank", RouteName(route)) << route << u"@TMP@/my wget/wget"_s;
        QTest::addRow("%s: relative to the current folder", RouteName(route)) << route << u"sub/wget"_s;
        QTest::addRow("%s: dot slash", RouteName(route)) << route << u"./sub/wget"_s;
        QTest::addRow("%s: on PATH, after a file of that name that cannot run", RouteName(route))
            << route << u"marlobe-fake-wget"_s;
    }
}

void TestProcessRunner::programIsFound()
{
    QFETCH(Route, route);
    QFETCH(QString, program);
    const std::uint16_t show = UseRoute(route);
    SetEnv("FAKE_WGET_EXIT", u"3"_s);

    MakeDir(u"my wget"_s);
    MakeDir(u"sub"_s);
    for (const QString& copy : QStringList {Tmp() + u"/my wget/wget"_s, Tmp() + u"/sub/wget"_s}) {
        QVERIFY(QFile::copy(kFakeWget, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    MakeDir(u"path1"_s);
    WriteFile(u"path1/marlobe-fake-wget"_s, "not a program", false);
    QVERIFY(QFile::link(kFakeWget, MakeDir(u"path2"_s) + u"/marlobe-fake-wget"_s));
    SetEnv("PATH", Tmp() + u"/path1:"_s + Tmp() + u"/path2:"_s + qEnvironmentVariable("PATH"));
    QVERIFY(QDir::setCurrent(Tmp()));

    const Outcome outcome = Run(Command(QString(program).replace(u"@TMP@"_s, Tmp()), {u"-V"_s, u"x"_s}), show);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.code, 3);
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args({u"-V"_s, u"x"_s}));
}

void TestProcessRunner::unstartable_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QString() << u"no program is named"_s;
    // Only a name without a slash is looked for on PATH, as any other.
    QTest::newRow("blanks and tabs only") << u" \t  "_s << u"cannot start  \t  : no such file"_s;
    QTest::newRow("missing absolute") << u"@TMP@/missing/wget"_s << u"cannot start @TMP@/missing/wget: no such file"_s;
    QTest::newRow("missing relative") << u"missing/wget"_s << u"cannot start missing/wget: no such file"_s;
    QTest::newRow("missing on PATH") << u"marlobe-no-such-program"_s
                                     << u"cannot start marlobe-no-such-program: no such file"_s;
    QTest::newRow("a file taken for a folder")
        << u"@TMP@/plain/wget"_s << u"cannot start @TMP@/plain/wget: no such file"_s;
    QTest::newRow("directory") << u"@TMP@/adir"_s << u"cannot start @TMP@/adir: not an executable file"_s;
    QTest::newRow("not executable") << u"@TMP@/plain"_s << u"cannot start @TMP@/plain: not an executable file"_s;
    QTest::newRow("not executable on PATH")
        << u"plainfile"_s << u"cannot start @TMP@/pathdir/plainfile: not an executable file"_s;
    QTest::newRow("directory on PATH") << u"dironpath"_s
                                       << u"cannot start @TMP@/pathdir/dironpath: not an executable file"_s;
}

void TestProcessRunner::unstartable()
{
    QFETCH(QString, program);
    QFETCH(QString, error);
    const std::uint16_t shown = UseRoute(Route::TerminalScript);
    MakeDir(u"adir"_s);
    WriteFile(u"plain"_s, "x", false);
    MakeDir(u"pathdir/dironpath"_s);
    WriteFile(u"pathdir/plainfile"_s, "x", false);
    SetEnv("PATH", Tmp() + u"/pathdir:"_s + qEnvironmentVariable("PATH"));
    QVERIFY(QDir::setCurrent(Tmp()));

    for (const std::uint16_t show : {platform::ShowHide, shown}) {
        const Outcome outcome = Run(Command(QString(program).replace(u"@TMP@"_s, Tmp()), {u"-V"_s}), show);
        QCOMPARE(outcome.code, -1);
        QCOMPARE(outcome.error, QString(error).replace(u"@TMP@"_s, Tmp()));
        QVERIFY(!TerminalRan(u"faketerm"_s));
    }
}

void TestProcessRunner::notAProgram_data()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("direct") << Route::Direct;
    QTest::newRow("terminal script") << Route::TerminalScript;
}

// An executable file without a program in it (a script without its #! line): no shell may step in. Found
// only when it is started, so in a terminal the helper reports the shell's code for it.
void TestProcessRunner::notAProgram()
{
    QFETCH(Route, route);
    const std::uint16_t show = UseRoute(route);
    const QString program = WriteFile(u"notaprogram"_s, "touch " + Tmp().toUtf8() + "/pwned\n", true);
    const QString reason = u"cannot start %1: Exec format error"_s.arg(program);

    const Outcome outcome = Run(Command(program, {}), show);
    if (route == Route::Direct) {
        QCOMPARE(outcome.code, -1);
        QCOMPARE(outcome.error, reason);
    } else {
        QCOMPARE(outcome.code, 127);
        QCOMPARE(outcome.error, QString());
        QVERIFY2(Screen(u"faketerm"_s).contains(reason), qPrintable(Screen(u"faketerm"_s)));
        QVERIFY(
            Screen(u"faketerm"_s).contains(u"Wget exited with code 127: unknown exit status. Press Enter to close."_s));
    }
    QVERIFY(!QFile::exists(Tmp() + u"/pwned"_s));
}

void TestProcessRunner::longCommandLine_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("length"); // of one argument; negative: of the line, in many arguments
    QTest::addColumn<bool>("fits");

    QTest::newRow("100,000-character URL") << Route::Direct << 100'000 << true;
    QTest::newRow("100,000-character URL through a terminal") << Route::TerminalScript << 100'000 << true;
    QTest::newRow("many arguments, 300,000 characters") << Route::Direct << -300'000 << true;
    // Linux takes no single argument longer than 128 KiB.
    QTest::newRow("one argument over the system's limit") << Route::Direct << 200'000 << false;
}

void TestProcessRunner::longCommandLine()
{
    QFETCH(Route, route);
    QFETCH(int, length);
    QFETCH(bool, fits);
    const std::uint16_t show = UseRoute(route);

    QStringList args;
    if (length > 0) {
        const QString prefix = u"http://example.org/"_s;
        args << prefix + QString(length - prefix.size(), u'a');
    } else {
        for (int i = 0; i < -length / 10; ++i)
            args << u"arg %1"_s.arg(i, 5, 10, QChar(u'0'));
    }
    const Outcome outcome = Run(Command(kFakeWget, args), show);
    if (fits) {
        QCOMPARE(outcome.code, 0);
        const auto logged = ReadFakeWgetLog(LogPath());
        QVERIFY(logged.has_value());
        QCOMPARE(logged->size(), args.size());
        QVERIFY(*logged == args);
    } else {
        QCOMPARE(outcome.code, -1);
        QCOMPARE(outcome.error, u"cannot start %1: Argument list too long"_s.arg(kFakeWget));
    }
}

void TestProcessRunner::signals_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("disturbance"); // what this process does to the signal first
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");

    QTest::addColumn<QString>("reason"); // what the job's row and notification say

    QTest::newRow("killed by SIGTERM") << Route::Direct << SIGTERM << QString() << 143 << u"ended by signal 15"_s
                                       << u"Wget ended by signal 15"_s;
    QTest::newRow("SIGINT ignored here is the default there")
        << Route::Direct << SIGINT << u"ignore"_s << 130 << u"stopped with Ctrl+C"_s << u"Wget stopped with Ctrl+C"_s;
    QTest::newRow("SIGPIPE ignored here is the default there")
        << Route::Direct << SIGPIPE << u"ignore"_s << 141 << u"ended by signal 13"_s << u"Wget ended by signal 13"_s;
    QTest::newRow("SIGTERM blocked here is not blocked there")
        << Route::Direct << SIGTERM << u"block"_s << 143 << u"ended by signal 15"_s << u"Wget ended by signal 15"_s;
    // The helper reports the signal, not only the code a shell would give for it.
    QTest::newRow("killed by SIGTERM in a terminal") << Route::TerminalScript << SIGTERM << QString() << 143
                                                     << u"ended by signal 15"_s << u"Wget ended by signal 15"_s;
    QTest::newRow("Ctrl+C in a terminal") << Route::TerminalScript << SIGINT << QString() << 130
                                          << u"stopped with Ctrl+C"_s << u"Wget stopped with Ctrl+C"_s;
}

void TestProcessRunner::signals()
{
    QFETCH(Route, route);
    QFETCH(int, signal);
    QFETCH(QString, disturbance);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QString, reason);
    const std::uint16_t show = UseRoute(route);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    sigset_t previousMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &previousMask);
    if (disturbance == u"ignore"_s) {
        QCOMPARE(sigaction(signal, &ignore, &previous), 0);
    } else if (disturbance == u"block"_s) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        QCOMPARE(pthread_sigmask(SIG_BLOCK, &blocked, nullptr), 0);
    }
    const auto restore = qScopeGuard([&] {
        if (disturbance == u"ignore"_s)
            sigaction(signal, &previous, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    });

    const QString script = u"kill -%1 $$; exit 0"_s.arg(signal);
    const Outcome outcome = Run(Command(u"/bin/sh"_s, {u"-c"_s, script}), show);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.error, error);
    QCOMPARE(QString::fromStdString(FailureReason(outcome.code, outcome.error.toStdString())), reason);
    // The window says what the row says.
    if (route == Route::TerminalScript)
        QCOMPARE(Screen(u"faketerm"_s), u"\n"_s + reason + u". Press Enter to close."_s);
}

void TestProcessRunner::childGetsSessionOfItsOwn()
{
    // Field 6 of /proc/PID/stat is the session; a session's leader has its own process id as the session.
    const QString script = uR"(set -- $(cat /proc/$$/stat); test "$6" = "$$")"_s;
    const Outcome outcome = Run(Command(u"/bin/sh"_s, {u"-c"_s, script}), platform::ShowHide);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.code, 0);
}

void TestProcessRunner::consoleChoice_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("display"); // "(unset)" or the value
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QStringList>("terminals"); // links to make in the only folder on PATH: name=script
    QTest::addColumn<QString>("helper"); // empty: the real one
    QTest::addColumn<QString>("expected"); // the terminal that ran, or empty

    const QString bogus = QString::fromLatin1(kBogusDisplay);
    const QString unset = u"(unset)"_s;
    const QStringList both = {u"x-terminal-emulator=termA"_s, u"xterm=termB"_s};
    const QString none;
    QTest::newRow("shown with a display") << true << bogus << unset << both << none << u"termA"_s;
    QTest::newRow("Wayland alone is a display") << true << unset << u"wayland-marlobe"_s << both << none << u"termA"_s;
    QTest::newRow("xterm when there is no x-terminal-emulator")
        << true << bogus << unset << QStringList {u"xterm=termB"_s} << none << u"termB"_s;
    QTest::newRow("hidden") << false << bogus << unset << both << none << none;
    QTest::newRow("no display") << true << unset << unset << both << none << none;
    QTest::newRow("empty display") << true << QString() << QString() << both << none << none;
    QTest::newRow("no terminal") << true << bogus << unset << QStringList() << none << none;
    QTest::newRow("helper missing") << true << bogus << unset << both << u"@TMP@/missing/marlobe-console"_s << none;
    QTest::newRow("helper not executable") << true << bogus << unset << both << u"@TMP@/plain"_s << none;
}

void TestProcessRunner::consoleChoice()
{
    QFETCH(bool, shown);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QStringList, terminals);
    QFETCH(QString, helper);
    QFETCH(QString, expected);

    const QString pathDir = MakeDir(u"onlypath"_s);
    for (const QString& entry : terminals) {
        const QStringList parts = entry.split(u'=');
        QVERIFY(QFile::link(TerminalScript(parts.at(1)), pathDir + u'/' + parts.at(0)));
    }
    SetEnv("PATH", pathDir);
    SetEnv("TMPDIR", Tmp() + u"/tmpdir"_s);
    for (const auto& [name, value] : {std::pair {"DISPLAY", display}, std::pair {"WAYLAND_DISPLAY", wayland}}) {
        if (value == u"(unset)"_s)
            qunsetenv(name);
        else
            SetEnv(name, value);
    }
    WriteFile(u"plain"_s, "x", false);
    if (!helper.isEmpty())
        platform::SetConsoleHelperPath(QString(helper).replace(u"@TMP@"_s, Tmp()).toStdString());
    SetEnv("FAKE_WGET_EXIT", u"3"_s);

    const Outcome outcome = Run(Command(kFakeWget, {u"a b"_s}), shown ? platform::ShowShow : platform::ShowHide);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.code, 3);
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args({u"a b"_s}));
    for (const QString& terminal : {u"termA"_s, u"termB"_s})
        QCOMPARE(TerminalRan(terminal), terminal == expected);
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::debianTerminals_data()
{
    QTest::addColumn<QString>("terminal"); // the real file x-terminal-emulator's alternative leads to
    QTest::addColumn<QString>("started"); // the terminal that ran
    QTest::addColumn<QString>("error"); // empty: the job runs; @DIR@ stands for the terminals' folder

    for (const char* name :
        {"xterm", "uxterm", "urxvt", "zutty", "terminator", "qterminal", "mate-terminal", "lxterminal",
            "xfce4-terminal", "konsole", "tilix", "gnome-terminal", "sakura", "terminology", "kitty", "kgx"})
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(name) << QString();
    // Debian's wrappers hand the window on; the program beside them does not when told so.
    for (const QString& name : {u"mate-terminal"_s, u"xfce4-terminal"_s, u"tilix"_s, u"gnome-terminal"_s}) {
        const QString wrapper = name + u".wrapper"_s;
        QTest::newRow(qPrintable(wrapper)) << wrapper << name << QString();
    }
    QTest::newRow("an unknown terminal that refuses xterm's options")
        << u"weirdterm"_s << u"weirdterm"_s
        << u"the terminal @DIR@/weirdterm could not run the program (it exited with code 2)"_s;
}

// Each terminal as Debian ships it: the job runs, its arguments arrive whole, and a terminal that returns
// while its window still runs (it was handed to an instance already running) is no failure.
void TestProcessRunner::debianTerminals()
{
    QFETCH(QString, terminal);
    QFETCH(QString, started);
    QFETCH(QString, error);
    SetEnv("TMPDIR", Tmp() + u"/tmpdir"_s);
    SetEnv("DISPLAY", QString::fromLatin1(kBogusDisplay));
    SetEnv("FAKE_TERMINAL_DIR", Tmp());
    // As Debian lays it out: a link on PATH to the alternatives' link, which leads to the terminal.
    const QString bin = MakeDir(u"usr-bin"_s);
    const QByteArray script = FileBytes(QStringLiteral(FAKE_TERMINAL));
    QVERIFY(!script.isEmpty());
    for (const QString& name : {terminal, started})
        QVERIFY(!WriteFile(u"usr-bin/"_s + name, script, true).isEmpty());
    QVERIFY(QFile::link(bin + u'/' + terminal, MakeDir(u"alternatives"_s) + u"/x-terminal-emulator"_s));
    QVERIFY(QFile::link(Tmp() + u"/alternatives/x-terminal-emulator"_s, bin + u"/x-terminal-emulator"_s));
    SetEnv("PATH", bin + u':' + originalPath_);
    SetEnv("FAKE_WGET_EXIT", u"3"_s);
    // Long enough that a terminal which handed its window on has returned before the program ends.
    SetEnv("FAKE_WGET_SLEEP_MS", u"600"_s);

    const QStringList args = {u"a b"_s, u"\"q\""_s, u"$x;y"_s, QString(), u"it's"_s, u"-T"_s};
    const Outcome outcome = Run(Command(kFakeWget, args, u"a title"_s), platform::ShowShow);
    QVERIFY2(TerminalRan(started), qPrintable(started));
    if (error.isEmpty()) {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.code, 3);
        QCOMPARE(ReadFakeWgetLog(LogPath()), Args(args));
        QVERIFY2(Screen(started).contains(u"Wget exited with code 3: file I/O error. Press Enter to close."_s),
            qPrintable(Screen(started)));
    } else {
        QCOMPARE(outcome.error, QString(error).replace(u"@DIR@"_s, bin));
        QCOMPARE(outcome.code, -1);
        QVERIFY(!QFile::exists(LogPath()));
    }
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::terminalReport_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("terminal"); // empty: the route's terminal
    QTest::addColumn<QByteArray>("helper"); // a script, a program path, or empty: the real helper
    QTest::addColumn<int>("code");

    const auto report = [](const char* printfArgs) -> QByteArray {
        return "#!/bin/sh\nprintf " + QByteArray(printfArgs) + " > \"$1\"\n";
    };
    const Route script = Route::TerminalScript;
    // A helper that never opens its report is one that never came: after a while the terminal, which has
    // ended, is named as the reason.
    QTest::newRow("helper writes nothing") << script << QString() << QByteArray("/bin/true") << -3;
    QTest::newRow("helper writes nothing, in xterm") << Route::XTerm << QString() << QByteArray("/bin/true") << -3;
    QTest::newRow("terminal returns at once") << script << u"/bin/true"_s << QByteArray() << -3;
    QTest::newRow("helper opens its report and writes nothing")
        << script << QString() << QByteArray("#!/bin/sh\n: > \"$1\"\n") << -1;
    QTest::newRow("a word") << script << QString() << report("'seven\\n'") << -1;
    QTest::newRow("empty report") << script << QString() << report("''") << -1;
    QTest::newRow("no line end") << script << QString() << report("'7'") << -1;
    QTest::newRow("trailing junk") << script << QString() << report("'7x\\n'") << -1;
    QTest::newRow("two lines") << script << QString() << report("'7\\n8\\n'") << -1;
    QTest::newRow("negative") << script << QString() << report("-- '-1\\n'") << -1;
    QTest::newRow("over 255") << script << QString() << report("'256\\n'") << -1;
    QTest::newRow("leading blank") << script << QString() << report("' 7\\n'") << -1;
    QTest::newRow("a well-formed report") << script << QString() << report("'42\\n'") << 42;
    QTest::newRow("255 is the highest") << script << QString() << report("'255\\n'") << 255;
    QTest::newRow("the window was closed") << script << QString() << report("'closed\\n'") << -2;
    QTest::newRow("closed, and more") << script << QString() << report("'closed\\n7\\n'") << -1;
    QTest::newRow("a signal") << script << QString() << report("'signal 2\\n'") << 130;
    QTest::newRow("signal 0") << script << QString() << report("'signal 0\\n'") << -1;
    QTest::newRow("a signal past 127") << script << QString() << report("'signal 128\\n'") << -1;
    QTest::newRow("a signal without its number") << script << QString() << report("'signal\\n'") << -1;
}

void TestProcessRunner::terminalReport()
{
    QFETCH(Route, route);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, helper);
    QFETCH(int, code); // -2: -1 for a closed window; -3: -1 for a terminal that started no helper
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    if (!terminal.isEmpty()) {
        const QString link = Tmp() + u"/terminal/x-terminal-emulator"_s;
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(terminal, link));
    }
    if (helper.startsWith("#!"))
        platform::SetConsoleHelperPath(WriteFile(u"helper.sh"_s, helper, true).toStdString());
    else if (!helper.isEmpty())
        platform::SetConsoleHelperPath(helper.toStdString());

    const Outcome outcome = Run(Command(kFakeWget, {}), show);
    QCOMPARE(outcome.code, code < -1 ? -1 : code);
    if (code == -2) {
        QCOMPARE(outcome.error, u"the terminal window was closed"_s);
    } else if (code == -3) {
        const QString started = QFileInfo(Tmp() + u"/terminal/x-terminal-emulator"_s).canonicalFilePath();
        QCOMPARE(outcome.error, u"the terminal %1 ended without starting the program"_s.arg(started));
    } else if (code == 130) {
        QCOMPARE(outcome.error, u"stopped with Ctrl+C"_s);
    } else {
        QCOMPARE(
            outcome.error, code == -1 ? u"the terminal ended without reporting the program's exit code"_s : QString());
    }
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::statusFolderLiesInTmpdirAndIsRemoved()
{
    const std::uint16_t show = UseRoute(Route::TerminalScript);
    const QString record = Tmp() + u"/status-path"_s;
    const QByteArray script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\nprintf '5\\n' > \"$1\"\n";
    platform::SetConsoleHelperPath(WriteFile(u"helper.sh"_s, script, true).toStdString());

    QCOMPARE(Run(Command(kFakeWget, {}), show).code, 5);
    const QString statusFile = QString::fromUtf8(FileBytes(record));
    QVERIFY2(statusFile.startsWith(Tmp() + u"/tmpdir/"_s), qPrintable(statusFile));
    QVERIFY(!QFileInfo::exists(QFileInfo(statusFile).path()));
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::xtermWindowOpensAndRunnerWaits()
{
    SKIP_XTERM_WITHOUT_DISPLAY(Route::XTerm);
    QVERIFY2(!xwininfo_.isEmpty(), "xwininfo is not installed; scripts/dev.sh installs it (x11-utils)");
    const std::uint16_t show = UseRoute(Route::XTerm);
    SetEnv("FAKE_WGET_SLEEP_MS", u"1500"_s);
    SetEnv("FAKE_WGET_EXIT", u"8"_s);
    const QStringList args = {u"-O"_s, u"a file"_s, u"$(x)"_s};
    const TCommand command = Command(kFakeWget, args);

    std::atomic<bool> done {false};
    int code = 0;
    std::string error;
    std::thread runner([&] {
        code = platform::RunProcessAndWait(command, show, &error);
        done = true;
    });
    auto join = qScopeGuard([&] { runner.join(); });

    // xterm titles its window after the program it runs: the helper, under its name for this test. The
    // window list is read through the runner rather than QProcess, whose fork upsets the thread sanitizer
    // while the runner's thread is alive.
    const QString window = u"\"%1\": (\"xterm\" \"XTerm\")"_s.arg(helperName_);
    const TCommand probe
        = Command(u"/bin/sh"_s, {u"-c"_s, u"\"$1\" -root -tree | grep -qF -e \"$2\""_s, u"sh"_s, xwininfo_, window});
    bool seen = false;
    while (!done && !seen) {
        seen = Run(probe, platform::ShowHide).code == 0;
        if (!seen)
            QTest::qSleep(50);
    }
    join.dismiss();
    runner.join();
    // It failed, so the window waits for Enter.
    QVERIFY(CloseXWindow(helperName_, u"windowkill"_s));

    QVERIFY2(seen, "no xterm window appeared while the program ran");
    QCOMPARE(code, 8);
    QCOMPARE(QString::fromStdString(error), QString());
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args(args));
}

bool TestProcessRunner::XWindowShown(const QString& name)
{
    // Through the runner rather than QProcess, whose fork upsets the thread sanitizer while a runner's
    // thread is alive.
    return Run(Command(u"/bin/sh"_s, {u"-c"_s, u"xdotool search --name \"^$1$\" >/dev/null"_s, u"sh"_s, name}),
               platform::ShowHide)
               .code
        == 0;
}

bool TestProcessRunner::XWindowShownWithin(const QString& name, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!XWindowShown(name)) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qSleep(50);
    }
    return true;
}

bool TestProcessRunner::CloseXWindow(const QString& name, const QString& how)
{
    const QString script = how == u"kill"_s ? u"kill -KILL $(xdotool search --name \"^$1$\" getwindowpid)"_s
                                            : u"xdotool search --name \"^$1$\" windowkill"_s;
    return Run(Command(u"/bin/sh"_s, {u"-c"_s, script, u"sh"_s, name}), platform::ShowHide).code == 0;
}

void TestProcessRunner::helperKeepsAFailureOnScreen_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("waitsForEnter");
    QTest::newRow("success closes") << 0 << QByteArray("fake_wget ended with exit code 0.") << false;
    QTest::newRow("server error")
        << 8 << QByteArray("Wget exited with code 8: the server issued an error response. Press Enter to close.")
        << true;
    QTest::newRow("generic error") << 1 << QByteArray("Wget exited with code 1: generic error. Press Enter to close.")
                                   << true;
    QTest::newRow("a code Wget does not give")
        << 42 << QByteArray("Wget exited with code 42: unknown exit status. Press Enter to close.") << true;
}

// The helper on a terminal of its own: the report comes as soon as the program has ended, and a failure
// stays on the screen until Enter.
void TestProcessRunner::helperKeepsAFailureOnScreen()
{
    QFETCH(int, code);
    QFETCH(QByteArray, line);
    QFETCH(bool, waitsForEnter);
    SetEnv("FAKE_WGET_EXIT", QString::number(code));
    HelperOnPty helper;
    QVERIFY(helper.Start(Tmp(), {kFakeWget, u"-V"_s}, Tmp()));

    QCOMPARE(helper.Report(kProcessTimeout), QByteArray::number(code) + '\n');
    const QByteArray screen = helper.ScreenUntil(line, kProcessTimeout);
    QVERIFY2(screen.contains(line), screen.constData());
    QCOMPARE(ReadFakeWgetLog(LogPath()), Args({u"-V"_s}));
    int status = -1;
    if (waitsForEnter) {
        QVERIFY2(!helper.Ended(300), "the window closed before Enter");
        QVERIFY(helper.Type("x"));
        QVERIFY2(!helper.Ended(100), "a key other than Enter closed the window");
        QVERIFY(helper.Type("\n"));
    }
    QVERIFY(helper.Ended(kProcessTimeout, &status));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// Standard input that is no terminal and never ends: a failure must not wait there for an Enter that
// nobody can press.
void TestProcessRunner::helperWithoutATerminalDoesNotWaitForEnter()
{
    SetEnv("FAKE_WGET_EXIT", u"8"_s);
    const QByteArray report = QFile::encodeName(Tmp() + u"/report"_s);
    QVERIFY(::mkfifo(report.constData(), 0600) == 0);
    const int reader = ::open(report.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int input[2] = {-1, -1};
    QVERIFY(reader != -1 && ::pipe2(input, O_CLOEXEC) == 0);
    auto closeAll = qScopeGuard([&] {
        for (const int fd : {reader, input[0], input[1]})
            ::close(fd);
    });
    posix_spawn_file_actions_t actions;
    QVERIFY(::posix_spawn_file_actions_init(&actions) == 0);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args {CONSOLE_HELPER, report.toStdString(), {}, kFakeWget.toStdString(), "-V"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, CONSOLE_HELPER, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    QCOMPARE(spawned, 0);

    int status = -1;
    pid_t reaped = 0;
    QElapsedTimer clock;
    clock.start();
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && clock.elapsed() < kProcessTimeout)
        QTest::qSleep(10);
    if (reaped != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    QVERIFY2(reaped == pid, "the helper waited for Enter");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    char buffer[16] = {};
    QCOMPARE(::read(reader, buffer, sizeof buffer), ssize_t {2});
    QCOMPARE(QByteArray(buffer), "8\n"_ba);
}

void TestProcessRunner::helperOutlivesTheRunner_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("line"); // the helper's last line
    QTest::addColumn<bool>("waitsForEnter");
    QTest::newRow("success closes") << 0 << QByteArray("fake_wget ended with exit code 0.") << false;
    QTest::newRow("a failure stays")
        << 8 << QByteArray("Wget exited with code 8: the server issued an error response. Press Enter to close.")
        << true;
}

// The program that runs the job goes (closed, or killed) while Wget runs: Wget goes on, the window says why
// nothing more is handed back, the report and its folder go, and the window ends as it would have.
void TestProcessRunner::helperOutlivesTheRunner()
{
    QFETCH(int, code);
    QFETCH(QByteArray, line);
    QFETCH(bool, waitsForEnter);
    SetEnv("FAKE_WGET_EXIT", QString::number(code));
    SetEnv("FAKE_WGET_SLEEP_MS", u"1500"_s);
    const QString folder = MakeDir(u"channel"_s);
    HelperOnPty helper;
    QVERIFY(helper.Start(folder, {kFakeWget, u"-V"_s}, Tmp()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(LogPath()), kProcessTimeout); // Wget runs

    helper.CloseReport();
    const QByteArray gone = "Dravolt has closed; Wget goes on in this window.";
    QVERIFY2(helper.ScreenUntil(gone, kProcessTimeout).contains(gone), helper.ScreenUntil({}, 0).constData());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), kProcessTimeout);
    QVERIFY2(!helper.Ended(200), "the helper ended before Wget");

    const QByteArray screen = helper.ScreenUntil(line, kProcessTimeout);
    QVERIFY2(screen.contains(line), screen.constData());
    QVERIFY2(!screen.contains("cannot write"), screen.constData());
    QCOMPARE(screen.count(gone), 1);
    if (waitsForEnter) {
        QVERIFY2(!helper.Ended(300), "the window closed before Enter");
        QVERIFY(helper.Type("\n"));
    }
    int status = -1;
    QVERIFY(helper.Ended(kProcessTimeout, &status));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestProcessRunner::closingTheTerminalEndsTheProgram_data()
{
    QTest::addColumn<QString>("program"); // "wget": the real one, else a shell script
    QTest::newRow("real Wget, waiting for the server") << u"wget"_s;
    // A program that ignores SIGTERM is killed after a few seconds.
    QTest::newRow("a program that ignores SIGTERM")
        << u"trap '' TERM; exec 3<>/dev/tcp/127.0.0.1/$1; while :; do sleep 0.1; done"_s;
    // The window, which nobody reads, has long been full when it closes.
    QTest::newRow("a program that writes without end") << u"exec 3<>/dev/tcp/127.0.0.1/$1; exec yes"_s;
}

// Closing the terminal (its window) ends the program's whole process group; Wget gets no hang-up, which it
// would take as a reason to go on in the background and write "wget-log".
void TestProcessRunner::closingTheTerminalEndsTheProgram()
{
    QFETCH(QString, program);
    SilentServer server;
    QVERIFY(server.Listening());
    QStringList command;
    if (program == u"wget"_s) {
        QVERIFY2(!wget_.isEmpty(), "GNU Wget is not installed; scripts/dev.sh installs it");
        command = {wget_, u"-t"_s, u"1"_s, server.Url()};
    } else {
        const QString port = server.Url().section(u':', 2).section(u'/', 0, 0);
        command = {u"/bin/bash"_s, u"-c"_s, program, u"bash"_s, port};
    }
    HelperOnPty helper;
    QVERIFY(helper.Start(Tmp(), command, Tmp()));
    QVERIFY2(server.AwaitClient(kProcessTimeout), "the program did not connect");

    helper.Hangup();
    QCOMPARE(helper.Report(kProcessTimeout), QByteArray("closed\n"));
    QVERIFY2(server.AwaitClientGone(kProcessTimeout), "the program still runs");
    QVERIFY(helper.Ended(kProcessTimeout));
    QVERIFY(!QFile::exists(Tmp() + u"/wget-log"_s));
}

void TestProcessRunner::closingTheXtermEndsWget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed, as by xkill") << u"windowkill"_s;
    QTest::newRow("terminal killed") << u"kill"_s;
}

// The whole way: a real Wget in a real xterm whose window goes while Wget waits for the server.
void TestProcessRunner::closingTheXtermEndsWget()
{
    QFETCH(QString, how);
    SKIP_XTERM_WITHOUT_DISPLAY(Route::XTerm);
    QVERIFY2(!wget_.isEmpty(), "GNU Wget is not installed; scripts/dev.sh installs it");
    QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(),
        "xdotool is not installed; scripts/dev.sh installs it");
    const std::uint16_t show = UseRoute(Route::XTerm);
    QVERIFY(QDir::setCurrent(Tmp())); // where Wget would leave "wget-log"
    SilentServer server;
    QVERIFY(server.Listening());
    const QString title = helperName_ + u"-window"_s;
    const TCommand command = Command(wget_, {u"-t"_s, u"1"_s, server.Url()}, title);

    std::atomic<bool> done {false};
    int code = 0;
    std::string error;
    std::thread runner([&] {
        code = platform::RunProcessAndWait(command, show, &error);
        done = true;
    });
    auto join = qScopeGuard([&] {
        CloseXWindow(title, u"kill"_s);
        runner.join();
    });
    QVERIFY2(server.AwaitClient(kProcessTimeout), "Wget did not connect");
    QVERIFY2(XWindowShownWithin(title, kProcessTimeout), "no xterm window with the job's title");
    QVERIFY(CloseXWindow(title, how));
    QTRY_VERIFY_WITH_TIMEOUT(done, kProcessTimeout);
    join.dismiss();
    runner.join();

    QCOMPARE(code, -1);
    QCOMPARE(QString::fromStdString(error), u"the terminal window was closed"_s);
    QVERIFY2(server.AwaitClientGone(kProcessTimeout), "Wget still runs");
    QVERIFY(!QFile::exists(Tmp() + u"/wget-log"_s));
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::concurrentRuns_data()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("direct") << Route::Direct;
    QTest::newRow("terminal script") << Route::TerminalScript;
    QTest::newRow("hidden") << Route::Hidden;
}

void TestProcessRunner::concurrentRuns()
{
    QFETCH(Route, route);
    const std::uint16_t show = UseRoute(route);
    constexpr int Threads = 8;
    constexpr int RunsEach = 4;

    std::vector<std::vector<int>> results(Threads);
    std::vector<TCommand> commands;
    for (int n = 0; n < Threads * RunsEach; ++n)
        commands.push_back(Command(u"/bin/sh"_s, {u"-c"_s, u"exit %1"_s.arg(n)}));

    std::atomic<bool> running {true};
    // The helper path is the runner's one shared setting; setting it meanwhile must not disturb the runs.
    std::thread setter([&] {
        while (running)
            platform::SetConsoleHelperPath(CONSOLE_HELPER);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < RunsEach; ++i)
                results[static_cast<std::size_t>(t)].push_back(
                    platform::RunProcessAndWait(commands[static_cast<std::size_t>(t * RunsEach + i)], show));
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    running = false;
    setter.join();

    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < RunsEach; ++i)
            QCOMPARE(results[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], t * RunsEach + i);
    }
    QCOMPARE(TerminalRan(u"faketerm"_s), route == Route::TerminalScript);
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::outputReachesSinkAndWindow_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("bytes"); // what the program writes

    QByteArray many;
    for (int i = 0; many.size() < 300'000; ++i)
        many += QByteArray::number(i) + (i % 7 == 0 ? "\r" : "\n");
    for (const Route route : {Route::TerminalScript, Route::Hidden}) {
        QTest::addRow("%s: control bytes and invalid UTF-8", RouteName(route))
            << route << "a\rb\nc\0d\xff\xfe\xc3(\x1b[K\n"_ba;
        QTest::addRow("%s: more than the relay takes at once", RouteName(route)) << route << many;
    }
}

// Through the real helper in a terminal stand-in: the program's terminal turns its line ends into the
// window's, and what the window gets the sink gets, byte for byte, on the waiting thread. Hidden, the sink
// gets the same and no terminal opens.
void TestProcessRunner::outputReachesSinkAndWindow()
{
    QFETCH(Route, route);
    QFETCH(QByteArray, bytes);
    const std::uint16_t show = UseRoute(route);
    const QString file = WriteFile(u"bytes"_s, bytes, false);
    QByteArray shown = bytes;
    shown.replace("\n", "\r\n");

    QByteArray received;
    bool elsewhere = false;
    const auto waiting = std::this_thread::get_id();
    std::string error;
    const int code
        = platform::RunProcessAndWait(Command(u"/bin/cat"_s, {file}), show, &error, [&](std::string_view piece) {
              received.append(piece.data(), static_cast<qsizetype>(piece.size()));
              elsewhere = elsewhere || std::this_thread::get_id() != waiting;
          });
    QCOMPARE(code, 0);
    QCOMPARE(error, std::string());
    QVERIFY(!elsewhere);
    QVERIFY(received == shown);
    if (route == Route::Hidden)
        QVERIFY(!TerminalRan(u"faketerm"_s));
    else
        QVERIFY(FileBytes(Tmp() + u"/screen-faketerm"_s) == shown + "\ncat ended with exit code 0.\n"_ba);
    QVERIFY(TmpdirIsEmpty());
}

void TestProcessRunner::programRunsInTheCurrentFolder_data()
{
    QTest::addColumn<Route>("route");
    // The terminal stand-in starts its command in "/".
    for (const Route route : kAllRoutes)
        QTest::newRow(RouteName(route)) << route;
}

void TestProcessRunner::programRunsInTheCurrentFolder()
{
    QFETCH(Route, route);
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    const QString folder = MakeDir(u"work/a b'c \"d"_s);
    QVERIFY(QDir::setCurrent(folder));
    const QString record = Tmp() + u"/where"_s;

    const Outcome outcome = Run(Command(u"/bin/sh"_s, {u"-c"_s, u"pwd -P > \"$1\""_s, u"sh"_s, record}), show);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(QString::fromUtf8(FileBytes(record)).trimmed(), QFileInfo(folder).canonicalFilePath());
}

// The program has a terminal of the window's size, and learns of each change.
void TestProcessRunner::programSeesTheWindowsSize()
{
    const QString script = u"test -t 0 && test -t 1 && test -t 2 && echo terminal; stty size; "
                           u"trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done"_s;
    HelperOnPty helper;
    QVERIFY(helper.Start(Tmp(), {u"/bin/sh"_s, u"-c"_s, script}, Tmp(), 33, 111));

    const QByteArray first = "terminal\r\n33 111\r\nready\r\n";
    QVERIFY2(helper.OutputUntil(first, kProcessTimeout).contains(first), helper.OutputUntil({}, 0).constData());
    QVERIFY(helper.Resize(41, 123));
    const QByteArray changed = first + "41 123\r\n";
    QVERIFY2(helper.OutputUntil(changed, kProcessTimeout) == changed, helper.OutputUntil({}, 0).constData());
    QCOMPARE(helper.Report(kProcessTimeout), "0\n"_ba);
    QVERIFY(helper.ScreenUntil(changed, kProcessTimeout).startsWith(changed));
    QVERIFY(helper.Ended(kProcessTimeout));
}

// Keys reach the program's terminal as they are typed, Ctrl+C too, which its terminal turns into SIGINT;
// the window is itself again by the time the helper waits for Enter.
void TestProcessRunner::ctrlCReachesTheProgramThroughARawWindow()
{
    HelperOnPty helper;
    QVERIFY(helper.Start(Tmp(), {u"/bin/sh"_s, u"-c"_s, u"echo ready; exec sleep 30"_s}, Tmp()));
    QVERIFY(helper.ScreenUntil("ready\r\n", kProcessTimeout).contains("ready\r\n"));
    QVERIFY(helper.Raw());

    QVERIFY(helper.Type("\x03"));
    QCOMPARE(helper.Report(kProcessTimeout), "signal 2\n"_ba);
    const QByteArray line = "Wget stopped with Ctrl+C. Press Enter to close.";
    QVERIFY2(helper.ScreenUntil(line, kProcessTimeout).contains(line), helper.ScreenUntil({}, 0).constData());
    QVERIFY(!helper.Raw());
    QVERIFY(helper.Type("\n"));
    QVERIFY(helper.Ended(kProcessTimeout));
}

void TestProcessRunner::stopEndsTheProgramAndItsChildren_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("ignoresTerm"); // the program and its child must be killed
    QTest::addColumn<bool>("stopFirst"); // the stop comes before the program starts
    for (const Route route : kAllRoutes) {
        QTest::addRow("%s, running", RouteName(route)) << route << false << false;
        QTest::addRow("%s, ignoring SIGTERM", RouteName(route)) << route << true << false;
        QTest::addRow("%s, before the start", RouteName(route)) << route << false << true;
    }
}

// A stop ends the program and the child it started, within a second, and the run says it was stopped; no
// window waits for Enter, and the terminal's folder goes.
void TestProcessRunner::stopEndsTheProgramAndItsChildren()
{
    QFETCH(Route, route);
    QFETCH(bool, ignoresTerm);
    QFETCH(bool, stopFirst);
    SKIP_XTERM_WITHOUT_DISPLAY(route);
    const std::uint16_t show = UseRoute(route);
    const QString pids = Tmp() + u"/pids"_s;
    const QString script = (ignoresTerm ? u"trap '' TERM; "_s : QString())
        + u"sleep 60 & echo $$ $! > \"$1.part\"; mv \"$1.part\" \"$1\"; wait"_s;
    const TCommand command = Command(u"/bin/bash"_s, {u"-c"_s, script, u"bash"_s, pids}, u"stop"_s);

    TStopRequest stop;
    if (stopFirst)
        stop.Stop();
    std::atomic<bool> done {false};
    int code = 0;
    std::string error;
    std::thread runner([&] {
        code = platform::RunProcessAndWait(command, show, &error, {}, &stop);
        done = true;
    });
    auto join = qScopeGuard([&] {
        stop.Stop();
        runner.join();
    });
    if (stopFirst) {
        QTRY_VERIFY_WITH_TIMEOUT(done, kProcessTimeout);
        QVERIFY(!QFile::exists(pids));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), kProcessTimeout);
        QElapsedTimer clock;
        clock.start();
        stop.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(done, 1000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
    QCOMPARE(code, -1);
    QCOMPARE(
        QString::fromStdString(error), QString::fromLatin1(kStoppedReason.data(), qsizetype(kStoppedReason.size())));
    if (!stopFirst) {
        QFile file(pids);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList ids = QString::fromLatin1(file.readAll()).simplified().split(u' ');
        QCOMPARE(ids.size(), 2);
        // Gone, or a zombie that its new parent has yet to reap.
        const auto alive = [](const QString& pid) {
            QFile stat(u"/proc/"_s + pid + u"/stat"_s);
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            return close < 0 || text.mid(close + 2, 1) != "Z";
        };
        for (const QString& pid : ids)
            QTRY_VERIFY2_WITH_TIMEOUT(!alive(pid), qPrintable(u"process "_s + pid + u" still runs"_s), 1000);
    }
    if (route != Route::Direct)
        QTRY_VERIFY_WITH_TIMEOUT(TmpdirIsEmpty(), kProcessTimeout);
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
