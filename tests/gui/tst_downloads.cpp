/*
 * Exercises downloads through the main window, mostly with a fake runner in place of Wget. init
 * fixes the clock and builds a window whose hooks hand runs to the runner and thread bodies to a
 * counting launcher. A test then adds rows, starts them by menu, key or timer tick and waits with
 * the QTRY macros, as results come back from worker threads through the event loop. Some tests
 * post progress straight to a download host. A blocked run would keep its worker alive, so cleanup
 * unblocks the runner, closes the windows and waits for the last worker before it resets the
 * fixture.
 */
#include "core/jobs/DownloadThread.h"
#include "core/jobs/OutputLog.h"
#include "core/settings/ProgramSettings.h"
#include "gui/main/DownloadHost.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/main/Notifier.h"
#include "gui/main/OutputWindow.h"
#include "gui/ui/HelpSystem.h"
#include "gui/ui/QtMessageBox.h"
#include "os/Runtime.h"
#include "platform/ProcessRunner.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ShownText.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

// Lets the regional settings travel as a column of a test table.
Q_DECLARE_METATYPE(dt::TFormatSettings)

namespace {
// The Wget directories of the tests, and the program path each gives by the platform's rules.
#ifdef Q_OS_WIN
const std::string kWgetDir = "C:\\Wget\\";
const std::string kWget = "C:\\Wget\\wget.exe";
// Without a closing separator, unlike kWgetDir, so that the expected path below also shows the
// separator being put in.
const std::string kOtherWgetDir = "D:\\Tools";
const std::string kOtherWget = "D:\\Tools\\wget.exe";
#else
const std::string kWgetDir = "/opt/wget/";
const std::string kWget = "/opt/wget/wget";
// No closing slash here, unlike kWgetDir; the path below expects one between folder and program.
const std::string kOtherWgetDir = "/usr/local/bin";
const std::string kOtherWget = "/usr/local/bin/wget";
#endif

// A process runner that records its command lines, answers with a set exit code and can be made to block
// until released, as a running Wget would.
class FakeRunner final
{
public:
    // A stop releases a blocked run, which then ends as Wget does on SIGTERM.
    int Run(const TCommand& command, std::string* error, TStopRequest* stop = nullptr, const OutputSink& sink = {})
    {
        const std::string& line = command.line;
        // Handed over before the run is recorded, so once a test sees the line in Lines() the
        // output has reached the sink. It also has to come before the lock, as Output() takes the
        // same mutex, which can't be locked twice by one thread.
        if (sink)
            sink(Output());
        // Local to the run, so a stop ends the run it was made for and no other that blocks on the
        // same runner.
        bool stopped = false;
        // The callback locks mutex_, so the registration is made while this thread does not hold
        // it. On return the objects go in reverse order: the lock is released, then the
        // registration ends, and the flag it refers to goes last.
        const TStopRequest::Registration registration(stop, [this, &stopped] {
            const std::lock_guard lock(mutex_);
            stopped = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        // Recorded before the run blocks. A test that waits for n lines therefore knows that n
        // runs have begun, whether or not they have ended.
        lines_.push_back(line);
        commands_.push_back(command);
        changed_.notify_all();
        // Fed output reaches the sink on the run's own thread, as the platform's runner hands it on.
        while (true) {
            // Wakes for an unblocked runner, a stop or fed bytes. Bytes that wait when the run is
            // released or stopped still go out first, as the loop ends only once feed_ is empty or
            // there is no sink.
            changed_.wait(lock, [this, &stopped] { return !block_ || stopped || !feed_.empty(); });
            if (feed_.empty() || !sink)
                break;
            // The queue is emptied under the lock, and the sink is called without it. Otherwise
            // the test's thread would be held up in Feed or Lines for as long as the sink takes.
            const std::string bytes = std::exchange(feed_, {});
            lock.unlock();
            sink(bytes);
            lock.lock();
        }
        // Bytes can be left when the run has no sink; they must not turn up in the next run's
        // output.
        feed_.clear();
        if (stopped) {
            // Counted before the end is confirmed, while the lock is still held.
            ++stops_;
            // As a runner does: out of its own lock, which the stop's ending takes.
            lock.unlock();
            stop->ConfirmEnded();
            if (error != nullptr)
                *error = "Wget ended by signal 15";
            // 128 + 15, the usual exit code of a process that SIGTERM, signal 15, has ended.
            return 143;
        }
        // -1 stands for a program that could not be started and is the one set code that comes
        // with a reason. A run that ends with another code leaves the error text as it was.
        if (exitCode_ == -1 && error != nullptr)
            *error = "cannot start " + line + ": no such file";
        return exitCode_;
    }
    // How many runs a stop has ended.
    int Stops()
    {
        const std::lock_guard lock(mutex_);
        return stops_;
    }
    // Hands more output to the run that blocks now.
    void Feed(std::string bytes)
    {
        {
            // The bytes are appended, so several calls before the run wakes come out as one piece
            // in order. With more than one run blocked, the first to wake takes them.
            const std::lock_guard lock(mutex_);
            feed_ += bytes;
        }
        changed_.notify_all();
    }
    // What each run prints before it blocks or ends.
    void SetOutput(std::string output)
    {
        const std::lock_guard lock(mutex_);
        output_ = std::move(output);
    }
    std::string Output()
    {
        const std::lock_guard lock(mutex_);
        return output_;
    }
    void SetExitCode(int code)
    {
        const std::lock_guard lock(mutex_);
        exitCode_ = code;
    }
    // Unblocking releases every waiting run at once. Blocking takes hold of runs that reach their
    // wait afterwards and of those still in it.
    void Block(bool on)
    {
        {
            const std::lock_guard lock(mutex_);
            block_ = on;
        }
        changed_.notify_all();
    }
    // A copy, because workers may add lines while the test reads them. The other lists are handed
    // out in the same way.
    std::vector<std::string> Lines()
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<TCommand> Commands()
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }
    // The show codes that the runs were given.
    void RecordShow(std::uint16_t show)
    {
        const std::lock_guard lock(mutex_);
        shows_.push_back(show);
    }
    std::vector<std::uint16_t> Shows()
    {
        const std::lock_guard lock(mutex_);
        return shows_;
    }

private:
    std::mutex mutex_;
    // Signalled for a change of block_, new bytes, a stop and a newly recorded run.
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<TCommand> commands_;
    std::vector<std::uint16_t> shows_;
    std::string feed_;
    int stops_ = 0;
    int exitCode_ = 0;
    bool block_ = false;
    std::string output_;
};

// A moment on 22 December 2026, the day most Time cells in these tests name. at(12, 5) is five
// past noon on it.
dt::TDateTime at(int hour, int minute)
{
    return *dt::TryEncodeDate(2026, 12, 22) + *dt::TryEncodeTime(hour, minute, 0, 0);
}

// What the program's clock shows: init installs a function that returns this value. A test moves
// time on by assigning to it before a tick.
dt::TDateTime clockNow = 0;

// Counts the threads the workers make; with `refuse` set it makes none and throws as a system out of
// threads does.
struct CountingLauncher
{
    void Launch(std::function<void()> body)
    {
        // Thrown before the count goes up, so made tells how many bodies were really passed on to
        // a thread.
        if (refuse)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++made;
        // Past the count this is the platform's own way to start a thread, so the worker does run
        // beside the UI thread.
        platform::StartDetachedThread(std::move(body));
    }

    std::atomic<bool> refuse {false};
    std::atomic<int> made {0};
};

#ifdef Q_OS_LINUX
// The threads of this process as the system counts them.
int threadsOfProcess()
{
    // The kernel lists one entry for each thread of the process in this folder.
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}
#endif

// Takes the desktop's "file" URLs in place of the desktop.
class FileUrlRecorder final : public QObject
{
    Q_OBJECT

public:
    // Qt calls the slot by its name, so "Open" here and the slot below have to stay the same.
    FileUrlRecorder() { QDesktopServices::setUrlHandler(u"file"_s, this, "Open"); }
    // The handler is global to the process; left in place it would point at a deleted object.
    ~FileUrlRecorder() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    FileUrlRecorder(const FileUrlRecorder&) = delete;
    FileUrlRecorder& operator=(const FileUrlRecorder&) = delete;

    QList<QUrl> opened;

public Q_SLOTS:
    void Open(const QUrl& url) { opened << url; }
};

// A host of its own on a list of its own, for what the workers post.
struct HostOnAList
{
    HostOnAList(int rows)
    {
        for (int i = 0; i < rows; ++i)
            jobs.AppendRow(u"http://h/%1"_s.arg(i), QString(), std::make_unique<TWgetStartupInfo>());
    }
    TJobListModel jobs;
    TProgramSettings settings;
    // Takes the list and the settings by reference and so is declared after them; members are
    // destroyed in reverse order, which ends the host first.
    TDownloadHost host {jobs, settings};
    // The interface the workers post through. The tests call it in their place, also from another
    // thread.
    std::shared_ptr<IDownloadEnvironment> env = host.Environment();
};

// Progress of a file of 1,000,000 bytes. The percentage is rounded down: 5,000 bytes give 0,
// 1,000,000 give 100.
TDownloadProgress Received(std::int64_t bytes)
{
    TDownloadProgress p;
    p.size = 1000000;
    p.received = bytes;
    p.percent = static_cast<int>(bytes / 10000);
    return p;
}

// Keeps each notification as "summary|body", so an entry that ends in "|" had an empty body.
class RecordingNotifier final : public INotifier
{
public:
    void Notify(const QString& summary, const QString& body) override { shown.append(summary + u'|' + body); }
    QStringList shown;
};
} // namespace

// init and cleanup run around every data row, so no row sees the jobs, the boxes or the settings
// of another.
class TestDownloads final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void itemStartShowsTheCommandThenRuns();
    void itemStopEndsARunningJob_data();
    void itemStopEndsARunningJob();
    void stopEndsEveryRunOfAJob();
    void runAfterAPartialFileContinuesIt_data();
    void runAfterAPartialFileContinuesIt();
    void commandLineBoxShowsPlainTextWrapsAndCascades();
    void withoutTheBoxJobsRunWithNoClick_data();
    void withoutTheBoxJobsRunWithNoClick();
    void showOutputFollowsTheJobAndStays();
    void deletingARunningRow_data();
    void deletingARunningRow();
    void quittingWhileDownloadsRun_data();
    void quittingWhileDownloadsRun();
    void terminalSettingDecidesTheWindow_data();
    void terminalSettingDecidesTheWindow();
    void exitStatusDecidesDoneOrFailed_data();
    void exitStatusDecidesDoneOrFailed();
    void runUsesTheWgetDirOfItsMoment();
#ifdef Q_OS_WIN
    void consoleProgramDecidesDoneOrFailed_data();
    void consoleProgramDecidesDoneOrFailed();
#endif
    void waitingJobsHaveNoThread_data();
    void waitingJobsHaveNoThread();
    void noThreadForTheJobFailsIt();
    void startingTwiceGivesTwoBoxesAndTwoRuns();
    void deletedRowDropsItsStatus();
    void startDownloadsNowStartsWaitingJobsOnly();
    void itemStartRunsAnyStatus();
    void enableTimerToggles();
    void tickStartsDueJobs();
    void tickReportsABadTimeCellOnce();
    void tickWhileADialogIsOpen();
    void tickStartsAndReportsInListOrder();
    void tickFindsRowsAgainAfterAReport_data();
    void tickFindsRowsAgainAfterAReport();
    void tickReadsCellsInTheYearOfTheTick_data();
    void tickReadsCellsInTheYearOfTheTick();
    void tickReadsCellsInNewRegionalSettings_data();
    void tickReadsCellsInNewRegionalSettings();
    void exitAbandonsPendingBoxes_data();
    void exitAbandonsPendingBoxes();
    void exitWhileWgetRunsNeitherCrashesNorHangs();
    void jobEndNotifiesWhileAnotherWindowIsActive_data();
    void jobEndNotifiesWhileAnotherWindowIsActive();
    void progressPostsAreCoalesced();
    void progressGoesBeforeTheStatusAndNotToDeletedRows();
    void jobEndNamesTheFileOrWgetsReason_data();
    void jobEndNamesTheFileOrWgetsReason();
    void failedStatusCellHasAnErrorIcon();
    void openFileAndFolder_data();
    void openFileAndFolder();

private:
    void AddJob(const QString& url, const QString& timeCell);
    // Makes the row current, which is what the Item commands and the preview work from.
    void Select(int row)
    {
        fx_.Main()->lstvURL->setCurrentIndex(fx_.Main()->Jobs().index(row, 0));
    }
    QString StatusAt(int row) const
    {
        return fx_.Main()->Jobs().StatusAt(row);
    }
    // Each start ("start" and the URL) and each report of a Time cell ("report" and the cell), in order.
    void LogStartsAndReports(QStringList& log);
    // A new main window, shown, whose workers run with `hooks`.
    void MakeMain(TDownloadHooks hooks);

    TMainWindowFixture fx_;
    // Shared with the hooks, as a worker may still be in a run after its window has closed.
    std::shared_ptr<FakeRunner> runner_;
    std::shared_ptr<CountingLauncher> launcher_;
};

void TestDownloads::init()
{
    runner_ = std::make_shared<FakeRunner>();
    launcher_ = std::make_shared<CountingLauncher>();
    // Noon, so that a cell of 00:00 on this day is due and one of 12:05 is not. Set before the
    // window is made, which may ask for the time.
    clockNow = at(12, 0);
    dt::SetClock([] { return clockNow; });
    // The hooks hold the pointers by value and so keep the runner and the launcher alive on their
    // own. The show code is recorded apart, as Run does not take it.
    MakeMain({[runner = runner_](const TCommand& command, std::uint16_t show, std::string* error,
                  const OutputSink& sink, TStopRequest* stop) {
                  runner->RecordShow(show);
                  return runner->Run(command, error, stop, sink);
              },
        [launcher = launcher_](std::function<void()> body) { launcher->Launch(std::move(body)); }});
}

void TestDownloads::MakeMain(TDownloadHooks hooks)
{
    fx_.Make(TProgramSettingsValues {kWgetDir, "", true}, std::move(hooks));
    // Fixed formats make the Time cells read the same whatever the locale of the machine. Two
    // tests depend on the day coming first.
    fx_.Main()->SetFormats(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    QVERIFY(fx_.Show());
}

void TestDownloads::cleanup()
{
    // Has to come first: a run that still blocks would keep its worker alive and the wait below
    // would time out.
    runner_->Block(false);
    fx_.CloseWindows(); // abandons boxes still held
    // The workers end on threads of their own, so the fixture is taken down only after the last
    // one has gone.
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    dt::SetClock({});
    fx_.Reset();
}

void TestDownloads::AddJob(const QString& url, const QString& timeCell)
{
    // The record is moved into the list, which owns it from then on; a test that wants to change
    // it asks for RecordAt.
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = url.toStdString();
    record->UseCache = true;
    fx_.Main()->Jobs().AppendRow(url, timeCell, std::move(record));
}

void TestDownloads::LogStartsAndReports(QStringList& log)
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    // A start is taken from the change of the status cell to "Running" and not from the box or the
    // run, which come later and from other threads. The log thus has the order in which the tick
    // went through the list.
    connect(&jobs, &QAbstractItemModel::dataChanged, fx_.Main(), [&jobs, &log](const QModelIndex& cell) {
        if (cell.column() == TJobListModel::ColStatus && jobs.StatusAt(cell.row()) == u"Running"_s)
            log << u"start "_s + jobs.CaptionAt(cell.row());
    });
    // Reports are picked out by the end of their text, so other boxes don't get into the log.
    fx_.Boxes()->OnShow([&log](const TMessageBoxRequest& box) {
        const QString text = QString::fromStdString(box.text);
        // Takes what stands between the first and the last quote. "'x' is not a valid date and
        // time." splits into an empty part, x and the rest, and sections 1 to -2 leave x; a cell
        // with quotes of its own would stay whole.
        if (text.endsWith(u" is not a valid date and time."_s))
            log << u"report "_s + text.section('\''_L1, 1, -2);
    });
}

void TestDownloads::itemStartShowsTheCommandThenRuns()
{
    // The blank in the URL makes the two forms of the command differ: quoted in the text, bare in
    // the argument vector.
    AddJob(u"http://h/a b"_s, u"22/12/2026 00:00"_s);
    // Boxes now stay open until AnswerHeld, which gives the test time to look at the state before
    // Wget.
    fx_.Boxes()->HoldAsync(true);
    Select(0);
    fx_.Main()->activateWindow();
    // A shortcut is delivered only to the active window.
    QVERIFY(QTest::qWaitForWindowActive(fx_.Main()));
    QTest::keyClick(fx_.Main()->lstvURL, Qt::Key_S, Qt::ControlModifier);

    // Marked on the UI thread at once; no Wget while the box is open.
    QCOMPARE(StatusAt(0), u"Running"_s);
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    const TMessageBoxRequest box = fx_.Boxes()->AsyncRequests().front();
    QCOMPARE(box.caption, std::string("Pendrow"));
    QCOMPARE(box.flags & mb::IconMask, mb::IconInformation);
    QCOMPARE(box.text, kWget + "  -t 0 -nc \"http://h/a b\"");
    // The box holds the worker back; nothing may have reached the runner yet.
    QVERIFY(runner_->Lines().empty());

    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    // What runs is exactly the text the user saw in the box.
    QCOMPARE(runner_->Lines(), std::vector<std::string> {box.text});
    // The runner gets the same command as a program path and a vector, and the URL as the window's title.
    const TCommand ran = runner_->Commands().front();
    QCOMPARE(ran.program, kWget);
    // No quotes here, as each argument is an element of its own.
    QCOMPARE(ran.arguments, (std::vector<std::string> {"-t", "0", "-nc", "http://h/a b"}));
    QCOMPARE(ran.title, std::string("http://h/a b"));
    QVERIFY(fx_.Main()->Jobs().StatusTipAt(0).isEmpty());
}

void TestDownloads::itemStopEndsARunningJob_data()
{
    QTest::addColumn<QString>("how"); // "menu", "popup" or "key"
    QTest::addColumn<bool>("boxOpen"); // stopped while its command-line box is open
    QTest::newRow("menu, Wget running") << u"menu"_s << false;
    QTest::newRow("pop-up menu, Wget running") << u"popup"_s << false;
    QTest::newRow("Escape, Wget running") << u"key"_s << false;
    QTest::newRow("menu, box open") << u"menu"_s << true;
}

// Item > Stop is there for a selected running job alone; the job fails "stopped by the user" and its run's
// own reason stays out. A box still open is abandoned: answering it later runs nothing.
void TestDownloads::itemStopEndsARunningJob()
{
    QFETCH(QString, how);
    QFETCH(bool, boxOpen);
    AddJob(u"http://h/a"_s, u"22/12/2026 00:00"_s);
    AddJob(u"http://h/b"_s, u"22/12/2026 00:00"_s);
    TfrmMain& main = *fx_.Main();
    const auto stopEnabled = [&main] {
        // The items are brought up to date when their menu opens. Emitting the signal does that
        // without showing a menu.
        Q_EMIT main.mnuItem->aboutToShow();
        Q_EMIT main.mnuRightClick->aboutToShow();
        // The pop-up menu has its own copy of the Stop item, found by its place. If the name
        // doesn't match or the two disagree the result is empty, which fails every comparison
        // below, so each check covers both menus.
        const QAction* copy = main.mnuRightClick->actions().at(3);
        if (copy->objectName() != u"mnuItemStopCopy"_s || copy->isEnabled() != main.mnuItemStop->isEnabled())
            return std::optional<bool>();
        return std::optional<bool>(main.mnuItemStop->isEnabled());
    };
    Select(0);
    QCOMPARE(stopEnabled(), std::optional<bool>(false));
    // When the boxes are not held they are answered at once, and the job goes on to block in the
    // runner.
    fx_.Boxes()->HoldAsync(boxOpen);
    runner_->Block(true);
    main.mnuItemStart->trigger();
    // Stop must be tried at a known point: either with the box on screen or with the run inside
    // the runner.
    if (boxOpen)
        QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    else
        QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    QCOMPARE(stopEnabled(), std::optional<bool>(true));
    // Another row, not running, has none.
    Select(1);
    QCOMPARE(stopEnabled(), std::optional<bool>(false));
    Select(0);
    QCOMPARE(stopEnabled(), std::optional<bool>(true));

    if (how == u"menu"_s) {
        main.mnuItemStop->trigger();
    } else if (how == u"popup"_s) {
        // The copy in the pop-up menu has to stop the job by itself.
        main.mnuRightClick->actions().at(3)->trigger();
    } else {
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(main.lstvURL, Qt::Key_Escape);
    }
    QTRY_COMPARE(StatusAt(0), u"Failed"_s);
    // The runner reports "Wget ended by signal 15" for this run; that text must not replace the
    // user's reason.
    QCOMPARE(main.Jobs().StatusTipAt(0), u"stopped by the user"_s);
    QCOMPARE(main.Jobs().ReasonAt(0), u"stopped by the user"_s);
    QCOMPARE(StatusAt(1), u"Initialized"_s);
    QCOMPARE(stopEnabled(), std::optional<bool>(false));
    if (boxOpen) {
        // Its box leaves the screen with it.
        QCOMPARE(fx_.Boxes()->HeldCount(), std::size_t {0});
        QCOMPARE(fx_.Boxes()->WithdrawnCount(), std::size_t {1});
        // Only when the worker has gone is it certain that no run can follow. The status is read
        // again after that, as its end must not change it.
        QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
        QVERIFY(runner_->Lines().empty());
        QCOMPARE(StatusAt(0), u"Failed"_s);
    }
}

// A job started again while it runs has two runs; Stop ends both.
void TestDownloads::stopEndsEveryRunOfAJob()
{
    AddJob(u"http://h/a"_s, u"22/12/2026 00:00"_s);
    TfrmMain& main = *fx_.Main();
    Select(0);
    runner_->Block(true);
    main.mnuItemStart->trigger();
    main.mnuItemStart->trigger();
    // Both runs are blocked in the runner before the stop, so neither can end by itself.
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {2});
    main.mnuItemStop->trigger();
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    // The last status reaches the row a moment after its worker has gone.
    QTRY_COMPARE(StatusAt(0), u"Failed"_s);
    QCOMPARE(main.Jobs().StatusTipAt(0), u"stopped by the user"_s);
}

void TestDownloads::runAfterAPartialFileContinuesIt_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode"); // -2: stopped
    QTest::addColumn<bool>("continues");
    // Wget names the file it writes and shows one progress line; nothing says that the file was
    // saved.
    const QByteArray begun = "Saving to: 'a'\n\n     0K .......... 10%  1M 1s\n";
    QTest::newRow("stopped while writing") << begun << -2 << true;
    QTest::newRow("cut off while writing") << begun << 4 << true;
    QTest::newRow("failed before a file") << QByteArray("ERROR 404: Not Found.\n") << 8 << false;
    QTest::newRow("saved") << QByteArray(begun + "\n2026-01-01 00:00:00 (1 MB/s) - 'a' saved [100/100]\n") << 0
                           << false;
}

// The run after one that left a partial file goes on with it (-c, in the box, the preview and the run
// alike); any other run starts as ever.
void TestDownloads::runAfterAPartialFileContinuesIt()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(bool, continues);
    AddJob(u"http://h/a"_s, u"22/12/2026 00:00"_s);
    TfrmMain& main = *fx_.Main();
    Select(0);
    runner_->SetOutput(output.toStdString());
    runner_->SetExitCode(exitCode);
    // Only the stopped row blocks. In the others the run ends at once with its exit code.
    runner_->Block(exitCode == -2);
    main.mnuItemStart->trigger();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    if (exitCode == -2) {
        // Brings the Stop item up to date first, as triggering a disabled action does nothing.
        Q_EMIT main.mnuItem->aboutToShow();
        main.mnuItemStop->trigger();
    }
    QTRY_VERIFY(StatusAt(0) != u"Running"_s);
    // -c takes the place of -nc; the blanks around the flag keep one from matching inside the
    // other.
    const QString flag = continues ? u" -c "_s : u" -nc "_s;
    QVERIFY2(main.PanelText(1).contains(flag), qPrintable(main.PanelText(1)));

    // The next run is stopped before Wget names its file: the preview reads what runs, and the file is
    // still as partial as it was.
    runner_->SetOutput({});
    // This run prints nothing and blocks, so it ends by the stop below without having named a
    // file.
    runner_->Block(true);
    main.mnuItemStart->trigger();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {2});
    QVERIFY2(runner_->Lines().back().find(flag.toStdString()) != std::string::npos, runner_->Lines().back().c_str());
    // Has the preview worked out again while the job runs; it must show the flag the run was
    // given.
    main.lstvURLChange();
    QVERIFY2(main.PanelText(1).contains(flag), qPrintable(main.PanelText(1)));
    Q_EMIT main.mnuItem->aboutToShow();
    main.mnuItemStop->trigger();
    QTRY_COMPARE(StatusAt(0), u"Failed"_s);
    QVERIFY2(main.PanelText(1).contains(flag), qPrintable(main.PanelText(1)));

    // The third run may finish. It still begins with the flag of the first outcome, as the stopped
    // run in between changed nothing.
    runner_->SetExitCode(0);
    runner_->Block(false);
    main.mnuItemStart->trigger();
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    const std::string box = fx_.Boxes()->AsyncRequests().back().text;
    // The box and the run must agree also where the flag has changed.
    QCOMPARE(runner_->Lines().back(), box);
    QVERIFY2(box.find(flag.toStdString()) != std::string::npos, box.c_str());
    // After success the preview is back to -nc. The text expected is made from the box: the
    // program and one of the two blanks after it are cut off, 15 characters for /opt/wget/wget,
    // and "wget " is put in front, which restores both blanks. In the rows that never had -c the
    // replacement changes nothing.
    QCOMPARE(main.PanelText(1),
        u"wget "_s + QString::fromStdString(box.substr(kWget.size() + 1)).replace(u" -c "_s, u" -nc "_s));
}

namespace {
// The boxes are found by type, visibility and title. The order of topLevelWidgets is not the order
// of opening, so callers must not rely on it.
QList<QDialog*> openCommandLineBoxes()
{
    QList<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w);
            box != nullptr && box->isVisible() && box->windowTitle() == "Pendrow"_L1)
            out << box;
    return out;
}
} // namespace

void TestDownloads::commandLineBoxShowsPlainTextWrapsAndCascades()
{
    // The program's own boxes this time.
    const TMessageBoxHandlersGuard restore;
    // The recorder is switched off before the program's own handler goes in.
    fx_.StopRecordingBoxes();
    InstallQtMessageBoxHandler();
    // Deletes the open boxes on every way out, a failed check included. It is declared after the
    // guard, so it runs while the program's handlers are still in place.
    struct CloseBoxes
    {
        ~CloseBoxes() { DeleteOpenMessageBoxes(); }
    } closeBoxes;

    // Tags and entities are text here, and a long URL has no blank to wrap at.
    const QString url = u"http://h/<b>x</b>&lt;/"_s + QString(600, u'p');
    AddJob(url, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(openCommandLineBoxes().size(), 2);
    // The URL has no blank and therefore stands in the command line without quotes, tags and all.
    const QString line = QString::fromStdString(kWget) + u"  -t 0 -nc "_s + url;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QDialog* box : openCommandLineBoxes()) {
        // Sizes and positions mean something only once the window system shows the box.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // Looks for the child that shows exactly this text. If "<b>" were taken as markup or
        // "&lt;" turned into "<", none would match.
        QWidget* text = WidgetShowing(box, line);
        QVERIFY2(text != nullptr, "the box does not show the command line as it is");
        // Wrapped within the box, and the box within the screen.
        QVERIFY(box->frameGeometry().width() <= screen.width());
        // The corner of the text is converted to the box's coordinates, so the whole rectangle has
        // to lie inside the box.
        QVERIFY(box->rect().contains(QRect(text->mapTo(box, QPoint(0, 0)), text->size())));
        // The text may stand in a label or in a scrolling edit, so each has its own test. A label
        // needing more width than it has would be cut off; a horizontal scroll bar with a maximum
        // above 0 would mean a line that sticks out.
        if (auto* label = qobject_cast<QLabel*>(text))
            QVERIFY(label->wordWrap() && label->minimumSizeHint().width() <= label->width());
        if (auto* area = qobject_cast<QAbstractScrollArea*>(text))
            QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        // Selectable, so that it can be copied.
        const auto flags = text->property("textInteractionFlags").value<Qt::TextInteractionFlags>();
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse) && flags.testFlag(Qt::TextSelectableByKeyboard));
        if (auto* edit = qobject_cast<QTextEdit*>(text)) {
            // Copying all of it shows that wrapping put no breaks into the text.
            edit->selectAll();
            edit->copy();
            QCOMPARE(QGuiApplication::clipboard()->text(), line);
        }
    }
    // The second box stands a little below and to the right of the first.
    QList<QDialog*> shown = openCommandLineBoxes();
    // The list may name the second box first, which turns the step around, so a negative one is
    // flipped. It must then go right and down by the same amount, at most 64 pixels.
    QPoint step = shown[1]->pos() - shown[0]->pos();
    if (step.x() < 0)
        step = -step;
    QVERIFY2(
        step.x() > 0 && step.x() == step.y() && step.x() <= 64, qPrintable(u"%1,%2"_s.arg(step.x()).arg(step.y())));

    // A third one while the first two are open cascades on from the second.
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(openCommandLineBoxes().size(), 3);
    QList<QPoint> corners;
    for (QDialog* box : openCommandLineBoxes())
        corners << box->pos();
    // Sorted from left to right, the boxes are in the order of the cascade, and both steps have to
    // be equal.
    std::sort(corners.begin(), corners.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    QCOMPARE(corners[2] - corners[1], corners[1] - corners[0]);

    // Closing a box starts its Wget with the text it showed.
    QVERIFY(QTest::qWaitForWindowExposed(shown[0]));
    // The other two boxes stay open, so only one run may start.
    shown[0]->accept();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    QCOMPARE(QString::fromStdString(runner_->Lines()[0]), line);
}

void TestDownloads::withoutTheBoxJobsRunWithNoClick_data()
{
    QTest::addColumn<bool>("byTimer");
    QTest::newRow("Item > Start") << false;
    QTest::newRow("timer, job due now") << true;
}

void TestDownloads::withoutTheBoxJobsRunWithNoClick()
{
    QFETCH(bool, byTimer);
    fx_.Settings()->SetShowCommandLine(false);
    // A box asked for would wait here for a click that never comes.
    fx_.Boxes()->HoldAsync(true);
    // The cell names exactly the minute the clock shows, the earliest moment at which a tick may
    // start the job.
    AddJob(u"http://h/night"_s, u"22/12/2026 12:00"_s);
    Select(0);
    const QString arguments = u"  -t 0 -nc http://h/night"_s;
    const QString line = QString::fromStdString(kWget) + arguments;
    // TimerTimer is the tick itself, called directly so that the test need not wait for the
    // interval.
    if (byTimer)
        fx_.Main()->TimerTimer();
    else
        fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    QCOMPARE(runner_->Lines(), std::vector<std::string> {line.toStdString()});
    // Neither kind of box was asked for, by the worker or by the window.
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {0});
    // Only the name of the program differs from the line that ran: the preview says wget and gives
    // no folder.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
    // The command line is still there to read.
    QCOMPARE(fx_.Main()->PanelText(1), u"wget"_s + arguments);

    // Ticked again, the next start waits at its box.
    fx_.Settings()->SetShowCommandLine(true);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    // Still the one run from before; the second job start has not got past its box.
    QCOMPARE(runner_->Lines().size(), std::size_t {1});
}

// The window shows the command line and what Wget wrote as a terminal would, follows it while the job
// runs, keeps no more than the log's lines, and stays with its text when the job has ended.
void TestDownloads::showOutputFollowsTheJobAndStays()
{
    TfrmMain& main = *fx_.Main();
    // Showing the Item menu decides whether the output item is enabled, so each question goes
    // through its handler first.
    const auto showOutputEnabled = [&main] {
        main.mnuItemClick();
        return main.mnuItemShowOutput->isEnabled();
    };
    fx_.Settings()->SetShowCommandLine(false);
    // "\r\n" ends a line. A lone "\r" goes back to the start of the line, where the next output
    // writes over the bar.
    runner_->SetOutput("Resolving h\r\n 10% [=>  ]\r");
    runner_->Block(true);
    AddJob(u"http://h/out"_s, u"22/12/2026 00:00"_s);
    Select(0);
    // A job that has never run has no output to show.
    QVERIFY(!showOutputEnabled());
    main.mnuItemStartClick();
    QTRY_VERIFY(showOutputEnabled());
    main.mnuItemShowOutputClick();
    const QList<TOutputWindow*> windows = main.findChildren<TOutputWindow*>();
    QCOMPARE(windows.size(), 1);
    TOutputWindow* window = windows.front();
    QCOMPARE(window->windowTitle(), u"http://h/out"_s);
    QVERIFY(window->isVisible());
    QVERIFY(window->edtOutput->isReadOnly());
    const QString line = QString::fromStdString(kWget) + u"  -t 0 -nc http://h/out\n"_s;
    // The command line comes first, then the output. The "\r" after the bar leaves the bar
    // readable until something overwrites it.
    QTRY_COMPARE(window->Text(), line + u"Resolving h\n 10% [=>  ]"_s);

    // Live: the bar redraws its line, and the line ends.
    runner_->Feed(" 50% [==> ]\r100% [====]\r\n");
    QTRY_COMPARE(window->Text(), line + u"Resolving h\n100% [====]\n"_s);
    // In pieces past the bound: the oldest lines go.
    for (int piece = 0; piece < 3; ++piece) {
        // Three pieces of 2000 lines, numbered 0 to 5999. Each wait for the last line of a piece,
        // 1999, 3999 and 5999, makes sure that the piece has arrived before the next is fed.
        std::string lines;
        for (int i = piece * 2000; i < (piece + 1) * 2000; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        runner_->Feed(lines);
        QTRY_VERIFY(window->Text().endsWith(u"line %1\n"_s.arg((piece + 1) * 2000 - 1)));
    }
    QVERIFY2(window->Text().startsWith(u"line 1000\n"_s), qPrintable(window->Text().left(40)));
    // The text ends in a line break, and the editor counts the empty line after it as a block;
    // hence one more than the log keeps.
    QCOMPARE(window->edtOutput->blockCount(), int(TOutputLog::kMaxLines) + 1);

    runner_->Block(false);
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    const QString kept = window->Text();
    QVERIFY(window->isVisible());
    QVERIFY(kept.endsWith(u"line 5999\n"_s));
    // Asked again after the end: the same window, with the same text.
    QVERIFY(showOutputEnabled());
    main.mnuItemShowOutputClick();
    // Asking again must not make a second window.
    QCOMPARE(main.findChildren<TOutputWindow*>(), windows);
    QCOMPARE(window->Text(), kept);
}

void TestDownloads::deletingARunningRow_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("answer"); // 0: no box
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("stopped");
    // Its terminal shows the download and can end it: the row goes, the download runs on.
    QTest::newRow("in a terminal") << true << 0 << true << false;
    QTest::newRow("without a terminal, No") << false << mb::IdNo << false << false;
    QTest::newRow("without a terminal, Yes") << false << mb::IdYes << true << true;
}

void TestDownloads::deletingARunningRow()
{
    QFETCH(bool, terminal);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    QFETCH(bool, stopped);
    fx_.Settings()->SetShowCommandLine(false);
    // This value counts, as it is the one in force when the run starts. Once the run is recorded,
    // the setting is turned round.
    fx_.Settings()->SetShowTerminal(terminal);
    runner_->Block(true);
    AddJob(u"http://h/a"_s, u"22/12/2026 00:00"_s);
    AddJob(u"http://h/running"_s, u"22/12/2026 00:00"_s);
    // The running job is the second row, so the check below also shows that the right row went.
    Select(1);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    // The way its Wget started decides, not the setting of this moment.
    fx_.Settings()->SetShowTerminal(!terminal);
    // The box is modal, so its answer has to be ready before Delete is called.
    if (answer != 0)
        fx_.Boxes()->QueueAnswer(answer);

    fx_.Main()->mnuItemDeleteClick();
    if (answer == 0) {
        QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
    } else {
        // The question must be asked once and name the job, as another row is in the list too.
        QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
        const TMessageBoxRequest box = fx_.Boxes()->Last();
        QCOMPARE(box.caption, std::string("Pendrow"));
        QCOMPARE(box.text, std::string("http://h/running is running. Stop it and delete it?"));
        QCOMPARE(box.flags & mb::ButtonMask, mb::YesNo);
    }
    QCOMPARE(fx_.Main()->Jobs().rowCount(), deleted ? 1 : 2);
    QCOMPARE(fx_.Main()->Jobs().CaptionAt(0), u"http://h/a"_s);
    if (stopped)
        QTRY_COMPARE(runner_->Stops(), 1);
    else
        QTRY_COMPARE(TDownloadThread::LiveCount(), 1); // still running
    // Read after the wait above, which for the rows without a stop has only seen that the worker
    // is alive.
    QCOMPARE(runner_->Stops(), stopped ? 1 : 0);
}

void TestDownloads::quittingWhileDownloadsRun_data()
{
    QTest::addColumn<int>("running");
    // With 2 running and 1 hidden, job 0 has a terminal and job 1 has none.
    QTest::addColumn<int>("hidden"); // of them the last ones, started without a terminal
    QTest::addColumn<int>("answer"); // 0: no box
    QTest::addColumn<QString>("question");
    QTest::newRow("in terminals") << 2 << 0 << 0 << QString();
    QTest::newRow("none running") << 0 << 0 << 0 << QString();
    QTest::newRow("one, No") << 1 << 1 << mb::IdNo << u"1 download is running. Stop it and quit?"_s;
    QTest::newRow("two, No") << 2 << 2 << mb::IdNo << u"2 downloads are running. Stop them and quit?"_s;
    QTest::newRow("two, Yes") << 2 << 2 << mb::IdYes << u"2 downloads are running. Stop them and quit?"_s;
    QTest::newRow("one of two in a terminal, Yes")
        << 2 << 1 << mb::IdYes << u"1 download is running. Stop it and quit?"_s;
}

// Asked once for the downloads that no terminal shows, and only those stop.
void TestDownloads::quittingWhileDownloadsRun()
{
    QFETCH(int, running);
    QFETCH(int, hidden);
    QFETCH(int, answer);
    QFETCH(QString, question);
    fx_.Settings()->SetShowCommandLine(false);
    runner_->Block(true);
    // One job more than any row starts. It stays in waiting and must not be counted in the
    // question.
    for (int i = 0; i < 3; ++i)
        AddJob(u"http://h/%1"_s.arg(i), u"22/12/2026 00:00"_s);
    for (int i = 0; i < running; ++i) {
        // The first running - hidden jobs start with a terminal. For 2 running and 1 hidden that
        // is true for i = 0 and false for i = 1.
        fx_.Settings()->SetShowTerminal(i < running - hidden);
        Select(i);
        fx_.Main()->mnuItemStartClick();
        // Waits until this job has really started, as the setting changes for the next one and is
        // read at the start.
        QTRY_COMPARE(runner_->Lines().size(), std::size_t(i + 1));
    }
    // The way each Wget started decides, not the setting of this moment.
    fx_.Settings()->SetShowTerminal(hidden > 0);
    if (answer != 0)
        fx_.Boxes()->QueueAnswer(answer);

    const bool closed = fx_.Main()->close();
    // Only No keeps the window open; without a question it closes as well.
    QCOMPARE(closed, answer != mb::IdNo);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t(answer == 0 ? 0 : 1));
    if (answer != 0)
        QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), question);
    // Yes stops just the downloads without a terminal: 1 of 2 in the last row, which leaves one
    // worker alive.
    const int stops = answer == mb::IdYes ? hidden : 0;
    QTRY_COMPARE(runner_->Stops(), stops);
    // Time for a stop that should not come. The wait above is satisfied at once when 0 are
    // expected.
    QTest::qWait(50);
    QCOMPARE(runner_->Stops(), stops);
    QCOMPARE(TDownloadThread::LiveCount(), running - stops);
}

void TestDownloads::terminalSettingDecidesTheWindow_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("show");
    QTest::newRow("ticked: a terminal window") << true << int(platform::ShowShow);
    QTest::newRow("unticked: no window") << false << int(platform::ShowHide);
}

// Read when Wget starts, not when the job was queued.
void TestDownloads::terminalSettingDecidesTheWindow()
{
    QFETCH(bool, terminal);
    QFETCH(int, show);
    // The opposite value is in force while the job is queued and its box is open. It changes just
    // before the answer, so a job that remembered the earlier value would give the wrong show
    // code.
    fx_.Settings()->SetShowTerminal(!terminal);
    AddJob(u"http://h/x"_s, u"22/12/2026 00:00"_s);
    fx_.Boxes()->HoldAsync(true);
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    fx_.Settings()->SetShowTerminal(terminal);
    QVERIFY(fx_.Boxes()->AnswerHeld());
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    // One run with one show code; the whole list is compared.
    QCOMPARE(runner_->Shows(), std::vector<std::uint16_t> {static_cast<std::uint16_t>(show)});
}

void TestDownloads::exitStatusDecidesDoneOrFailed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");
    QTest::newRow("0") << 0 << u"Done"_s << QString();
    QTest::newRow("8: server error") << 8 << u"Failed"_s
                                     << u"Wget exited with code 8: the server issued an error response"_s;
    QTest::newRow("4: network") << 4 << u"Failed"_s << u"Wget exited with code 4: network failure"_s;
    // This reason comes from the runner's error text. For the other codes the program makes the
    // text from the number.
    QTest::newRow("cannot start") << -1 << u"Failed"_s
                                  << u"cannot start "_s + QString::fromStdString(kWget)
            + u"  -t 0 -nc http://h/x: no such file"_s;
}

void TestDownloads::exitStatusDecidesDoneOrFailed()
{
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    runner_->SetExitCode(code);
    AddJob(u"http://h/x"_s, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(StatusAt(0), status);
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), tip);
    // The tip must also be what the view gets when the mouse rests on column 1, the status cell.
    QCOMPARE(fx_.Main()->Jobs().data(fx_.Main()->Jobs().index(0, 1), Qt::ToolTipRole).toString(), tip);
}

void TestDownloads::runUsesTheWgetDirOfItsMoment()
{
    AddJob(u"http://h/x"_s, QString());
    fx_.Boxes()->HoldAsync(true);
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {1});
    // The box was made before the folder changed, so it names the old program.
    QCOMPARE(fx_.Boxes()->AsyncRequests()[0].text, kWget + "  -t 0 -nc http://h/x");
    fx_.Settings()->SetWgetDir(kOtherWgetDir);
    fx_.Boxes()->AnswerHeld();
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    // The run takes the folder in force when it starts, and kOtherWget also shows the separator
    // being put between folder and program.
    QCOMPARE(runner_->Lines(), std::vector<std::string> {kOtherWget + "  -t 0 -nc http://h/x"});
}

#ifdef Q_OS_WIN
void TestDownloads::consoleProgramDecidesDoneOrFailed_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip"); // a tip ending in ": " is followed by the system's reason
    QTest::newRow("exit 0") << true << 0 << u"Done"_s << QString();
    QTest::newRow("exit 8") << true << 8 << u"Failed"_s
                            << u"Wget exited with code 8: the server issued an error response"_s;
    QTest::newRow("no wget.exe") << false << 0 << u"Failed"_s << u"cannot start the program: "_s;
}

void TestDownloads::consoleProgramDecidesDoneOrFailed()
{
    QFETCH(bool, installed);
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    // The platform's own runner: CreateProcessW in a new console, with a stand-in that records what it got.
    MakeMain({});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir::toNativeSeparators(dir.path());
    if (installed) {
        QVERIFY(QFile::copy(QStringLiteral(WGET_RECORDER), dir.filePath(u"wget.exe"_s)));
        QVERIFY(WriteFileBytes(dir.filePath(u"wget-exit.txt"_s), QByteArray::number(code)));
    }
    fx_.Settings()->SetWgetDir(folder.toStdString() + "\\");
    AddJob(u"http://h/a b"_s, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    // A process in a console of its own can take far longer to start than the usual wait allows.
    QTRY_VERIFY_WITH_TIMEOUT(StatusAt(0) != "Running"_L1, 30000);
    QCOMPARE(StatusAt(0), status);
    const QString shownTip = fx_.Main()->Jobs().StatusTipAt(0);
    // The system's reason differs between machines, so only the beginning is compared, and that
    // something follows it.
    if (tip.endsWith(": "_L1))
        QVERIFY2(shownTip.startsWith(tip) && shownTip.size() > tip.size(), qPrintable(shownTip));
    else
        QCOMPARE(shownTip, tip);
    if (!installed)
        return;
    // The recorder ends each argument with a NUL, so the split leaves an empty piece at the end.
    QList<QByteArray> argv = FileBytes(dir.filePath(u"wget-argv.txt"_s)).split('\0');
    QCOMPARE(argv.takeLast(), QByteArray()); // after the last NUL
    QCOMPARE(argv, (QList<QByteArray> {folder.toUtf8() + "\\wget.exe", "-t", "0", "-nc", "http://h/a b"}));
}
#endif

void TestDownloads::waitingJobsHaveNoThread_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("several") << 5;
}

void TestDownloads::waitingJobsHaveNoThread()
{
#ifndef Q_OS_LINUX
    QSKIP("counts the threads in /proc/self/task");
#else
    QFETCH(int, jobs);
    for (int i = 0; i < jobs; ++i)
        AddJob(u"http://h/%1"_s.arg(i), QString());
    fx_.Boxes()->HoldAsync(true);
    runner_->Block(true);
    // Lets the work already queued finish before the threads are counted.
    QCoreApplication::processEvents();
    // Only the difference from this count matters, as Qt and the platform have threads of their
    // own.
    const int idle = threadsOfProcess();

    fx_.Main()->mnuFileStartDownloadsClick();
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t(jobs));
    // Every job waits for its box as a worker of its own, and not one has a thread.
    QCOMPARE(TDownloadThread::LiveCount(), jobs);
    // Waiting jobs add nothing to the count, whether there is one or five.
    QCOMPARE(threadsOfProcess(), idle);

    // Closed boxes give their workers threads, which now wait in Wget.
    while (fx_.Boxes()->AnswerHeld()) { }
    QTRY_COMPARE(runner_->Lines().size(), std::size_t(jobs));
    // The runs all block in the runner, so their threads are there while they are counted: five
    // jobs give idle + 5.
    QCOMPARE(threadsOfProcess(), idle + jobs);
    runner_->Block(false);
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    for (int row = 0; row < jobs; ++row)
        QTRY_COMPARE(StatusAt(row), u"Done"_s);
#endif
}

void TestDownloads::noThreadForTheJobFailsIt()
{
    launcher_->refuse = true;
    AddJob(u"http://h/x"_s, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(StatusAt(0), u"Failed"_s);
    // Built from the same error as the launcher throws, because the wording of the system's
    // message differs between platforms.
    const std::string reason
        = std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
    QCOMPARE(fx_.Main()->Jobs().StatusTipAt(0), QString::fromStdString("the download could not be started: " + reason));
    // The box came and was answered first; the thread is asked for only after that.
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {1});
    QCOMPARE(TDownloadThread::LiveCount(), 0);
    QVERIFY(runner_->Lines().empty());

    // The next start, with threads to be had, runs.
    launcher_->refuse = false;
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
    // The reason of the failed start must not stay on the row after one that succeeded.
    QVERIFY(fx_.Main()->Jobs().StatusTipAt(0).isEmpty());
}

void TestDownloads::startingTwiceGivesTwoBoxesAndTwoRuns()
{
    AddJob(u"http://h/x"_s, QString());
    fx_.Boxes()->HoldAsync(true);
    Select(0);
    fx_.Main()->mnuItemStartClick();
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {2});
    fx_.Boxes()->AnswerHeld();
    fx_.Boxes()->AnswerHeld();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {2});
    // Waits for both workers, because after the first of them the row may show a status that the
    // second still changes.
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    QTRY_COMPARE(StatusAt(0), u"Done"_s);
}

void TestDownloads::deletedRowDropsItsStatus()
{
    AddJob(u"http://h/one"_s, QString());
    AddJob(u"http://h/two"_s, QString());
    runner_->Block(true);
    Select(0);
    fx_.Main()->mnuItemStartClick();
    // The run is in progress when its row goes, so its end comes for a job that is no longer in
    // the list.
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    Select(0);
    fx_.Main()->mnuItemDeleteClick();
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    runner_->Block(false);
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    QTest::qWait(20); // let a stray status change arrive, if one were sent
    // The second job has moved up to row 0. A status sent by row number instead of by job would
    // land on it.
    QCOMPARE(StatusAt(0), u"Initialized"_s);
    QCOMPARE(fx_.Main()->Jobs().CaptionAt(0), u"http://h/two"_s);
}

void TestDownloads::startDownloadsNowStartsWaitingJobsOnly()
{
    fx_.Main()->mnuFileStartDownloadsClick(); // an empty list: nothing
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {0});

    for (const char* url : {"http://h/1", "http://h/2", "http://h/3", "http://h/4"})
        AddJob(QString::fromLatin1(url), QString());
    // Of the four rows, 1 and 2 have ended already, so only 0 and 3 are waiting.
    fx_.Main()->Jobs().SetStatus(1, u"Done"_s);
    fx_.Main()->Jobs().SetStatus(2, u"Failed"_s);
    fx_.Boxes()->HoldAsync(true);
    fx_.Main()->mnuFileStartDownloadsClick();
    QCOMPARE(StatusAt(0), u"Running"_s);
    QCOMPARE(StatusAt(3), u"Running"_s);
    // The boxes come after the command, from the event loop.
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {0});
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {2});
    // Each worker shows its own box; which one comes first is up to the threads.
    QStringList shown;
    // The URL is the last word of the command line, as it has no blank. The boxes are then sorted
    // by it, since their order is open.
    for (const TMessageBoxRequest& box : fx_.Boxes()->AsyncRequests())
        shown << QString::fromStdString(box.text).section(' '_L1, -1);
    shown.sort();
    QCOMPARE(shown, (QStringList {u"http://h/1"_s, u"http://h/4"_s}));

    // Pressed again: the started jobs no longer wait.
    fx_.Main()->mnuFileStartDownloadsClick();
    // A box asked for by mistake would come from the event loop, so it is given time to appear.
    QTest::qWait(20);
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {2});
}

void TestDownloads::itemStartRunsAnyStatus()
{
    AddJob(u"http://h/x"_s, QString());
    fx_.Main()->mnuItemStartClick(); // no selection: nothing
    QTest::qWait(10);
    QCOMPARE(fx_.Boxes()->AsyncCount(), std::size_t {0});
    QCOMPARE(StatusAt(0), u"Initialized"_s);

    for (const char* before : {"Done", "Failed"}) {
        // Comes with an old reason, so that the check below shows it is cleared by the new start.
        fx_.Main()->Jobs().SetStatus(0, QString::fromLatin1(before), u"old reason"_s);
        Select(0);
        fx_.Main()->mnuItemStartClick();
        QCOMPARE(StatusAt(0), u"Running"_s);
        QTRY_COMPARE(StatusAt(0), u"Done"_s);
        QVERIFY(fx_.Main()->Jobs().StatusTipAt(0).isEmpty());
    }
}

void TestDownloads::enableTimerToggles()
{
    QVERIFY(!fx_.Main()->Timer->isActive());
    fx_.Main()->mnuOptionsEnableTimer->trigger();
    QVERIFY(fx_.Main()->mnuOptionsEnableTimer->isChecked());
    QVERIFY(fx_.Main()->Timer->isActive());
    // In milliseconds: a tick every ten seconds.
    QCOMPARE(fx_.Main()->Timer->interval(), 10000);
    QCOMPARE(fx_.Main()->PanelText(0), u"Timer: Enabled"_s);
    fx_.Main()->mnuOptionsEnableTimer->trigger();
    QVERIFY(!fx_.Main()->mnuOptionsEnableTimer->isChecked());
    QVERIFY(!fx_.Main()->Timer->isActive());
    QCOMPARE(fx_.Main()->PanelText(0), u"Timer: Disabled"_s);
}

void TestDownloads::tickStartsDueJobs()
{
    fx_.Boxes()->HoldAsync(true); // started jobs stay "Running" while the test looks
    fx_.Main()->TimerTimer(); // an empty list
    // Due since midnight.
    AddJob(u"http://h/default"_s, u"22/12/2026 00:00"_s);
    AddJob(u"http://h/later"_s, u"22/12/2026 12:05"_s);
    // Two blanks and an hour of one digit; the cell must be read all the same.
    AddJob(u"http://h/past"_s, u"01/12/2026  9:05"_s);
    // Just as overdue as the row above, but marked "Done" below, so the tick has to pass it by.
    AddJob(u"http://h/done"_s, u"01/12/2026 09:05"_s);
    // What follows the time is not part of the moment and must not make the cell invalid.
    AddJob(u"http://h/extra"_s, u"22/12/2026 11:00 and more"_s);
    fx_.Main()->Jobs().SetStatus(3, u"Done"_s);

    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(0), u"Running"_s);
    QCOMPARE(StatusAt(1), u"Initialized"_s);
    QCOMPARE(StatusAt(2), u"Running"_s);
    QCOMPARE(StatusAt(3), u"Done"_s);
    QCOMPARE(StatusAt(4), u"Running"_s);
    // None of the five cells may be reported as invalid.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});

    // The later job starts at the first tick at or after its time.
    clockNow = at(12, 4);
    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(1), u"Initialized"_s);
    clockNow = at(12, 5);
    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(1), u"Running"_s);
    // Rows 0, 2 and 4 from the first tick and row 1 from the last.
    QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {4});
}

void TestDownloads::tickReportsABadTimeCellOnce()
{
    fx_.Boxes()->HoldAsync(true); // started jobs stay "Running" while the test looks
    // A time without a date is not a moment, so this cell has to be reported.
    AddJob(u"http://h/bad"_s, u" 09:05"_s);
    AddJob(u"http://h/good"_s, u"22/12/2026 00:00"_s);
    fx_.Main()->Timer->start();
    // The tick comes from the event loop, as a tick of the timer does, and not from the test's own
    // call.
    QTimer::singleShot(0, fx_.Main(), [this] { fx_.Main()->TimerTimer(); });
    QTRY_COMPARE(fx_.Boxes()->Count(), std::size_t {1});
    // The cell is quoted as it stands, its leading blank included.
    QCOMPARE(fx_.Boxes()->Last().text, std::string("' 09:05' is not a valid date and time."));
    QCOMPARE(fx_.Boxes()->Last().flags & mb::IconMask, mb::IconError);
    // The rows after it still ran.
    QCOMPARE(StatusAt(1), u"Running"_s);
    QCOMPARE(StatusAt(0), u"Initialized"_s);

    // The same text is still in the cell, and the user has seen the report already.
    fx_.Main()->TimerTimer();
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});

    // A new text is reported again; a fixed one starts.
    fx_.Main()->Jobs().SetTime(0, u"x"_s);
    fx_.Main()->TimerTimer();
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {2});
    fx_.Main()->Jobs().SetTime(0, u"22/12/2026 11:59"_s);
    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(0), u"Running"_s);
}

void TestDownloads::tickWhileADialogIsOpen()
{
    fx_.Boxes()->HoldAsync(true); // started jobs stay "Running" while the test looks
    AddJob(u"http://h/x"_s, u"22/12/2026 00:00"_s);
    QDialog dialog;
    // DriveModal runs the second function while the dialog is in its own event loop. A false
    // result means that has failed already, so the test just leaves.
    if (!DriveModal(
            &dialog, [&] { dialog.exec(); },
            [&] {
                fx_.Main()->TimerTimer();
                dialog.accept();
            }))
        return;
    QCOMPARE(StatusAt(0), u"Running"_s);
}

void TestDownloads::tickStartsAndReportsInListOrder()
{
    fx_.Boxes()->HoldAsync(true);
    QStringList log;
    LogStartsAndReports(log);
    AddJob(u"http://h/late"_s, u"22/12/2026 11:00"_s);
    AddJob(u"http://h/bad"_s, u"x"_s);
    AddJob(u"http://h/early"_s, u"22/12/2026 09:00"_s);
    AddJob(u"http://h/future"_s, u"22/12/2026 12:30"_s);
    AddJob(u"http://h/worse"_s, u"y"_s);
    AddJob(u"http://h/middle"_s, u"22/12/2026 10:00"_s);
    // The order of the rows and not of their times: the job of 11:00 comes before that of 09:00,
    // and reports stand between the starts. The row of 12:30 is not due at noon.
    const QStringList expected {
        u"start http://h/late"_s, u"report x"_s, u"start http://h/early"_s, u"report y"_s, u"start http://h/middle"_s};
    fx_.Main()->TimerTimer();
    QCOMPARE(log, expected);
    // Adds nothing to the log: the started jobs no longer wait, and both bad cells have been
    // reported.
    fx_.Main()->TimerTimer();
    QCOMPARE(log, expected);
    // Exactly the time in the cell, which is enough to be due.
    clockNow = at(12, 30);
    fx_.Main()->TimerTimer();
    QCOMPARE(log, expected + QStringList {u"start http://h/future"_s});
}

void TestDownloads::tickFindsRowsAgainAfterAReport_data()
{
    QTest::addColumn<QString>("whileOpen"); // what happens while the report of "x" is open
    QTest::addColumn<QStringList>("tick");
    QTest::addColumn<QStringList>("nextTick");

    // The job before the bad cell is started before the report opens, so it leads every list
    // below, even where its row is deleted meanwhile.
    const QString first = u"start http://h/first"_s;
    const QString report = u"report x"_s;
    const QString due = u"start http://h/due"_s;
    QTest::newRow("nothing") << u"nothing"_s << QStringList {first, report, due} << QStringList();
    // Deleting row 0 moves the due job up by one. It must still be found and started once.
    QTest::newRow("first row deleted") << u"delete first"_s << QStringList {first, report, due} << QStringList();
    QTest::newRow("due row deleted") << u"delete due"_s << QStringList {first, report} << QStringList();
    QTest::newRow("due row added, for the next tick")
        << u"add"_s << QStringList {first, report, due} << QStringList {u"start http://h/new"_s};
    // A row after the bad one is read only when its turn comes, so a new time counts in this same
    // tick.
    QTest::newRow("later row made due") << u"edit later"_s
                                        << QStringList {first, report, due, u"start http://h/later"_s} << QStringList();
    QTest::newRow("clock past the later row")
        << u"clock"_s << QStringList {first, report, due, u"start http://h/later"_s} << QStringList();
    // One start in the log, made by hand while the report is open; the tick must not start the job
    // again.
    QTest::newRow("due row started by hand") << u"start due"_s << QStringList {first, report, due} << QStringList();
    // The tick has gone past this row already, so its new time is seen by the next one.
    QTest::newRow("bad row mended, for the next tick")
        << u"mend"_s << QStringList {first, report, due} << QStringList {u"start http://h/bad"_s};
    // The tick inside starts what is due but opens no report on top; the later bad cell is reported after.
    QTest::newRow("tick while open") << u"tick"_s << QStringList {first, report, due, u"report y"_s} << QStringList();
}

void TestDownloads::tickFindsRowsAgainAfterAReport()
{
    QFETCH(QString, whileOpen);
    QFETCH(QStringList, tick);
    QFETCH(QStringList, nextTick);
    fx_.Boxes()->HoldAsync(true);
    QStringList log;
    LogStartsAndReports(log);
    AddJob(u"http://h/first"_s, u"22/12/2026 09:00"_s);
    AddJob(u"http://h/bad"_s, u"x"_s);
    AddJob(u"http://h/due"_s, u"22/12/2026 10:00"_s);
    AddJob(u"http://h/later"_s, u"22/12/2026 12:30"_s);
    TJobListModel& jobs = fx_.Main()->Jobs();
    // The action is done once. The report of "y" and any further tick come through the same
    // function.
    bool acted = false;
    // Replaces the box function that LogStartsAndReports has set, so it has to log the reports
    // itself.
    fx_.Boxes()->OnShow([&](const TMessageBoxRequest& box) {
        log << u"report "_s + QString::fromStdString(box.text).section('\''_L1, 1, -2);
        if (acted || box.text != "'x' is not a valid date and time.")
            return;
        acted = true;
        // The rows at this point are 0 first, 1 bad, 2 due and 3 later.
        if (whileOpen == u"delete first"_s)
            jobs.RemoveJobRow(0);
        else if (whileOpen == u"delete due"_s)
            jobs.RemoveJobRow(2);
        else if (whileOpen == u"add"_s)
            AddJob(u"http://h/new"_s, u"22/12/2026 08:00"_s);
        else if (whileOpen == u"edit later"_s)
            jobs.SetTime(3, u"22/12/2026 11:00"_s);
        else if (whileOpen == u"clock"_s)
            clockNow = at(12, 30);
        else if (whileOpen == u"start due"_s)
            fx_.Main()->StartJob(2);
        else if (whileOpen == u"mend"_s)
            jobs.SetTime(1, u"22/12/2026 11:00"_s);
        else if (whileOpen == u"tick"_s) {
            // Row 3 turns bad, so the inner tick meets a second bad cell while the first report is
            // still open.
            jobs.SetTime(3, u"y"_s);
            fx_.Main()->TimerTimer();
        }
    });
    fx_.Main()->TimerTimer();
    QVERIFY(acted);
    QCOMPARE(log, tick);
    fx_.Main()->TimerTimer();
    // The second tick may add only what nextTick names; where that is empty, everything was
    // settled by the first.
    QCOMPARE(log, tick + nextTick);
}

void TestDownloads::tickReadsCellsInTheYearOfTheTick_data()
{
    QTest::addColumn<dt::TDateTime>("made");
    QTest::addColumn<dt::TDateTime>("ticked");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("reported");

    // Every date given here exists, so the optional results can be read without a test.
    const auto moment = [](int year, int month, int day, int hour, int minute) {
        return *dt::TryEncodeDate(year, month, day) + *dt::TryEncodeTime(hour, minute, 0, 0);
    };
    const dt::TDateTime newYearsEve = moment(2025, 12, 31, 23, 59);
    const dt::TDateTime newYear = moment(2026, 1, 1, 0, 1);
    // Read with the year of the tick, the cell means 20 June 2026, still to come. With the year in
    // which it was made it would mean 2025, and the job would start half a year late.
    QTest::newRow("no year, made the year before") << newYearsEve << newYear << u"20/06 10:00"_s << false << false;
    QTest::newRow("full year, made the year before")
        << newYearsEve << newYear << u"20/06/2025 10:00"_s << true << false;
    // 2027 has no 29 February but 2028 has, and on 1 March 2028 that day is past. The cell is
    // therefore valid and due.
    QTest::newRow("29 February, made in a common year")
        << moment(2027, 12, 31, 23, 59) << moment(2028, 3, 1, 8, 0) << u"29/02 10:00"_s << true << false;
    // The cell was valid when it was made in 2028; in 2029 the day does not exist, and the tick
    // has to report it.
    QTest::newRow("29 February, ticked in a common year")
        << moment(2028, 12, 31, 23, 59) << moment(2029, 1, 1, 0, 1) << u"29/02 10:00"_s << false << true;
    // Neither started nor reported: in 2100 the year 26 has to be taken as one still to come. As
    // 2026 it would be long past and the job would start.
    QTest::newRow("two-digit year, made the century before")
        << moment(2099, 12, 31, 23, 59) << moment(2100, 1, 1, 0, 1) << u"20/06/26 10:00"_s << false << false;
}

void TestDownloads::tickReadsCellsInTheYearOfTheTick()
{
    QFETCH(dt::TDateTime, made);
    QFETCH(dt::TDateTime, ticked);
    QFETCH(QString, cell);
    QFETCH(bool, started);
    QFETCH(bool, reported);
    fx_.Boxes()->HoldAsync(true);
    // The row is added with the clock at the first moment and read at the second, so a meaning
    // worked out too early would show.
    clockNow = made;
    AddJob(u"http://h/x"_s, cell);
    clockNow = ticked;
    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(0), started ? u"Running"_s : u"Initialized"_s);
    // A report is the only box counted here; the held command-line box is of the other kind.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {reported ? 1u : 0u});
}

void TestDownloads::tickReadsCellsInNewRegionalSettings_data()
{
    QTest::addColumn<QString>("cell"); // made in day-month-year with "/" and AM/PM
    QTest::addColumn<dt::TFormatSettings>("formats");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("reported");

    const auto monthFirst = dt::MakeFormatSettings("mm/dd/yyyy", '/', ':', "AM", "PM");
    QTest::newRow("month first, read month first") << u"12/22/2026 10:00"_s << monthFirst << true << false;
    // Read month first, 22 would be the month, so the cell is invalid and reported.
    QTest::newRow("day first, read month first") << u"22/12/2026 10:00"_s << monthFirst << false << true;
    QTest::newRow("year first") << u"2026/12/22 10:00"_s << dt::MakeFormatSettings("yyyy/mm/dd", '/', ':', "AM", "PM")
                                << true << false;
    QTest::newRow("dots") << u"22.12.2026 10:00"_s << dt::MakeFormatSettings("dd.mm.yyyy", '.', ':', "AM", "PM") << true
                          << false;
    // "nachm." is the PM marker of these settings, which makes the time 21:30, later than noon. If
    // the marker were skipped, 9:30 would be past and the job would start.
    QTest::newRow("a marker of the new settings")
        << u"22/12/2026 9:30 nachm."_s << dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "vorm.", "nachm.") << false
        << false;
}

void TestDownloads::tickReadsCellsInNewRegionalSettings()
{
    QFETCH(QString, cell);
    QFETCH(dt::TFormatSettings, formats);
    QFETCH(bool, started);
    QFETCH(bool, reported);
    fx_.Boxes()->HoldAsync(true);
    AddJob(u"http://h/x"_s, cell);
    // The formats change after the row was added; the tick has to read the cell by the new ones.
    fx_.Main()->SetFormats(formats);
    fx_.Main()->TimerTimer();
    QCOMPARE(StatusAt(0), started ? u"Running"_s : u"Initialized"_s);
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {reported ? 1u : 0u});
}

void TestDownloads::exitAbandonsPendingBoxes_data()
{
    // The two kinds of box end differently: the program's are widgets that can be deleted before
    // or after the window, while the recorder keeps the answers and can still give one when the
    // window has gone.
    QTest::addColumn<bool>("programBoxes"); // else the recorder's, which keeps their answers
    QTest::addColumn<bool>("boxesDeletedFirst");
    QTest::newRow("recorded boxes") << false << false;
    QTest::newRow("program's boxes deleted after the window") << true << false;
    QTest::newRow("program's boxes deleted before the window") << true << true;
}

void TestDownloads::exitAbandonsPendingBoxes()
{
    QFETCH(bool, programBoxes);
    QFETCH(bool, boxesDeletedFirst);
    // Puts the message box handlers back when the test ends, whichever of them it has installed.
    const TMessageBoxHandlersGuard restore;
    if (programBoxes) {
        fx_.StopRecordingBoxes();
        InstallQtMessageBoxHandler();
    } else {
        fx_.Boxes()->HoldAsync(true);
    }
    AddJob(u"http://h/x"_s, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    fx_.Main()->mnuItemStartClick();
    if (programBoxes)
        QTRY_COMPARE(openCommandLineBoxes().size(), 2);
    else
        QTRY_COMPARE(fx_.Boxes()->HeldCount(), std::size_t {2});
    // Two workers exist, though neither has a thread as long as its box is open.
    QCOMPARE(TDownloadThread::LiveCount(), 2);

    // The deleted boxes leave workers whose question can no longer be answered; closing the window
    // must still end them.
    if (boxesDeletedFirst)
        DeleteOpenMessageBoxes();
    fx_.CloseWindows();
    // The waiting workers go with the window, without a thread and without Wget.
    QCOMPARE(TDownloadThread::LiveCount(), 0);
    if (programBoxes) {
        DeleteOpenMessageBoxes();
    } else {
        // Answering a box after the end changes nothing and starts nothing.
        QVERIFY(fx_.Boxes()->AnswerHeld());
    }
    // Gives a late start the chance to show before the counts are read.
    QTest::qWait(10);
    // Counts every thread body that was passed on, so 0 means that no worker got as far as a
    // thread.
    QCOMPARE(launcher_->made.load(), 0);
    QVERIFY(runner_->Lines().empty());
}

void TestDownloads::exitWhileWgetRunsNeitherCrashesNorHangs()
{
    AddJob(u"http://h/x"_s, QString());
    runner_->Block(true);
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});
    fx_.CloseWindows(); // returns at once although Wget still runs
    // Closing the window does not stop the run: its worker outlives the window and ends only after
    // the runner is unblocked.
    QCOMPARE(TDownloadThread::LiveCount(), 1);
    runner_->Block(false);
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
}

void TestDownloads::jobEndNotifiesWhileAnotherWindowIsActive_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("mainActive");
    QTest::addColumn<QStringList>("notified"); // summary|body
    // The end is told in the summary alone; the empty body leaves the bar at the end.
    QTest::newRow("done elsewhere") << 0 << false << QStringList {u"Download finished: http://h/x|"_s};
    QTest::newRow("failed elsewhere")
        << 4 << false
        << QStringList {u"Download failed: http://h/x \u2014 Wget exited with code 4: network failure|"_s};
    QTest::newRow("not started elsewhere")
        << -1 << false
        << QStringList {u"Download failed: http://h/x \u2014 cannot start "_s + QString::fromStdString(kWget)
               + u"  -t 0 -nc http://h/x: no such file|"_s};
    // With the main window active the user sees the end in the list, so nothing is notified.
    QTest::newRow("done while watched") << 0 << true << QStringList();
    QTest::newRow("failed while watched") << 8 << true << QStringList();
}

void TestDownloads::jobEndNotifiesWhileAnotherWindowIsActive()
{
    QFETCH(int, code);
    QFETCH(bool, mainActive);
    QFETCH(QStringList, notified);
    RecordingNotifier notifier;
    fx_.Main()->SetNotifier(&notifier);
    runner_->SetExitCode(code);
    // Keeps the job running until the right window is active, as that is decided when the job
    // ends.
    runner_->Block(true);
    AddJob(u"http://h/x"_s, QString());
    Select(0);
    fx_.Main()->mnuItemStartClick();
    QTRY_COMPARE(runner_->Lines().size(), std::size_t {1});

    QWidget elsewhere;
    elsewhere.setWindowTitle(u"Another program"_s);
    elsewhere.show();
    // Either window is activated explicitly, because showing the second one may already have taken
    // the activation.
    QWidget* active = mainActive ? static_cast<QWidget*>(fx_.Main()) : &elsewhere;
    active->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == active);
    runner_->Block(false);
    QTRY_COMPARE(StatusAt(0), code == 0 ? u"Done"_s : u"Failed"_s);
    QCOMPARE(notifier.shown, notified);
    // A notification takes the place of a message box, so none may open as well.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {0});
    // The notifier is a local of this test, so the window is made to forget it before it goes.
    fx_.Main()->SetNotifier(nullptr);
}

void TestDownloads::progressPostsAreCoalesced()
{
    HostOnAList list(2);
    int drains = 0;
    // One change of the progress column is one delivery to the row, however many posts went into
    // it.
    connect(&list.jobs, &QAbstractItemModel::dataChanged, &list.jobs, [&drains](const QModelIndex& cell) {
        if (cell.column() == TJobListModel::ColProgress)
            ++drains;
    });
    const JobId job = list.jobs.IdAt(1);
    // A thousand posts at once reach the row once, with the last of them.
    for (int i = 1; i <= 1000; ++i)
        list.env->PostProgress(job, Received(i * 1000));
    // The row has no progress until the first delivery, hence the test for null.
    QTRY_COMPARE(list.jobs.ProgressAt(1) != nullptr ? list.jobs.ProgressAt(1)->received : 0, std::int64_t {1000000});
    // A second delivery would come within this time and be counted.
    QTest::qWait(2 * TDownloadHost::kProgressSpacingMs);
    QCOMPARE(drains, 1);

    // Posts spread over a while reach it a few times a second at most.
    drains = 0;
    // Six spacings allow 6 + 2 = 8 deliveries at most. The two extra ones leave room for the first
    // and for the last, which falls after the span.
    const int spanMs = 6 * TDownloadHost::kProgressSpacingMs;
    std::atomic<bool> posting {true};
    // Posts from a thread of its own, as a worker does, about every 200 microseconds, far more
    // often than the list is updated.
    std::thread worker([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(spanMs);
        for (std::int64_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
            list.env->PostProgress(job, Received(i % 1000000));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The last post has to arrive even if it falls into a spacing; its value is what the row
        // must show in the end.
        list.env->PostProgress(job, Received(7));
        posting = false;
    });
    // The wait runs the event loop, which delivers the posts meanwhile. Joining at once would
    // block it, and all the posts would come as one.
    QTRY_VERIFY(!posting);
    worker.join();
    QTRY_COMPARE(list.jobs.ProgressAt(1)->received, std::int64_t {7});
    QVERIFY2(
        drains >= 2 && drains <= spanMs / TDownloadHost::kProgressSpacingMs + 2, qPrintable(QString::number(drains)));
    // The posts name their job by id, so the other row has to stay untouched.
    QVERIFY(list.jobs.ProgressAt(0) == nullptr);
}

void TestDownloads::progressGoesBeforeTheStatusAndNotToDeletedRows()
{
    HostOnAList list(3);
    TJobListModel& jobs = list.jobs;
    // What the size cell showed at the moment the status turned to "Done". If the progress came
    // later, this would still be empty or old.
    QString progressWhenDone;
    connect(&jobs, &QAbstractItemModel::dataChanged, &jobs, [&](const QModelIndex& cell) {
        if (cell.column() == TJobListModel::ColStatus && jobs.StatusAt(cell.row()) == u"Done"_s)
            progressWhenDone = jobs.index(cell.row(), TJobListModel::ColSize).data().toString();
    });
    // The ids are taken before any row is deleted, as they stay the same while the row numbers
    // move.
    const JobId first = jobs.IdAt(0);
    const JobId second = jobs.IdAt(1);
    const JobId third = jobs.IdAt(2);
    TDownloadProgress done = Received(1000000);
    done.savedFile = "x";
    done.savedSize = 1000000;
    list.env->PostProgress(first, done);
    list.env->PostStatus(first, std::string(status::Done), {});
    // A row deleted before its progress arrives, and one deleted before its progress is posted.
    list.env->PostProgress(second, Received(5000));
    // Row 1 is the second job. Its progress has been posted but not delivered, as the event loop
    // has not run since.
    jobs.RemoveJobRow(1);
    QTRY_COMPARE(jobs.StatusAt(0), u"Done"_s);
    // 1,000,000 bytes are 976.56 units of 1024, shown with one decimal.
    QCOMPARE(progressWhenDone, u"976.6 KB"_s);
    // The third job has moved up to row 1, so this deletes it before anything is posted for it.
    jobs.RemoveJobRow(1);
    list.env->PostProgress(third, Received(5000));
    list.env->PostStatus(third, std::string(status::Failed), "gone");
    // Long enough for the posts to the deleted jobs to arrive, if something still delivered them.
    QTest::qWait(2 * TDownloadHost::kProgressSpacingMs);
    QCOMPARE(jobs.rowCount(), 1);
    // 5000 here would mean that the progress of a deleted job went to the row that is left.
    QCOMPARE(jobs.ProgressAt(0)->received, std::int64_t {1000000});
    QCOMPARE(jobs.StatusAt(0), u"Done"_s);
}

void TestDownloads::jobEndNamesTheFileOrWgetsReason_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("savedFile");
    QTest::addColumn<int>("filesSaved");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("detail");

    const QString exit8 = u"Wget exited with code 8: the server issued an error response"_s;
    // One saved file is named without its folder and with its size.
    QTest::newRow("one file") << u"Done"_s << u"docs/report.pdf"_s << 1 << QString() << QString()
                              << u"report.pdf, 2.3 MB saved"_s;
    // With several files the last name would mislead, so only the number is given.
    QTest::newRow("recursion") << u"Done"_s << u"h/b.html"_s << 12 << QString() << QString() << u"12 files saved"_s;
    QTest::newRow("Wget told nothing") << u"Done"_s << QString() << 0 << QString() << QString() << QString();
    // What Wget itself printed says more than the meaning of its exit code and goes first.
    QTest::newRow("Wget's reason") << u"Failed"_s << QString() << 0 << u"404 Not Found"_s << exit8
                                   << u"404 Not Found"_s;
    // Without an error from Wget the status text is all there is, so it becomes the detail.
    QTest::newRow("the exit code's meaning") << u"Failed"_s << QString() << 0 << QString() << exit8 << exit8;
}

void TestDownloads::jobEndNamesTheFileOrWgetsReason()
{
    QFETCH(QString, status);
    QFETCH(QString, savedFile);
    QFETCH(int, filesSaved);
    QFETCH(QString, error);
    QFETCH(QString, tip);
    QFETCH(QString, detail);
    HostOnAList list(1);
    // Emitted with the URL, whether the job failed, and the detail that the notification shows.
    QSignalSpy ended(&list.host, &TDownloadHost::JobEnded);
    TDownloadProgress p;
    p.savedFile = savedFile.toStdString();
    // 2.3 times 1024 times 1024, rounded to a whole byte.
    p.savedSize = 2411725; // 2.3 MB
    p.filesSaved = filesSaved;
    p.error = error.toStdString();
    // Posted before the status, because the detail is put together from the progress at the moment
    // the job ends.
    list.env->PostProgress(list.jobs.IdAt(0), p);
    list.env->PostStatus(list.jobs.IdAt(0), status.toStdString(), tip.toStdString());
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended[0][0].toString(), u"http://h/0"_s);
    QCOMPARE(ended[0][1].toBool(), status == u"Failed"_s);
    QCOMPARE(ended[0][2].toString(), detail);
    const QString text = JobEndedText(u"http://h/0"_s, status == u"Failed"_s, detail);
    // The dash belongs to the detail: a job that ended without one gets the bare sentence.
    QCOMPARE(text,
        (status == u"Failed"_s ? u"Download failed: http://h/0"_s : u"Download finished: http://h/0"_s)
            + (detail.isEmpty() ? QString() : u" \u2014 "_s + detail));
}

void TestDownloads::failedStatusCellHasAnErrorIcon()
{
    TJobListModel& jobs = fx_.Main()->Jobs();
    AddJob(u"http://h/a"_s, QString());
    AddJob(u"http://h/b"_s, QString());
    jobs.SetStatus(0, u"Failed"_s, u"Wget exited with code 4: network failure"_s);
    jobs.SetStatus(1, u"Done"_s);
    const QVariant icon = jobs.index(0, TJobListModel::ColStatus).data(Qt::DecorationRole);
    QVERIFY(icon.canConvert<QIcon>() && !icon.value<QIcon>().isNull());
    // A finished job has no icon, and on the failed row only the status cell has one.
    QVERIFY(!jobs.index(1, TJobListModel::ColStatus).data(Qt::DecorationRole).isValid());
    QVERIFY(!jobs.index(0, TJobListModel::ColURL).data(Qt::DecorationRole).isValid());
    // The reason stands in the list itself, and the row is no higher than the others.
    QCOMPARE(
        jobs.index(0, TJobListModel::ColProgress).data().toString(), u"Wget exited with code 4: network failure"_s);
    // Neither the icon nor the reason may make the failed row higher.
    QCOMPARE(fx_.Main()->lstvURL->rowHeight(0), fx_.Main()->lstvURL->rowHeight(1));
    // The call goes through the base class, where sizeHintForRow can be reached. The content of
    // the row must fit its height.
    QVERIFY(
        static_cast<QAbstractItemView*>(fx_.Main()->lstvURL)->sizeHintForRow(0) <= fx_.Main()->lstvURL->rowHeight(0));
}

void TestDownloads::openFileAndFolder_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("savedFile");
    QTest::addColumn<QString>("firstSaved"); // saved before the last one; empty for one file
    QTest::addColumn<int>("filesSaved");
    QTest::addColumn<QString>("targetDir");
    QTest::addColumn<QString>("file"); // what Open file opens, in the working folder; empty: disabled
    QTest::addColumn<QString>("folder");

    QTest::newRow("one file") << u"Done"_s << u"report.pdf"_s << QString() << 1 << QString() << u"report.pdf"_s
                              << u"."_s;
    QTest::newRow("one file in the output folder")
        << u"Done"_s << u"out/r 1.pdf"_s << QString() << 1 << u"out"_s << u"out/r 1.pdf"_s << u"out"_s;
    QTest::newRow("absolute") << u"Done"_s << u"/tmp/x/report.pdf"_s << QString() << 1 << QString()
                              << u"/tmp/x/report.pdf"_s << u"/tmp/x"_s;
    // The name is known already, but the file is still being written, so both entries stay off.
    QTest::newRow("still running") << u"Running"_s << u"report.pdf"_s << QString() << 1 << QString() << QString()
                                   << QString();
    QTest::newRow("failed") << u"Failed"_s << u"report.pdf"_s << QString() << 1 << QString() << QString() << QString();
    QTest::newRow("done, file not known")
        << u"Done"_s << QString() << QString() << 0 << QString() << QString() << QString();
    // Nine files give no single one to open. The folder is the one that holds the first file, and
    // the last one's, h.org/a/b, would be too deep.
    QTest::newRow("recursion") << u"Done"_s << u"h.org/a/b/c.html"_s << u"h.org/index.html"_s << 9 << QString()
                               << QString() << u"h.org"_s;
    // The closing slash of the output folder must not matter. What opens is the site's folder in
    // it and not the output folder itself.
    QTest::newRow("recursion into the output folder") << u"Done"_s << u"dl/h.org/a/c.html"_s << u"dl/h.org/index.html"_s
                                                      << 3 << u"dl/"_s << QString() << u"dl/h.org"_s;
}

void TestDownloads::openFileAndFolder()
{
    QFETCH(QString, status);
    QFETCH(QString, savedFile);
    QFETCH(QString, firstSaved);
    QFETCH(int, filesSaved);
    QFETCH(QString, targetDir);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    FileUrlRecorder desktop;
    TJobListModel& jobs = fx_.Main()->Jobs();
    AddJob(u"http://h/a"_s, QString());
    // The output folder belongs to the job's record and is set before any progress is stored.
    jobs.RecordAt(0)->TargetDir = targetDir.toStdString();
    jobs.SetStatus(0, u"Running"_s);
    TDownloadProgress p;
    // The first of several files is told in a progress of its own, as it would be during the run,
    // before the last one replaces it.
    if (!firstSaved.isEmpty()) {
        p.savedFile = QFile::encodeName(firstSaved).toStdString();
        p.filesSaved = 1;
        QVERIFY(jobs.SetProgressById(jobs.IdAt(0), p));
    }
    p.savedFile = QFile::encodeName(savedFile).toStdString();
    p.filesSaved = filesSaved;
    QVERIFY(jobs.SetProgressById(jobs.IdAt(0), p));
    jobs.SetStatus(0, status);
    Select(0);

    // Relative paths count from the working folder. cleanPath takes out "." as a part, so that the
    // expected folder "." becomes the path of the working folder itself.
    const auto url = [](const QString& path) {
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    };
    // Both menus set their entries when they open, so each is told that it does.
    Q_EMIT fx_.Main()->mnuItem->aboutToShow();
    Q_EMIT fx_.Main()->mnuRightClick->aboutToShow();
    const QList<QAction*> popup = fx_.Main()->mnuRightClick->actions();
    const std::pair<QAction*, QString> entries[]
        = {{fx_.Main()->mnuItemOpenFile, file}, {fx_.Main()->mnuItemOpenFolder, folder}};
    // The copies in the pop-up menu are found by place: 5 is Open file and 6 is Open folder.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [entry, path] = entries[i];
        QCOMPARE(entry->isEnabled(), !path.isEmpty());
        QCOMPARE(popup[5 + qsizetype(i)]->isEnabled(), !path.isEmpty());
        // Emptied for each entry, so that the first one's URL is not taken for the second's.
        desktop.opened.clear();
        entry->trigger();
        // Triggering a disabled entry must reach neither the file nor the folder.
        if (path.isEmpty())
            QVERIFY(desktop.opened.isEmpty());
        else
            QCOMPARE(desktop.opened, QList<QUrl> {url(path)});
    }
    // Without a selection nothing opens.
    fx_.Main()->lstvURL->clearSelection();
    // The entries are worked out again for the empty selection only when the menu opens.
    Q_EMIT fx_.Main()->mnuItem->aboutToShow();
    QVERIFY(!fx_.Main()->mnuItemOpenFile->isEnabled() && !fx_.Main()->mnuItemOpenFolder->isEnabled());
}

MARLOBE_GUI_TEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
