/*
 * Replays Wget output through TWgetOutputParser and checks the progress it reports. Some input is
 * recorded output loaded from Qt resources, the rest is single lines written in the tables below.
 * Bytes go in through Feed, Finish ends the output, Progress gives the figures read so far, and
 * Version tells whether a Feed changed them. The recorded cases are replayed in several piece
 * sizes, so the result may not depend on where the input happens to be cut.
 */
#include "core/jobs/WgetOutput.h"

#include <QFile>
#include <QTest>

#include <string>

using namespace Qt::StringLiterals;

namespace {
// The real Wget's output for one case, as tests/core/wget-output/capture.py recorded it.
std::string Fixture(const QString& name)
{
    QFile file(u":/wget-output/"_s + name + u".out"_s);
    // A fixture that can't be opened gives an empty string. The tests check for that before
    // parsing, so a missing resource fails there and not as a row of odd figures.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Feeds `bytes` in pieces of `piece` bytes (all at once when 0) and ends the output.
TDownloadProgress Read(const std::string& bytes, int piece)
{
    TWgetOutputParser parser;
    // The step must not be 0 or the loop would not end, hence the + 1, which also covers empty
    // input. substr shortens the last piece: 10 bytes by 7 are fed as 7 and 3.
    const std::size_t step = piece > 0 ? std::size_t(piece) : bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += step)
        parser.Feed(std::string_view(bytes).substr(at, step));
    parser.Finish();
    // Returned by value, as the parser ends with this function.
    return parser.Progress();
}

// Bytes that are no valid UTF-8 turn into replacement characters here, so names in other encodings
// have to be compared as raw bytes.
QString Text(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Maps a missing value to the -1 that the tables use, which keeps it apart from a real 0.
qint64 OrNone(const std::optional<std::int64_t>& value)
{
    return value ? qint64(*value) : -1;
}
} // namespace

// Qt Test pairs a slot with its table by name: endState runs once for each row that endState_data
// adds, so both must be renamed together.
class TestWgetOutput final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endState_data();
    void endState();
    void barNeverFallsBack_data();
    void barNeverFallsBack();
    void figures_data();
    void figures();
    void unknownLinesChangeNothing_data();
    void unknownLinesChangeNothing();
    void overlongLineIsDropped();
    void quotedNames_data();
    void quotedNames();
};

void TestWgetOutput::endState_data()
{
    // The values streamed into newRow below must follow the order and types of these columns,
    // while the test fetches them by name.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("piece"); // bytes per Feed; 0: all at once
    QTest::addColumn<qint64>("size"); // -1: none
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("savedFile");
    QTest::addColumn<qint64>("savedSize"); // -1: none
    QTest::addColumn<int>("filesSaved");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("alreadyThere");

    // Filled by position in the table below. The piece size is missing because the loop adds it.
    struct Row
    {
        QString fixture;
        qint64 size;
        QString type;
        QString file;
        QString savedFile;
        qint64 savedSize;
        int filesSaved;
        QString error;
        bool finished;
        bool alreadyThere;
    };
    const QString binary = u"application/octet-stream"_s;
    const QString text = u"text/plain"_s;
    const Row rows[] = {
        {u"http-length-bar"_s, 102400, binary, u"length.bin"_s, u"length.bin"_s, 102400, 1, {}, false, false},
        {u"http-length-dots"_s, 102400, binary, u"length.bin"_s, u"length.bin"_s, 102400, 1, {}, false, false},
        {u"http-length-c-locale"_s, 102400, binary, u"length.bin"_s, u"length.bin"_s, 102400, 1, {}, false, false},
        {u"http-close-bar"_s, -1, binary, u"close.bin"_s, u"close.bin"_s, 102400, 1, {}, false, false},
        {u"http-chunked-dots"_s, -1, text, u"chunked.txt"_s, u"chunked.txt"_s, 24, 1, {}, false, false},
        {u"http-redirect"_s, 12, text, u"moved"_s, u"moved"_s, 12, 1, {}, false, false},
        {u"http-404"_s, -1, {}, {}, {}, -1, 0, u"404 Not Found"_s, false, false},
        {u"http-404-c-locale"_s, -1, {}, {}, {}, -1, 0, u"404 Not Found"_s, false, false},
        {u"refused"_s, -1, {}, {}, {}, -1, 0, u"Connection refused"_s, false, false},
        {u"unresolvable"_s, -1, {}, {}, {}, -1, 0, u"Unable to resolve host address"_s, false, false},
        // The temporary index counts as Wget counts it; robots.txt's 404 is the last failure printed.
        {u"recursive-accept"_s, 12, text, u"site/b.txt"_s, u"site/b.txt"_s, 12, 3, u"404 Not Found"_s, true, false},
        {u"ftp-passive"_s, 102400, {}, u"file.bin"_s, u"file.bin"_s, 102400, 1, {}, false, false},
        {u"ftp-missing"_s, -1, {}, u"none.bin"_s, {}, -1, 0, u"No such file \u2018none.bin\u2019"_s, false, false},
        // Wget escapes the byte that is no character of the locale; the escape is undone below.
        {u"not-utf8-name"_s, 12, text, {}, {}, 12, 1, {}, false, false},
        {u"cut-short"_s, 102400, binary, u"cut.bin"_s, {}, -1, 0, u"Connection closed at byte 40000"_s, false, false},
        {u"already-there"_s, -1, {}, u"small.txt"_s, u"small.txt"_s, -1, 0, {}, false, true},
        {u"already-there-c-locale"_s, -1, {}, u"small.txt"_s, u"small.txt"_s, -1, 0, {}, false, true},
        // The length is the whole file's, not what remains.
        {u"continue"_s, 102400, binary, u"part.bin"_s, u"part.bin"_s, 102400, 1, {}, false, false},
        // Wget names no file then; what it found is whole.
        {u"continue-complete"_s, -1, {}, {}, {}, -1, 0, {}, false, true},
    };
    // One expected result must hold for each way of cutting. Pieces of 1 split every multi-byte
    // quote and line end, 7 cuts at shifting places, and 0 gives the whole output in one call.
    for (const int piece : {0, 1, 7, 4096}) {
        for (const Row& r : rows) {
            // The row name, such as "refused by 7", tells which fixture and piece size failed.
            const QByteArray name = (r.fixture + u" by "_s + QString::number(piece)).toUtf8();
            QTest::newRow(name.constData()) << r.fixture << piece << r.size << r.type << r.file << r.savedFile
                                            << r.savedSize << r.filesSaved << r.error << r.finished << r.alreadyThere;
        }
    }
}

void TestWgetOutput::endState()
{
    QFETCH(QString, fixture);
    QFETCH(int, piece);
    const std::string bytes = Fixture(fixture);
    QVERIFY(!bytes.empty());
    const TDownloadProgress p = Read(bytes, piece);
    // QTEST compares with the current row's column of the given name.
    QTEST(OrNone(p.size), "size");
    QTEST(Text(p.type), "type");
    // Text would replace the byte 0xE9, so this case compares the raw strings and leaves before
    // the comparisons with the row's empty name columns.
    if (fixture == u"not-utf8-name"_s) {
        // The file's own bytes, which are no UTF-8.
        QCOMPARE(p.file, std::string("caf\xE9.txt"));
        QCOMPARE(p.savedFile, std::string("caf\xE9.txt"));
        QTEST(Text(p.type), "type");
        return;
    }
    QTEST(Text(p.file), "file");
    QTEST(Text(p.savedFile), "savedFile");
    QTEST(OrNone(p.savedSize), "savedSize");
    QTEST(p.filesSaved, "filesSaved");
    QTEST(Text(p.error), "error");
    QTEST(p.finished, "finished");
    QTEST(p.alreadyThere, "alreadyThere");
}

void TestWgetOutput::barNeverFallsBack_data()
{
    QTest::addColumn<QString>("fixture");
    // A lower bound, so that a parser which reads just the final figure does not pass.
    QTest::addColumn<int>("steps"); // distinct percentages at least
    QTest::newRow("bar") << u"http-length-bar"_s << 8;
    QTest::newRow("dots") << u"http-length-dots"_s << 2;
    QTest::newRow("continued") << u"continue"_s << 2;
}

// Feeds one byte at a time and looks at the progress after each change, so that a half-read line
// which moved the figures backwards would show.
void TestWgetOutput::barNeverFallsBack()
{
    QFETCH(QString, fixture);
    QFETCH(int, steps);
    const std::string bytes = Fixture(fixture);
    QVERIFY(!bytes.empty());
    TWgetOutputParser parser;
    // Below any real percentage, so a first 0% passes the check and counts as a step.
    int lastPercent = -1;
    std::int64_t lastReceived = 0;
    int seen = 0;
    std::uint64_t version = parser.Version();
    for (const char c : bytes) {
        parser.Feed(std::string_view(&c, 1));
        const TDownloadProgress& p = parser.Progress();
        // With the version unchanged there is nothing new to check.
        if (parser.Version() == version)
            continue;
        version = parser.Version();
        QVERIFY2(p.received >= lastReceived, std::to_string(p.received).c_str());
        lastReceived = p.received;
        if (p.percent) {
            QVERIFY(*p.percent >= lastPercent);
            // Adds 1 when the percentage differs from the last one: 0, 0, 24, 24, 100 count as 3.
            seen += *p.percent != lastPercent;
            lastPercent = *p.percent;
        }
    }
    QVERIFY2(seen >= steps, std::to_string(seen).c_str());
    QCOMPARE(lastPercent, 100);
    QCOMPARE(lastReceived, std::int64_t {102400});
    // At the end the time left is a known 0, not a missing value.
    QCOMPARE(parser.Progress().secondsLeft, std::optional<std::int64_t> {0});
}

// Sizes and speeds use a K of 1024, and sizes are rounded to whole bytes: 41.33K is 42321.92,
// expected as 42322.
void TestWgetOutput::figures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("percent"); // -1: none
    QTest::addColumn<qint64>("received");
    QTest::addColumn<double>("speed"); // -1: none
    QTest::addColumn<qint64>("secondsLeft"); // -1: none
    QTest::newRow("bar, eta in minutes")
        << u"\rbig.iso              41%[=======>            ]  41.33K  59.0KB/s    eta 1m 2s  \r"_s << 41
        << qint64(42322) << 59.0 * 1024 << qint64(62);
    // 1.50G is 1.5 * 1024^3 bytes, and 2h 13m is 7200 + 780 seconds.
    QTest::newRow("bar, eta in hours") << u"\rbig.iso   7%[>      ]   1.50G  2.25MB/s    eta 2h 13m \r"_s << 7
                                       << qint64(1610612736) << 2.25 * 1024 * 1024 << qint64(7980);
    // "in 3.4s" is the time taken, not an estimate, so nothing is left.
    QTest::newRow("bar done") << u"\rx.bin 100%[===>] 100.00K  57.1KB/s    in 3.4s   \r"_s << 100 << qint64(102400)
                              << 57.1 * 1024 << qint64(0);
    // A speed of dashes means none, while 0% and 0 bytes are real figures.
    QTest::newRow("bar, speed unknown") << u"\rx.bin   0%[      ]       0  --.-KB/s               \r"_s << 0
                                        << qint64(0) << -1.0 << qint64(-1);
    QTest::newRow("bar, no length") << u"\rclose.bin    [ <=>   ]  74.67K   124KB/s               \r"_s << -1
                                    << qint64(76462) << 124.0 * 1024 << qint64(-1);
    // A comma reads like a point: 24,67K is 25262.08 bytes, expected as 25262.
    QTest::newRow("bar, decimal comma") << u"\rx.bin  24%[===>   ]  24,67K  70,4KB/s    eta 1s\r"_s << 24
                                        << qint64(25262) << 70.4 * 1024 << qint64(1);
    // The name holds brackets too, so the first one on the line need not open the bar.
    QTest::newRow("name with brackets") << u"\r[a] b]  5%[>   ]      12  12B/s    eta 9s\r"_s << 5 << qint64(12) << 12.0
                                        << qint64(9);
    // Each dot adds 1K to the offset that starts the row: 1150 + 20 = 1170K, which is 1198080
    // bytes.
    QTest::newRow("dots row") << u"  1150K .......... .......... 45% 1.23M 12s\n"_s << 45 << qint64(1198080)
                              << 1.23 * 1024 * 1024 << qint64(12);
    QTest::newRow("dots, condensed eta") << u"    50K .......... ..........100% 20.0K 1m2s\n"_s << 100 << qint64(71680)
                                         << 20.0 * 1024 << qint64(62);
    // Commas count like dots: 28 commas and 22 dots make 50K.
    QTest::newRow("dots, continued")
        << u"     0K ,,,,,,,,,, ,,,,,,,,,, ,,,,,,,,.. .......... .......... 50% 9.5K 0s\n"_s << 50 << qint64(51200)
        << 9.5 * 1024 << qint64(0);
    // Without a unit the speed is in plain bytes, and "=0.3s" is again the time taken. No dots
    // leave the count at the row's offset, 0.
    QTest::newRow("dots, no length") << u"     0K                        80.0 =0.3s\n"_s << -1 << qint64(0) << 80.0
                                     << qint64(0);
}

void TestWgetOutput::figures()
{
    QFETCH(QString, line);
    QFETCH(int, percent);
    QFETCH(qint64, received);
    QFETCH(double, speed);
    QFETCH(qint64, secondsLeft);
    TWgetOutputParser parser;
    const QByteArray bytes = line.toUtf8();
    // Finish isn't needed, as each row ends in \r or \n, which completes the line.
    parser.Feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const TDownloadProgress& p = parser.Progress();
    QCOMPARE(p.percent.value_or(-1), percent);
    QCOMPARE(qint64(p.received), received);
    // QCOMPARE allows doubles a tiny relative difference, which covers the rounding in figures
    // such as 57.1 * 1024.
    QCOMPARE(p.speed.value_or(-1.0), speed);
    QCOMPARE(qint64(p.secondsLeft.value_or(-1)), secondsLeft);
    // The same redraw again tells nothing new.
    const std::uint64_t version = parser.Version();
    // One line raises the version once, however many figures it sets.
    QCOMPARE(version, std::uint64_t {1});
    parser.Feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(parser.Version(), version);
}

// Several rows are near misses that break off from a known form at one point, such as a word among
// the dots or a stray mark in the bar. Such a line must be refused whole, without keeping the
// figures before that point.
void TestWgetOutput::unknownLinesChangeNothing_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << u"\n\r\n"_s;
    QTest::newRow("connecting") << u"Connecting to 127.0.0.1:80... connected.\n"_s;
    QTest::newRow("translated") << u"Wird in \u00bbx.bin\u00ab gespeichert.\n"_s;
    QTest::newRow("length without figure") << u"Length: many bytes\n"_s;
    QTest::newRow("error without code") << u"ERROR: something.\n"_s;
    QTest::newRow("saved without count") << u"2024-01-02 (1 KB/s) - \u2018x\u2019 saved [many]\n"_s;
    QTest::newRow("brackets without speed") << u"x.bin  5%[=>   ]  12K  fast\r"_s;
    QTest::newRow("bar of other marks") << u"x.bin  5%[=x>  ]  12K  1KB/s\r"_s;
    QTest::newRow("dots with words") << u"    50K .......... ten 45% 1.2K 1s\n"_s;
    QTest::newRow("K alone") << u"    50Kb of text\n"_s;
    QTest::newRow("summary without count") << u"Downloaded: some files\n"_s;
}

void TestWgetOutput::unknownLinesChangeNothing()
{
    QFETCH(QString, line);
    TWgetOutputParser parser;
    const QByteArray bytes = line.toUtf8();
    parser.Feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    parser.Finish();
    // Still the starting value, so neither Feed nor Finish reported a change.
    QCOMPARE(parser.Version(), std::uint64_t {0});
    const TDownloadProgress& p = parser.Progress();
    QVERIFY(p.file.empty() && p.error.empty() && p.type.empty());
    QVERIFY(!p.size && !p.percent && !p.speed && p.received == 0);
}

void TestWgetOutput::overlongLineIsDropped()
{
    // A line far longer than Wget prints, fed without an end for a while, is neither kept whole nor
    // read in part; the line after it is read as usual.
    TWgetOutputParser parser;
    // The opening quote, U+2018, in UTF-8. The name after it stays open through all the calls
    // below.
    parser.Feed("Saving to: \xE2\x80\x98");
    // 64 runs of 65536 bytes make a line of more than 4 MiB.
    const std::string run(1 << 16, 'a');
    for (int i = 0; i < 64; ++i)
        parser.Feed(run);
    // The closing quote and newline end the long line, and the next line shows that the parser has
    // recovered.
    parser.Feed("\xE2\x80\x99\nLength: 5 [text/plain]\n");
    QVERIFY(parser.Progress().file.empty());
    QCOMPARE(parser.Progress().size, std::optional<std::int64_t> {5});
    // The Length line alone accounts for this one change.
    QCOMPARE(parser.Version(), std::uint64_t {1});

    // A long but plausible name must still fit: this line has 4017 bytes before its newline, so
    // the parser's limit can't be set below that.
    parser.Feed("Saving to: \xE2\x80\x98" + std::string(4000, 'b') + "\xE2\x80\x99\n");
    QCOMPARE(parser.Progress().file, std::string(4000, 'b'));
}

void TestWgetOutput::quotedNames_data()
{
    // Byte arrays and not QString, since a name may be no valid UTF-8.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    // As the real Wget prints them, in the C locale and in a UTF-8 one.
    QTest::newRow("backslash and quote, C") << QByteArray("Saving to: 'a\\\\b\\'c'\n") << QByteArray("a\\b'c");
    // Between curly quotes the plain ' stands unescaped, but the backslash is still doubled.
    QTest::newRow("backslash and quote, UTF-8") << QByteArray("Saving to: \xE2\x80\x98"
                                                              "a\\\\b'c.1\xE2\x80\x99\n")
                                                << QByteArray("a\\b'c.1");
    // Octal 351 is 3 * 64 + 5 * 8 + 1 = 233, the byte 0xE9.
    QTest::newRow("octal byte") << QByteArray("Saving to: 'caf\\351.txt'\n") << QByteArray("caf\xE9.txt");
    // An octal escape takes three digits, so the 9 belongs to the name. The expected literal is
    // split because \x would take the 9 as another hex digit.
    QTest::newRow("octal before a digit") << QByteArray("Saving to: 'x\\0019'\n")
                                          << QByteArray("x\x01"
                                                        "9");
    QTest::newRow("tab") << QByteArray("Saving to: 'a\\tb'\n") << QByteArray("a\tb");
    QTest::newRow("UTF-8 name") << QByteArray("Saving to: \xE2\x80\x98r\xC3\xA9sum\xC3\xA9.pdf\xE2\x80\x99\n")
                                << QByteArray("r\xC3\xA9sum\xC3\xA9.pdf");
    // The last quote closes the name even after a backslash, which then has nothing to escape and
    // stays.
    QTest::newRow("lone backslash at the end") << QByteArray("Saving to: 'a\\'\n") << QByteArray("a\\");
}

void TestWgetOutput::quotedNames()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    TWgetOutputParser parser;
    parser.Feed(std::string_view(line.constData(), std::size_t(line.size())));
    // Compared byte for byte, with no decoding in between.
    QCOMPARE(QByteArray::fromStdString(parser.Progress().file), name);
}

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWgetOutput)
#include "tst_wgetoutput.moc"
