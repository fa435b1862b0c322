/*
 * Tests the program's start: what the command line answers or passes on as URLs, which icons the
 * windows carry, and when each window comes into being. Command-line cases call the parser
 * directly and then run the built program with no display, while the window cases build a TMarlobe
 * in this process and look at the application's top-level widgets. A central rule is that just the
 * main window exists at first; the other three follow its first paint, or come earlier when a
 * command or a job needs them. Cases that depend on stored settings swap WGETRC and the settings
 * file before TMarlobe is built and put them back after it is gone.
 */
#include "core/jobs/DownloadThread.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/CommandLineAnswer.h"
#include "gui/main/Fabout.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/main/LocaleFormat.h"
#include "gui/main/Startup.h"
#include "gui/settings/FOptions.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "platform/Paths.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

// Qt Test runs a slot once for each row that its namesake ending in _data adds, and finds both by
// name, so a pair must be renamed together. The class has no fields: what could leak from one case
// to the next is the environment, the settings file and any window left alive.
class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLineAnswer_data();
    void commandLineAnswer();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
    void programIcon_data();
    void programIcon();
    void everyWindowHasTheProgramsIcon();
    void laterWindowsFollowTheFirstPaint();
    void wgetrcWgetCannotReadIsToldOnce_data();
    void wgetrcWgetCannotReadIsToldOnce();
    void commandBeforeThePaintFindsItsWindow_data();
    void commandBeforeThePaintFindsItsWindow();
    void startBeforeThePaintReadsTheStoredSettings_data();
    void startBeforeThePaintReadsTheStoredSettings();
    void iconsAreTheDrawingsRendering_data();
    void iconsAreTheDrawingsRendering();
#ifndef Q_OS_WIN
    void newJobGetsTheDownloadFolderUnlessOneIsStored_data();
    void newJobGetsTheDownloadFolderUnlessOneIsStored();
#endif
};

namespace {
// The line end belongs to the value, because the parser test compares the whole text and not just
// its beginning.
const QString kVersion = QStringLiteral("Dravolt (Marlobe) " MARLOBE_VERSION "\n");

// Points WGETRC at another file and keeps the program's settings file; both are put back when it goes.
struct KeptSettings
{
    // The old values are taken in the initialisers, before the body changes WGETRC. The settings
    // file itself is left as it is, so a test is free to write or remove it afterwards.
    explicit KeptSettings(const QByteArray& wgetrc)
        : oldWgetrc(qgetenv("WGETRC"))
        , settingsFile(QString::fromStdString(platform::SettingsFilePath()))
        , oldSettings(ExistingFileBytes(settingsFile))
    {
        qputenv("WGETRC", wgetrc);
    }
    // An empty optional means there was no settings file, so whatever the test wrote is deleted; a
    // file that was there gets its old bytes back.
    ~KeptSettings()
    {
        qputenv("WGETRC", oldWgetrc);
        if (oldSettings)
            QVERIFY(WriteFileBytes(settingsFile, *oldSettings));
        else
            QFile::remove(settingsFile);
    }
    // A copy would put the old state back a second time, at whatever moment it went out of scope.
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

    // Members are initialised in the order they are declared, so settingsFile has to stay above
    // oldSettings, which is read through it.
    const QByteArray oldWgetrc;
    const QString settingsFile;
    const std::optional<QByteArray> oldSettings;
};
} // namespace

void TestStartup::commandLineAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // "-" for none: the program starts; "help"; "error" for exit code 2
    QTest::addColumn<QStringList>("urls"); // when it starts
    QTest::newRow("none") << QStringList() << u"-"_s << QStringList();
    QTest::newRow("version") << QStringList {u"--version"_s} << kVersion << QStringList();
    QTest::newRow("help") << QStringList {u"--help"_s} << u"help"_s << QStringList();
    // The answer belongs to whichever of the two comes first, not to a fixed favourite.
    QTest::newRow("first of both") << QStringList {u"--help"_s, u"--version"_s} << u"help"_s << QStringList();
    QTest::newRow("after a URL") << QStringList {u"http://h/x"_s, u"--version"_s} << kVersion << QStringList();
    // Arguments are judged from left to right: "-x" is already an error before "--help" is
    // reached.
    QTest::newRow("unknown before help") << QStringList {u"-x"_s, u"--help"_s} << u"error"_s << QStringList();
    // Options match by their exact spelling. Another case, a single dash, an added value or one
    // more letter makes an error, even after a URL that would have been accepted.
    for (const QString& nearMiss : {u"-version"_s, u"--Help"_s, u"--help=x"_s, u"--versions"_s, u"-h"_s, u"---"_s})
        QTest::addRow("near miss %s", qPrintable(nearMiss))
            << QStringList {u"http://h/x"_s, nearMiss} << u"error"_s << QStringList();
    // A lone "-" counts as a URL, a repeated URL stays twice, and blanks and shell characters come
    // through unchanged.
    QTest::newRow("URLs in order, as given")
        << QStringList {u"http://h/b"_s, u"ftp://h/a b"_s, u"-"_s, u"$(rm -rf ~);x"_s, u"http://h/b"_s} << u"-"_s
        << QStringList {u"http://h/b"_s, u"ftp://h/a b"_s, u"-"_s, u"$(rm -rf ~);x"_s, u"http://h/b"_s};
    // As the Windows smoke test hands "-plugin" to the program.
    QTest::newRow("Qt's own options go to Qt") << QStringList {u"-style"_s, u"fusion"_s, u"http://h/x"_s,
        u"--platform"_s, u"offscreen"_s, u"-reverse"_s, u"-qwindowtitle=t"_s, u"-plugin"_s, u"-x"_s}
                                               << u"-"_s << QStringList {u"http://h/x"_s};
    // A Qt option has to match as a whole too; beginning like "-style" isn't enough.
    QTest::newRow("a near miss of Qt's") << QStringList {u"-styles"_s} << u"error"_s << QStringList();
    QTest::newRow("empty ones left out") << QStringList {QString(), u"http://h/x"_s, QString()} << u"-"_s
                                         << QStringList {u"http://h/x"_s};
    // Just the first "--" is dropped. What follows is taken as URLs, even "--help" and a second
    // "--", so five arguments leave four URLs.
    QTest::newRow("-- ends the options") << QStringList {u"http://h/x"_s, u"--"_s, u"--help"_s, u"-x"_s, u"--"_s}
                                         << u"-"_s << QStringList {u"http://h/x"_s, u"--help"_s, u"-x"_s, u"--"_s};
}

void TestStartup::commandLineAnswer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    QFETCH(QStringList, urls);
    // Owns the characters that argv points to. It must be filled completely before the first
    // c_str() is taken, since a growing vector moves its strings and would leave the earlier
    // pointers dangling.
    std::vector<std::string> texts {"Dravolt"};
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<const char*> argv;
    for (const std::string& text : texts)
        argv.push_back(text.c_str());
    // As for main(), a null pointer follows the last argument and isn't counted: "--help" alone
    // gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    const std::optional<TCommandLineAnswer> got = CommandLineAnswer(static_cast<int>(texts.size()), argv.data());
    if (answer == u"-") {
        // On failure the message shows the answer that came though none was expected.
        QVERIFY2(!got, got ? got->text.c_str() : "");
        QStringList found;
        // The first text is the program's name, which is there even with no arguments, so the
        // range from begin() + 1 is valid and may be empty.
        for (const std::string& url : CommandLineURLs({texts.begin() + 1, texts.end()}))
            found.push_back(QString::fromStdString(url));
        QCOMPARE(found, urls);
        return;
    }
    // A failed QVERIFY returns from the test, so got isn't dereferenced below when it is empty.
    QVERIFY(got);
    const QString text = QString::fromStdString(got->text);
    if (answer == u"help") {
        QCOMPARE(got->exitCode, 0);
        QVERIFY2(text.startsWith(u"Usage: Dravolt [--help | --version] [--] [URL...]\n"), qPrintable(text));
        QVERIFY(text.contains(u"--version  print the version and exit\n"));
        // The one-instance behaviour is told.
        QVERIFY(text.contains(u"a second start hands its URLs to the running one"));
    } else if (answer == u"error") {
        QCOMPARE(got->exitCode, 2);
        QVERIFY2(text.startsWith(u"Dravolt: unknown option '"), qPrintable(text));
        QVERIFY(text.contains(u"--help"));
    } else {
        // Here the column holds the full expected text, as in the version rows.
        QCOMPARE(got->exitCode, 0);
        QCOMPARE(text, answer);
    }
}

void TestStartup::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output"); // standard output's file, empty for a pipe
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QString>("errors"); // what standard error begins with
    QTest::newRow("version") << QStringList {u"--version"_s} << QString() << 0 << kVersion << QString();
    QTest::newRow("help") << QStringList {u"--help"_s} << QString() << 0 << u"Usage: "_s << QString();
    QTest::newRow("version among others")
        << QStringList {u"http://h/x"_s, u"--version"_s, u"--help"_s} << QString() << 0 << kVersion << QString();
    // Each write to /dev/full fails for lack of space. The program has to notice that its text
    // wasn't printed and end with 1 instead of 0.
    QTest::newRow("full disk") << QStringList {u"--version"_s} << u"/dev/full"_s << 1 << QString() << QString();
    QTest::newRow("unknown option") << QStringList {u"http://h/x"_s, u"-x"_s, u"--help"_s} << QString() << 2
                                    << QString() << u"Dravolt: unknown option '-x'\n"_s;
}

// With no display at all, a program that made its application object would end with an error of the
// platform plugin instead of printing.
void TestStartup::programAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, begins);
    QFETCH(QString, errors);
    // The child gets a copy of the environment without either display variable. Setting the
    // platform to xcb matters as well: with an inherited "offscreen", an application object could
    // be made without a display and the test would prove nothing.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess program;
    program.setProcessEnvironment(env);
    if (!output.isEmpty())
        program.setStandardOutputFile(output);
    program.start(QStringLiteral(DRAVOLT), arguments);
    // Gives up after 20 seconds, so a program that started its event loop instead of answering
    // fails here.
    QVERIFY(program.waitForFinished(20000));
    QString out = QString::fromUtf8(program.readAllStandardOutput());
#ifdef _WIN32
    // Standard output is a text stream there: its line ends are CR LF.
    out.replace(u"\r\n"_s, u"\n"_s);
#endif
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(out.startsWith(begins), qPrintable(out));
    // Any text starts with an empty string, so the check above says nothing when begins is empty.
    // This one then demands no output at all; on the full disk row both sides are true.
    if (errors.isEmpty())
        QCOMPARE(out.isEmpty(), begins.isEmpty());
    QString err = QString::fromUtf8(program.readAllStandardError());
#ifdef _WIN32
    err.replace(u"\r\n"_s, u"\n"_s);
#endif
    // Where no error text is expected, standard error must be quite empty, so even a warning from
    // Qt fails the row.
    QVERIFY2(errors.isEmpty() ? err.isEmpty() : err.startsWith(errors), qPrintable(err));
}

namespace {
// QImage's == finds images of different formats unequal, so both sides are brought to one format
// before they are compared.
QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

void TestStartup::programIcon_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("offered"); // handed to the window manager with every window
    // The limit is 48: 16 to 48 are expected among the icon's sizes, 64 and up are not, though
    // they can still be drawn.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size << (size <= 48);
}

// Every size is drawn from its own picture, the large ones as well, though only the small ones are
// offered, so that showing a window reads and sends no large picture.
void TestStartup::programIcon()
{
    QFETCH(int, size);
    QFETCH(bool, offered);
    const QIcon icon = QApplication::windowIcon();
    QCOMPARE(icon.availableSizes().contains(QSize(size, size)), offered);
    // QIcon may return a smaller pixmap than asked for, so the size is checked before the pixels.
    const QImage drawn = Argb(icon.pixmap(QSize(size, size)).toImage());
    QCOMPARE(drawn.size(), QSize(size, size));
    // Through a pixmap as well, which premultiplies the alpha the same way.
    QVERIFY(drawn == Argb(QPixmap(u":/icons/marlobe-%1.png"_s.arg(size)).toImage()));
}

void TestStartup::everyWindowHasTheProgramsIcon()
{
    QCOMPARE(QGuiApplication::desktopFileName(), u"io.github.marlobe.Marlobe"_s);

    // The main window isn't shown here, so the later windows can't have come from its paint;
    // asking for them has to be enough. The help viewer needs a call to ShowContext first.
    TMarlobe marlobe;
    marlobe.Help().ShowContext(0);
    QVERIFY(marlobe.Help().Viewer() != nullptr);
    // A missing resource would give a null image, and two null images are equal. The size check
    // keeps the loop from passing that way.
    const QImage expected = Argb(QPixmap(u":/icons/marlobe-32.png"_s).toImage());
    QCOMPARE(expected.size(), QSize(32, 32));
    const std::vector<QWidget*> windows {&marlobe.frmMain(), &marlobe.frmDownloadOptions(), &marlobe.frmOptions(),
        &marlobe.frmAbout(), marlobe.Help().Viewer()};
    for (QWidget* window : windows) {
        const QImage shown = Argb(window->windowIcon().pixmap(QSize(32, 32)).toImage());
        QVERIFY2(shown == expected, qPrintable(window->objectName()));
    }
    marlobe.Help().Viewer()->close();
}

namespace {
// Counts hidden windows too, since topLevelWidgets() lists them, and looks at the whole
// application. Windows left over from an earlier case would therefore show up in the count.
int WindowsNamed(const QString& name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return static_cast<int>(
        std::count_if(windows.begin(), windows.end(), [&](const QWidget* w) { return w->objectName() == name; }));
}

const QStringList kLaterWindows {u"frmDownloadOptions"_s, u"frmOptions"_s, u"frmAbout"_s};

// Each of the four windows, as many times as it exists, in the order of kLaterWindows after the main one.
QString WindowCounts()
{
    // A result of "1 1 0 1" would mean that the options window alone is missing.
    QString counts = QString::number(WindowsNamed(u"frmMain"_s));
    for (const QString& name : kLaterWindows)
        counts += ' '_L1 + QString::number(WindowsNamed(name));
    return counts;
}
} // namespace

void TestStartup::laterWindowsFollowTheFirstPaint()
{
    TMarlobe marlobe;
    // Nothing but the main window before its paint.
    QCOMPARE(WindowCounts(), u"1 0 0 0"_s);
    marlobe.frmMain().show();
    QVERIFY(QTest::qWaitForWindowExposed(&marlobe.frmMain()));
    // Retries while events are processed, because the later windows come some time after the paint
    // and not within show().
    QTRY_COMPARE(WindowCounts(), u"1 1 1 1"_s);
    // Lets the event loop run on, so that windows made a second time would be counted.
    QTest::qWait(50);
    QCOMPARE(WindowCounts(), u"1 1 1 1"_s);
    QVERIFY(!marlobe.frmOptions().WgetSettingsFile().empty()); // made with its settings read
}

void TestStartup::wgetrcWgetCannotReadIsToldOnce_data()
{
    QTest::addColumn<QString>("named"); // below the test's folder
    QTest::addColumn<QString>("reason"); // empty: no box
    QTest::newRow("missing file") << u"wgetrc"_s << u"No such file or directory"_s;
    // "." names the temporary folder itself, which exists but isn't a file that can be read as
    // settings.
    QTest::newRow("a folder") << u"."_s << u"Permission denied"_s;
    QTest::newRow("readable file") << u"readable"_s << QString();
}

void TestStartup::wgetrcWgetCannotReadIsToldOnce()
{
    QFETCH(QString, named);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written for every row; the row with the missing file relies on "wgetrc" not being made
    // beside it.
    QVERIFY(WriteFileBytes(dir.filePath(u"readable"_s), "tries = 1\n"_ba));
    const QString path = QDir::toNativeSeparators(dir.filePath(named));
    // Must come before TMarlobe, which has to see the new WGETRC. Locals are destroyed in reverse
    // order, so the old value returns after the windows are gone.
    const KeptSettings kept(QFile::encodeName(path));

    TMessageBoxRecorder boxes;
    TMarlobe marlobe;
    marlobe.frmMain().show();
    QVERIFY(QTest::qWaitForWindowExposed(&marlobe.frmMain()));
    QTRY_COMPARE(WindowCounts(), u"1 1 1 1"_s);
    // Leaves time for a box that shouldn't come, or for a second one, before they are counted.
    QTest::qWait(50);
    if (reason.isEmpty()) {
        QCOMPARE(boxes.Count(), std::size_t {0});
        return;
    }
    QCOMPARE(boxes.Count(), std::size_t {1});
    std::string told = "No download can start while Wget says: WGETRC points to " + path.toStdString()
        + ", which couldn't be accessed because of error: " + reason.toStdString() + ".";
    // Where the options dialog edits that very file, as on Linux, its Save makes it.
    const bool saveMakesIt = named == u"wgetrc"_s && marlobe.frmOptions().WgetSettingsFile() == path.toStdString();
#ifndef Q_OS_WIN
    // Off Windows the added sentence is due for the missing file and no other row. Without this
    // check, a dialog editing some other file would just shorten the expected text and go
    // unnoticed.
    QCOMPARE(saveMakesIt, named == u"wgetrc"_s);
#endif
    if (saveMakesIt)
        told += " Save in Options > Options creates the file.";
    QCOMPARE(boxes.Last().text, told);
    QCOMPARE(boxes.Last().flags, mb::IconInformation);
    // Asking again for windows that already exist must not repeat the message.
    marlobe.EnsureLaterWindows();
    QTest::qWait(50);
    QCOMPARE(boxes.Count(), std::size_t {1});
}

void TestStartup::commandBeforeThePaintFindsItsWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("new item") << u"mnuFileNewitem"_s << u"frmDownloadOptions"_s;
    QTest::newRow("options") << u"mnuOptionsOptions"_s << u"frmOptions"_s;
    QTest::newRow("about") << u"mnuHelpAbout"_s << u"frmAbout"_s;
}

void TestStartup::commandBeforeThePaintFindsItsWindow()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    TMarlobe marlobe;
    QCOMPARE(WindowCounts(), u"1 0 0 0"_s);
    QString opened;
    auto* action = marlobe.frmMain().findChild<QAction*>(entry);
    QVERIFY(action != nullptr);
    // The first function opens the dialog and the second runs while it is open, notes its name and
    // closes it so that trigger() can return. The name is compared afterwards, outside the modal
    // loop.
    if (!DriveModal(
            nullptr, [&] { action->trigger(); },
            [&] {
                QWidget* modal = QApplication::activeModalWidget();
                opened = modal->objectName();
                modal->close();
            }))
        return;
    QCOMPARE(opened, shown);
    // One command makes all three later windows, not just the one it shows.
    QCOMPARE(WindowCounts(), u"1 1 1 1"_s);
    // The paint that follows makes none of them again.
    marlobe.frmMain().show();
    QVERIFY(QTest::qWaitForWindowExposed(&marlobe.frmMain()));
    QTest::qWait(50);
    QCOMPARE(WindowCounts(), u"1 1 1 1"_s);
}

void TestStartup::startBeforeThePaintReadsTheStoredSettings_data()
{
    QTest::addColumn<QString>("entry"); // a menu entry's name, or "start" or "tick" for the window's own calls
    QTest::addColumn<bool>("select");
    QTest::newRow("start downloads now") << u"mnuFileStartDownloads"_s << false;
    // Selecting the row makes the preview read the settings before the start does.
    QTest::newRow("item start, the preview first") << u"mnuItemStart"_s << true;
    // Neither is a menu command: what they read of the settings must make the windows all the same.
    QTest::newRow("a start of a row") << u"start"_s << false;
    QTest::newRow("a tick of the timer") << u"tick"_s << false;
}

// A job started before the options dialog was made runs with what the settings files say, not with the
// defaults the settings have before the dialog reads them: Wget from the stored folder, the proxy off.
void TestStartup::startBeforeThePaintReadsTheStoredSettings()
{
    QFETCH(QString, entry);
    QFETCH(bool, select);
    // Wget's settings file lies where this system keeps it: named by $WGETRC on Linux, in the Wget folder
    // that the program's settings file names on Windows.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Also saves the settings file that is overwritten a few lines below.
    const KeptSettings kept(QFile::encodeName(dir.filePath(u"wgetrc"_s)));
    const QString& settingsFile = kept.settingsFile;
    const QString wgetDir = QDir::toNativeSeparators(dir.path());
    // The stored folder is the temporary one, which makes the Wget path in the command
    // recognisable.
    QVERIFY(WriteFileBytes(settingsFile, "[TfrmOptions]\ndedtWgetDir_Text="_ba + wgetDir.toLocal8Bit() + '\n'));
    QVERIFY(WriteFileBytes(
        QString::fromStdString(platform::WgetSettingsFilePath(wgetDir.toStdString())), "use_proxy = off\n"_ba));

    TMessageBoxRecorder boxes;
    // Requests are held unanswered, so the test can read the command from the box without Wget
    // being run.
    boxes.HoldAsync(true);
    {
        TMarlobe marlobe;
        TfrmMain& main = marlobe.frmMain();
        auto record = std::make_unique<TWgetStartupInfo>();
        record->URL = "http://h/x";
        // Long due, in the user's formats, with which the program reads the Time cells.
        const dt::TFormatSettings formats = FormatSettingsFromLocale(QLocale::system());
        // A date in the past makes the job due at once, which the "tick" row needs: there the
        // timer must start it by itself.
        const dt::TDateTime due = *dt::TryEncodeDate(2020, 1, 2);
        const QString cell
            = QString::fromStdString(dt::DateToEditText(due, formats) + ' ' + dt::FormatHHMM(due, formats));
        main.Jobs().AppendRow(u"http://h/x"_s, cell, std::move(record));
        QCOMPARE(WindowCounts(), u"1 0 0 0"_s);
        // The option must already be in the previewed command, before anything has been started or
        // painted.
        if (select) {
            main.lstvURL->setCurrentIndex(main.Jobs().index(0, 0));
            QVERIFY2(main.PanelText(1).contains(u"--proxy=off"_s), qPrintable(main.PanelText(1)));
        }
        // These two rows call the window directly and so bypass whatever a menu entry does before
        // its command.
        if (entry == u"start"_s) {
            main.StartJob(0);
        } else if (entry == u"tick"_s) {
            main.TimerTimer();
        } else {
            auto* action = main.findChild<QAction*>(entry);
            QVERIFY(action != nullptr);
            action->trigger();
        }
        // The request arrives from a worker, so it is waited for; exactly one must be held, which
        // makes front() valid.
        QTRY_COMPARE(boxes.HeldCount(), std::size_t {1});
        const std::string text = boxes.AsyncRequests().front().text;
        QVERIFY2(text.find("--proxy=off") != std::string::npos, text.c_str());
        // Finding this path shows that the stored folder was used, as "--proxy=off" shows that
        // Wget's own settings file was read.
        const std::string program = platform::WgetProgramPath(wgetDir.toStdString());
        QVERIFY2(text.find(program) != std::string::npos, (program + " in " + text).c_str());
        // The main window was never shown, so it was reading the settings that made the other
        // windows.
        QCOMPARE(WindowCounts(), u"1 1 1 1"_s);
    }
    // The box was abandoned with the windows: its worker ends without Wget.
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
}

void TestStartup::iconsAreTheDrawingsRendering_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

// The PNGs are rendered from the SVG once and kept; a changed drawing needs them rendered again.
void TestStartup::iconsAreTheDrawingsRendering()
{
    QFETCH(int, size);
    const QImage kept = Argb(QImage(u":/icons/marlobe-%1.png"_s.arg(size)));
    QCOMPARE(kept.size(), QSize(size, size));
    // Looked up after the size check, so the kept pictures are still tested for presence and size
    // where the renderer is missing.
    const QString renderer = QStandardPaths::findExecutable(u"rsvg-convert"_s);
    if (renderer.isEmpty())
        QSKIP("rsvg-convert is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(u"icon.png"_s);
    // execute() waits for the renderer to end and returns a negative number if it couldn't be
    // started, so 0 means that the picture was rendered.
    QCOMPARE(
        QProcess::execute(renderer,
            {u"-w"_s, QString::number(size), u"-h"_s, QString::number(size), QStringLiteral(ICON_SVG), u"-o"_s, png}),
        0);
    const QImage fresh = Argb(QImage(png));
    // Equal sizes are needed below, where the same coordinates are read from both images.
    QCOMPARE(fresh.size(), kept.size());
    // Another version of the renderer may round an edge pixel differently; a changed drawing differs more.
    int worst = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb a = kept.pixel(x, y);
            const QRgb b = fresh.pixel(x, y);
            // Keeps the largest difference of any one channel, not a sum or an average. Red 200
            // against 190 with alpha 255 against 230 gives 25, and that single pixel would fail
            // the limit of 24.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    QVERIFY2(worst <= 24, qPrintable(u"largest difference %1: run scripts/render-icons.sh"_s.arg(worst)));
}

#ifndef Q_OS_WIN
void TestStartup::newJobGetsTheDownloadFolderUnlessOneIsStored_data()
{
    // Null and empty differ here: a null array leaves the settings file absent, while an empty one
    // would write an empty file.
    QTest::addColumn<QByteArray>("stored"); // the program's settings file; none when null
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder
    QTest::newRow("nothing stored") << QByteArray() << u"~/Downloads"_s;
    QTest::newRow("no output key") << "[TfrmOptions]\nchkShowTerminal_Checked=1\n"_ba << u"~/Downloads"_s;
    QTest::newRow("a folder of the user's") << "[TfrmOptions]\ndedtOutput_Text=/srv/mine\n"_ba << u"/srv/mine"_s;
    // A key stored with no value is the user's choice and keeps the field empty; a missing key
    // brings the default folder.
    QTest::newRow("cleared by the user") << "[TfrmOptions]\ndedtOutput_Text=\n"_ba << QString();
}

// The editor of a new job shows the folder its files go to.
void TestStartup::newJobGetsTheDownloadFolderUnlessOneIsStored()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const KeptSettings kept(QFile::encodeName(dir.filePath(u"wgetrc"_s)));
    // Starts every row without a settings file, whatever was there before; kept already holds the
    // old bytes.
    QFile::remove(kept.settingsFile);
    if (!stored.isNull())
        QVERIFY(WriteFileBytes(kept.settingsFile, stored));
    const QString downloads = QDir::home().filePath(u"Downloads"_s);
    QVERIFY(QDir().mkpath(downloads));
    const auto removeDownloads = qScopeGuard([&] { QDir(downloads).removeRecursively(); });
    // Only the default rows contain "~"; "/srv/mine" and the empty text stay as they are.
    expected.replace(u"~"_s, QDir::homePath());

    TMarlobe marlobe;
    auto* newItem = marlobe.frmMain().findChild<QAction*>(u"mnuFileNewitem"_s);
    QVERIFY(newItem != nullptr);
    QString shown;
    // The editor's field is read while the dialog is open, and closing it ends the modal loop that
    // trigger() is waiting in.
    if (!DriveModal(
            nullptr, [&] { newItem->trigger(); },
            [&] {
                QWidget* editor = QApplication::activeModalWidget();
                if (auto* target = editor->findChild<QLineEdit*>(u"edtTargetDir"_s))
                    shown = target->text();
                editor->close();
            }))
        return;
    QCOMPARE(shown, expected);
}
#endif

// The include after this is needed because a class with Q_OBJECT is defined in a source file: its
// moc output has to be compiled where the class is visible.
MARLOBE_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
