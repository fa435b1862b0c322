/*
 * Checks that the rows of the job list outlive the program: a store writes them to a JSON file and
 * a later store over the same path brings them back. Each test starts with a fresh temporary
 * folder and window, and plays a restart by destroying the store, which writes what is pending,
 * then making a new window and loading a new store. A store is built on the window's model, so the
 * tests drop it before they replace the window. The other tests give the store files it can't
 * read, count its writes, switch keeping off, add a job during a load or kill a separate writer,
 * and mostly judge the result by parsing the file again.
 */
#include "core/jobs/JobListFile.h"
#include "core/jobs/WgetOutput.h"
#include "core/util/AtomicFile.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/main/JobListStore.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Everything a row shows and holds, to compare one list with another.
QStringList RowText(const TJobListModel& jobs, int row)
{
    // Three texts for each column, then three for the whole row, in a fixed order, so two rows
    // compare element by element and a mismatch points to its cell.
    QStringList cells;
    for (int column = 0; column < TJobListModel::ColumnCount; ++column) {
        const QModelIndex index = jobs.index(row, column);
        cells << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString()
              << index.data(TJobListModel::PercentRole).toString();
    }
    cells << jobs.StatusTipAt(row) << jobs.ReasonAt(row) << (jobs.ContinuesPartial(row) ? u"partial"_s : u""_s);
    return cells;
}

QByteArray Bytes(const QString& path)
{
    // An empty result stands for an empty file as well as for one that could not be opened, so
    // comparing with empty bytes does not prove that the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeptList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void restartKeepsTheList_data();
    void restartKeepsTheList();
    void partialFileIsContinuedAfterRestart_data();
    void partialFileIsContinuedAfterRestart();
    void brokenFileIsMovedAside_data();
    void brokenFileIsMovedAside();
    void changesCloseTogetherAreWrittenOnce();
    void optionOffRemovesTheFile();
    void killedWriterLeavesOldOrNewList();
    void jobAddedWhileLoadingIsKeptFirst_data();
    void jobAddedWhileLoadingIsKeptFirst();

private:
    // Starts a load into the present window's model and runs the event loop until Loading() turns
    // false, because the rows arrive through that loop. Call it only after fx_.Make. A timeout
    // ends the whole program with qFatal, as the bare return inside QVERIFY does not fit a
    // function that returns a value.
    std::unique_ptr<TJobListStore> MakeStore()
    {
        auto store = std::make_unique<TJobListStore>(fx_.Main()->Jobs(), path_.toStdString());
        store->Load();
        // Read beside the UI thread, as the program does.
        if (!QTest::qWaitFor([&store] { return !store->Loading(); }, 10000))
            qFatal("the kept list was not read in ten seconds");
        return store;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    TMainWindowFixture fx_;
};

void TestKeptList::init()
{
    // QTest calls init before each data row as well, and replacing the old object deletes its
    // folder, so no row finds a list left by another.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(u"jobs.json"_s);
    fx_.Make({});
}

void TestKeptList::cleanup()
{
    // The stores are locals of the test functions, so they are gone by now even when a check
    // returned early, and none outlives the window's model.
    fx_.Reset();
}

void TestKeptList::restartKeepsTheList_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("ten thousand") << 10000;
}

// Fills the list with rows whose fields vary with the index, notes what each row shows, restarts
// and compares. Records must come back equal in every row; the shown texts only in rows that were
// not running, because a running one comes back failed.
void TestKeptList::restartKeepsTheList()
{
    QFETCH(int, count);
    auto store = MakeStore();
    TJobListModel& jobs = fx_.Main()->Jobs();
    // Chosen by i % 4: row 0 is Initialized, row 1 Running, row 2 Done, row 3 Failed, and row 4
    // begins again.
    static const char* const kStatuses[] = {"Initialized", "Running", "Done", "Failed"};
    std::vector<TWgetStartupInfo> records;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<TWgetStartupInfo>();
        // The literal is split after \xBC because a hex escape takes all the hex digits that
        // follow, and the b and e of the next word would be read as part of it.
        record->URL = "http://\xC3\xBC"
                      "ber.example/"
            + std::to_string(i) + "/\xE6\x97\xA5.iso";
        record->Tries = i;
        record->Overwrite = i % 2 == 0;
        record->UseCache = i % 3 == 0;
        record->Recurse = i % 5 == 0;
        // Runs through the whole range of the byte and wraps: row 255 has 255, row 300 has 300 -
        // 256 = 44.
        record->Level = static_cast<std::uint8_t>(i % 256);
        record->NoDirectories = i % 7 == 0;
        record->FollowFTP = i % 11 == 0;
        record->Accept = i % 2 == 0 ? "jpg,gif" : "";
        // JSON has to escape both the quote and the backslash, so this text shows that they come
        // back as single characters.
        record->Reject = "h\"t\\ml";
        record->TargetDir = "/tmp/d\xC3\xA9" + std::to_string(i);
        record->CutDirs = static_cast<std::uint8_t>((i * 7) % 256);
        record->NoHostDirectory = i % 13 == 0;
        // Row 1 gets 45000.333..., which has no short decimal form: it comes back equal only when
        // it is written with enough digits.
        record->StartTime = 45000.0 + i / 3.0;
        // The copy has to be taken here, before the record is moved into the model below.
        records.push_back(*record);
        const QString caption = QString::fromStdString(record->URL);
        const int row = jobs.AppendRow(caption, u"12:%1"_s.arg(i), std::move(record));
        const QString status = QString::fromLatin1(kStatuses[i % 4]);
        // Rows that are a multiple of four never ran: they get no progress, so a job without any
        // is covered too.
        if (i % 4 != 0) {
            TDownloadProgress progress;
            progress.file = "f" + std::to_string(i);
            progress.size = 1000 + i;
            progress.received = i;
            progress.percent = i % 101;
            progress.speed = 1.5 * i;
            progress.secondsLeft = i;
            // Only the Done rows have a saved file, and only the Failed ones an error. The Running
            // rows have neither, as in the middle of a run.
            progress.savedFile = i % 4 == 2 ? progress.file : "";
            progress.filesSaved = i % 4 == 2 ? 1 : 0;
            progress.error = i % 4 == 3 ? "Connection refused" : "";
            QVERIFY(jobs.SetProgressById(jobs.IdAt(row), progress));
        }
        jobs.SetStatus(row, status, i % 4 == 3 ? u"Wget ended with code 4"_s : QString());
    }
    // Collected while the old window still exists, because jobs refers to its model and may not be
    // used after the next Make.
    std::vector<QStringList> before;
    for (int row = 0; row < count; ++row)
        before.push_back(RowText(jobs, row));
    store.reset(); // the end of the program: what is still to write is written
    fx_.Make({});
    store = MakeStore();
    const TJobListModel& again = fx_.Main()->Jobs();
    QCOMPARE(again.rowCount(), count);
    QVERIFY(fx_.Boxes()->Requests().empty());
    for (int row = 0; row < count; ++row) {
        // Checked for every row, also for those that ran: the end of the program changes their
        // status, not their record.
        QVERIFY(*again.RecordAt(row) == records[static_cast<std::size_t>(row)]);
        if (row % 4 == 1) {
            // It ran when the program ended: it comes back failed, with the reason, and nothing starts it.
            QCOMPARE(again.StatusAt(row), u"Failed"_s);
            QCOMPARE(again.ReasonAt(row), u"the program ended while it ran"_s);
            continue;
        }
        QCOMPARE(RowText(again, row), before[static_cast<std::size_t>(row)]);
    }
}

// The columns runContinued, file and saved describe the run before the restart, status how far it
// came, and continues whether the next run must have -c. In these rows continues is true exactly
// where saved is empty: a run that saved its file leaves nothing to continue, even if it failed
// afterwards.
void TestKeptList::partialFileIsContinuedAfterRestart_data()
{
    QTest::addColumn<bool>("runContinued");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("continues");
    QTest::newRow("failed part way") << false << u"a.iso"_s << u""_s << u"Failed"_s << true;
    QTest::newRow("continued, stopped before Wget named the file") << true << u""_s << u""_s << u"Failed"_s << true;
    QTest::newRow("continued, failed after the file was saved")
        << true << u"a.iso"_s << u"a.iso"_s << u"Failed"_s << false;
    QTest::newRow("done") << true << u"a.iso"_s << u"a.iso"_s << u"Done"_s << false;
    QTest::newRow("running part way when the program ended") << false << u"a.iso"_s << u""_s << u"Running"_s << true;
    QTest::newRow("running a continued run before Wget named the file")
        << true << u""_s << u""_s << u"Running"_s << true;
}

// Builds one row in the state the data describes and looks for -c in its command twice, before the
// restart and after it.
void TestKeptList::partialFileIsContinuedAfterRestart()
{
    QFETCH(bool, runContinued);
    QFETCH(QString, file);
    QFETCH(QString, saved);
    QFETCH(QString, status);
    QFETCH(bool, continues);
    auto store = MakeStore();
    TJobListModel& jobs = fx_.Main()->Jobs();
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = "http://a/a.iso";
    const int row = jobs.AppendRow(u"http://a/a.iso"_s, {}, std::move(record));
    // As a start sets the row, then Wget's output and the run's end.
    jobs.SetRunContinues(row, runContinued);
    jobs.SetStatus(row, u"Running"_s);
    TDownloadProgress progress;
    progress.file = file.toStdString();
    progress.savedFile = saved.toStdString();
    progress.received = 10;
    QVERIFY(jobs.SetProgressById(jobs.IdAt(row), progress));
    // A Running row is left as it is, so that the store is destroyed while the job still counts as
    // running.
    if (status != u"Running"_s)
        jobs.SetStatus(row, status);
    const QString preview = fx_.Main()->GetCommandString(row);
    // A running row's preview shows what runs; once it has ended, what its next run does.
    QVERIFY2(preview.contains(u" -c "_s) == (status == u"Running"_s ? runContinued : continues), qPrintable(preview));
    store.reset();
    fx_.Make({});
    store = MakeStore();
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 1);
    // After the restart no row is running any more, so continues alone decides what the command
    // must hold.
    const QString again = fx_.Main()->GetCommandString(0);
    QVERIFY2(again.contains(u" -c "_s) == continues, qPrintable(again));
}

void TestKeptList::brokenFileIsMovedAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = QByteArray::fromStdString(joblist::DocumentText(std::vector<joblist::TKeptJob>(3)));
    // Half of a valid document begins correctly and then stops, as a write cut short would leave
    // it.
    QTest::newRow("truncated") << u"file"_s << good.left(good.size() / 2) << u"ends early"_s;
    QTest::newRow("garbage") << u"file"_s << QByteArray("\x89PNG\r\n\x1A\n") << u"not JSON"_s;
    QTest::newRow("another format") << u"file"_s << QByteArray(R"({"format":"x","version":1})") << u"not a job list"_s;
    // The list of jobs is well formed and empty, so the refusal can only come from the version
    // number.
    QTest::newRow("newer version") << u"file"_s << QByteArray(R"({"format":"marlobe-jobs","version":9,"jobs":[]})")
                                   << u"later version"_s;
    QTest::newRow("folder") << u"folder"_s << QByteArray() << u"not a regular file"_s;
#ifndef Q_OS_WIN
    // Opening a fifo for reading blocks until another process opens it for writing, which none
    // does here, so the store has to look at the kind of the entry before it reads.
    QTest::newRow("fifo") << u"fifo"_s << QByteArray() << u"not a regular file"_s;
    QTest::newRow("unreadable") << u"unreadable"_s << good << u"Permission denied"_s;
#endif
}

// Puts something that is no readable list at path_ and loads it. The list must stay empty, the
// entry must move to a name of its own, and one error box must give both paths and the reason. A
// job added afterwards must then go to a new file at path_.
void TestKeptList::brokenFileIsMovedAside()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(path_));
        // With a file inside, the folder can be renamed but not taken away by a plain rmdir, so
        // its content has to survive the move.
        QFile inside(path_ + u"/inner"_s);
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else if (kind == u"fifo"_s) {
#ifndef Q_OS_WIN
        QCOMPARE(::mkfifo(QFile::encodeName(path_).constData(), 0600), 0);
#endif
    } else {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile buffers what is written; closing brings the bytes to the file before the store
        // opens it by its path.
        file.close();
#ifndef Q_OS_WIN
        if (kind == u"unreadable"_s) {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
#endif
    }
    auto store = MakeStore();
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
    // QDir::System is needed for the fifo, which AllEntries alone leaves out.
    const QStringList aside = QDir(dir_->path()).entryList({u"jobs.json.broken-*"_s}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = dir_->filePath(aside.front());
    const QFileInfo moved(asidePath);
    QCOMPARE(moved.isDir(), kind == u"folder"_s);
    // Only the plain files are compared: reading a fifo would block, and the unreadable file gives
    // no bytes.
    if (kind == u"file"_s)
        QCOMPARE(Bytes(asidePath), bytes);
    QVERIFY(!QFileInfo::exists(path_));
    QCOMPARE(fx_.Boxes()->Count(), std::size_t(1));
    const TMessageBoxRequest box = fx_.Boxes()->Last();
    QCOMPARE(box.flags & mb::IconError, unsigned(mb::IconError));
    const QString text = QString::fromStdString(box.text);
    QVERIFY2(text.contains(path_) && text.contains(asidePath) && text.contains(reason), qPrintable(text));

    // The list goes on being kept in a new file; the one moved aside stays as it was.
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = "http://a/";
    fx_.Main()->Jobs().AppendRow(u"http://a/"_s, {}, std::move(record));
    // Flush writes at once, without waiting for the store's delay.
    store->Flush();
    std::string why;
    const auto kept = joblist::ParseDocument(Bytes(path_).toStdString(), why);
    QVERIFY2(kept && kept->size() == 1, why.c_str());
    if (kind == u"file"_s) {
#ifndef Q_OS_WIN
        QFile(asidePath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        QCOMPARE(Bytes(asidePath), bytes);
    }
}

// Makes 401 changes without returning to the event loop: 200 rows added, 200 set to Done and one
// removed. All of them must end in a single write.
void TestKeptList::changesCloseTogetherAreWrittenOnce()
{
    auto store = MakeStore();
    TJobListModel& jobs = fx_.Main()->Jobs();
    for (int i = 0; i < 200; ++i) {
        auto record = std::make_unique<TWgetStartupInfo>();
        record->URL = "http://a/" + std::to_string(i);
        jobs.AppendRow(QString::number(i), {}, std::move(record));
        jobs.SetStatus(i, u"Done"_s);
    }
    jobs.RemoveJobRow(0);
    // The event loop has not run since the changes, so the delayed write cannot have happened yet.
    QCOMPARE(store->Writes(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(store->Writes(), 1, 5000);
    // Three times the delay is long enough for a second write to show itself, if one had been
    // scheduled.
    QTest::qWait(3 * TJobListStore::kWriteDelayMs);
    QCOMPARE(store->Writes(), 1);
    std::string why;
    const auto kept = joblist::ParseDocument(Bytes(path_).toStdString(), why);
    QVERIFY2(kept, why.c_str());
    // 200 rows less the removed one. Its caption was "0", so the list now begins with "1".
    QCOMPARE(kept->size(), std::size_t(199));
    QCOMPARE(kept->front().caption, std::string("1"));
    QCOMPARE(kept->back().status, std::string("Done"));
#ifndef Q_OS_WIN
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path_).constData(), &st), 0);
    // The permission bits alone are compared: the owner may read and write, others may do nothing.
    QCOMPARE(st.st_mode & 0777U, 0600U);
#endif
    // Progress alone waits for the next change of the list.
    TDownloadProgress progress;
    progress.received = 5;
    QVERIFY(jobs.SetProgressById(jobs.IdAt(3), progress));
    QTest::qWait(2 * TJobListStore::kWriteDelayMs);
    QCOMPARE(store->Writes(), 1);
    // The progress was still held back, so a flush has to write it although the list itself has
    // not changed.
    store->Flush();
    QCOMPARE(store->Writes(), 2);
    const auto later = joblist::ParseDocument(Bytes(path_).toStdString(), why);
    QVERIFY2(later && (*later)[3].progress, why.c_str());
    QCOMPARE((*later)[3].progress->received, std::int64_t(5));
}

// Turning the option off removes the file and keeps later changes away from the disk. Turning it
// on again writes the list as it is then, including what changed in between.
void TestKeptList::optionOffRemovesTheFile()
{
    auto store = MakeStore();
    auto record = std::make_unique<TWgetStartupInfo>();
    fx_.Main()->Jobs().AppendRow(u"x"_s, {}, std::move(record));
    store->Flush();
    QVERIFY(QFileInfo::exists(path_));
    store->SetKeep(false);
    store->Flush();
    QVERIFY(!QFileInfo::exists(path_));
    fx_.Main()->Jobs().SetStatus(0, u"Done"_s);
    store->Flush();
    QVERIFY(!QFileInfo::exists(path_));
    store->SetKeep(true);
    store->Flush();
    std::string why;
    // The status was set while the option was off, so finding Done here shows that the whole
    // current list is written.
    const auto kept = joblist::ParseDocument(Bytes(path_).toStdString(), why);
    QVERIFY2(kept && kept->size() == 1 && kept->front().status == "Done", why.c_str());

    // Off at start: the file is neither read nor touched.
    store.reset();
    const QByteArray bytes = Bytes(path_);
    fx_.Make({});
    // MakeStore does not serve here, as it calls Load without the argument that switches keeping
    // off.
    store = std::make_unique<TJobListStore>(fx_.Main()->Jobs(), path_.toStdString());
    store->Load(false);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
    fx_.Main()->Jobs().AppendRow(u"y"_s, {}, std::make_unique<TWgetStartupInfo>());
    store->Flush();
    // The row "y" was added and flushed with the option off, so the file must still hold the bytes
    // of the session before.
    QCOMPARE(Bytes(path_), bytes);
}

// Starts a writer process on path_, kills it after a random wait and parses what is left, sixty
// times. Whatever the moment of the kill, a file at path_ must be a complete list. The rounds
// share one folder, so leftovers that no later start removes would add up and break the limit on
// the number of files.
void TestKeptList::killedWriterLeavesOldOrNewList()
{
#ifdef Q_OS_WIN
    QSKIP("SIGKILL is POSIX");
#else
    // The fixed seed gives the same row of waits in each run of the test.
    QRandomGenerator random(24);
    std::size_t last = 0;
    for (int round = 0; round < 60; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KEPTLIST_WRITER), {path_});
        QVERIFY(writer.waitForStarted());
        // bounded(60) gives 0 to 59, so the wait is between 20 and 79 ms.
        QTest::qWait(static_cast<int>(20 + random.bounded(60)));
        // A writer that ended by itself would make the kill prove nothing; its error output then
        // becomes the message.
        QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // The process must be gone before the file is read and the folder listed.
        QVERIFY(writer.waitForFinished());
        if (!QFileInfo::exists(path_))
            continue; // killed before its first write
        std::string why;
        const auto kept = joblist::ParseDocument(Bytes(path_).toStdString(), why);
        QVERIFY2(kept, qPrintable(u"round %1: %2"_s.arg(round).arg(QString::fromStdString(why))));
        QVERIFY(!kept->empty());
        last = kept->size();
        // At most the one temporary file of the write the kill cut short; the next start removes it.
        const QStringList others = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(others.size() <= 2, qPrintable(others.join(u' ')));
    }
    // Guards against a test that passes because all rounds took the continue above and never
    // parsed a list.
    QVERIFY(last > 0);
#endif
}

void TestKeptList::jobAddedWhileLoadingIsKeptFirst_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("the load ends") << u"wait"_s;
    QTest::newRow("a flush at once") << u"flush"_s;
    QTest::newRow("the program ends at once") << u"end"_s;
}

// Adds a job while a large list is still being read, then waits, flushes or ends the store as the
// data says. In all three cases the file must hold the new job first and all the kept ones after
// it, in their order.
void TestKeptList::jobAddedWhileLoadingIsKeptFirst()
{
    QFETCH(QString, then);
    constexpr int kKept = 20000;
    std::vector<joblist::TKeptJob> kept(kKept);
    for (int i = 0; i < kKept; ++i) {
        kept[static_cast<std::size_t>(i)].record.URL = "http://kept/" + std::to_string(i);
        kept[static_cast<std::size_t>(i)].status = i % 2 == 0 ? "Running" : "Done";
    }
    ReplaceFileContents(path_.toStdString(), joblist::DocumentText(kept), "cannot write the list");
    const QByteArray bytes = Bytes(path_);
    // Made by hand because MakeStore returns only after the load has ended, and the test needs the
    // time before that.
    auto store = std::make_unique<TJobListStore>(fx_.Main()->Jobs(), path_.toStdString());
    TJobListModel& jobs = fx_.Main()->Jobs();
    store->Load();
    // The rows come through the event loop, which has not run yet.
    QVERIFY(store->Loading());
    QCOMPARE(jobs.rowCount(), 0);
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = "http://new/";
    jobs.AppendRow(u"http://new/"_s, {}, std::move(record));
    if (then == u"wait"_s) {
        QVERIFY(QTest::qWaitFor([&store] { return !store->Loading(); }, 10000));
        // 20001 rows: the new one is row 0, so kept job i stands in row i + 1.
        QCOMPARE(jobs.rowCount(), kKept + 1);
        QCOMPARE(jobs.CaptionAt(0), u"http://new/"_s);
        QCOMPARE(jobs.RecordAt(1)->URL, std::string("http://kept/0"));
        QCOMPARE(jobs.StatusAt(1), u"Failed"_s);
        // The load alone, and the row added during it, have not changed the file; the flush below
        // does.
        QCOMPARE(Bytes(path_), bytes);
        store->Flush();
    } else if (then == u"flush"_s) {
        // The model may hold nothing but the new row at this point, and the 20000 jobs not yet
        // shown must still reach the file.
        store->Flush();
    } else {
        store.reset();
    }
    std::string why;
    const auto written = joblist::ParseDocument(Bytes(path_).toStdString(), why);
    QVERIFY2(written, why.c_str());
    QCOMPARE(written->size(), std::size_t(kKept + 1));
    QCOMPARE(written->front().record.URL, std::string("http://new/"));
    for (int i = 0; i < kKept; ++i) {
        // The texts made while reading are what the rows would write: a job that ran is written failed.
        const joblist::TKeptJob& job = (*written)[static_cast<std::size_t>(i + 1)];
        QCOMPARE(job.record.URL, kept[static_cast<std::size_t>(i)].record.URL);
        // Even jobs were stored as Running and must be written as Failed; odd ones stay Done.
        QCOMPARE(job.status, std::string(i % 2 == 0 ? "Failed" : "Done"));
    }
}

MARLOBE_GUI_TEST_MAIN(TestKeptList)
#include "tst_keptlist.moc"
