/*
 * Feeds one screen object a run of console snapshots and checks what text each one adds to the
 * output. The object remembers what it was shown before, so the order within a data row matters,
 * and every data row starts with a new object. Finished rows come back ending in a newline; a
 * cursor row with text ends in a carriage return, as the next output may write over it.
 */
#include "core/jobs/ConsoleScreen.h"

#include <QTest>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Rows as the console holds them: this wide, padded with blanks; a row of exactly this many letters is full.
constexpr std::size_t kWidth = 12;

struct Snapshot
{
    std::vector<std::string> rows;
    // Counts from 0; the rows after it are not output.
    std::size_t cursor = 0;
};

using Snapshots = std::vector<Snapshot>;
using Outputs = std::vector<std::string>;

std::vector<std::string> Padded(const std::vector<std::string>& rows)
{
    std::vector<std::string> out;
    // The inner minimum keeps the unsigned subtraction from wrapping when a row is longer than the
    // width; such a row gets no blanks.
    for (const std::string& row : rows)
        out.push_back(row + std::string(kWidth - std::min(kWidth, row.size()), ' '));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Snapshots)
Q_DECLARE_METATYPE(Outputs)

class TestConsoleScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void update_data();
    void update();
};

void TestConsoleScreen::update_data()
{
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<Outputs>("outputs");

    QTest::newRow("rows appended, rows below the cursor ignored")
        << Snapshots {{{"--12:00--", "Resolving", "", "stale"}, 2}, {{"--12:00--", "Resolving", "Connecting", ""}, 3}}
        << Outputs {"--12:00--\nResolving\n", "Connecting\n"};
    QTest::newRow("bar redrawn, then finished") << Snapshots {{{"Length: 5", " 10% [>"}, 1},
        {{"Length: 5", " 50% [==>"}, 1}, {{"Length: 5", " 50% [==>"}, 1}, {{"Length: 5", "100% [====]", ""}, 2}}
                                                << Outputs {"Length: 5\n 10% [>\r", " 50% [==>\r", "", "100% [====]\n"};
    QTest::newRow("row finished and a new one begun between two snapshots")
        << Snapshots {{{"a 10%"}, 0}, {{"a done", "b 5%"}, 1}} << Outputs {"a 10%\r", "a done\nb 5%\r"};
    // After the first scroll only c, now finished, and the new d come out; e, f, g share no row
    // with b, c, d, so all three do.
    QTest::newRow("full buffer scrolled by one, then by more than it showed")
        << Snapshots {{{"a", "b", "c"}, 2}, {{"b", "c", "d"}, 2}, {{"e", "f", "g"}, 2}, {{"f", "g", "h"}, 2}}
        << Outputs {"a\nb\nc\r", "c\nd\r", "e\nf\ng\r", "g\nh\r"};
    QTest::newRow("scrolled while the bar moved on")
        << Snapshots {{{"x", "y", " 10%"}, 2}, {{"y", "100%", ""}, 2}} << Outputs {"x\ny\n 10%\r", "100%\n"};
    QTest::newRow("blank rows are empty lines, a blank cursor row gives nothing") << Snapshots {
        {{"ab   ", "", "   cd", ""}, 3}, {{"ab   ", "", "   cd", "", "e"}, 4}} << Outputs {"ab\n\n   cd\n", "\ne\r"};
    // Both first rows have exactly 12 letters, so each runs on into the row below; the longer line
    // then replaces the shorter one whole.
    QTest::newRow("a wrapped line is one line")
        << Snapshots {{{"Saving to: '", "very-long-na"}, 1}, {{"Saving to: '", "very-long-na", "me.txt'", ""}, 3}}
        << Outputs {"Saving to: 'very-long-na\r", "Saving to: 'very-long-name.txt'\n"};
    QTest::newRow("a cleared buffer starts over")
        << Snapshots {{{"a", "b", ""}, 2}, {{"c", ""}, 1}} << Outputs {"a\nb\n", "c\n"};
}

void TestConsoleScreen::update()
{
    QFETCH(Snapshots, snapshots);
    QFETCH(Outputs, outputs);
    // Also keeps outputs[i] in range below.
    QCOMPARE(snapshots.size(), outputs.size());
    TConsoleScreen screen;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const std::string got = screen.Update(Padded(snapshots[i].rows), snapshots[i].cursor);
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(outputs[i]));
    }
}

QTEST_GUILESS_MAIN(TestConsoleScreen)
#include "tst_consolescreen.moc"
