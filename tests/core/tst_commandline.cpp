/*
 * Checks how a job becomes Wget's command line, both as the list shown to the user and as the
 * argument vector, along with the quoting and splitting that connect the two. Tables of fixed
 * cases pin the exact text, while the later tests split a built line again and compare the result
 * with the values that went in. A slot ending in _data fills the table for the slot of the same
 * name, which Qt Test then runs once per row. The list begins with a blank, so "wget" can be put
 * straight in front of it to make a full line.
 */
#include "core/jobs/CommandLine.h"
#include "core/util/ArgvQuote.h"

#include <QTest>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

// Lets a test table hold a job in its columns. The macro specializes a Qt template and so has to
// stand outside any namespace.
Q_DECLARE_METATYPE(TWgetStartupInfo)

namespace {
// The smallest job the tables start from. UseCache is set so that --cache=off stays out of the
// expected text; Overwrite keeps its default, which gives -nc.
TWgetStartupInfo BaseJob()
{
    TWgetStartupInfo job;
    job.URL = "http://example.org/a.zip";
    job.UseCache = true;
    return job;
}
} // namespace

class TestCommandLine final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentList_data();
    void argumentList();
    void continuingRun_data();
    void continuingRun();
    void appendArgument();
    void quoting_data();
    void quoting();
    void splitting_data();
    void splitting();
    void quoteThenSplitGivesBackTheValues();
    void everyValueIsOneArgument();
    void vectorIsWhatTheListSays_data();
    void vectorIsWhatTheListSays();
};

// The whole string is compared, so the order of the options and every blank count. Some rows go on
// changing the job of the row before, others start again from the base; moving a row can change
// what it tests.
void TestCommandLine::argumentList_data()
{
    QTest::addColumn<TWgetStartupInfo>("job");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<QString>("expected");

    const TWgetStartupInfo base = BaseJob();
    QTest::newRow("tries 0, proxy on") << base << true << u" -t 0 -nc http://example.org/a.zip"_s;
    QTest::newRow("proxy off") << base << false << u" -t 0 -nc --proxy=off http://example.org/a.zip"_s;

    // A negative number of tries is passed on as it stands, overwriting drops -nc, and switching
    // the cache off adds an option.
    auto job = base;
    job.Tries = -3;
    job.Overwrite = true;
    job.UseCache = false;
    QTest::newRow("negative tries, overwrite, no cache")
        << job << true << u" -t -3 --cache=off http://example.org/a.zip"_s;

    job = base;
    job.Level = 5;
    job.NoDirectories = true;
    job.FollowFTP = true;
    job.Accept = "html,htm";
    job.Reject = "gif";
    job.TargetDir = "/tmp/out";
    job.NoHostDirectory = true;
    job.CutDirs = 2;
    QTest::newRow("recursion off ignores its options")
        << job << true << u" -t 0 -nc -P /tmp/out -nH --cut-dirs=2 http://example.org/a.zip"_s;

    // The same job with only Recurse changed: -r, -l, -nd, --follow-ftp, -A and -R now appear,
    // while -P, -nH and --cut-dirs were there without it.
    job.Recurse = true;
    QTest::newRow("recursion on, full order")
        << job << false
        << u" -t 0 -nc -r -l 5 -nd --follow-ftp -A html,htm -R gif -P /tmp/out -nH --cut-dirs=2 "
           u"--proxy=off http://example.org/a.zip"_s;

    job = base;
    job.Recurse = true;
    QTest::newRow("level 0 gives no -l") << job << true << u" -t 0 -nc -r http://example.org/a.zip"_s;
    job.Level = 255;
    QTest::newRow("level 255") << job << true << u" -t 0 -nc -r -l 255 http://example.org/a.zip"_s;

    job = base;
    job.CutDirs = 1;
    QTest::newRow("cut dirs 1") << job << true << u" -t 0 -nc --cut-dirs=1 http://example.org/a.zip"_s;
    job.NoHostDirectory = true;
    QTest::newRow("-nH before --cut-dirs") << job << true << u" -t 0 -nc -nH --cut-dirs=1 http://example.org/a.zip"_s;

    job = base;
    // The blank forces quotes, and a single backslash before the closing quote would escape it, so
    // that one is doubled; the backslash after "C:" stands before no quote and stays single.
    job.TargetDir = R"(C:\My Downloads\)";
    QTest::newRow("quoted target dir, trailing backslash doubled")
        << job << true << QStringLiteral(R"( -t 0 -nc -P "C:\My Downloads\\" http://example.org/a.zip)");

    job = base;
    job.URL = R"(http://h/a"b)";
    QTest::newRow("URL with a double quote") << job << true << QStringLiteral(R"( -t 0 -nc "http://h/a\"b")");

    job = base;
    // An empty URL still adds its separating blank, but no quotes.
    job.URL.clear();
    QTest::newRow("empty URL ends with a blank") << job << true << u" -t 0 -nc "_s;

    job = base;
    // Without the "--" Wget would read this URL as its -O option with a file name; after it,
    // arguments are no longer taken as options.
    job.URL = "-O/etc/passwd";
    QTest::newRow("URL beginning with - ends the options first") << job << true << u" -t 0 -nc -- -O/etc/passwd"_s;
    job.URL = "--execute=a b";
    QTest::newRow("option-like URL with a blank") << job << true << QStringLiteral(R"( -t 0 -nc -- "--execute=a b")");
}

void TestCommandLine::argumentList()
{
    QFETCH(TWgetStartupInfo, job);
    QFETCH(bool, useProxy);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(BuildArgumentList(job, useProxy)), expected);
}

void TestCommandLine::continuingRun_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("expected");
    // "-nc" would find the partial file there and leave it; -c goes on where it ends.
    QTest::newRow("no overwriting: -c in place of -nc") << false << u" -t 0 -c -P /d http://h/a"_s;
    // Both rows expect the same text: once a run continues a file, Overwrite no longer makes a
    // difference.
    QTest::newRow("overwriting") << true << u" -t 0 -c -P /d http://h/a"_s;
}

// A run that continues a partial file gets -c, in the list and in the vector alike.
void TestCommandLine::continuingRun()
{
    QFETCH(bool, overwrite);
    QFETCH(QString, expected);
    TWgetStartupInfo job;
    job.URL = "http://h/a";
    job.UseCache = true;
    job.TargetDir = "/d";
    job.Overwrite = overwrite;
    // The second argument is the proxy choice, on here so that no --proxy=off appears; the third
    // asks for the continuing run.
    const TWgetArguments arguments = BuildWgetArguments(job, true, true);
    QCOMPARE(QString::fromStdString(arguments.list), expected);
    QCOMPARE(arguments.argv, (std::vector<std::string> {"-t", "0", "-c", "-P", "/d", "http://h/a"}));
    // Without it, the same job runs as ever.
    QVERIFY(BuildWgetArguments(job, true).list.find(" -c ") == std::string::npos);
}

// Each argument brings its own leading blank, so the empty one adds just that blank.
void TestCommandLine::appendArgument()
{
    std::string list;
    AppendArgument(list, "-nc");
    AppendArgument(list, "");
    QCOMPARE(list, std::string(" -nc "));
}

// Quotes are added only for a blank, a tab or a double quote in the value. Backslashes are doubled
// only where a quote follows them, the closing one included.
void TestCommandLine::quoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << u"abc"_s << u"abc"_s;
    QTest::newRow("backslashes alone stay") << QStringLiteral(R"(a\b\\)") << QStringLiteral(R"(a\b\\)");
    QTest::newRow("blank") << u"a b"_s << QStringLiteral(R"("a b")");
    QTest::newRow("tab") << u"a\tb"_s << u"\"a\tb\""_s;
    QTest::newRow("inner quote") << QStringLiteral(R"(a"b)") << QStringLiteral(R"("a\"b")");
    // The backslash before the quote becomes two and the quote gets one of its own, which makes
    // three.
    QTest::newRow("backslash before quote") << QStringLiteral(R"(a\"b)") << QStringLiteral(R"("a\\\"b")");
    // Two backslashes at the end stand before the closing quote and become four.
    QTest::newRow("trailing backslashes") << QStringLiteral(R"(a b\\)") << QStringLiteral(R"("a b\\\\")");
    QTest::newRow("inner backslash once") << QStringLiteral(R"(a\ b)") << QStringLiteral(R"("a\ b")");
}

void TestCommandLine::quoting()
{
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(QuoteArgument(value.toStdString())), quoted);
}

// The first word follows simpler rules than the rest: its backslashes are plain characters and a
// quoted program name ends at the next quote. Only the later arguments know escaped quotes.
void TestCommandLine::splitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("program only, trailing blanks") << u"wget  \t"_s << QStringList {u"wget"_s};
    QTest::newRow("quoted program keeps backslashes")
        << QStringLiteral(R"("C:\Program Files\wget.exe"  -nc)")
        << QStringList {QStringLiteral(R"(C:\Program Files\wget.exe)"), u"-nc"_s};
    // The closing quote ends the program name even with no blank after it, so "c" begins the next
    // argument.
    QTest::newRow("program path ends at its quote")
        << QStringLiteral(R"("a b"c d)") << QStringList {u"a b"_s, u"c"_s, u"d"_s};
    QTest::newRow("unquoted program with backslash")
        << QStringLiteral(R"(C:\w\wget.exe a)") << QStringList {QStringLiteral(R"(C:\w\wget.exe)"), u"a"_s};
    QTest::newRow("empty quoted argument") << QStringLiteral(R"(p "" x)") << QStringList {u"p"_s, QString(), u"x"_s};
    // Three backslashes before a quote give one backslash and a literal quote; in the next row two
    // give one backslash, and the quote then closes the argument.
    QTest::newRow("odd backslashes before quote")
        << QStringLiteral(R"(p a\\\"b)") << QStringList {u"p"_s, QStringLiteral(R"(a\"b)")};
    QTest::newRow("even backslashes before quote")
        << QStringLiteral(R"(p "a\\" b)") << QStringList {u"p"_s, QStringLiteral(R"(a\)"), u"b"_s};
    // The first quote opens, and the next two give one literal quote and end the quoted part, so
    // the blank after "a" separates again.
    QTest::newRow("tripled quote is a literal")
        << QStringLiteral(R"(p """a b)") << QStringList {u"p"_s, QStringLiteral(R"("a)"), u"b"_s};
    QTest::newRow("quotes inside a word") << QStringLiteral(R"(p a"b c"d)") << QStringList {u"p"_s, u"ab cd"_s};
}

void TestCommandLine::splitting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    QStringList got;
    for (const auto& a : SplitCommandLine(line.toStdString()))
        got << QString::fromStdString(a);
    QCOMPARE(got, args);
}

// Property: whatever the values hold, joining them with the quoting and splitting the line gives them back.
void TestCommandLine::quoteThenSplitGivesBackTheValues()
{
    // The fixed seed gives the same values on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20261222);
    // Made mostly of characters that matter to quoting; the backslash is in it twice, 2 of 13, so
    // that runs of them before a quote come up more often.
    const std::string alphabet = "ab \t\"\\\\-=:/.x";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Starts at 1, so empty values are not tried here; appendArgument() and the rows with an empty
    // URL cover those.
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> count(1, 5);
    for (int round = 0; round < 5000; ++round) {
        std::vector<std::string> values;
        std::string line = "wget";
        for (int i = count(random); i > 0; --i) {
            std::string value;
            for (int j = length(random); j > 0; --j)
                value += alphabet[pick(random)];
            values.push_back(value);
            line += ' ';
            line += QuoteArgument(value);
        }
        auto args = SplitCommandLine(line);
        // Checked before the erase below, which needs an element to remove. The message shows the
        // line that failed.
        QVERIFY2(!args.empty() && args.front() == "wget", line.c_str());
        args.erase(args.begin());
        QVERIFY2(args == values, line.c_str());
    }
}

// Every value of a job reaches Wget as exactly one argument, in the builder's order.
void TestCommandLine::everyValueIsOneArgument()
{
    // The values mix blanks, tabs, quotes and trailing backslashes, each of which would split or
    // join arguments if quoted wrongly. Level keeps its default, so no -l is expected.
    TWgetStartupInfo job = BaseJob();
    job.Recurse = true;
    job.URL = R"(http://h/x y"z\)";
    job.Accept = R"(a b,"c")";
    job.Reject = "\t\\\\";
    job.TargetDir = R"(C:\A B\\)";
    const auto args = SplitCommandLine("wget" + BuildArgumentList(job, true));
    const std::vector<std::string> expected
        = {"wget", "-t", "0", "-nc", "-r", "-A", job.Accept, "-R", job.Reject, "-P", job.TargetDir, job.URL};
    QVERIFY(args == expected);
}

// The vector that Wget receives is what the list the user reads says, for every kind of job.
void TestCommandLine::vectorIsWhatTheListSays_data()
{
    QTest::addColumn<TWgetStartupInfo>("job");
    QTest::addColumn<bool>("useProxy");

    TWgetStartupInfo job = BaseJob();
    QTest::newRow("plain") << job << true;
    job.Recurse = true;
    job.Level = 3;
    job.NoDirectories = true;
    job.FollowFTP = true;
    // A quote left unescaped here would end the value early and turn -O into an argument of its
    // own; the URL below does the same with --execute=x.
    job.Accept = R"(a" -O b)";
    job.Reject = "c d\\";
    job.TargetDir = R"(/t "u\)";
    job.NoHostDirectory = true;
    job.CutDirs = 2;
    job.Overwrite = true;
    job.UseCache = false;
    job.URL = R"(http://h/x" --execute=x -O y)";
    QTest::newRow("every option, hostile values") << job << false;
    job.URL = "-e robots=off";
    QTest::newRow("URL like an option") << job << true;
    job.URL.clear();
    QTest::newRow("empty URL") << job << true;
}

void TestCommandLine::vectorIsWhatTheListSays()
{
    QFETCH(TWgetStartupInfo, job);
    QFETCH(bool, useProxy);
    const TWgetArguments built = BuildWgetArguments(job, useProxy);
    // Both builders must give the same list, and the url field holds the URL as it was set,
    // without quotes.
    QCOMPARE(built.list, BuildArgumentList(job, useProxy));
    QCOMPARE(built.url, job.URL);
    auto args = SplitCommandLine("wget" + built.list);
    args.erase(args.begin());
    QCOMPARE(args, built.argv);
    // An empty URL leaves only a blank in the list and must not become an empty element of the
    // vector; any other URL is the last element, also when "--" comes before it.
    if (job.URL.empty())
        QVERIFY(std::find(built.argv.begin(), built.argv.end(), std::string()) == built.argv.end());
    else
        QCOMPARE(built.argv.back(), job.URL);
}

// Supplies main() with a QCoreApplication, so the tests need no display. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
