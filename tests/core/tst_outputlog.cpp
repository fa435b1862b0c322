/*
 * Checks the log that turns a program's raw terminal output into lines of text. Bytes are appended
 * in pieces of any size, and the log must give the same result wherever a piece ends, even inside
 * a line end, an escape sequence or a UTF-8 character. The tests then read back the finished
 * lines, their running count and the line still being drawn. Two bounds are tested as well: how
 * many lines are kept and how long one line may grow.
 */
#include "core/jobs/OutputLog.h"

#include <QTest>

#include <string>

using namespace Qt::StringLiterals;

class TestOutputLog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhatATerminalShows_data();
    void showsWhatATerminalShows();
    void keepsTheLastLines_data();
    void keepsTheLastLines();
    void cutsAnEndlessLine();
};

void TestOutputLog::showsWhatATerminalShows_data()
{
    QTest::addColumn<QByteArrayList>("pieces"); // as they come from the runner
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("completed");

    QTest::newRow("nothing") << QByteArrayList {} << QByteArray() << 0;
    QTest::newRow("terminal line ends") << QByteArrayList {"a\r\nb\r\n"} << "a\nb\n"_ba << 2;
    QTest::newRow("line being drawn") << QByteArrayList {"a\nhalf"} << "a\nhalf"_ba << 1;
    QTest::newRow("progress redraws its line")
        << QByteArrayList {"x\r\n 10% [=>   ]\r", " 50% [===> ]\r", "100% [=====]\r\n"} << "x\n100% [=====]\n"_ba << 2;
    // A carriage return only goes back to the start of the line; the old text goes when new text
    // is drawn over it.
    QTest::newRow("a redraw cut off keeps the line until it draws") << QByteArrayList {"50%\r"} << "50%"_ba << 0;
    QTest::newRow("\\r and \\n split across pieces") << QByteArrayList {"a\r", "\nb"} << "a\nb"_ba << 1;
    QTest::newRow("escape sequences show nothing")
        << QByteArrayList {"\x1b[K\x1b[1;31mred\x1b[0m\x1b]0;title\x07!\n"} << "red!\n"_ba << 1;
    QTest::newRow("escape split across pieces") << QByteArrayList {"a\x1b", "[", "2K", "b"} << "ab"_ba << 0;
    QTest::newRow("other control bytes dropped, tab kept")
        << QByteArrayList {"a\0b\x07\tc\x7f\n"_ba} << "ab\tc\n"_ba << 1;
    QTest::newRow("UTF-8 kept, split across pieces")
        << QByteArrayList {"\xc3", "\xa9t\xc3\xa9 \xe2\x82", "\xac \xf0\x9f\x98", "\x80"}
        << "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"_ba << 0;
    // C3 is followed by "(", which can't continue it, so it gives one U+FFFD and the bracket
    // stays. C0 AF and ED A0 80 are invalid from their first byte, so each of their five bytes
    // gives its own.
    QTest::newRow("invalid bytes read as U+FFFD")
        << QByteArrayList {"a\xff"
                           "b\xc3(\xc0\xaf\xed\xa0\x80\n"}
        << "a\xef\xbf\xbd"
           "b\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\n"_ba
        << 1;
    // E2 82 is a valid beginning that was cut short, so the two bytes together give one U+FFFD.
    QTest::newRow("sequence cut by a line end") << QByteArrayList {"\xe2\x82\n"} << "\xef\xbf\xbd\n"_ba << 1;
}

void TestOutputLog::showsWhatATerminalShows()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, text);
    QFETCH(int, completed);
    TOutputLog log;
    for (const QByteArray& piece : pieces)
        log.Append(std::string_view(piece.constData(), std::size_t(piece.size())));
    QCOMPARE(QByteArray::fromStdString(log.Text()), text);
    QCOMPARE(log.Completed(), std::uint64_t(completed));
    QCOMPARE(log.Empty(), text.isEmpty());
}

void TestOutputLog::keepsTheLastLines_data()
{
    QTest::addColumn<int>("bound"); // 0: the log's own
    QTest::addColumn<int>("written");
    QTest::newRow("under the bound") << 3 << 2;
    QTest::newRow("at the bound") << 3 << 3;
    QTest::newRow("over the bound") << 3 << 10;
    QTest::newRow("the log's own bound") << 0 << 12'345;
}

void TestOutputLog::keepsTheLastLines()
{
    QFETCH(int, bound);
    QFETCH(int, written);
    TOutputLog log = bound == 0 ? TOutputLog() : TOutputLog(std::size_t(bound));
    // With a bound of 3 and 10 lines written, 3 are kept: "7" to "9". Completed still says 10, as
    // it counts dropped lines too.
    const int kept = std::min(written, bound == 0 ? int(TOutputLog::kMaxLines) : bound);
    for (int i = 0; i < written; ++i)
        log.Append(std::to_string(i) + "\r\n");
    // The unfinished line takes no place among the kept lines and isn't counted as completed.
    log.Append("drawing");
    QCOMPARE(log.Completed(), std::uint64_t(written));
    QCOMPARE(log.Lines().size(), std::size_t(kept));
    QCOMPARE(log.Lines().front(), std::to_string(written - kept));
    QCOMPARE(log.Lines().back(), std::to_string(written - 1));
    QCOMPARE(log.Current(), std::string("drawing"));
}

void TestOutputLog::cutsAnEndlessLine()
{
    TOutputLog log;
    const std::string chunk(1000, 'x');
    // 100,000 bytes without a line end: what exceeds the bound is dropped, and the line is not
    // split into several.
    for (int i = 0; i < 100; ++i)
        log.Append(chunk);
    QCOMPARE(log.Current().size(), TOutputLog::kMaxLineBytes);
    // The line end closes the cut line as a single line, and the next one starts empty.
    log.Append("\nnext");
    QCOMPARE(log.Lines().size(), std::size_t {1});
    QCOMPARE(log.Current(), std::string("next"));
}

QTEST_GUILESS_MAIN(TestOutputLog)
#include "tst_outputlog.moc"
