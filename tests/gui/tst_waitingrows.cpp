/*
 * Plays seeded random edits against a job list and an index built on it, and holds the index's
 * answers to ones worked out from the cells alone. agreesWithAScan owns the list, the current
 * formats and the map of reported cells; each step changes them and then calls Compare, which
 * questions the index and has ScanOf build the expected state. Time comes from clockNow, which
 * init puts behind dt::Now, so the index and the scan read the same moment. The formats and the
 * reports are held twice, here and in the index, so a step must change both together.
 */
#include "gui/main/WaitingRows.h"

#include "core/util/DateTime.h"
#include "gui/main/JobListModel.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// The clock lambda reads this at each call, so a plain assignment moves the time without another
// SetClock.
dt::TDateTime clockNow = 0;

// Adds the time as a fraction of a day to the date, so 12:00 adds 0.5. Both optionals are
// dereferenced unchecked: the arguments must form a real date and time.
dt::TDateTime DateTime(int year, int month, int day, int hour, int minute)
{
    return *dt::TryEncodeDate(year, month, day) + *dt::TryEncodeTime(hour, minute, 0, 0);
}

// The order matters: the step that sets a status by id draws from the first two words only, one
// that makes a row wait and one that does not.
const QStringList kWords {u"Initialized"_s, u"Running"_s, u"Done"_s, u"Failed"_s};

// Cells that read differently in other settings or other years, and cells that never convert.
const QStringList kCells {u"22/12/2026 10:00"_s, u"12/22/2026 10:00"_s, u"2026/12/22 10:00"_s, u"22.12.2026 10:00"_s,
    u"22/12 10:00"_s, u"20/06"_s, u"29/02 08:00"_s, u"29/02/2028"_s, u"22/12/26 9:30 PM"_s, u"31/12/2025 23:59"_s,
    u"01/01/2027 00:00"_s, u"22/12/2026 10:00 and more"_s, u" 09:05"_s, u"x"_s, QString(), u"31/02/2026"_s, u"7/8/9"_s,
    u"22/12/2026 25:00"_s};

// A run starts with the first entry without telling the index, so it counts on a new index reading
// cells the same way.
const std::vector<dt::TFormatSettings> kFormats {dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"),
    dt::MakeFormatSettings("mm/dd/yyyy", '/', ':', "AM", "PM"),
    dt::MakeFormatSettings("yyyy/mm/dd", '/', ':', "AM", "PM"),
    dt::MakeFormatSettings("dd.mm.yyyy", '.', ':', "vorm.", "nachm.")};

// Around the turns of a year, of a leap year and of a century.
const std::vector<dt::TDateTime> kClocks {DateTime(2026, 12, 22, 12, 0), DateTime(2025, 12, 31, 23, 59),
    DateTime(2028, 2, 29, 8, 0), DateTime(2029, 1, 1, 0, 0), DateTime(2099, 12, 31, 23, 0),
    DateTime(2100, 1, 1, 0, 10)};

// Half the cells come from the fixed list and the rest are put together, for example "7.3.26 9:5".
// Days go up to 31 in any month, so dates such as 31/2 turn up too.
QString RandomCell(QRandomGenerator& random)
{
    if (random.bounded(2) == 0)
        return kCells[random.bounded(int(kCells.size()))];
    // A date of two or three numbers with any of the separators, now and then a time after it.
    const QString separators = u"/.-"_s;
    const QChar sep = separators[random.bounded(3)];
    QString cell = QString::number(random.bounded(1, 32)) + sep + QString::number(random.bounded(1, 13));
    // One third each: no year, a year of one or two digits (0 to 99), a full year from 2024 to
    // 2101.
    switch (random.bounded(3)) {
    case 0:
        break;
    case 1:
        cell += sep + QString::number(random.bounded(100));
        break;
    default:
        cell += sep + QString::number(random.bounded(2024, 2102));
    }
    // Two cells in three get a time. The hour runs from 0 to 24, one past the last real hour, and
    // neither number is padded.
    if (random.bounded(3) > 0)
        cell += ' '_L1 + QString::number(random.bounded(25)) + ':'_L1 + QString::number(random.bounded(60));
    return cell;
}
} // namespace

// The index of waiting rows against a plain scan of the list, which reads every cell again as a tick did:
// after every step of a random sequence of edits, format changes, reports and moves of the clock.
class TestWaitingRows final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void agreesWithAScan_data();
    void agreesWithAScan();

private:
    struct Scan
    {
        std::vector<JobId> waiting; // in list order
        // A waiting row whose cell does not convert has an entry holding nullopt; a row that is
        // not waiting has no entry. Compare relies on the difference.
        std::map<JobId, std::optional<dt::TDateTime>> starts;
    };
    static Scan ScanOf(const TJobListModel& jobs, const dt::TFormatSettings& formats);
    // Every query of the index against what the scan gives.
    static void Compare(TWaitingRows& index, const TJobListModel& jobs, const dt::TFormatSettings& formats,
        const std::map<JobId, QString>& reported, QRandomGenerator& random);
};

// Qt Test runs this before each data row, so a clock that one row moved is back at noon on 22
// December 2026 for the next.
void TestWaitingRows::init()
{
    clockNow = kClocks.front();
    dt::SetClock([] { return clockNow; });
}

void TestWaitingRows::cleanup()
{
    dt::SetClock({});
}

// Keeps nothing between calls, so a value the index failed to refresh shows up as a difference.
// The clock must stand where it stood for the index's answer, because some cells read differently
// in another year.
TestWaitingRows::Scan TestWaitingRows::ScanOf(const TJobListModel& jobs, const dt::TFormatSettings& formats)
{
    Scan scan;
    for (int row = 0; row < jobs.rowCount(); ++row) {
        if (jobs.StatusAt(row) != u"Initialized"_s)
            continue;
        scan.waiting.push_back(jobs.IdAt(row));
        scan.starts[jobs.IdAt(row)] = dt::TryStrToDateTime(jobs.TimeAt(row).toStdString(), formats);
    }
    return scan;
}

void TestWaitingRows::Compare(TWaitingRows& index, const TJobListModel& jobs, const dt::TFormatSettings& formats,
    const std::map<JobId, QString>& reported, QRandomGenerator& random)
{
    const dt::TDateTime now = dt::Now();
    // The last row's id stands for the highest one, which counts on ids growing as rows are
    // appended.
    const JobId lastId = jobs.rowCount() > 0 ? jobs.IdAt(jobs.rowCount() - 1) : 0;
    // A window of the list as a tick after a report asks for it, and the whole list.
    const JobId after = random.bounded(2) == 0 ? 0 : JobId(random.bounded(int(lastId) + 2));
    // The bounds are drawn independently from 0 to lastId + 1, so the window may reach past the
    // list or be empty: after 30 and last 12 leave nothing due.
    const JobId last = random.bounded(2) == 0 ? lastId : JobId(random.bounded(int(lastId) + 2));
    const bool withUnreported = random.bounded(4) > 0;
    const std::vector<JobId> due = index.Due(now, after, last, withUnreported);

    const Scan scan = ScanOf(jobs, formats);
    std::vector<JobId> expectedDue;
    for (int row = 0; row < jobs.rowCount(); ++row) {
        const JobId id = jobs.IdAt(row);
        const auto entry = scan.starts.find(id);
        // The window leaves out its lower end and takes in its upper one: after 3 and last 5 admit
        // ids 4 and 5.
        if (entry == scan.starts.end() || id <= after || id > last)
            continue;
        // A cell that converts is due from its very minute on, whatever was reported and whatever
        // withUnreported says.
        if (entry->second) {
            if (now >= *entry->second)
                expectedDue.push_back(id);
            continue;
        }
        // A cell that does not convert is due until its present text has been reported. After a
        // report of "x", a change to "31/02/2026" makes it due again, and a change back to "x"
        // does not.
        const auto text = reported.find(id);
        if (withUnreported && (text == reported.end() || text->second != jobs.TimeAt(row)))
            expectedDue.push_back(id);
    }
    // Comparing vectors checks the order as well: due rows must come in list order.
    QCOMPARE(due, expectedDue);
    QCOMPARE(index.InListOrder(), scan.waiting);
    QCOMPARE(index.Count(), scan.waiting.size());
    for (int row = 0; row < jobs.rowCount(); ++row) {
        const JobId id = jobs.IdAt(row);
        const auto entry = scan.starts.find(id);
        QCOMPARE(index.IsWaiting(id), entry != scan.starts.end());
        // nullopt stands both for a row that is not waiting and for a cell that does not convert;
        // the IsWaiting check before it tells them apart.
        QCOMPARE(index.StartOf(id), entry != scan.starts.end() ? entry->second : std::nullopt);
    }
}

// Each step reads the whole list again, so the work of a row grows with its steps times the length
// of its list.
void TestWaitingRows::agreesWithAScan_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("changeFormats");
    QTest::addColumn<bool>("moveClock");
    QTest::addColumn<bool>("rowsFirst"); // the list has its first rows before the index is made

    QTest::newRow("edits only") << 11u << 40 << 1500 << false << false << false;
    QTest::newRow("edits and regional settings") << 12u << 40 << 1500 << true << false << false;
    QTest::newRow("edits and the clock across years") << 13u << 40 << 1500 << false << true << false;
    QTest::newRow("everything") << 14u << 20 << 2500 << true << true << false;
    QTest::newRow("everything, a longer list") << 15u << 400 << 400 << true << true << false;
    QTest::newRow("index made over a list") << 16u << 300 << 300 << true << true << true;
}

void TestWaitingRows::agreesWithAScan()
{
    QFETCH(quint32, seed);
    QFETCH(int, initial);
    QFETCH(int, steps);
    QFETCH(bool, changeFormats);
    QFETCH(bool, moveClock);
    QFETCH(bool, rowsFirst);

    QRandomGenerator random(seed);
    TJobListModel jobs;
    dt::TFormatSettings formats = kFormats.front();
    // Mirrors what the index was told through MarkReported. An entry goes only with its row; a new
    // time, status or format leaves it in place.
    std::map<JobId, QString> reported;
    const auto append = [&] {
        jobs.AppendRow(u"http://h/%1"_s.arg(jobs.rowCount()), RandomCell(random), std::make_unique<TWgetStartupInfo>());
    };
    if (rowsFirst)
        for (int i = 0; i < initial; ++i)
            append();
    // With rowsFirst the index must take in rows that are already there; otherwise it has to
    // follow each append.
    TWaitingRows index(jobs);
    if (!rowsFirst)
        for (int i = 0; i < initial; ++i)
            append();
    Compare(index, jobs, formats, reported, random);

    // A failed QCOMPARE returns from Compare alone, so the loop has to ask for the failure itself
    // to stop at the first bad step.
    for (int step = 0; step < steps && !QTest::currentTestFailed(); ++step) {
        const int rows = jobs.rowCount();
        // An empty list gives -1, which sends the step to append, so the branches after it can
        // count on a real row.
        const int row = rows > 0 ? random.bounded(rows) : -1;
        const int action = random.bounded(100);
        if (action < 20 || row < 0) {
            append();
        } else if (action < 40) {
            jobs.SetTime(row, RandomCell(random));
        } else if (action < 52) {
            jobs.SetStatus(row, kWords[random.bounded(int(kWords.size()))]);
        } else if (action < 58) {
            // Also for a row that is gone, or never was.
            jobs.SetStatusById(JobId(random.bounded(1, int(jobs.IdAt(rows - 1)) + 3)), kWords[random.bounded(2)]);
        } else if (action < 64) {
            // The scan never looks at captions, so this edit must leave the index's answers as
            // they were.
            jobs.SetCaption(row, u"http://h/renamed"_s);
        } else if (action < 80) {
            // The id has to be read before the removal, after which this row number means another
            // job or none.
            reported.erase(jobs.IdAt(row));
            jobs.RemoveJobRow(row);
        } else if (action < 90) {
            // The tick's report of a cell that does not convert.
            const JobId id = jobs.IdAt(row);
            // Only a waiting row with an unreadable cell is reported, and the map and the index
            // get the same text.
            if (index.IsWaiting(id) && !dt::TryStrToDateTime(jobs.TimeAt(row).toStdString(), formats)) {
                reported[id] = jobs.TimeAt(row);
                index.MarkReported(id, jobs.TimeAt(row));
            }
        } else if (action < 95) {
            if (changeFormats) {
                formats = kFormats[random.bounded(quint32(kFormats.size()))];
                index.SetFormats(formats);
            }
        } else if (moveClock) {
            // Adds 0, 0.01 or 0.02 of a day, roughly 0, 14 or 29 minutes: 23:59 on 31 December
            // plus 0.01 lands at 00:13 in the new year.
            const dt::TDateTime other = kClocks[random.bounded(quint32(kClocks.size()))] + random.bounded(3) * 0.01;
            if (random.bounded(2) == 0) {
                clockNow = other;
            } else {
                // A row made while the clock read another year, which it reads again at once.
                const dt::TDateTime before = std::exchange(clockNow, other);
                append();
                clockNow = before;
            }
        }
        Compare(index, jobs, formats, reported, random);
    }
}

QTEST_GUILESS_MAIN(TestWaitingRows)
#include "tst_waitingrows.moc"
