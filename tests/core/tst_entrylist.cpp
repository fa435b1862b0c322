/*
 * Pins down how JoinEntries and SplitEntries turn a list of strings into one comma-separated text
 * and back. QTest runs a slot once per row that the matching _data function adds, so a new case is
 * a new row. Joining puts a bare comma between entries and escapes nothing. Splitting keeps empty
 * pieces before a comma but drops an empty piece after the last one, so some lists do not survive
 * the round trip.
 */
#include "core/jobs/EntryList.h"

#include <QTest>

#include <string>
#include <vector>

using Entries = std::vector<std::string>;
Q_DECLARE_METATYPE(Entries)

namespace {
// The quotes make blanks and empty entries visible in a failure message: {"a", ""} is shown as
// {"a" "" }.
QByteArray Show(const Entries& entries)
{
    QByteArray out = "{";
    for (const std::string& e : entries)
        out += '"' + QByteArray::fromStdString(e) + "\" ";
    return out + '}';
}
} // namespace

class TestEntryList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void join_data();
    void join();
    void split_data();
    void split();
    void splitGivesBackWhatWasJoined_data();
    void splitGivesBackWhatWasJoined();
};

void TestEntryList::join_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("joined");
    QTest::newRow("none") << Entries {} << QByteArray();
    QTest::newRow("one") << Entries {"html"} << QByteArray("html");
    QTest::newRow("two, no blank added") << Entries {"html", "htm"} << QByteArray("html,htm");
    QTest::newRow("blanks kept") << Entries {" a ", "b "} << QByteArray(" a ,b ");
    // The inner comma is not escaped, so splitting this text would give three entries instead of
    // two.
    QTest::newRow("comma inside an entry") << Entries {"a,b", "c"} << QByteArray("a,b,c");
    QTest::newRow("empty entries") << Entries {"", "x", ""} << QByteArray(",x,");
    // Gives the same empty text as a list without entries, so the two cannot be told apart
    // afterwards.
    QTest::newRow("one empty entry") << Entries {""} << QByteArray();
    QTest::newRow("duplicates") << Entries {"gif", "gif"} << QByteArray("gif,gif");
}

void TestEntryList::join()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, joined);
    QCOMPARE(QByteArray::fromStdString(JoinEntries(entries)), joined);
}

void TestEntryList::split_data()
{
    QTest::addColumn<QByteArray>("joined");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("empty text") << QByteArray() << Entries {};
    QTest::newRow("one") << QByteArray("html") << Entries {"html"};
    QTest::newRow("two") << QByteArray("html,htm") << Entries {"html", "htm"};
    QTest::newRow("empty part before a comma") << QByteArray(",x") << Entries {"", "x"};
    QTest::newRow("empty rest dropped") << QByteArray("x,") << Entries {"x"};
    QTest::newRow("comma only") << QByteArray(",") << Entries {""};
    // The three commas end the parts "", "x" and ""; what follows the last comma is empty and adds
    // no fourth entry.
    QTest::newRow("empty parts, empty rest") << QByteArray(",x,,") << Entries {"", "x", ""};
    QTest::newRow("blanks are kept") << QByteArray(" a , b") << Entries {" a ", " b"};
    QTest::newRow("blank rest kept") << QByteArray("a, ") << Entries {"a", " "};
}

void TestEntryList::split()
{
    QFETCH(QByteArray, joined);
    QFETCH(Entries, entries);
    const Entries got = SplitEntries(joined.toStdString());
    QVERIFY2(got == entries, Show(got).constData());
}

void TestEntryList::splitGivesBackWhatWasJoined_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::newRow("none") << Entries {};
    QTest::newRow("html, htm") << Entries {"html", "htm"};
    // Joins to ",,z", where both empty parts stand before a comma and so come back.
    QTest::newRow("empty first entries") << Entries {"", "", "z"};
    QTest::newRow("blank last entry") << Entries {"a", " "};
}

// Without commas inside entries and without an empty last entry, a list comes back as it went in.
void TestEntryList::splitGivesBackWhatWasJoined()
{
    QFETCH(Entries, entries);
    const Entries got = SplitEntries(JoinEntries(entries));
    QVERIFY2(got == entries, Show(got).constData());
}

QTEST_GUILESS_MAIN(TestEntryList)
#include "tst_entrylist.moc"
