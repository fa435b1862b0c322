/*
 * Drives a TJobListModel through its public calls and checks what a view would read back: row
 * order, ids, statuses, progress cells, tooltips and change signals. QtTest runs the test slots
 * one by one, and the slots that have a table run once per table row, with a fresh model on every
 * run. The edit test keeps a plain vector next to the model and compares the two while it goes.
 * The progress tests build TDownloadProgress values with two small helpers and compare the cell
 * texts with literal strings. A failed QCOMPARE or QVERIFY returns just from the function or
 * lambda it stands in, so the code that calls helpers asks QTest::currentTestFailed() before it
 * goes on.
 */
#include "gui/main/JobListModel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// The expected content of one row. The id is copied from the model when the row is appended, since
// the model hands ids out; the caption is chosen by the test.
struct RefRow
{
    JobId id;
    QString caption;
};

// The URL repeats the caption, so a record that ends up at the wrong row shows as a mismatch in
// CompareRow. The caller gets ownership and passes it on to AppendRow.
std::unique_ptr<TWgetStartupInfo> recordFor(const QString& caption)
{
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = caption.toStdString();
    return record;
}
} // namespace

// The job rows against a plain array that does the same edits: appends and removals at the front, the
// end, the middle or anywhere, in runs long enough to cross many chunks and to empty most of them.
class TestJobListModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs a slot with the one of the same name plus _data, which fills its table first. A
    // renamed test must have its _data slot renamed too, or QFETCH finds no columns.
    void editsAgreeWithAnArray_data();
    void editsAgreeWithAnArray();
    void missingRowsThrow_data();
    void missingRowsThrow();
    void statusByIdReachesOnlyLiveRows();
    void progressCellsRead_data();
    void progressCellsRead();
    void failedRowShowsWhy_data();
    void failedRowShowsWhy();
    void progressByIdReachesOnlyLiveRows();
    void progressByIdsMarksOnlyTheChangedRows_data();
    void progressByIdsMarksOnlyTheChangedRows();

private:
    // Plain static functions rather than slots, so that QtTest does not run them as tests.
    static void CompareRow(const TJobListModel& model, const std::vector<RefRow>& ref, int row);
    static void CompareAll(const TJobListModel& model, const std::vector<RefRow>& ref);
};

// Reads one row through the id, caption, display data, record and id lookup, which must agree with
// each other as well as with the array. A row outside the array is skipped, so callers may pass
// the neighbours of an edit without checking the ends. RowOf gives -1 here when the id is not
// found, which never equals a row that got this far.
void TestJobListModel::CompareRow(const TJobListModel& model, const std::vector<RefRow>& ref, int row)
{
    if (row < 0 || row >= static_cast<int>(ref.size()))
        return;
    const RefRow& expected = ref[static_cast<std::size_t>(row)];
    QCOMPARE(model.IdAt(row), expected.id);
    QCOMPARE(model.CaptionAt(row), expected.caption);
    QCOMPARE(model.data(model.index(row, TJobListModel::ColURL), Qt::DisplayRole).toString(), expected.caption);
    QCOMPARE(QString::fromStdString(model.RecordAt(row)->URL), expected.caption);
    QCOMPARE(model.RowOf(expected.id).value_or(-1), row);
}

// The count is compared first: surplus rows in the model would otherwise go unnoticed, because the
// loop runs over the array's size. The loop stops at the first bad row instead of reporting the
// thousands after it.
void TestJobListModel::CompareAll(const TJobListModel& model, const std::vector<RefRow>& ref)
{
    QCOMPARE(model.rowCount(), static_cast<int>(ref.size()));
    for (int row = 0; row < static_cast<int>(ref.size()); ++row) {
        CompareRow(model, ref, row);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestJobListModel::editsAgreeWithAnArray_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("appendPercent");
    QTest::addColumn<QString>("where"); // where removals happen: front, back, middle, random

    // With 0 percent appends, 3000 steps take exactly the 3000 initial rows away, so the last step
    // leaves an empty model. The other shapes keep a mix: 45 percent of 8000 steps is about 3600
    // appends against 4400 removals, which shrinks 2000 rows to roughly 1200. The fixed seeds make
    // a failure repeatable.
    QTest::newRow("front, until empty") << 1u << 3000 << 3000 << 0 << u"front"_s;
    QTest::newRow("back, until empty") << 2u << 3000 << 3000 << 0 << u"back"_s;
    QTest::newRow("middle, until empty") << 3u << 3000 << 3000 << 0 << u"middle"_s;
    QTest::newRow("anywhere, until empty") << 4u << 3000 << 3000 << 0 << u"random"_s;
    QTest::newRow("anywhere, mixed with appends") << 5u << 2000 << 8000 << 45 << u"random"_s;
    QTest::newRow("anywhere, growing") << 6u << 50 << 5000 << 70 << u"random"_s;
    QTest::newRow("front, mixed with appends") << 7u << 1500 << 6000 << 50 << u"front"_s;
}

void TestJobListModel::editsAgreeWithAnArray()
{
    QFETCH(quint32, seed);
    QFETCH(int, initial);
    QFETCH(int, steps);
    QFETCH(int, appendPercent);
    QFETCH(QString, where);

    TJobListModel model;
    // What a view sees: the row still there before a removal, gone after it; the new row after an insert.
    struct Seen
    {
        int first = -1;
        int last = -1;
        int rowsBefore = -1;
        int rowsAfter = -1;
        JobId id = 0;
    } seen;
    // The id has to be read in this signal, while the row still exists. Setting rowsAfter to -1
    // makes the later comparison fail if the matching rowsRemoved never comes.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex&, int first, int last) {
        seen = {first, last, model.rowCount(), -1, model.IdAt(first)};
    });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex&, int first, int last) {
        QCOMPARE(first, seen.first);
        QCOMPARE(last, seen.last);
        seen.rowsAfter = model.rowCount();
    });
    // The new row can't be read yet, so the id stays 0 until rowsInserted fills it in.
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, [&](const QModelIndex&, int first, int last) {
        seen = {first, last, model.rowCount(), -1, 0};
    });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int) {
        seen.rowsAfter = model.rowCount();
        seen.id = model.IdAt(first);
    });
    QRandomGenerator random(seed);
    std::vector<RefRow> ref;
    std::vector<JobId> gone;
    int made = 0;

    // Appends to the model first and to the array last: until push_back, ref.size() is the row the
    // new entry must land on. The ids must rise from row to row, which is checked against the last
    // remaining row. The captions come from a counter that never goes back, so no two rows of a
    // run share one.
    const auto append = [&] {
        const QString caption = u"http://h/%1"_s.arg(made++);
        const int row = model.AppendRow(caption, QString(), recordFor(caption));
        QCOMPARE(row, static_cast<int>(ref.size()));
        QCOMPARE(seen.first, row);
        QCOMPARE(seen.last, row);
        QCOMPARE(seen.rowsBefore, row);
        QCOMPARE(seen.rowsAfter, row + 1);
        const JobId id = model.IdAt(row);
        QCOMPARE(seen.id, id);
        if (!ref.empty())
            QVERIFY(id > ref.back().id);
        ref.push_back({id, caption});
    };
    for (int i = 0; i < initial; ++i)
        append();

    for (int step = 0; step < steps; ++step) {
        int touched = -1;
        // bounded(100) gives 0 to 99, so 0 percent never appends by chance and 45 does so for the
        // values 0 to 44. An empty array forces an append, as there is nothing to remove.
        if (ref.empty() || static_cast<int>(random.bounded(100)) < appendPercent) {
            append();
            touched = static_cast<int>(ref.size()) - 1;
        } else {
            const int count = static_cast<int>(ref.size());
            // Row 0 is the front case; "front" has no branch of its own.
            int row = 0;
            if (where == "back"_L1)
                row = count - 1;
            else if (where == "middle"_L1)
                row = count / 2;
            else if (where == "random"_L1)
                row = static_cast<int>(random.bounded(count));
            // The id must be saved before the removal, while the array still holds the row.
            gone.push_back(ref[static_cast<std::size_t>(row)].id);
            model.RemoveJobRow(row);
            QCOMPARE(seen.first, row);
            QCOMPARE(seen.last, row);
            QCOMPARE(seen.rowsBefore, count);
            QCOMPARE(seen.rowsAfter, count - 1);
            QCOMPARE(seen.id, gone.back());
            ref.erase(ref.begin() + row);
            // After a removal this is the row that moved up into the gap, or one past the end when
            // the last row went; CompareRow skips the latter.
            touched = row;
        }
        QCOMPARE(model.rowCount(), static_cast<int>(ref.size()));
        // The rows around the edit and the ends every time, everything now and then.
        for (const int row : {touched - 1, touched, touched + 1, 0, static_cast<int>(ref.size()) - 1})
            CompareRow(model, ref, row);
        // A full comparison costs a pass over the whole list, so it is spread out: 3000 steps make
        // 15 of them, at steps 0, 211 and so on up to 2954.
        if (step % 211 == 0)
            CompareAll(model, ref);
        // Failures inside append and CompareRow have returned only from there; without this check
        // the loop would go on with a model and an array that no longer match.
        if (QTest::currentTestFailed())
            return;
    }
    CompareAll(model, ref);
    // A removed id must stay unknown after all later appends too, so an id handed out a second
    // time to a row still present would fail here.
    for (const JobId id : gone)
        QVERIFY(!model.RowOf(id));
}

void TestJobListModel::missingRowsThrow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::newRow("empty list") << 0 << 0;
    QTest::newRow("before the first") << 3 << -1;
    QTest::newRow("one past the last") << 3 << 3;
    QTest::newRow("one past the last, many chunks") << 2000 << 2000;
}

// The row calls must throw for a row outside the list and leave the list as it was, hence the
// count after the failed removal. Reading through a model index is the exception: it answers with
// an invalid QVariant, as views may ask for cells that do not exist.
void TestJobListModel::missingRowsThrow()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    TJobListModel model;
    for (int i = 0; i < rows; ++i)
        model.AppendRow(u"u%1"_s.arg(i), QString(), recordFor(QString()));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.IdAt(row));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.StatusAt(row));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.SetTime(row, u"x"_s));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.RemoveJobRow(row));
    QCOMPARE(model.rowCount(), rows);
    QVERIFY(!model.data(model.index(row, TJobListModel::ColURL), Qt::DisplayRole).isValid());
}

// Ids are kept from before the removals, so a status set by id has to find its row at the shifted
// place, and an id whose row has gone must be refused with false.
void TestJobListModel::statusByIdReachesOnlyLiveRows()
{
    TJobListModel model;
    std::vector<JobId> ids;
    for (int i = 0; i < 1500; ++i)
        ids.push_back(model.IdAt(model.AppendRow(u"u%1"_s.arg(i), QString(), recordFor(QString()))));
    // Every third row goes, so that the survivors sit in thinned chunks.
    for (int row = 1499; row >= 0; --row)
        if (row % 3 == 0)
            model.RemoveJobRow(row);
    for (int i = 0; i < 1500; ++i) {
        const bool live = i % 3 != 0;
        QCOMPARE(model.SetStatusById(ids[static_cast<std::size_t>(i)], u"Done"_s), live);
        // Before a surviving row i, the rows 0, 3, 6 and so on have gone, i / 3 + 1 of them. Row 4
        // had 0 and 3 before it and is now 4 - 1 - 1 = 2.
        if (live)
            QCOMPARE(model.StatusAt(i - i / 3 - 1), u"Done"_s);
    }
    // Ids rise with each append, so one above the last was never given out.
    QVERIFY(!model.RowOf(ids.back() + 1));
}

// Lets the struct be a column of a test table. The macro specialises a Qt template and so has to
// stand outside the unnamed namespaces.
Q_DECLARE_METATYPE(TDownloadProgress)

namespace {
constexpr std::int64_t kMB = 1024 * 1024;

// Builds the progress of a download under way. The percent is rounded down and set only for a
// known size above zero, which also avoids dividing by zero: 5 of 10 gives 50, and 12.3 MB of 27
// MB gives 45.
TDownloadProgress running(std::int64_t received, std::optional<std::int64_t> size, std::optional<double> speed,
    std::optional<std::int64_t> left)
{
    TDownloadProgress p;
    p.file = "report.pdf";
    p.received = received;
    p.size = size;
    if (size && *size > 0)
        p.percent = static_cast<int>(received * 100 / *size);
    p.speed = speed;
    p.secondsLeft = left;
    return p;
}

// A finished download keeps a speed of 1e6 and 0 seconds left on purpose: the Speed and Left cells
// must be blank for a Done row although the values are there. With lengthKnown false, size and
// percent stay unset and just savedSize tells the length.
TDownloadProgress saved(std::int64_t bytes, bool lengthKnown)
{
    TDownloadProgress p = running(bytes, lengthKnown ? std::optional<std::int64_t>(bytes) : std::nullopt, 1e6, 0);
    p.savedFile = p.file;
    p.savedSize = bytes;
    p.filesSaved = 1;
    p.finished = true;
    return p;
}
} // namespace

void TestJobListModel::progressCellsRead_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("status");
    QTest::addColumn<TDownloadProgress>("progress");
    QTest::addColumn<QStringList>("cells"); // Progress, Size, Speed, Left
    QTest::addColumn<int>("bar"); // the percent drawn as a bar, -1 for none

    // Drops the fraction of a byte, so 12.3 MB becomes 12897484 bytes and still reads as 12.3.
    const auto mb = [](double n) { return static_cast<std::int64_t>(n * kMB); };
    QTest::newRow("running, length known")
        << u"en_US"_s << u"Running"_s << running(mb(12.3), 27 * kMB, 1.2 * kMB, 123)
        << QStringList {u"45 %, 12.3 MB of 27.0 MB"_s, u"27.0 MB"_s, u"1.2 MB/s"_s, u"2 min 3 s"_s} << 45;
    QTest::newRow("running, the locale's numbers")
        << u"de_DE"_s << u"Running"_s << running(mb(12.3), 27 * kMB, 1.2 * kMB, 123)
        << QStringList {u"45 %, 12,3 MB of 27,0 MB"_s, u"27,0 MB"_s, u"1,2 MB/s"_s, u"2 min 3 s"_s} << 45;
    QTest::newRow("running, length unspecified")
        << u"en_US"_s << u"Running"_s << running(1536, std::nullopt, 300, std::nullopt)
        << QStringList {u"1.5 KB"_s, QString(), u"300 B/s"_s, QString()} << -1;
    QTest::newRow("large and slow") << u"en_US"_s << u"Running"_s
                                    << running(0, std::int64_t {3} * 1024 * kMB, 10.0, 2 * 86400 + 5 * 3600 + 7)
                                    << QStringList {u"0 %, 0 B of 3.0 GB"_s, u"3.0 GB"_s, u"10 B/s"_s, u"2 d 5 h"_s}
                                    << 0;
    // 1023 * 1024 + 1000 bytes are about 1023.98 KB, which would round to 1024.0 KB; the cell has
    // to move on to 1.0 MB.
    QTest::newRow("just under a unit reads as the next one")
        << u"en_US"_s << u"Running"_s << running(1023 * 1024 + 1000, std::nullopt, std::nullopt, 3600 + 60)
        << QStringList {u"1.0 MB"_s, QString(), QString(), u"1 h 1 min"_s} << -1;
    QTest::newRow("nothing read yet") << u"en_US"_s << u"Running"_s << TDownloadProgress {}
                                      << QStringList {QString(), QString(), QString(), QString()} << -1;
    QTest::newRow("done, length known") << u"en_US"_s << u"Done"_s << saved(27 * kMB, true)
                                        << QStringList {u"100 %, 27.0 MB of 27.0 MB"_s, u"27.0 MB"_s, QString(),
                                               QString()}
                                        << 100;
    // "saved [700]" tells the length at the end.
    QTest::newRow("done, length unspecified")
        << u"en_US"_s << u"Done"_s << saved(700, false)
        << QStringList {u"100 %, 700 B of 700 B"_s, u"700 B"_s, QString(), QString()} << 100;
    // Without the saved size the row shows the bytes received and no bar, even when Done. The
    // speed of 10 is still in the progress but must not be shown.
    QTest::newRow("done, no saved line") << u"en_US"_s << u"Done"_s << running(700, std::nullopt, 10.0, std::nullopt)
                                         << QStringList {u"700 B"_s, QString(), QString(), QString()} << -1;
}

void TestJobListModel::progressCellsRead()
{
    QFETCH(QString, locale);
    QFETCH(QString, status);
    QFETCH(TDownloadProgress, progress);
    QFETCH(QStringList, cells);
    QFETCH(int, bar);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    // Puts the default locale back in its destructor, because a failed check leaves the function
    // early and the next tests would then run with this table row's locale.
    struct Restore
    {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore {before};

    TJobListModel model;
    model.AppendRow(u"a"_s, QString(), recordFor(u"a"_s));
    const int row = model.AppendRow(u"b"_s, QString(), recordFor(u"b"_s));
    model.SetStatus(row, status);
    QVERIFY(model.SetProgressById(model.IdAt(row), progress));
    QStringList shown;
    // Counts on the four columns following one another as Progress, Size, Speed, Left, the order
    // in which the table lists its cells.
    for (int column = TJobListModel::ColProgress; column <= TJobListModel::ColLeft; ++column) {
        const QModelIndex cell = model.index(row, column);
        shown << cell.data(Qt::DisplayRole).toString();
        // A screen reader reads the same words.
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), shown.back());
        // Only the Progress cell is drawn as a bar.
        if (column != TJobListModel::ColProgress)
            QVERIFY2(!cell.data(TJobListModel::PercentRole).isValid(), qPrintable(QString::number(column)));
    }
    QCOMPARE(shown, cells);
    const QVariant percent = model.index(row, TJobListModel::ColProgress).data(TJobListModel::PercentRole);
    QCOMPARE(percent.isValid() ? percent.toInt() : -1, bar);
    // The status cell keeps its word; the row before has no progress.
    QCOMPARE(model.StatusAt(row), status);
    QVERIFY(!model.index(0, TJobListModel::ColProgress).data().isValid());
    // A new run starts empty.
    model.ClearProgress(row);
    QVERIFY(!model.index(row, TJobListModel::ColSize).data().isValid());
}

// The cell prefers Wget's reason and falls back to the tip; the tooltip joins both with a line
// break, but shows a text once when the two are equal.
void TestJobListModel::failedRowShowsWhy_data()
{
    QTest::addColumn<QString>("error"); // Wget's own reason
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("tooltip");

    const QString exit8 = u"Wget exited with code 8: the server issued an error response"_s;
    QTest::newRow("Wget's reason") << u"404 Not Found"_s << exit8 << u"404 Not Found"_s << u"404 Not Found\n"_s + exit8;
    QTest::newRow("no reason from Wget") << QString() << exit8 << exit8 << exit8;
    QTest::newRow("the same reason twice") << exit8 << exit8 << exit8 << exit8;
}

void TestJobListModel::failedRowShowsWhy()
{
    QFETCH(QString, error);
    QFETCH(QString, tip);
    QFETCH(QString, cell);
    QFETCH(QString, tooltip);
    TJobListModel model;
    model.AppendRow(u"a"_s, QString(), recordFor(u"a"_s));
    // The row has a percent of 10, a speed and a time left, so the checks below prove that the
    // failure hides them and not that they were missing.
    TDownloadProgress progress = running(100, 1000, 50.0, 18);
    progress.error = error.toStdString();
    QVERIFY(model.SetProgressById(model.IdAt(0), progress));
    model.SetStatus(0, u"Failed"_s, tip);
    const QModelIndex reason = model.index(0, TJobListModel::ColProgress);
    QCOMPARE(reason.data().toString(), cell);
    QCOMPARE(reason.data(Qt::AccessibleTextRole).toString(), cell);
    QVERIFY(!reason.data(TJobListModel::PercentRole).isValid()); // text in place of the bar
    QCOMPARE(reason.data(Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(model.index(0, TJobListModel::ColStatus).data(Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(model.StatusAt(0), u"Failed"_s);
    QCOMPARE(model.ReasonAt(0), cell);
    for (const int column : {TJobListModel::ColSpeed, TJobListModel::ColLeft})
        QVERIFY(!model.index(0, column).data().isValid());
}

void TestJobListModel::progressByIdReachesOnlyLiveRows()
{
    TJobListModel model;
    for (int i = 0; i < 3; ++i)
        model.AppendRow(u"u%1"_s.arg(i), QString(), recordFor(QString()));
    const JobId gone = model.IdAt(1);
    model.RemoveJobRow(1);
    QVERIFY(!model.SetProgressById(gone, running(5, 10, 1.0, 5)));
    // Row 1 is now the former third row, which moved up; its progress must not land on row 0,
    // where ProgressAt stays null.
    QVERIFY(model.SetProgressById(model.IdAt(1), running(5, 10, 1.0, 5)));
    QVERIFY(model.ProgressAt(0) == nullptr);
    QCOMPARE(model.index(1, TJobListModel::ColProgress).data(TJobListModel::PercentRole).toInt(), 50);
}

void TestJobListModel::progressByIdsMarksOnlyTheChangedRows_data()
{
    QTest::addColumn<QList<int>>("rows");
    // A flat list of pairs: 4, 6, 8, 8 means rows 4 to 6 and row 8 alone. Ranges are expected in
    // rising order whatever the order of the updates, neighbours are joined, and a row given twice
    // is told once.
    QTest::addColumn<QList<int>>("ranges"); // first and last row of each range told
    QTest::newRow("far apart") << QList<int> {900, 3} << QList<int> {3, 3, 900, 900};
    QTest::newRow("neighbours and one apart") << QList<int> {5, 4, 6, 8} << QList<int> {4, 6, 8, 8};
    QTest::newRow("the same row twice") << QList<int> {7, 7} << QList<int> {7, 7};
    QTest::newRow("a gone row") << QList<int> {-1, 2} << QList<int> {2, 2};
}

void TestJobListModel::progressByIdsMarksOnlyTheChangedRows()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, ranges);
    TJobListModel model;
    for (int i = 0; i < 1000; ++i)
        model.AppendRow(u"u%1"_s.arg(i), QString(), recordFor(QString()));
    const TDownloadProgress progress = running(5, 10, 1.0, 5);
    std::vector<std::pair<JobId, const TDownloadProgress*>> updates;
    // A negative row stands for an id that no row has; the model must pass over it and still apply
    // the rest. The updates hold pointers to one progress object, which outlives the call.
    for (const int row : rows)
        updates.emplace_back(row < 0 ? JobId(1000000) : model.IdAt(row), &progress);
    // Created after the rows are filled in, so it records just the signals of the call below.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetProgressByIds(updates);
    QList<int> told;
    for (const QList<QVariant>& signal : changed) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        // The range must cover the progress columns and no others, so a view need not repaint the
        // rest of the row.
        QCOMPARE(topLeft.column(), int(TJobListModel::ColProgress));
        QCOMPARE(bottomRight.column(), int(TJobListModel::ColLeft));
        told << topLeft.row() << bottomRight.row();
    }
    QCOMPARE(told, ranges);
    for (const int row : rows)
        if (row >= 0)
            QCOMPARE(model.index(row, TJobListModel::ColProgress).data(TJobListModel::PercentRole).toInt(), 50);
}

// Starts a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TestJobListModel)
#include "tst_joblistmodel.moc"
