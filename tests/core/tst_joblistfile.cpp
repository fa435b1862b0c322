/*
 * Checks that a list of kept jobs survives being written as a JSON document and read back, and
 * that damaged documents are refused with a fitting reason. Data slots fill tables whose rows the
 * test slots of the same name fetch, one run per row. A fully filled job is the base that several
 * tests vary before passing it through DocumentText and ParseDocument. The refusal tests go
 * through one helper that turns the parser's answer into a string, empty for an accepted document.
 * The last pair tests the JSON string reader and writer directly, below the job format.
 */
#include "core/jobs/JobListFile.h"
#include "core/util/Json.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using joblist::TKeptJob;
using joblist::TKeptProgress;

// The strings mix two-, three- and four-byte UTF-8 with quotes, a backslash, a tab and a newline,
// so a round trip needs both escaping and plain copying to be right.
TKeptJob FullJob()
{
    TKeptJob job;
    TWgetStartupInfo& r = job.record;
    // The literal is broken after \xBC because a hex escape takes in every hex digit that follows,
    // and the "c" of "cher" is one. The same holds for savedFile and firstSaved.
    r.URL = "http://b\xC3\xBC"
            "cher.example/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80 \"q\"\\x?a=1&b=2";
    r.Tries = 7;
    r.Overwrite = true;
    r.UseCache = true;
    r.Recurse = true;
    r.Level = 5;
    r.NoDirectories = true;
    r.FollowFTP = true;
    r.Accept = "jpg,gif";
    r.Reject = "html";
    r.TargetDir = "/home/u/D\xC3\xA9p\xC3\xB4t\ttab";
    r.CutDirs = 3;
    r.NoHostDirectory = true;
    // Seventeen significant digits: cut to fifteen, the value would move by about 1.2e-11, more
    // than the 7.3e-12 between neighbouring doubles here, and the bit comparison would fail.
    r.StartTime = 45678.123456789012;
    job.caption = r.URL;
    job.status = "Failed";
    job.statusTip = "Wget ended with code 4\nline two";
    job.time = "01.02.2025 03:04:05";
    TKeptProgress& p = job.progress.emplace();
    p.size = 123456789012345;
    p.received = 99;
    p.speed = 1234.5F;
    p.secondsLeft = 60;
    p.percent = 42;
    p.filesSaved = 2;
    p.error = "Connection refused.";
    p.savedFile = "b\xC3\xBC"
                  "cher/index.html";
    p.firstSaved = "b\xC3\xBC"
                   "cher/a.html";
    p.partial = true;
    p.named = true;
    job.continues = true;
    return job;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal; a lost sign shows only here.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns an empty string for an accepted document. A refusal that gives no reason becomes "(no
// reason)", so that callers can't mistake it for acceptance.
std::string Refusal(const std::string& document)
{
    std::string reason;
    const auto jobs = joblist::ParseDocument(document, reason);
    return jobs ? std::string() : (reason.empty() ? std::string("(no reason)") : reason);
}

} // namespace

Q_DECLARE_METATYPE(TKeptJob)

class TestJobListFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void roundTripKeepsOrderAndEmptyList();
    void unknownKeysAreSkipped();
    void keysAnEarlierListLacksReadAsDefaults_data();
    void keysAnEarlierListLacksReadAsDefaults();
    void brokenDocumentIsRefused_data();
    void brokenDocumentIsRefused();
    void everyTruncationIsRefused();
    void jsonStrings_data();
    void jsonStrings();
};

void TestJobListFile::roundTrip_data()
{
    QTest::addColumn<TKeptJob>("job");
    QTest::newRow("every field") << FullJob();
    QTest::newRow("empty fields") << TKeptJob {};
    TKeptJob empty = FullJob();
    // A progress that is present but holds only defaults must stay distinct from no progress at
    // all.
    empty.progress.emplace();
    empty.record.URL.clear();
    empty.caption.clear();
    QTest::newRow("empty last run") << empty;
    // Puts the whole-number fields at limits of their ranges and leaves the two floating-point
    // values to the row.
    const auto extremes = [](double start, float speed) {
        TKeptJob job = FullJob();
        job.record.Tries = std::numeric_limits<std::int32_t>::min();
        // 255 is the highest level accepted; the refusal table tries 256.
        job.record.Level = 255;
        job.record.CutDirs = 255;
        job.record.StartTime = start;
        // 9223372036854775807 has no exact double, so a reader that took whole numbers by way of
        // double would return another value.
        job.progress->size = std::numeric_limits<std::int64_t>::max();
        job.progress->received = std::numeric_limits<std::int64_t>::min();
        job.progress->secondsLeft = std::numeric_limits<std::int32_t>::max();
        job.progress->percent = std::numeric_limits<std::int16_t>::min();
        job.progress->speed = speed;
        return job;
    };
    QTest::newRow("largest") << extremes(std::numeric_limits<double>::max(), std::numeric_limits<float>::max());
    QTest::newRow("smallest subnormal") << extremes(
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<float>::denorm_min());
    QTest::newRow("negative zero") << extremes(-0.0, -0.0F);
    QTest::newRow("one third") << extremes(1.0 / 3.0, 1.0F / 3.0F);
    // JSON has no number for infinity, yet both signs of it must come back.
    QTest::newRow("infinite") << extremes(
        -std::numeric_limits<double>::infinity(), std::numeric_limits<float>::infinity());
    TKeptJob controls = FullJob();
    // The length of 15 is needed because the text holds a NUL; without it the string would end
    // after "nul".
    controls.record.Accept = std::string("nul\0 bell\a del\x7F", 15);
    QTest::newRow("control characters") << controls;
}

void TestJobListFile::roundTrip()
{
    QFETCH(TKeptJob, job);
    const std::string document = joblist::DocumentText(std::vector<TKeptJob> {job});
    std::string reason;
    const auto back = joblist::ParseDocument(document, reason);
    QVERIFY2(back, reason.c_str());
    QCOMPARE(back->size(), std::size_t(1));
    const TKeptJob& got = back->front();
    QVERIFY(SameBits(got.record.StartTime, job.record.StartTime));
    // Widening a float to double is exact and keeps the sign of zero, so SameBits serves for the
    // speed as well.
    if (job.progress)
        QVERIFY(SameBits(double(got.progress->speed), double(job.progress->speed)));
    QVERIFY(got == job);
}

void TestJobListFile::roundTripKeepsOrderAndEmptyList()
{
    std::string reason;
    const auto none = joblist::ParseDocument(joblist::DocumentText(std::vector<TKeptJob> {}), reason);
    QVERIFY2(none, reason.c_str());
    QVERIFY(none->empty());

    std::vector<TKeptJob> jobs(50, FullJob());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].record.URL = "http://h/" + std::to_string(i);
        // The next double above i, such as 1 + 2^-52 for i = 1, which is lost if the writer drops
        // even the last digit that matters.
        jobs[i].record.StartTime = std::nextafter(double(i), 1e9);
        // Jobs 0, 3, 6 and so on lose their progress, so jobs with and without one stand side by
        // side and a mix-up between neighbours shows in the comparison.
        if (i % 3 == 0)
            jobs[i].progress.reset();
    }
    const auto back = joblist::ParseDocument(joblist::DocumentText(jobs), reason);
    QVERIFY2(back, reason.c_str());
    QVERIFY(*back == jobs);
}

void TestJobListFile::unknownKeysAreSkipped()
{
    // Unknown keys stand at three levels: the document, the job and its last run. One of them
    // holds nested values and comes before "format", so the reader must skip whole values and
    // can't rely on key order.
    const std::string document = R"({"later":[1,{"x":null}],"format":"marlobe-jobs","version":1,"jobs":[
        {"URL":"http://a/","colour":"red","lastRun":{"size":5,"checksum":"ab"}}]})";
    std::string reason;
    const auto jobs = joblist::ParseDocument(document, reason);
    QVERIFY2(jobs, reason.c_str());
    QCOMPARE(jobs->size(), std::size_t(1));
    QCOMPARE(jobs->front().record.URL, std::string("http://a/"));
    QCOMPARE(jobs->front().record.Tries, 0);
    QCOMPARE(jobs->front().progress->size, std::int64_t(5));
}

void TestJobListFile::keysAnEarlierListLacksReadAsDefaults_data()
{
    QTest::addColumn<QByteArray>("lastRun");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("partial");
    // Without a "named" key, the value of "partial" stands in for it: true gives true, false gives
    // false. The third row shows that a written "named" wins.
    QTest::newRow("partial") << QByteArray(R"({"partial":true})") << true << true;
    QTest::newRow("whole") << QByteArray(R"({"partial":false})") << false << false;
    QTest::newRow("named and whole") << QByteArray(R"({"partial":false,"named":true})") << true << false;
}

void TestJobListFile::keysAnEarlierListLacksReadAsDefaults()
{
    QFETCH(QByteArray, lastRun);
    QFETCH(bool, named);
    QFETCH(bool, partial);
    const std::string document = R"({"format":"marlobe-jobs","version":1,"jobs":[{"status":"Failed","lastRun":)"
        + lastRun.toStdString() + "}]}";
    std::string reason;
    const auto jobs = joblist::ParseDocument(document, reason);
    QVERIFY2(jobs && jobs->size() == 1, reason.c_str());
    QCOMPARE(jobs->front().continues, false);
    QCOMPARE(jobs->front().progress->named, named);
    QCOMPARE(jobs->front().progress->partial, partial);
}

void TestJobListFile::brokenDocumentIsRefused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reason");
    // The reason is only a fragment that the full message must contain.
    const auto row = [](const char* name, const QByteArray& document, const QString& reason) {
        QTest::newRow(name) << document << reason;
    };
    row("empty", "", u"ends early"_s);
    row("blanks", "  \n", u"ends early"_s);
    // Broken after \x7F because the "E" would otherwise join the hex escape.
    row("garbage",
        "\x7F"
        "ELF\x02\x01",
        u"unexpected character"_s);
    row("text after", R"({"format":"marlobe-jobs","version":1,"jobs":[]} x)", u"after the end"_s);
    row("another format", R"({"format":"other","version":1,"jobs":[]})", u"not a job list"_s);
    row("no format", R"({"version":1,"jobs":[]})", u"not a job list"_s);
    row("an array", "[1,2]", u"not a job list"_s);
    row("newer version", R"({"format":"marlobe-jobs","version":2,"jobs":[]})", u"later version"_s);
    row("version as text", R"({"format":"marlobe-jobs","version":"1","jobs":[]})", u"no version"_s);
    row("no jobs", R"({"format":"marlobe-jobs","version":1})", u"no list of jobs"_s);
    row("job not object", R"({"format":"marlobe-jobs","version":1,"jobs":[3]})", u"job 1 is not"_s);
    // Jobs are counted from 1 in messages. The empty object before the bad job is accepted, so the
    // message names job 2.
    row("wrong type", R"({"format":"marlobe-jobs","version":1,"jobs":[{},{"Tries":"7"}]})", u"job 2: \"Tries\""_s);
    row("level out of range", R"({"format":"marlobe-jobs","version":1,"jobs":[{"Level":256}]})", u"\"Level\""_s);
    row("fraction for whole", R"({"format":"marlobe-jobs","version":1,"jobs":[{"Tries":1.5}]})", u"\"Tries\""_s);
    row("bad UTF-8", "{\"format\":\"marlobe-jobs\",\"version\":1,\"jobs\":[{\"URL\":\"\xC3\x28\"}]}", u"not UTF-8"_s);
    // C0 AF spells "/" (2F) in two bytes where one is enough; UTF-8 allows only the shortest form.
    row("overlong UTF-8", "[\"\xC0\xAF\"]", u"not UTF-8"_s);
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 may not encode.
    row("encoded surrogate", "[\"\xED\xA0\x80\"]", u"not UTF-8"_s);
    row("past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", u"not UTF-8"_s);
    row("lone high surrogate", R"(["\ud800x"])", u"high surrogate"_s);
    row("lone low surrogate", R"(["\udc00"])", u"low surrogate"_s);
    row("bad escape", R"(["\x"])", u"unknown escape"_s);
    row("raw newline", "[\"a\nb\"]", u"control character"_s);
    row("duplicate key", R"({"format":"marlobe-jobs","format":"x"})", u"twice"_s);
    // The brackets are balanced, so the depth, one past the limit, is the only thing wrong.
    row("too deep", QByteArray(json::kMaxDepth + 1, '[') + QByteArray(json::kMaxDepth + 1, ']'), u"too deep"_s);
    // The 0 is a complete number by itself, so the 1 after it is met where a comma or the closing
    // bracket is due.
    row("leading zero", "[01]", u"no comma"_s);
    row("trailing comma", "[1,]", u"unexpected character"_s);
    row("NaN word", "[NaN]", u"unexpected character"_s);
}

void TestJobListFile::brokenDocumentIsRefused()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    // An accepted document gives an empty string, which contains none of the expected fragments,
    // so it fails here too.
    const QString got = QString::fromStdString(Refusal(document.toStdString()));
    QVERIFY2(got.contains(reason), qPrintable(got));
}

void TestJobListFile::everyTruncationIsRefused()
{
    std::vector<TKeptJob> jobs {FullJob(), TKeptJob {}};
    // The first part is a real backslash followed by "u00e9", not an escape: the writer must
    // escape the backslash or the text would read back as another character.
    jobs[1].record.URL = "\\u00e9 \xF0\x9F\x98\x80";
    std::string document = joblist::DocumentText(jobs);
    QVERIFY(Refusal(document).empty());
    // Escapes of every kind, written by hand: the writer itself leaves most characters as they are.
    document.insert(document.find("\"statusTip\":\"") + 13, R"(\ud83d\ude00\u00e9\/\b)");
    // The offset of 13 is the length of the key with its quotes, the colon and the value's opening
    // quote, so the escapes land inside the value. The document must still be valid before it is
    // cut.
    QVERIFY(Refusal(document).empty());
    // Cutting only the final newline would leave a complete document, so the cuts stop before it;
    // the longest one lacks just the last closing bracket.
    const std::size_t end = document.find_last_not_of("\n") + 1;
    for (std::size_t cut = 0; cut < end; ++cut) {
        const std::string reason = Refusal(document.substr(0, cut));
        QVERIFY2(!reason.empty(), qPrintable(u"accepted when cut at byte %1"_s.arg(cut)));
    }
}

void TestJobListFile::jsonStrings_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("text");
    // D83D and DE00 join to 10000 + (3D << 10) + 200 = 1F600 in hex, which is F0 9F 98 80 in
    // UTF-8.
    QTest::newRow("pair") << QByteArray(R"("\uD83D\uDE00")") << QByteArray("\xF0\x9F\x98\x80");
    // The explicit length of 9 keeps the final NUL in the expected text.
    QTest::newRow("escapes") << QByteArray(R"("\"\\\/\b\f\n\r\t\u0000")") << QByteArray("\"\\/\b\f\n\r\t\0", 9);
    // The last character is U+10FFFF, the highest there is; the refusal table holds the one just
    // past it.
    QTest::newRow("raw") << QByteArray("\"\xE2\x82\xAC \xF4\x8F\xBF\xBF\"")
                         << QByteArray("\xE2\x82\xAC \xF4\x8F\xBF\xBF");
}

void TestJobListFile::jsonStrings()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, text);
    json::TParseError error;
    const auto value = json::Parse(document.toStdString(), error);
    QVERIFY2(value, error.reason.c_str());
    QCOMPARE(QByteArray::fromStdString(value->text), text);
    // What the writer makes of it reads back the same.
    std::string written;
    json::AppendString(written, value->text);
    const auto again = json::Parse(written, error);
    QVERIFY2(again, error.reason.c_str());
    QCOMPARE(again->text, value->text);
}

// The generated main makes a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestJobListFile)
#include "tst_joblistfile.moc"
