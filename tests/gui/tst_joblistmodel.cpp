#include "gui/main/JobListModel.h"

#include <QRandomGenerator>
#include <QTest>

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct RefRow
{
    JobId id;
    QString caption;
};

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
    void editsAgreeWithAnArray_data();
    void editsAgreeWithAnArray();
    void missingRowsThrow_data();
    void missingRowsThrow();
    void statusByIdReachesOnlyLiveRows();

private:
    static void CompareRow(const TJobListModel& model, const std::vector<RefRow>& ref, int row);
    static void CompareAll(const TJobListModel& model, const std::vector<RefRow>& ref);
};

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
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex&, int first, int last) {
        seen = {first, last, model.rowCount(), -1, model.IdAt(first)};
    });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex&, int first, int last) {
        QCOMPARE(first, seen.first);
        QCOMPARE(last, seen.last);
        seen.rowsAfter = model.rowCount();
    });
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
        if (ref.empty() || static_cast<int>(random.bounded(100)) < appendPercent) {
            append();
            touched = static_cast<int>(ref.size()) - 1;
        } else {
            const int count = static_cast<int>(ref.size());
            int row = 0;
            if (where == "back"_L1)
                row = count - 1;
            else if (where == "middle"_L1)
                row = count / 2;
            else if (where == "random"_L1)
                row = static_cast<int>(random.bounded(count));
            gone.push_back(ref[static_cast<std::size_t>(row)].id);
            model.RemoveJobRow(row);
            QCOMPARE(seen.first, row);
            QCOMPARE(seen.last, row);
            QCOMPARE(seen.rowsBefore, count);
            QCOMPARE(seen.rowsAfter, count - 1);
            QCOMPARE(seen.id, gone.back());
            ref.erase(ref.begin() + row);
            touched = row;
        }
        QCOMPARE(model.rowCount(), static_cast<int>(ref.size()));
        // The rows around the edit and the ends every time, everything now and then.
        for (const int row : {touched - 1, touched, touched + 1, 0, static_cast<int>(ref.size()) - 1})
            CompareRow(model, ref, row);
        if (step % 211 == 0)
            CompareAll(model, ref);
        if (QTest::currentTestFailed())
            return;
    }
    CompareAll(model, ref);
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
        if (live)
            QCOMPARE(model.StatusAt(i - i / 3 - 1), u"Done"_s);
    }
    QVERIFY(!model.RowOf(ids.back() + 1));
}

QTEST_GUILESS_MAIN(TestJobListModel)
#include "tst_joblistmodel.moc"
