/*
 * Drives download workers against an environment that answers from its own fields, so that no Wget
 * runs and no box opens. A started job asks the fake for the program path, shows the command line,
 * waits for the box to close, gets a thread, runs the command and posts output, progress and a
 * final status, which the fake records. Workers write those records on threads of their own, so a
 * mutex guards them. A test sets the switches first, starts the job, waits until no worker is
 * alive and then compares. Other tests call the path, command line, stop request and detached
 * thread functions directly.
 */
#include "core/jobs/DownloadThread.h"
#include "core/jobs/WgetExit.h"
#include "core/jobs/WgetProgram.h"
#include "os/Runtime.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// An environment that answers from fields. Its boxes close at once, are abandoned, or are held until the
// test closes them; it counts the threads it makes, or lets `refuseThread` refuse them by throwing.
class FakeEnvironment final : public IDownloadEnvironment
{
public:
    enum class Box
    {
        Close,
        Abandon,
        Hold
    };

    // Counts its calls from 0, so that a test can give each reading of the path its own answer or
    // make a chosen reading throw.
    std::string WgetProgram() override
    {
        const std::lock_guard lock(mutex);
        // The count goes up before the throw below, so a failed reading counts as well and
        // throwOnRead hits one reading, not all that follow.
        const std::size_t read = reads++;
        if (throwOnRead && *throwOnRead == read)
            throw std::runtime_error("out of memory");
        // With two programs, reading 0 gives the first, reading 1 the second and reading 2 the
        // first again. An empty list gives one fixed path.
        return programs.empty() ? std::string("/w/wget") : programs.at(read % programs.size());
    }
    // The line is recorded in each of the three modes, so `shown` tells whether a job came as far
    // as its box.
    void ShowCommandLine(JobId, const std::string& line, std::function<void()> closed) override
    {
        {
            const std::lock_guard lock(mutex);
            shown.push_back(line);
            // Returning here destroys `closed` uncalled, together with whatever it holds. That is
            // how an abandoned box lets its waiting worker go.
            if (box == Box::Abandon)
                return;
            if (box == Box::Hold) {
                // Moved, not copied, so that the entry in `held` is the one owner of what the
                // callback keeps alive.
                held.push_back(std::move(closed));
                return;
            }
        }
        // Called after the lock is gone: the callback can come back into this object on the same
        // thread, for example to PostStatus when no thread can be made, and std::mutex must not be
        // locked twice by one thread.
        closed();
    }
    void StartThread(std::function<void()> body) override
    {
        // The refusal throws before the count below, so threadsMade holds just the threads that
        // were not refused.
        if (refuseThread)
            refuseThread();
        ++threadsMade;
        platform::StartDetachedThread(std::move(body));
    }
    // Stands in for the runner in a fixed order: record the command, set the error text, act out
    // the user's stop, hand out the output, return the exit code. The stop is carried out on the
    // worker's own thread, which makes its moment certain.
    int Run(const TCommand& command, std::string& error, const OutputSink& sink, TStopRequest* stop) override
    {
        {
            const std::lock_guard lock(mutex);
            // Thrown before anything is recorded, so `ran` stays empty for a run that failed this
            // way.
            if (throwOnRun)
                throw std::runtime_error("out of memory");
            ran.push_back(command.line);
            commands.push_back(command);
            error = runError;
        }
        // The user's stop while the program runs: the runner says whether it ended the program.
        if (stop != nullptr && stopWhileRunning) {
            // Stop alone is the user's request. ConfirmEnded is the runner's word that the request
            // ended the program, and the posted reason depends on it.
            stop->Stop();
            if (runnerEndsOnStop)
                stop->ConfirmEnded();
        }
        // Wget's console output, in pieces as a runner hands them on.
        const std::size_t step = outputPiece > 0 ? outputPiece : output.size() + 1;
        // Twenty bytes in pieces of 7 arrive as 7, 7 and 6, since substr clips the last piece. A
        // piece size of 0 makes the step longer than the text, so one call delivers it all. Empty
        // output calls the sink not at all.
        for (std::size_t at = 0; at < output.size(); at += step)
            sink(std::string_view(output).substr(at, step));
        return exitCode;
    }
    void PostStatus(JobId job, const std::string& status, const std::string& tip) override
    {
        const std::lock_guard lock(mutex);
        posted.push_back({job, status, tip});
        // Statuses and progresses share this one string, because their own vectors could not tell
        // which of the two came first.
        events.push_back('s');
    }
    // The bytes are appended at once, as the view belongs to the caller. Output leaves no mark in
    // `events`, so that string orders progress and status alone.
    void PostOutput(JobId job, std::string_view bytes) override
    {
        const std::lock_guard lock(mutex);
        outputJobs.push_back(job);
        posts.append(bytes);
    }
    void PostProgress(JobId job, const TDownloadProgress& progress) override
    {
        const std::lock_guard lock(mutex);
        progressJobs.push_back(job);
        progresses.push_back(progress);
        events.push_back('p');
    }

    // Closes the oldest held box, as the user would.
    void CloseHeld()
    {
        // Needs a held box, since front() of an empty vector is undefined. The callback is moved
        // out and its slot erased under the lock, then called without it, as closing may make a
        // thread or post a status right here.
        std::function<void()> closed;
        {
            const std::lock_guard lock(mutex);
            closed = std::move(held.front());
            held.erase(held.begin());
        }
        closed();
    }
    // Takes the lock, so it may be called while workers are still running, unlike a direct look at
    // `ran`.
    std::size_t RanCount()
    {
        const std::lock_guard lock(mutex);
        return ran.size();
    }

    struct Post
    {
        JobId job;
        std::string status;
        std::string tip;
    };
    // Guards the records that workers write. The tests set the switches before they start a job,
    // so Run reads exitCode, output and the stop flags outside the lock.
    std::mutex mutex;
    // Empty means that threads are granted. Otherwise it has to throw, because StartThread goes on
    // to make the thread if it returns.
    std::function<void()> refuseThread;
    // Atomic because StartThread takes no lock and the tests read the count without one.
    std::atomic<int> threadsMade {0};
    std::vector<std::string> programs;
    std::size_t reads = 0;
    // The reading that throws, counted from 0: 0 is the one before the box, 1 the one after it.
    std::optional<std::size_t> throwOnRead;
    Box box = Box::Close;
    bool throwOnRun = false;
    int exitCode = 0;
    bool stopWhileRunning = false;
    bool runnerEndsOnStop = false;
    std::string runError;
    std::vector<std::string> shown;
    // Oldest first, which is the order CloseHeld follows. Each entry keeps a waiting worker alive.
    std::vector<std::function<void()>> held;
    std::vector<std::string> ran;
    std::vector<TCommand> commands;
    std::vector<Post> posted;
    std::string output;
    std::size_t outputPiece = 0; // 0: all at once
    std::vector<JobId> progressJobs;
    std::vector<JobId> outputJobs;
    std::string posts; // the output posted, all pieces in a row
    std::vector<TDownloadProgress> progresses;
    std::string events; // 'p' a progress, 's' a status, in the order posted
};

// Reads a Qt resource and gives an empty string when it cannot be opened. Callers therefore check
// for emptiness, or a lost fixture would pass as a program without output.
std::string WgetOutputFixture(const QString& name)
{
    QFile file(u":/wget-output/"_s + name + u".out"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

TWgetArguments Arguments(const char* url = "http://h/x")
{
    TWgetStartupInfo job;
    job.URL = url;
    job.UseCache = true;
    return BuildWgetArguments(job, true);
}

// Waits while handling events and gives false if workers are still alive at qWaitFor's default
// time limit. The callers turn that into a test failure instead of hanging.
bool noWorkerLeft()
{
    return QTest::qWaitFor([] { return TDownloadThread::LiveCount() == 0; });
}

// Starts one job and waits until its worker is gone.
bool runJob(const std::shared_ptr<FakeEnvironment>& env, JobId job = 7)
{
    // Callers read the fake's records without its lock once this returns true. That holds only as
    // long as a worker stops being counted after its last post.
    TDownloadThread::Start(job, Arguments(), env);
    return noWorkerLeft();
}
} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class TestDownloadThread final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programPath_data();
    void programPath();
    void commandLine_data();
    void commandLine();
    void boxThenRunWithTheDirectoryReadAgain();
    void abandonedBoxStartsNothing();
    void noThreadWhileTheBoxIsOpen_data();
    void noThreadWhileTheBoxIsOpen();
    void noThreadForTheJobFailsIt_data();
    void noThreadForTheJobFailsIt();
    void outcome_data();
    void outcome();
    void wgetrcWgetCannotRead_data();
    void wgetrcWgetCannotRead();
    void errorInsideTheWorkerFailsTheJob_data();
    void errorInsideTheWorkerFailsTheJob();
    void startedWorkersFreeThemselves();
    void progressEndsBeforeTheStatus_data();
    void progressEndsBeforeTheStatus();
    void manyPiecesPostFewUpdates();
    void outputIsPostedWholeAfterTheCommandLine_data();
    void outputIsPostedWholeAfterTheCommandLine();
    void detachedThreadsRunAndFreeTheirBodies();
    void stopRunsItsEndingOnce_data();
    void stopRunsItsEndingOnce();
    void stopReasonOnlyWhenTheStopEndedTheProgram_data();
    void stopReasonOnlyWhenTheStopEndedTheProgram();
};

void TestDownloadThread::programPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("posix");
    QTest::newRow("empty: the root") << QString() << u"\\wget.exe"_s << u"/wget"_s;
    QTest::newRow("trailing delimiters") << u"C:\\wget\\\\"_s << u"C:\\wget\\wget.exe"_s << u"C:\\wget\\\\/wget"_s;
    QTest::newRow("drive root") << u"C:\\"_s << u"C:\\wget.exe"_s << u"C:\\/wget"_s;
    // The reverse case: the POSIX form drops both slashes, while the Windows form keeps them and
    // adds a backslash.
    QTest::newRow("posix dir") << u"/opt/wget//"_s << u"/opt/wget//\\wget.exe"_s << u"/opt/wget/wget"_s;
    QTest::newRow("blank") << u"C:\\Program Files\\Wget"_s << u"C:\\Program Files\\Wget\\wget.exe"_s
                           << u"C:\\Program Files\\Wget/wget"_s;
}

void TestDownloadThread::programPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, windows);
    QFETCH(QString, posix);
    // Both forms are tested on whichever system runs this, since they work on strings and each has
    // its own delimiter.
    QCOMPARE(QString::fromStdString(WgetProgramPathWindows(dir.toStdString())), windows);
    QCOMPARE(QString::fromStdString(WgetProgramPathPosix(dir.toStdString())), posix);
}

void TestDownloadThread::commandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("line");
    // One blank comes from the composer and one from the argument text, which begins with a blank
    // of its own. Both are part of the expected line.
    QTest::newRow("two blanks") << u"C:\\wget\\wget.exe"_s << u"C:\\wget\\wget.exe  -t 0 -nc http://h/x"_s;
    // A blank in the path brings quotes around the program alone. Without them the path would read
    // back as two words, C:\Program and Files\wget.exe.
    QTest::newRow("blank quoted") << u"C:\\Program Files\\wget.exe"_s
                                  << u"\"C:\\Program Files\\wget.exe\"  -t 0 -nc http://h/x"_s;
    QTest::newRow("tab quoted") << u"/a\tb/wget"_s << u"\"/a\tb/wget\"  -t 0 -nc http://h/x"_s;
    // A quote in a POSIX folder name is written as a value's quote is, so that the path reads back whole.
    QTest::newRow("quote and blank") << u"/tmp/q/a\"b c/wget"_s << u"\"/tmp/q/a\\\"b c/wget\"  -t 0 -nc http://h/x"_s;
    QTest::newRow("quote alone") << u"/q/a\"b/wget"_s << u"\"/q/a\\\"b/wget\"  -t 0 -nc http://h/x"_s;
    // Inside quotes a backslash is not doubled. Just the quote character gets one in front, as the
    // rows above show.
    QTest::newRow("backslashes stay single")
        << u"C:\\A B\\wget.exe"_s << u"\"C:\\A B\\wget.exe\"  -t 0 -nc http://h/x"_s;
}

void TestDownloadThread::commandLine()
{
    QFETCH(QString, program);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(ComposeCommandLine(program.toStdString(), " -t 0 -nc http://h/x")), line);
}

// The path is read twice, once for the box and once for the run. A directory changed while the box
// is open therefore counts for the run, and the line that was shown may differ from the line that
// ran.
void TestDownloadThread::boxThenRunWithTheDirectoryReadAgain()
{
    auto env = std::make_shared<FakeEnvironment>();
    env->programs = {"/old/wget", "/new/wget"};
    QVERIFY(runJob(env));
    QCOMPARE(env->shown, std::vector<std::string> {"/old/wget  -t 0 -nc http://h/x"});
    QCOMPARE(env->ran, std::vector<std::string> {"/new/wget  -t 0 -nc http://h/x"});
    QCOMPARE(env->commands.front().program, std::string("/new/wget"));
    // The command carries the arguments split into words beside the joined line, and both have to
    // describe the same call.
    QCOMPARE(env->commands.front().arguments, (std::vector<std::string> {"-t", "0", "-nc", "http://h/x"}));
    QCOMPARE(env->commands.front().title, std::string("http://h/x"));
    QCOMPARE(env->posted.size(), std::size_t {1});
    QCOMPARE(env->posted[0].job, JobId {7});
    QCOMPARE(env->posted[0].status, std::string("Done"));
}

void TestDownloadThread::abandonedBoxStartsNothing()
{
    auto env = std::make_shared<FakeEnvironment>();
    env->box = FakeEnvironment::Box::Abandon;
    // The fake drops the callback inside this call, so the checks below need no waiting.
    TDownloadThread::Start(7, Arguments(), env);
    // Freed with the box it was waiting for, without a thread.
    QCOMPARE(TDownloadThread::LiveCount(), 0);
    QCOMPARE(env->shown.size(), std::size_t {1});
    QCOMPARE(env->threadsMade.load(), 0);
    QVERIFY(env->ran.empty());
    QVERIFY(env->posted.empty());
    // The test's own pointer is the last one, so the freed worker let go of its environment too.
    QCOMPARE(env.use_count(), 1L);
}

void TestDownloadThread::noThreadWhileTheBoxIsOpen_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("many") << 50;
}

void TestDownloadThread::noThreadWhileTheBoxIsOpen()
{
    QFETCH(int, jobs);
    auto env = std::make_shared<FakeEnvironment>();
    env->box = FakeEnvironment::Box::Hold;
    for (JobId job = 1; job <= JobId(jobs); ++job)
        TDownloadThread::Start(job, Arguments(), env);
    // Every box was asked for when its job started, and the waiting workers exist without threads.
    QCOMPARE(env->shown.size(), std::size_t(jobs));
    QCOMPARE(TDownloadThread::LiveCount(), jobs);
    QCOMPARE(env->threadsMade.load(), 0);

    // Each closed box makes exactly one thread, which runs Wget.
    for (int closed = 1; closed <= jobs; ++closed) {
        // StartThread runs inside this call, on the test's thread, so the count is exact as soon
        // as the call returns, even while earlier workers are still busy.
        env->CloseHeld();
        QCOMPARE(env->threadsMade.load(), closed);
    }
    QVERIFY(noWorkerLeft());
    QCOMPARE(env->RanCount(), std::size_t(jobs));
    // By now the workers are gone, so this lock is free. It must not be taken before the CloseHeld
    // loop, which locks the same mutex.
    const std::lock_guard lock(env->mutex);
    QCOMPARE(env->posted.size(), std::size_t(jobs));
}

void TestDownloadThread::noThreadForTheJobFailsIt_data()
{
    QTest::addColumn<bool>("noThreadLeft"); // else no memory
    QTest::newRow("no thread left") << true;
    QTest::newRow("no memory") << false;
}

void TestDownloadThread::noThreadForTheJobFailsIt()
{
    QFETCH(bool, noThreadLeft);
    // Filled from the exception's own text, because the wording of what() differs between standard
    // libraries.
    std::string reason;
    const auto fail = [noThreadLeft, &reason] {
        if (noThreadLeft) {
            const std::system_error error(std::make_error_code(std::errc::resource_unavailable_try_again));
            reason = error.what();
            throw error;
        }
        const std::bad_alloc error;
        reason = error.what();
        throw error;
    };
    auto env = std::make_shared<FakeEnvironment>();
    // The box is held so that the refusal falls inside CloseHeld. The check before it shows that
    // nothing is posted while the box is open.
    env->box = FakeEnvironment::Box::Hold;
    env->refuseThread = fail;
    TDownloadThread::Start(7, Arguments(), env);
    QVERIFY(env->posted.empty());
    // The exception from StartThread must not come out of this call. It becomes a posted status,
    // made on the calling thread since there is no other, so the checks follow without a wait.
    env->CloseHeld();
    QCOMPARE(TDownloadThread::LiveCount(), 0);
    QCOMPARE(env->threadsMade.load(), 0);
    QVERIFY(env->ran.empty());
    QCOMPARE(env->posted.size(), std::size_t {1});
    QCOMPARE(env->posted[0].job, JobId {7});
    QCOMPARE(env->posted[0].status, std::string("Failed"));
    QVERIFY(!reason.empty());
    QCOMPARE(env->posted[0].tip, "the download could not be started: " + reason);
}

void TestDownloadThread::outcome_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");
    QTest::newRow("success") << 0 << QString() << u"Done"_s << QString();
    QTest::newRow("exit 1") << 1 << QString() << u"Failed"_s << u"Wget exited with code 1: generic error"_s;
    QTest::newRow("exit 6") << 6 << QString() << u"Failed"_s
                            << u"Wget exited with code 6: username/password authentication failure"_s;
    // When the runner gives an error with code -1, that text is the whole tip and no exit code is
    // mentioned.
    QTest::newRow("not started") << -1 << u"cannot start /w/wget: no such file"_s << u"Failed"_s
                                 << u"cannot start /w/wget: no such file"_s;
    QTest::newRow("terminal window closed")
        << -1 << u"the terminal window was closed"_s << u"Failed"_s << u"the terminal window was closed"_s;
    // With a positive code the runner's text follows the word Wget. 137 is 128 + 9, the usual way
    // to report an end by signal 9, and the tip names the signal in place of the code.
    QTest::newRow("signal") << 137 << u"ended by signal 9"_s << u"Failed"_s << u"Wget ended by signal 9"_s;
    QTest::newRow("Ctrl+C") << 130 << u"stopped with Ctrl+C"_s << u"Failed"_s << u"Wget stopped with Ctrl+C"_s;
    // A code past 128 without a signal is Wget's own.
    QTest::newRow("130 of its own") << 130 << QString() << u"Failed"_s
                                    << u"Wget exited with code 130: unknown exit status"_s;
}

void TestDownloadThread::outcome()
{
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    auto env = std::make_shared<FakeEnvironment>();
    env->exitCode = code;
    env->runError = error.toStdString();
    QVERIFY(runJob(env));
    QCOMPARE(env->posted.size(), std::size_t {1});
    QCOMPARE(QString::fromStdString(env->posted[0].status), status);
    QCOMPARE(QString::fromStdString(env->posted[0].tip), tip);
}

void TestDownloadThread::wgetrcWgetCannotRead_data()
{
    QTest::addColumn<QString>("named"); // WGETRC below the test's folder; "-" unset
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason"); // in Wget's words; empty: Wget reads the file
    QTest::addColumn<bool>("missing");
    // The code column is what the fake returns, and the reason is looked up apart from it. So a
    // row can pair an unreadable file with a code that does not stem from it.
    QTest::newRow("missing file") << u"none"_s << 1 << u"No such file or directory"_s << true;
    QTest::newRow("missing folder") << u"none/wgetrc"_s << 1 << u"No such file or directory"_s << true;
    QTest::newRow("a folder") << u"."_s << 1 << u"Permission denied"_s << false;
    QTest::newRow("readable file") << u"wgetrc"_s << 1 << QString() << false;
    QTest::newRow("unset") << u"-"_s << 1 << QString() << false;
    // The variable is set but empty here, unlike the row before, where it does not exist. Neither
    // counts as a file that Wget fails to read.
    QTest::newRow("empty") << QString() << 1 << QString() << false;
    // Wget stops with code 1 then; another code has another cause.
    QTest::newRow("missing, exit 2") << u"none"_s << 2 << u"No such file or directory"_s << true;
}

void TestDownloadThread::wgetrcWgetCannotRead()
{
    QFETCH(QString, named);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFileBytes(dir.filePath(u"wgetrc"_s), {}));
    // An empty name stays empty instead of becoming the folder's own path, and native separators
    // are used because the path appears in the expected words.
    const QString path = named.isEmpty() ? QString() : QDir::toNativeSeparators(dir.filePath(named));
    const TScopedEnvironment wgetrcSet(
        "WGETRC", named == u"-"_s ? std::nullopt : std::optional(QFile::encodeName(path)));

    const std::string words = reason.isEmpty() ? std::string()
                                               : "WGETRC points to " + path.toStdString()
            + ", which couldn't be accessed because of error: " + reason.toStdString() + ".";
    // Starts as the opposite of what is expected, so the comparison below fails if the function
    // leaves it alone.
    bool gone = !missing;
    QCOMPARE(WgetrcRefusal(&gone), words);
    QCOMPARE(gone, missing);

    auto env = std::make_shared<FakeEnvironment>();
    env->exitCode = code;
    QVERIFY(runJob(env));
    QCOMPARE(env->posted.size(), std::size_t {1});
    // The file is blamed only for code 1. With a missing file and code 2 the tip is the plain
    // reason for code 2.
    QCOMPARE(env->posted[0].tip,
        code == 1 && !words.empty() ? "Wget exited with code 1: " + words : FailureReason(code, {}));
}

void TestDownloadThread::errorInsideTheWorkerFailsTheJob_data()
{
    QTest::addColumn<int>("throwOnRead"); // -1: none
    QTest::addColumn<bool>("throwOnRun");
    QTest::addColumn<int>("shown");
    // The path is needed to compose the line, so a throw at reading 0 leaves no box shown. A throw
    // at reading 1 or in Run comes after the box, hence one shown line.
    QTest::newRow("first reading of the directory") << 0 << false << 0;
    QTest::newRow("second reading of the directory") << 1 << false << 1;
    QTest::newRow("running") << -1 << true << 1;
}

void TestDownloadThread::errorInsideTheWorkerFailsTheJob()
{
    QFETCH(int, throwOnRead);
    QFETCH(bool, throwOnRun);
    QFETCH(int, shown);
    auto env = std::make_shared<FakeEnvironment>();
    if (throwOnRead >= 0)
        env->throwOnRead = std::size_t(throwOnRead);
    env->throwOnRun = throwOnRun;
    // An exception that escaped a worker's thread would end the whole test program. It has to end
    // as one Failed status with the exception's text as the tip.
    QVERIFY(runJob(env));
    QCOMPARE(env->shown.size(), std::size_t(shown));
    QVERIFY(env->ran.empty());
    QCOMPARE(env->posted.size(), std::size_t {1});
    QCOMPARE(env->posted[0].status, std::string("Failed"));
    QCOMPARE(env->posted[0].tip, std::string("out of memory"));
}

void TestDownloadThread::startedWorkersFreeThemselves()
{
    auto env = std::make_shared<FakeEnvironment>();
    for (JobId job = 1; job <= 8; ++job)
        TDownloadThread::Start(job, Arguments(), env);
    QTRY_COMPARE(TDownloadThread::LiveCount(), 0);
    // Waited for as well, since a worker may drop its pointer to the environment a little after it
    // stops being counted.
    QTRY_COMPARE(env.use_count(), 1L);
    const std::lock_guard lock(env->mutex);
    QCOMPARE(env->posted.size(), std::size_t {8});
}

void TestDownloadThread::progressEndsBeforeTheStatus_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("piece"); // bytes per call of the sink; 0: all at once
    QTest::addColumn<bool>("cutEnd"); // the output's last line ends without its line break
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("savedFile");
    QTest::addColumn<int>("filesSaved");
    QTest::addColumn<QString>("error");
    QTest::newRow("saved, by 7") << u"http-length-bar"_s << 7 << false << 0 << u"length.bin"_s << 1 << QString();
    QTest::newRow("saved, at once") << u"http-length-dots"_s << 0 << false << 0 << u"length.bin"_s << 1 << QString();
    // One byte at a time puts a piece border at every place in the output, so the parser has to
    // carry its state across all of them.
    QTest::newRow("recursive, by 1") << u"recursive-accept"_s << 1 << false << 0 << u"site/b.txt"_s << 3
                                     << u"404 Not Found"_s;
    QTest::newRow("404") << u"http-404"_s << 4096 << false << 8 << QString() << 0 << u"404 Not Found"_s;
    // The parser cannot take the last line as complete until it is told that the output has ended,
    // so the error must come from that final step.
    QTest::newRow("404, last line cut") << u"http-404"_s << 4096 << true << 8 << QString() << 0 << u"404 Not Found"_s;
    QTest::newRow("refused, last line cut")
        << u"refused"_s << 3 << true << 4 << QString() << 0 << u"Connection refused"_s;
    QTest::newRow("no output") << QString() << 0 << false << 0 << QString() << 0 << QString();
}

void TestDownloadThread::progressEndsBeforeTheStatus()
{
    QFETCH(QString, fixture);
    QFETCH(int, piece);
    QFETCH(bool, cutEnd);
    QFETCH(int, code);
    auto env = std::make_shared<FakeEnvironment>();
    env->output = fixture.isEmpty() ? std::string() : WgetOutputFixture(fixture);
    // Catches a fixture that could not be read, which would otherwise run the row with no output.
    QCOMPARE(env->output.empty(), fixture.isEmpty());
    // Takes off all trailing line break characters, so a CR LF pair goes as a whole.
    while (cutEnd && (env->output.ends_with('\n') || env->output.ends_with('\r')))
        env->output.pop_back();
    env->outputPiece = std::size_t(piece);
    env->exitCode = code;
    QVERIFY(runJob(env, 9));

    const std::lock_guard lock(env->mutex);
    // One last progress, then the status, which reads as it does without any output.
    QVERIFY(env->events.ends_with("ps"));
    QCOMPARE(env->posted.size(), std::size_t {1});
    // The progress text may hold an error of its own, such as 404 Not Found, but the tip is made
    // from the exit code alone.
    QCOMPARE(env->posted[0].tip, code == 0 ? std::string() : FailureReason(code, {}));
    QVERIFY(std::all_of(env->progressJobs.begin(), env->progressJobs.end(), [](JobId job) { return job == 9; }));
    const TDownloadProgress& last = env->progresses.back();
    QTEST(QString::fromStdString(last.savedFile), "savedFile");
    QTEST(last.filesSaved, "filesSaved");
    QTEST(QString::fromStdString(last.error), "error");

    // The same bytes parsed in one go give the expected state, so the size of the pieces must not
    // change the result.
    TWgetOutputParser whole;
    whole.Feed(env->output);
    whole.Finish();
    QCOMPARE(last.file, whole.Progress().file);
    QCOMPARE(last.size, whole.Progress().size);
    QCOMPARE(last.received, whole.Progress().received);
    QCOMPARE(last.percent, whole.Progress().percent);
    QCOMPARE(last.finished, whole.Progress().finished);
}

void TestDownloadThread::manyPiecesPostFewUpdates()
{
    // Ten thousand redraws, each a new state, arrive within a moment: the list hears of a few of them,
    // the first at once, and of the end.
    auto env = std::make_shared<FakeEnvironment>();
    // The percentage is i / 100 in whole numbers: the first redraw shows 0% with 1 byte received,
    // the last 100% with 10000.
    for (int i = 1; i <= 10000; ++i)
        env->output += "\rbig.iso  " + std::to_string(i / 100) + "%[=>   ]  " + std::to_string(i) + "  1.0KB/s";
    env->output += "\r\n";
    // Each redraw is over 30 bytes long, so this makes more than 300,000 calls of the sink.
    env->outputPiece = 1;
    QVERIFY(runJob(env));
    const std::lock_guard lock(env->mutex);
    QVERIFY2(
        env->progresses.size() >= 2 && env->progresses.size() < 10, std::to_string(env->progresses.size()).c_str());
    QCOMPARE(env->progresses.front().received, std::int64_t {1});
    // The final state has to arrive even if the last redraw fell between two updates, or the list
    // would stay at an older number.
    QCOMPARE(env->progresses.back().received, std::int64_t {10000});
    QCOMPARE(env->progresses.back().percent, std::optional<int> {100});
    QCOMPARE(env->events.back(), 's');
}

void TestDownloadThread::outputIsPostedWholeAfterTheCommandLine_data()
{
    QTest::addColumn<int>("piece"); // 0: all at once
    QTest::addColumn<int>("code");
    // Code 4 also serves the test as the mark for a run without output.
    QTest::newRow("no output") << 0 << 4;
    QTest::newRow("all at once") << 0 << 0;
    QTest::newRow("byte by byte") << 1 << 0;
    QTest::newRow("in odd pieces, failing") << 7 << 8;
}

// Every byte Wget wrote reaches the UI thread by the job's identity, unchanged and in order, after the
// command line that ran.
void TestDownloadThread::outputIsPostedWholeAfterTheCommandLine()
{
    QFETCH(int, piece);
    QFETCH(int, code);
    auto env = std::make_shared<FakeEnvironment>();
    env->exitCode = code;
    if (code != 4)
        env->output = WgetOutputFixture(u"http-length-bar"_s);
    // Fails here if the fixture is missing, as the comparison below would hold for an empty output
    // too.
    QVERIFY(code == 4 || !env->output.empty());
    env->outputPiece = std::size_t(piece);
    QVERIFY(runJob(env, 42));
    const std::lock_guard lock(env->mutex);
    QCOMPARE(env->ran.size(), std::size_t {1});
    // The command line is posted through the same path as the output, ended by CR LF. It is the
    // line that ran, and it is there even when Wget wrote nothing.
    QCOMPARE(env->posts, env->ran.front() + "\r\n" + env->output);
    QVERIFY(!env->outputJobs.empty());
    for (const JobId job : env->outputJobs)
        QCOMPARE(job, JobId {42});
}

void TestDownloadThread::detachedThreadsRunAndFreeTheirBodies()
{
    // Made in a row while earlier ones end, as closed boxes make them: each body runs once, away from the
    // caller, and what it holds is freed when it returns.
    struct Seen
    {
        std::mutex mutex;
        std::vector<std::thread::id> ranOn;
    };
    // Each body holds a copy of this pointer, so its use count shows how many bodies still exist.
    const auto seen = std::make_shared<Seen>();
    for (int i = 0; i < 200; ++i) {
        platform::StartDetachedThread([seen] {
            const std::lock_guard lock(seen->mutex);
            seen->ranOn.push_back(std::this_thread::get_id());
        });
    }
    // Back at 1, all 200 copies are gone, so the bodies have both returned and been destroyed.
    QTRY_COMPARE(seen.use_count(), 1L);
    const std::lock_guard lock(seen->mutex);
    QCOMPARE(seen->ranOn.size(), std::size_t {200});
    // The ids of ended threads may be used again, so the list may hold duplicates. The caller is
    // still alive, so its id can belong to no other thread.
    QVERIFY(std::find(seen->ranOn.begin(), seen->ranOn.end(), std::this_thread::get_id()) == seen->ranOn.end());
}

void TestDownloadThread::stopRunsItsEndingOnce_data()
{
    QTest::addColumn<int>("stopAt"); // 0: before the registration, 1: during it, 2: after it
    QTest::addColumn<int>("endings");
    QTest::newRow("stop first: the ending runs as it is registered") << 0 << 1;
    QTest::newRow("stop while registered") << 1 << 1;
    // Here the registration is gone before the stop comes, so no ending runs, yet the request
    // still counts as made.
    QTest::newRow("stop after the program ended") << 2 << 0;
}

// The ending runs once, wherever the stop falls; after its registration it never runs, so that what it
// used may be gone. A second stop changes nothing.
void TestDownloadThread::stopRunsItsEndingOnce()
{
    QFETCH(int, stopAt);
    QFETCH(int, endings);
    TStopRequest stop;
    int ran = 0;
    if (stopAt == 0)
        stop.Stop();
    {
        // The inner block sets the lifetime: the registration ends at its closing brace, before
        // the late stop below.
        const TStopRequest::Registration registration(&stop, [&ran] { ++ran; });
        if (stopAt == 1) {
            stop.Stop();
            stop.Stop();
        }
    }
    if (stopAt == 2)
        stop.Stop();
    QCOMPARE(ran, endings);
    QVERIFY(stop.Requested());
    // Without a request nothing is registered and nothing fails.
    const TStopRequest::Registration none(nullptr, [&ran] { ++ran; });
    QCOMPARE(ran, endings);
}

void TestDownloadThread::stopReasonOnlyWhenTheStopEndedTheProgram_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("runnerEnded");
    QTest::addColumn<QString>("tip");
    QTest::newRow("the stop ended Wget") << -1 << true << u"stopped by the user"_s;
    // Wget had failed by itself a moment before the stop reached it: its reason stands.
    QTest::newRow("Wget failed first") << 8 << false
                                       << u"Wget exited with code 8: the server issued an error response"_s;
}

void TestDownloadThread::stopReasonOnlyWhenTheStopEndedTheProgram()
{
    QFETCH(int, code);
    QFETCH(bool, runnerEnded);
    QFETCH(QString, tip);
    auto env = std::make_shared<FakeEnvironment>();
    env->exitCode = code;
    env->stopWhileRunning = true;
    env->runnerEndsOnStop = runnerEnded;
    // The request travels through the worker to Run as a pointer. The other tests leave it out.
    TDownloadThread::Start(7, Arguments(), env, std::make_shared<TStopRequest>());
    QVERIFY(noWorkerLeft());
    QCOMPARE(env->posted.size(), std::size_t {1});
    QCOMPARE(QString::fromStdString(env->posted[0].status), u"Failed"_s);
    QCOMPARE(QString::fromStdString(env->posted[0].tip), tip);
}

// Makes a main with a QCoreApplication and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDownloadThread)
#include "tst_downloadthread.moc"
