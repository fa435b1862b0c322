/*
 * Feeds a drop target with fake data objects and checks what it reads, what it answers and what it
 * gives back. The target looks at the listed formats when a drag enters, answers the moves, and
 * fetches a URL at the drop or, if so set, on entering, before its handler runs. Shared counters
 * record each request, delivery, release and destruction, since the target owns and destroys the
 * data objects. Other tests cover the parts underneath: the shortcut reader, the file extension
 * and the drop effect. All tests share one temporary folder and one set of counters, which tests
 * reset where they count.
 */
#include "core/droptarget/DropURLTarget.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
// What a fake source delivers for one clipboard format.
struct Delivery
{
    std::uint16_t cf = 0;
    // The medium that is really delivered, which may differ from the one asked for. That is how a
    // test offers data that is not in memory.
    std::uint32_t tymed = ole::TYMED_HGLOBAL;
    std::string bytes;
    // For file drops. Other formats use `bytes` and leave this empty.
    std::vector<std::string> fileNames;
};
using Deliveries = std::vector<Delivery>;
using Formats = std::vector<TFormatEtc>;

// Held by shared pointer on both sides, so the numbers can still be read after the target has
// destroyed the data object.
struct Counters
{
    int delivered = 0;
    // A medium has to be given back once for each delivery, so in a finished fetch this equals
    // `delivered`.
    int released = 0;
    int destroyed = 0;
    std::map<std::uint16_t, int> asked; // requests for data, by clipboard format
};

// A data object that lists `formats` and delivers `deliveries`, and counts what happens to both.
class FakeDataObject final : public IDropDataObject
{
public:
    FakeDataObject(std::shared_ptr<Counters> counters, Formats formats, Deliveries deliveries)
        : counters_(std::move(counters))
        , formats_(std::move(formats))
        , deliveries_(std::move(deliveries))
    {
    }
    ~FakeDataObject() override { ++counters_->destroyed; }
    FakeDataObject(const FakeDataObject&) = delete;
    FakeDataObject& operator=(const FakeDataObject&) = delete;

    // Makes EnumFormats fail and leave its output alone, which is not the same as an empty list.
    bool enumFails = false;
    // The full requests in the order made. It dies with this object, so tests that hand the object
    // over to a target use the counters instead.
    std::vector<TFormatEtc> asked;

    bool EnumFormats(std::vector<TFormatEtc>& out) override
    {
        if (enumFails)
            return false;
        out = formats_;
        return true;
    }

    // Picks the first delivery with the wanted clipboard format. Medium, index and aspect of the
    // request are not compared, so the caller has to check what medium it gets.
    std::optional<TMedium> GetData(const TFormatEtc& wanted) override
    {
        // Recorded before the search, so requests that find nothing count as asked too.
        asked.push_back(wanted);
        ++counters_->asked[wanted.cfFormat];
        for (const Delivery& d : deliveries_) {
            if (d.cf != wanted.cfFormat)
                continue;
            ++counters_->delivered;
            // A copy for the release function, which may run after this object is destroyed and so
            // must not reach through `this`.
            auto counters = counters_;
            return TMedium {d.tymed, d.bytes, d.fileNames, [counters] { ++counters->released; }};
        }
        // No delivery has this format, even if the object lists it. The two lists are independent
        // on purpose of the tests that offer what they never deliver.
        return std::nullopt;
    }

private:
    std::shared_ptr<Counters> counters_;
    Formats formats_;
    Deliveries deliveries_;
};

// The defaults describe plain content in global memory with index -1. The arguments come in
// another order than the fields, so that the ones tests change most stand first.
TFormatEtc format(std::uint16_t cf, std::uint32_t tymed = ole::TYMED_HGLOBAL, std::int32_t index = -1,
    std::uint32_t aspect = ole::DVASPECT_CONTENT, bool device = false)
{
    return TFormatEtc {cf, device, aspect, index, tymed};
}

std::string bytes(const QByteArray& b)
{
    // The length is passed along so that NUL bytes inside the data survive.
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The header is 18 characters long. The rows below count positions from 1, so after LF and URL the
// = stands at 18 + 1 + 3 + 1 = 23, and after CR LF at 24.
const QByteArray kHeader = "[InternetShortcut]"_ba;
} // namespace

// Qt Test stores table columns as QVariant, which needs these types declared as meta types. The
// declarations have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Deliveries)
Q_DECLARE_METATYPE(Formats)
Q_DECLARE_METATYPE(TDragTypes)
Q_DECLARE_METATYPE(TDropEffect)

class TestDropTarget final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void registeredFormats();
    void hasURLFormat_data();
    void hasURLFormat();
    void sourcesAreAskedInOrder();
    void fetch_data();
    void fetch();
    void shortcutText_data();
    void shortcutText();
    void shortcutFiles_data();
    void shortcutFiles();
    void hugeFileIsReadOnlyInPart();
    void namedPipeIsNotWaitedFor();
    void fileDrop_data();
    void fileDrop();
    void fileExtension_data();
    void fileExtension();
    void dropEffect_data();
    void dropEffect();

    void acceptedDragRunsOnDropAndReleases();
    void dataIsAskedForOnlyAtTheDrop_data();
    void dataIsAskedForOnlyAtTheDrop();
    void refusedDragStaysRefused();
    void failedFetchRefusesOnlyTheEntering();
    void failedFetchAtTheDropStillDrops();
    void leavingAndReenteringRelease();
    void fetchOnDropWhenNotOnEnter();
    void throwingHandlerStillEndsTheDrag();
    void notificationsDuringTheHandlerAreRefused();

private:
    // Ties each object to the shared counters. The test keeps the unique pointer for direct calls
    // or moves it into DragEnter, which then owns the object.
    std::unique_ptr<FakeDataObject> source(Formats formats, Deliveries deliveries = {})
    {
        return std::make_unique<FakeDataObject>(counters_, std::move(formats), std::move(deliveries));
    }

    // One test object serves all slots and rows, so counts would add up from one to the next.
    // Tests that compare them set them to zero first.
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
    QTemporaryDir dir_;
};

// Qt Test runs this before the tests and their tables. The order matters, because the tables
// already use the registered numbers.
void TestDropTarget::initTestCase()
{
    RegisterDropFormats();
    QVERIFY(dir_.isValid());
}

void TestDropTarget::registeredFormats()
{
    const std::uint16_t url = UniformResourceLocatorFormat();
    const std::uint16_t contents = FileContentsFormat();
    // Registered numbers lie in the range Windows keeps for them and never meet a standard format.
    QVERIFY(url >= 0xC000 && contents >= 0xC000);
    QVERIFY(url != contents);
    // Registering again keeps the numbers: data objects made before still carry them.
    RegisterDropFormats();
    // The calls return the same numbers as before, so formats built from the earlier values still
    // match.
    QCOMPARE(UniformResourceLocatorFormat(), url);
    QCOMPARE(FileContentsFormat(), contents);

    // From here on the defaults are checked. Most drag tests build a target and change little, so
    // a changed default would alter what they test.
    const TDropURLTarget target;
    QCOMPARE(target.URLFormatEtc.cfFormat, url);
    QVERIFY(!target.URLFormatEtc.hasTargetDevice);
    QCOMPARE(target.URLFormatEtc.aspect, ole::DVASPECT_CONTENT);
    QCOMPARE(target.URLFormatEtc.index, -1);
    QCOMPARE(target.URLFormatEtc.tymed, ole::TYMED_HGLOBAL);
    QCOMPARE(target.FileContentsFormatEtc.cfFormat, contents);
    QVERIFY(!target.FileContentsFormatEtc.hasTargetDevice);
    QCOMPARE(target.FileContentsFormatEtc.aspect, ole::DVASPECT_CONTENT);
    // Index 0 asks for the first file's contents, whereas the other formats use -1 for the whole
    // of the data.
    QCOMPARE(target.FileContentsFormatEtc.index, 0);
    QCOMPARE(target.FileContentsFormatEtc.tymed, ole::TYMED_HGLOBAL);
    QVERIFY(target.Dragtypes == TDragTypes {TDragType::dtLink});
    QVERIFY(!target.GetDataOnEnter);
    QVERIFY(target.DropWithoutData);
    QVERIFY(target.DroppedURL.empty());
}

void TestDropTarget::hasURLFormat_data()
{
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<bool>("enumFails");
    QTest::addColumn<bool>("expected");
    const std::uint16_t url = UniformResourceLocatorFormat();
    const std::uint16_t contents = FileContentsFormat();
    // Outside the four formats that the target takes, so a drag offering nothing else is refused.
    constexpr std::uint16_t unicodeText = 13;

    QTest::newRow("URL") << Formats {format(url)} << false << true;
    QTest::newRow("FileContents") << Formats {format(contents, ole::TYMED_HGLOBAL, 0)} << false << true;
    QTest::newRow("file drop") << Formats {format(ole::CF_HDROP)} << false << true;
    QTest::newRow("text") << Formats {format(ole::CF_TEXT)} << false << true;
    QTest::newRow("index is not looked at") << Formats {format(contents, ole::TYMED_HGLOBAL, 7)} << false << true;
    // The medium field is a set of flags. It is enough that the global memory bit is among them.
    QTest::newRow("memory among other media")
        << Formats {format(ole::CF_TEXT, ole::TYMED_ISTREAM | ole::TYMED_HGLOBAL | ole::TYMED_FILE)} << false << true;
    // A wanted format is refused when it comes in none but other media, as nothing here would read
    // it.
    QTest::newRow("stream only") << Formats {format(url, ole::TYMED_ISTREAM)} << false << false;
    QTest::newRow("file and storage only")
        << Formats {format(ole::CF_HDROP, ole::TYMED_FILE | ole::TYMED_ISTORAGE)} << false << false;
    QTest::newRow("for a target device") << Formats {format(url, ole::TYMED_HGLOBAL, -1, ole::DVASPECT_CONTENT, true)}
                                         << false << false;
    QTest::newRow("thumbnail aspect") << Formats {format(ole::CF_TEXT, ole::TYMED_HGLOBAL, -1, 2)} << false << false;
    QTest::newRow("another format") << Formats {format(unicodeText)} << false << false;
    QTest::newRow("nothing offered") << Formats {} << false << false;
    // One match anywhere in the list is enough, and entries that do not qualify do no harm.
    QTest::newRow("a qualifying one after others")
        << Formats {format(unicodeText), format(url, ole::TYMED_ISTREAM), format(ole::CF_HDROP)} << false << true;
    // Both listed formats would qualify, so the refusal comes from the failure alone.
    QTest::newRow("failing enumerator") << Formats {format(url), format(ole::CF_TEXT)} << true << false;
}

void TestDropTarget::hasURLFormat()
{
    QFETCH(Formats, formats);
    QFETCH(bool, enumFails);
    QFETCH(bool, expected);
    auto data = source(formats);
    data->enumFails = enumFails;
    TDropURLTarget target;
    QCOMPARE(target.HasURLFormat(*data), expected);
    // The question is answered from the list of formats. Asking for data here could make the
    // source produce it while the drag just passes over.
    QVERIFY(data->asked.empty());
}

void TestDropTarget::sourcesAreAskedInOrder()
{
    // With nothing to deliver, no source ends the search early, so all the requests show up.
    auto data = source({});
    TDropURLTarget target;
    target.DroppedURL = "stale";
    QVERIFY(!target.FetchURL(*data));
    // The old URL is cleared even when the fetch fails, so it cannot be taken for the result of
    // this one.
    QVERIFY(target.DroppedURL.empty());
    // The URL format comes first and the file drop last. FileContents alone is asked for with
    // index 0.
    const std::vector<TFormatEtc> expected = {format(UniformResourceLocatorFormat()), format(ole::CF_TEXT),
        format(FileContentsFormat(), ole::TYMED_HGLOBAL, 0), format(ole::CF_HDROP)};
    // The sizes are compared first, because a failed QCOMPARE leaves the function and so keeps the
    // loop within both lists.
    QCOMPARE(data->asked.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TFormatEtc& a = data->asked[i];
        const TFormatEtc& e = expected[i];
        QCOMPARE(a.cfFormat, e.cfFormat);
        QCOMPARE(a.hasTargetDevice, e.hasTargetDevice);
        QCOMPARE(a.aspect, e.aspect);
        QCOMPARE(a.index, e.index);
        QCOMPARE(a.tymed, e.tymed);
    }
}

void TestDropTarget::fetch_data()
{
    QTest::addColumn<Deliveries>("deliveries");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("url");
    // The position of the source that ended the fetch: 1 for the URL, 2 for text, 3 for
    // FileContents, 4 for the file drop or for nothing found.
    QTest::addColumn<int>("asked"); // how many formats were asked for before the fetch ended
    const std::uint16_t url = UniformResourceLocatorFormat();
    const std::uint16_t contents = FileContentsFormat();

    // The text is delivered first in the list and still loses, so the target's order decides and
    // not the source's.
    QTest::newRow("URL preferred over text")
        << Deliveries {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "other", {}}, {url, ole::TYMED_HGLOBAL, "http://h/a", {}}}
        << true << QByteArray("http://h/a") << 1;
    // The length 15 is 10 for the URL, 1 for the NUL and 4 for the rest. Without it the string
    // would end at the NUL and the row would test nothing.
    QTest::newRow("URL up to its NUL") << Deliveries {{url, ole::TYMED_HGLOBAL, std::string("http://h/b\0junk", 15),
        {}}} << true << QByteArray("http://h/b")
                                       << 1;
    QTest::newRow("text only, whole and untrimmed")
        << Deliveries {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "  two words \r\nand a line\t", {}}} << true
        << QByteArray("  two words \r\nand a line\t") << 2;
    QTest::newRow("text up to its NUL") << Deliveries {{ole::CF_TEXT, ole::TYMED_HGLOBAL, std::string("ab\0cd", 5), {}}}
                                        << true << QByteArray("ab") << 2;
    // Empty text is still a delivery, so the fetch succeeds with no URL and does not go on to the
    // next source.
    QTest::newRow("empty text") << Deliveries {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "", {}}} << true << QByteArray() << 2;
    QTest::newRow("text preferred over FileContents")
        << Deliveries {{contents, ole::TYMED_HGLOBAL, "[InternetShortcut]\nURL=http://h/c", {}},
               {ole::CF_TEXT, ole::TYMED_HGLOBAL, "t", {}}}
        << true << QByteArray("t") << 2;
    QTest::newRow("FileContents, LF") << Deliveries {{contents, ole::TYMED_HGLOBAL,
        "[InternetShortcut]\nURL=http://h/lf\nIconIndex=0\n", {}}}
                                      << true << QByteArray("http://h/lf") << 3;
    QTest::newRow("FileContents, CR LF") << Deliveries {{contents, ole::TYMED_HGLOBAL,
        "[InternetShortcut]\r\nURL=http://h/crlf\r\nIconIndex=0\r\n", {}}}
                                         << true << QByteArray("http://h/crlf") << 3;
    // Not a shortcut: the fetch succeeds with no URL.
    QTest::newRow("FileContents, not a shortcut")
        << Deliveries {{contents, ole::TYMED_HGLOBAL, "just some text that is longer than the header", {}}} << true
        << QByteArray() << 3;
    QTest::newRow("FileContents, short text")
        << Deliveries {{contents, ole::TYMED_HGLOBAL, "short", {}}} << true << QByteArray() << 3;
    QTest::newRow("FileContents preferred over the file drop")
        << Deliveries {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/a.txt"}},
               {contents, ole::TYMED_HGLOBAL, "[InternetShortcut]\nURL=http://h/d", {}}}
        << true << QByteArray("http://h/d") << 3;
    // A format delivered in the wrong medium ends the fetch as a failure. The text behind it would
    // be usable but is not asked for.
    QTest::newRow("URL not in memory ends the fetch")
        << Deliveries {{url, ole::TYMED_ISTREAM, "http://h/e", {}}, {ole::CF_TEXT, ole::TYMED_HGLOBAL, "t", {}}}
        << false << QByteArray() << 1;
    QTest::newRow("text as a file ends the fetch") << Deliveries {{ole::CF_TEXT, ole::TYMED_FILE, "t", {}},
        {contents, ole::TYMED_HGLOBAL, "[InternetShortcut]\nURL=http://h/f", {}}}
                                                   << false << QByteArray() << 2;
    QTest::newRow("file drop in a stream ends the fetch")
        << Deliveries {{ole::CF_HDROP, ole::TYMED_ISTREAM, "", {"/x/a.url"}}} << false << QByteArray() << 4;
    // A file drop needs a first name. Without one the fetch fails, unlike FileContents without a
    // shortcut, which succeeds with no URL.
    QTest::newRow("file drop without names")
        << Deliveries {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {}}} << false << QByteArray() << 4;
    QTest::newRow("file drop of another kind")
        << Deliveries {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/page.html"}}} << false << QByteArray() << 4;
    QTest::newRow("nothing delivered") << Deliveries {{13, ole::TYMED_HGLOBAL, "unicode", {}}} << false << QByteArray()
                                       << 4;
}

void TestDropTarget::fetch()
{
    QFETCH(Deliveries, deliveries);
    QFETCH(bool, result);
    QFETCH(QByteArray, url);
    QFETCH(int, asked);
    *counters_ = {};
    auto data = source({}, deliveries);
    TDropURLTarget target;
    // An old value that has to be gone in the rows that fail as well as in those that succeed.
    target.DroppedURL = "stale";
    QCOMPARE(target.FetchURL(*data), result);
    QCOMPARE(QByteArray::fromStdString(target.DroppedURL), url);
    QCOMPARE(int(data->asked.size()), asked);
    // Only the first delivered medium is used, and it is given back.
    QVERIFY(counters_->delivered <= 1);
    // Holds for failed fetches too: a medium of the wrong kind still has to be released, or the
    // source would leak it.
    QCOMPARE(counters_->released, counters_->delivered);
}

void TestDropTarget::shortcutText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("url");
    const QByteArray lf = kHeader + "\n";
    const QByteArray crlf = kHeader + "\r\n";
    // 309 characters, well past the limit of 250 that the rows below test.
    const QByteArray longURL = "http://h/" + QByteArray(300, 'x');

    QTest::newRow("LF, = at 23") << lf + "URL=http://h/p\nIconIndex=1\n" << true << QByteArray("http://h/p");
    QTest::newRow("CR LF, = at 24") << crlf + "URL=http://h/p\r\nIconIndex=1\r\n" << true << QByteArray("http://h/p");
    QTest::newRow("CR, = at 23") << kHeader + "\rURL=http://h/p\rIconIndex=1" << true << QByteArray("http://h/p");
    // The = has to stand at 23 or 24, whatever the line break is. This row and the one with CR LF
    // and 25 lie just outside on either side.
    QTest::newRow("LF, = at 22") << lf + "UR=http://h/p" << false << QByteArray();
    // The name before the = is not compared, so URLX passes here because its = stands at 24.
    QTest::newRow("LF, = at 24") << lf + "URLX=http://h/p" << true << QByteArray("http://h/p");
    QTest::newRow("CR LF, = at 25") << crlf + "URLX=http://h/p" << false << QByteArray();
    // Four characters after the header put the = at 23 without any line break. The position
    // counts, and the URL then ends at the line break as usual.
    QTest::newRow("= at 23 on the first line")
        << kHeader + "abcd=http://h/one\nURL=two" << true << QByteArray("http://h/one");
    // The first = stands at 19 and the next at 25, so neither falls on an accepted place.
    QTest::newRow("= on the first line too early") << kHeader + "=x\nURL=http://h/p" << false << QByteArray();
    // The = stands at 23 here (18, two line breaks, X, Y, =) and is still refused, because it lies
    // beyond the second line.
    QTest::newRow("= on the third line") << lf + "\nXY=http://h/p" << false << QByteArray();
    QTest::newRow("URL is the last text") << lf + "URL=http://h/end" << true << QByteArray("http://h/end");
    // An empty value is a result, not a failure: the = is in its place and the line ends right
    // after it.
    QTest::newRow("empty URL") << lf + "URL=\nIconIndex=1" << true << QByteArray();
    QTest::newRow("URL keeps blanks and = signs") << lf + "URL= http://h/?a=b \n"
                                                  << true << QByteArray(" http://h/?a=b ");
    QTest::newRow("URL of 250 characters") << lf + "URL=" + longURL.left(250) + "\n" << true << longURL.left(250);
    QTest::newRow("longer URL is cut at 250") << lf + "URL=" + longURL + "\nnext" << true << longURL.left(250);
    // Characters, not bytes: a URL of 250 two-byte characters is kept whole, a longer one is never cut
    // inside a character.
    const QByteArray accents = QString(260, QChar(0xE9)).toUtf8();
    // 260 characters take 520 bytes in UTF-8, so the first 500 bytes are 250 whole characters.
    QTest::newRow("250 two-byte characters") << lf + "URL=" + accents.left(500) + "\n" << true << accents.left(500);
    // One x and 249 two-byte characters make 250 characters in 499 bytes. A cut at 250 bytes would
    // give 125 characters at most and split one of them.
    QTest::newRow("cut at 250 characters, not bytes") << lf + "URL=x" + accents << true << "x" + accents.left(498);
    QTest::newRow("header only") << kHeader << false << QByteArray();
    QTest::newRow("shorter than the header") << QByteArray("[InternetShortcut") << false << QByteArray();
    QTest::newRow("header in lower case") << QByteArray("[internetshortcut]\nURL=http://h/p") << false << QByteArray();
    QTest::newRow("no header") << QByteArray("[Default]\nURL=http://h/pqrstuvwxyz") << false << QByteArray();
    QTest::newRow("blank before the header") << " " + lf + "URL=http://h/p" << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    // The length keeps the NUL in the test data: 4 for URL=, 2 for ab, 1 for the NUL, 2 for cd and
    // 1 for the line break.
    QTest::newRow("NUL ends the URL") << lf + QByteArray("URL=ab\0cd\n", 10) << true << QByteArray("ab");
    // The = stands at 23, a valid place, but the text ends at the NUL before it.
    QTest::newRow("NUL before the =") << lf + QByteArray("UR\0=http://h/p", 14) << false << QByteArray();
    QTest::newRow("NUL in the header") << QByteArray("[Internet\0Shortcut]\nURL=http://h/p", 34) << false
                                       << QByteArray();
}

// One table for the three readers of a shortcut: the text itself, a file of it, and the FileContents
// source, which succeeds with no URL where the text is not a shortcut.
void TestDropTarget::shortcutText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, result);
    QFETCH(QByteArray, url);

    // A value that has to survive a failure: the readers write their output only when they
    // succeed.
    std::string parsed = "kept";
    QCOMPARE(ParseInternetShortcut(bytes(text), parsed), result);
    QCOMPARE(QByteArray::fromStdString(parsed), result ? url : QByteArray("kept"));

    const QString path = dir_.filePath(u"text.url"_s);
    QVERIFY(WriteFileBytes(path, text));
    std::string read = "kept";
    // The file reader has to give the same answer as the parser for the same bytes, NUL bytes and
    // missing line breaks included.
    QCOMPARE(ReadInternetShortcut(path.toStdString(), read), result);
    QCOMPARE(QByteArray::fromStdString(read), result ? url : QByteArray("kept"));

    *counters_ = {};
    auto data = source({}, {{FileContentsFormat(), ole::TYMED_HGLOBAL, bytes(text), {}}});
    TDropURLTarget target;
    // True for all rows, even where the parser refuses the text, because delivered memory counts
    // as fetched.
    QVERIFY(target.FetchURL(*data));
    // Unlike the two readers above, the target does not keep an old value. A refused text leaves
    // the URL empty.
    QCOMPARE(QByteArray::fromStdString(target.DroppedURL), result ? url : QByteArray());
    QCOMPARE(counters_->released, 1);
}

void TestDropTarget::shortcutFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("missing file") << u"missing.url"_s << false << QByteArray();
    // The name ends in .url, so nothing but the kind of the entry can make the reader refuse it.
    QTest::newRow("a directory") << u"folder.url"_s << false << QByteArray();
    QTest::newRow("empty file") << u"empty.url"_s << false << QByteArray();
    QTest::newRow("binary after the URL") << u"binary.url"_s << true << QByteArray("http://h/bin");
    QTest::newRow("binary file") << u"noise.url"_s << false << QByteArray();
    QTest::newRow("unreadable file") << u"locked.url"_s << false << QByteArray();
    QTest::newRow("empty name") << QString() << false << QByteArray();
#ifndef _WIN32
    // This device delivers bytes without end, so a reader that waits for the end of the file would
    // never return.
    QTest::newRow("endless device") << u"/dev/zero"_s << false << QByteArray();
#endif
}

void TestDropTarget::shortcutFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QByteArray, url);
    QDir dir(dir_.path());
    QVERIFY(dir.mkpath(u"folder.url"_s));
    QVERIFY(WriteFileBytes(dir.filePath(u"empty.url"_s), {}));
    QByteArray noise(4096, '\0');
    // The bytes run 37, 74, 111 and so on. As 37 is odd, 256 steps go through all byte values, and
    // the first zero comes at index 255.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i + 1) * 37 % 256);
    QVERIFY(WriteFileBytes(dir.filePath(u"noise.url"_s), noise));
    // The NUL right after the URL ends it. Without one the noise would be read as part of the URL
    // up to its first line break or NUL.
    QVERIFY(
        WriteFileBytes(dir.filePath(u"binary.url"_s), kHeader + "\r\nURL=http://h/bin" + QByteArray(1, '\0') + noise));
    const QString locked = dir.filePath(u"locked.url"_s);
    QVERIFY(WriteFileBytes(locked, kHeader + "\nURL=http://h/secret"));
    // The read right is gone but the write right stays, as the setup runs again for each row and
    // writes this file anew.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // Some accounts, such as root on POSIX systems, may read the file regardless of its
    // permissions. Only the row about this file is skipped then, and the others still run.
    if (QFile(locked).open(QIODevice::ReadOnly) && name == u"locked.url"_s)
        QSKIP("running with rights that read any file");

    // The empty name is passed on as it is. Joined with the folder it would become the folder's
    // path and test another case.
    const QString path = name.isEmpty() || QDir::isAbsolutePath(name) ? name : dir.filePath(name);
    std::string read = "kept";
    QCOMPARE(ReadInternetShortcut(path.toStdString(), read), result);
    QCOMPARE(QByteArray::fromStdString(read), result ? url : QByteArray("kept"));
}

void TestDropTarget::hugeFileIsReadOnlyInPart()
{
    // Four gibibytes, almost all of it a hole: reading it whole would take the memory and the time of that.
    const QString path = dir_.filePath(u"huge.url"_s);
    // 39 bytes of shortcut. After the resize below, the rest of the file reads as zeros.
    QVERIFY(WriteFileBytes(path, kHeader + "\r\nURL=http://h/huge\r\n"));
    std::error_code error;
    // 4 << 30 is 4,294,967,296 bytes, one more than 32 bits can hold. The braces make the shift
    // happen in uintmax_t, where it cannot overflow.
    std::filesystem::resize_file(path.toStdString(), std::uintmax_t {4} << 30, error);
    // Not all file systems allow such a size, which says nothing about the reader, so the test is
    // skipped and not failed.
    if (error)
        QSKIP("the file system has no room for a sparse file of that size");
    std::string url;
    QVERIFY(ReadInternetShortcut(path.toStdString(), url));
    QCOMPARE(url, std::string("http://h/huge"));
}

void TestDropTarget::namedPipeIsNotWaitedFor()
{
#ifdef Q_OS_WIN
    QSKIP("named pipes do not live among the files here");
#else
    // Opening a pipe that no program writes to waits for a writer; a drag passing over the list must not.
    const QByteArray path = QFile::encodeName(dir_.filePath(u"pipe.url"_s));
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    // The reader runs on a thread of its own, so that a blocked open can be noticed here after
    // five seconds instead of hanging the whole test.
    auto read = std::async(std::launch::async, [&path] {
        std::string url = "kept";
        const bool result = ReadInternetShortcut(path.toStdString(), url);
        return std::make_pair(result, url);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the reader go, then fail.
        const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing works only while a reader has the pipe open or waits for
        // it. Closing it again gives the released reader the end of the file.
        if (writer >= 0)
            ::close(writer);
        // The reader uses `path` by reference, so it has to finish before QFAIL leaves this
        // function.
        read.wait();
        QFAIL("the reader waited for a writer of the pipe");
    }
    // A pipe is refused like any other file that holds no shortcut: the result is false and the
    // output keeps its value.
    QCOMPARE(read.get(), std::make_pair(false, std::string("kept")));
#endif
}

void TestDropTarget::fileDrop_data()
{
    QTest::addColumn<QStringList>("names"); // relative to the test folder unless absolute
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("url");
    const QString a = u"a.url"_s;
    QTest::newRow("one shortcut") << QStringList {a} << true << QByteArray("http://h/a");
    QTest::newRow("extension in capitals") << QStringList {u"B.URL"_s} << true << QByteArray("http://h/b");
    // The missing file at the end does not matter, since the first name alone is looked at.
    QTest::newRow("shortcut first, others ignored")
        << QStringList {a, u"c.txt"_s, u"missing.url"_s} << true << QByteArray("http://h/a");
    // The same rule from the other side: the first file is no shortcut, so the good second one is
    // not tried.
    QTest::newRow("shortcut second") << QStringList {u"c.txt"_s, a} << false << QByteArray();
    // The content would parse, but the extension is checked too, so c.txt is refused.
    QTest::newRow("shortcut text under another extension") << QStringList {u"c.txt"_s} << false << QByteArray();
    QTest::newRow("shortcut extension, other text") << QStringList {u"d.url"_s} << false << QByteArray();
    QTest::newRow("missing shortcut") << QStringList {u"missing.url"_s} << false << QByteArray();
    QTest::newRow("extension longer than .url") << QStringList {u"e.urls"_s} << false << QByteArray();
    QTest::newRow("dot only in a Windows folder name") << QStringList {u"C:\\a.b\\file"_s} << false << QByteArray();
    // The folder is called sub.url and the file in it holds a valid shortcut. The extension has to
    // come from the last part of the path, which has none.
    QTest::newRow("dot only in a folder name") << QStringList {u"sub.url/file"_s} << false << QByteArray();
}

void TestDropTarget::fileDrop()
{
    QFETCH(QStringList, names);
    QFETCH(bool, result);
    QFETCH(QByteArray, url);
    const QDir dir(dir_.path());
    QVERIFY(WriteFileBytes(dir.filePath(u"a.url"_s), kHeader + "\r\nURL=http://h/a\r\n"));
    QVERIFY(WriteFileBytes(dir.filePath(u"B.URL"_s), kHeader + "\nURL=http://h/b\n"));
    QVERIFY(WriteFileBytes(dir.filePath(u"c.txt"_s), kHeader + "\nURL=http://h/c\n"));
    QVERIFY(WriteFileBytes(dir.filePath(u"d.url"_s), "not a shortcut at all, but long enough\n"));
    QVERIFY(WriteFileBytes(dir.filePath(u"e.urls"_s), kHeader + "\nURL=http://h/e\n"));
    QVERIFY(dir.mkpath(u"sub.url"_s));
    QVERIFY(WriteFileBytes(dir.filePath(u"sub.url/file"_s), kHeader + "\nURL=http://h/sub\n"));

    std::vector<std::string> files;
    // Names with a backslash are handed over unchanged. Joined with the test folder, C:\a.b\file
    // would no longer be the path that its row describes.
    for (const QString& name : names)
        files.push_back(
            (name.contains('\\'_L1) || QDir::isAbsolutePath(name) ? name : dir.filePath(name)).toStdString());
    *counters_ = {};
    auto data = source({}, {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", files}});
    TDropURLTarget target;
    QCOMPARE(target.FetchURL(*data), result);
    QCOMPARE(QByteArray::fromStdString(target.DroppedURL), url);
    // The medium is given back whether or not the first file turned out to be a shortcut.
    QCOMPARE(counters_->released, 1);
}

void TestDropTarget::fileExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("plain") << u"a.url"_s << u".url"_s;
    QTest::newRow("case kept") << u"a.b.URL"_s << u".URL"_s;
    QTest::newRow("none") << u"file"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // A dot at the very end is an extension of its own, different from having none.
    QTest::newRow("trailing dot") << u"file."_s << u"."_s;
    // A name that consists of an extension alone gives that extension, as nothing is required in
    // front of the dot.
    QTest::newRow("dot file") << u"dir\\.url"_s << u".url"_s;
    QTest::newRow("dot only in a Windows folder") << u"C:\\a.b\\file"_s << QString();
    QTest::newRow("after a drive") << u"C:file.url"_s << u".url"_s;
    // The colon ends a path part just as a backslash does, so the last dot lies in an earlier part
    // and does not count.
    QTest::newRow("dot before a colon") << u"a.b:c"_s << QString();
#ifdef _WIN32
    // On Windows the slash does not separate here, so everything from the last dot on is the
    // extension, slash included.
    QTest::newRow("slash is no folder mark") << u"/a.b/file"_s << u".b/file"_s;
#else
    // Elsewhere the slash separates, so the same input gives no extension. Backslash and colon
    // separate on both, as the shared rows show.
    QTest::newRow("dot only in a folder") << u"/a.b/file"_s << QString();
    QTest::newRow("POSIX folder") << u"/home/u/x.y/link.Url"_s << u".Url"_s;
#endif
}

void TestDropTarget::fileExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QCOMPARE(QString::fromStdString(ExtractFileExt(name.toStdString())), ext);
}

void TestDropTarget::dropEffect_data()
{
    QTest::addColumn<TDragTypes>("allowed");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<TDropEffect>("effect");
    using enum TDragType;
    // Link alone is the default of the target, and with it the keys make no difference.
    const TDragTypes link {dtLink};
    const TDragTypes all {dtCopy, dtMove, dtLink};
    QTest::newRow("link, no keys") << link << false << false << TDropEffect::deLink;
    QTest::newRow("link, Ctrl") << link << true << false << TDropEffect::deLink;
    QTest::newRow("link, Shift") << link << false << true << TDropEffect::deLink;
    QTest::newRow("link, Ctrl+Shift") << link << true << true << TDropEffect::deLink;
    // With all types allowed the keys choose: Shift alone moves, both keys link, and anything else
    // copies.
    QTest::newRow("all, no keys") << all << false << false << TDropEffect::deCopy;
    QTest::newRow("all, Ctrl") << all << true << false << TDropEffect::deCopy;
    QTest::newRow("all, Shift") << all << false << true << TDropEffect::deMove;
    QTest::newRow("all, Ctrl+Shift") << all << true << true << TDropEffect::deLink;
    // No keys asks for a copy, which is not allowed here. Move is then taken before link.
    QTest::newRow("move and link, no keys") << TDragTypes {dtMove, dtLink} << false << false << TDropEffect::deMove;
    QTest::newRow("copy, Shift") << TDragTypes {dtCopy} << false << true << TDropEffect::deCopy;
    // Shift asks for a move, which is not allowed here. Copy is then taken before link.
    QTest::newRow("copy and link, Shift") << TDragTypes {dtCopy, dtLink} << false << true << TDropEffect::deCopy;
    // With nothing allowed there is nothing to fall back on, and the effect is none even with both
    // keys held.
    QTest::newRow("none allowed") << TDragTypes {} << true << true << TDropEffect::deNone;
}

void TestDropTarget::dropEffect()
{
    QFETCH(TDragTypes, allowed);
    QFETCH(bool, ctrl);
    QFETCH(bool, shift);
    QFETCH(TDropEffect, effect);
    QCOMPARE(DropEffectFor(allowed, TKeyState {ctrl, shift}), effect);
}

void TestDropTarget::acceptedDragRunsOnDropAndReleases()
{
    *counters_ = {};
    TDropURLTarget target;
    std::vector<std::pair<TDragType, std::string>> drops;
    // The URL is copied inside the handler, because the target clears it once the handler has
    // returned.
    target.OnDrop = [&](TDragType type) { drops.emplace_back(type, target.DroppedURL); };
    auto data = source({format(UniformResourceLocatorFormat())},
        {{UniformResourceLocatorFormat(), ole::TYMED_HGLOBAL, "http://h/drop", {}}});
    // The target takes over the data object here, so from now on the test can follow it through
    // the counters alone.
    QCOMPARE(target.DragEnter(std::move(data), {}), TDropEffect::deLink);
    QCOMPARE(target.DragOver(TKeyState {true, false}), TDropEffect::deLink);
    QCOMPARE(target.DragOver(TKeyState {false, true}), TDropEffect::deLink);
    // Nothing is read while the drag moves over the list.
    QVERIFY(target.DroppedURL.empty());
    QVERIFY(counters_->asked.empty());
    // The object has to live until the drop, as that is when its data is fetched.
    QCOMPARE(counters_->destroyed, 0);
    QCOMPARE(target.Drop(TKeyState {true, true}), TDropEffect::deLink);
    QCOMPARE(counters_->released, 1);
    QCOMPARE(drops.size(), std::size_t {1});
    QCOMPARE(drops[0].first, TDragType::dtLink);
    QCOMPARE(drops[0].second, std::string("http://h/drop"));
    // After the drop the target is back in its first state, with no URL and no data object, and so
    // takes the next drag afresh.
    QVERIFY(target.DroppedURL.empty());
    QVERIFY(!target.HoldsDataObject());
    QCOMPARE(counters_->destroyed, 1);
    // The data came once, at the drop.
    QCOMPARE(counters_->delivered, 1);
}

void TestDropTarget::dataIsAskedForOnlyAtTheDrop_data()
{
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<Deliveries>("deliveries");
    QTest::addColumn<QByteArray>("url");
    const std::uint16_t url = UniformResourceLocatorFormat();
    const std::uint16_t contents = FileContentsFormat();
    // 1 << 20 is 1,048,576 bytes. A fetch on each move would copy that much every time.
    const std::string big(1 << 20, 'x');
    // A browser's link in every format it has, each a megabyte long.
    QTest::newRow("link in four formats")
        << Formats {format(url), format(ole::CF_TEXT), format(contents, ole::TYMED_HGLOBAL, 0), format(ole::CF_HDROP)}
        << Deliveries {{url, ole::TYMED_HGLOBAL, big, {}}, {ole::CF_TEXT, ole::TYMED_HGLOBAL, big, {}},
               {contents, ole::TYMED_HGLOBAL, big, {}}, {ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/a.url"}}}
        << QByteArray::fromStdString(big);
    // The formats alone get the drag accepted. At the drop all four sources are asked and none
    // answers, yet the handler runs with an empty URL.
    QTest::newRow("formats listed, none delivered")
        << Formats {format(url), format(ole::CF_TEXT), format(contents, ole::TYMED_HGLOBAL, 0), format(ole::CF_HDROP)}
        << Deliveries {} << QByteArray();
    // The search runs through to the file drop, whose file has the wrong extension, so the fetch
    // fails with a medium to give back.
    QTest::newRow("only the last source delivers")
        << Formats {format(url), format(ole::CF_HDROP)}
        << Deliveries {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/a.txt"}}} << QByteArray();
}

void TestDropTarget::dataIsAskedForOnlyAtTheDrop()
{
    QFETCH(Formats, formats);
    QFETCH(Deliveries, deliveries);
    QFETCH(QByteArray, url);
    *counters_ = {};
    TDropURLTarget target;
    std::vector<std::string> drops;
    target.OnDrop = [&](TDragType) { drops.push_back(target.DroppedURL); };
    QCOMPARE(target.DragEnter(source(formats, deliveries), {}), TDropEffect::deLink);
    // The steps go through Ctrl+Shift, no key, Ctrl, Shift and Ctrl again, so all four key states
    // are covered.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(target.DragOver(TKeyState {i % 2 == 0, i % 3 == 0}), TDropEffect::deLink);
    target.DragLeave();
    QVERIFY(counters_->asked.empty());

    // A new data object is needed, since the target has let go of the first one. The counters run
    // on across both.
    QCOMPARE(target.DragEnter(source(formats, deliveries), {}), TDropEffect::deLink);
    QCOMPARE(target.DragOver({}), TDropEffect::deLink);
    QVERIFY(counters_->asked.empty());
    // Dropped: each format is asked for once at the most, and a drop without a URL still opens the editor.
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    QVERIFY(!counters_->asked.empty());
    // Counted by format: asking one source twice would make the program behind the drag produce
    // its data twice.
    for (const auto& [cf, times] : counters_->asked)
        QVERIFY2(times == 1, qPrintable(u"format %1 asked for %2 times"_s.arg(cf).arg(times)));
    QCOMPARE(drops.size(), std::size_t {1});
    QCOMPARE(QByteArray::fromStdString(drops[0]), url);
    QCOMPARE(counters_->released, counters_->delivered);
    QVERIFY(target.DroppedURL.empty());
}

void TestDropTarget::refusedDragStaysRefused()
{
    *counters_ = {};
    TDropURLTarget target;
    int drops = 0;
    target.OnDrop = [&](TDragType) { ++drops; };
    // Shows that entering clears an old URL even if the drag is then refused.
    target.DroppedURL = "stale";
    QCOMPARE(target.DragEnter(source({format(13)}, {{13, ole::TYMED_HGLOBAL, "x", {}}}), {}), TDropEffect::deNone);
    QVERIFY(target.DroppedURL.empty());
    QVERIFY(!target.HoldsDataObject());
    // A refused object is let go at once, not at the leave or the drop, as the target has no more
    // use for it.
    QCOMPARE(counters_->destroyed, 1);
    QCOMPARE(target.DragOver({}), TDropEffect::deNone);
    // A move and a drop after the refusal find no data object and answer none. Neither runs the
    // handler.
    QCOMPARE(target.Drop({}), TDropEffect::deNone);
    QCOMPARE(drops, 0);
    QCOMPARE(counters_->delivered, 0);
}

void TestDropTarget::failedFetchRefusesOnlyTheEntering()
{
    // A file that is not a shortcut: the format is there, the URL is not. The moves that follow answer
    // from the drag types, and a drop runs the handler with no URL.
    *counters_ = {};
    TDropURLTarget target;
    // Moves the fetch from the drop to the entering, so its failure shows up in the effect of
    // DragEnter.
    target.GetDataOnEnter = true;
    std::vector<std::string> urls;
    target.OnDrop = [&](TDragType) { urls.push_back(target.DroppedURL); };
    QCOMPARE(
        target.DragEnter(source({format(ole::CF_HDROP)}, {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/a.txt"}}}), {}),
        TDropEffect::deNone);
    // The formats qualified, so the object is kept although the fetch failed. This sets the case
    // apart from a drag refused for its formats.
    QVERIFY(target.HoldsDataObject());
    QCOMPARE(target.DragOver({}), TDropEffect::deLink);
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    // One run of the handler, with an empty URL. DropWithoutData is on by default and lets this
    // drop through.
    QCOMPARE(urls, std::vector<std::string> {std::string()});
    QCOMPARE(counters_->released, counters_->delivered);
    QCOMPARE(counters_->destroyed, 1);
    // Fetched on entering only.
    QCOMPARE(counters_->asked[ole::CF_HDROP], 1);
}

void TestDropTarget::failedFetchAtTheDropStillDrops()
{
    // The job list's target: the drag is taken from its formats, and a drop whose data gives no URL opens
    // the editor with an empty URL field, as a failed fetch on entering would.
    *counters_ = {};
    TDropURLTarget target;
    std::vector<std::string> urls;
    target.OnDrop = [&](TDragType) { urls.push_back(target.DroppedURL); };
    // The same source as in the test before, but the effect is link, because no data has been
    // looked at yet.
    QCOMPARE(
        target.DragEnter(source({format(ole::CF_HDROP)}, {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/a.txt"}}}), {}),
        TDropEffect::deLink);
    QCOMPARE(target.DragOver({}), TDropEffect::deLink);
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    QCOMPARE(urls, std::vector<std::string> {std::string()});
    QCOMPARE(counters_->released, 1);
    QCOMPARE(counters_->destroyed, 1);

    // A medium that is not a memory block fails the fetch the same way.
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_ISTREAM, "t", {}}}), {}),
        TDropEffect::deLink);
    // The text comes in a stream, so the fetch fails in spite of a matching format, and the
    // handler runs for the second time.
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    QCOMPARE(urls, (std::vector<std::string> {std::string(), std::string()}));
    // Counted over both drags: the unusable stream was released as well.
    QCOMPARE(counters_->released, 2);
}

void TestDropTarget::leavingAndReenteringRelease()
{
    *counters_ = {};
    TDropURLTarget target;
    target.GetDataOnEnter = true; // so that the data taken on entering shows what leaving clears
    const Deliveries text {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "first", {}}};
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, text), {}), TDropEffect::deLink);
    QCOMPARE(target.DroppedURL, std::string("first"));
    target.DragLeave();
    QVERIFY(target.DroppedURL.empty());
    QVERIFY(!target.HoldsDataObject());
    // Leaving destroys the object at once, so nothing of the source stays behind while no drag is
    // on.
    QCOMPARE(counters_->destroyed, 1);

    // A second enter without a leave lets the first data object go.
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, text), {}), TDropEffect::deLink);
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "second", {}}}), {}),
        TDropEffect::deLink);
    // One object from the drag that left and one that the second entering replaced. The third is
    // still held.
    QCOMPARE(counters_->destroyed, 2);
    QCOMPARE(target.DroppedURL, std::string("second"));
    target.DragLeave();
    // Now all three objects are gone, one for each DragEnter.
    QCOMPARE(counters_->destroyed, 3);
    QCOMPARE(counters_->released, counters_->delivered);
}

void TestDropTarget::fetchOnDropWhenNotOnEnter()
{
    *counters_ = {};
    TDropURLTarget target;
    target.GetDataOnEnter = false;
    // The strict setting: a drop whose fetch fails is refused and its handler does not run.
    target.DropWithoutData = false;
    std::string dropped;
    target.OnDrop = [&](TDragType) { dropped = target.DroppedURL; };
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "late", {}}}), {}),
        TDropEffect::deLink);
    // The drag was accepted from its formats alone. With GetDataOnEnter off, nothing is delivered
    // before the drop.
    QCOMPARE(counters_->delivered, 0);
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    QCOMPARE(dropped, std::string("late"));
    QCOMPARE(counters_->released, 1);

    // Fetched on the drop, a failure drops nothing.
    dropped = "none";
    // Entering still answers link, because the wrong extension of the file comes to light only
    // when the data is fetched.
    QCOMPARE(
        target.DragEnter(source({format(ole::CF_HDROP)}, {{ole::CF_HDROP, ole::TYMED_HGLOBAL, "", {"/x/y.txt"}}}), {}),
        TDropEffect::deLink);
    // The effect tells the source that nothing was taken, and the value below shows that the
    // handler did not run.
    QCOMPARE(target.Drop({}), TDropEffect::deNone);
    QCOMPARE(dropped, std::string("none"));
    // The data object is let go after the refused drop just as after the good one.
    QCOMPARE(counters_->destroyed, 2);
}

void TestDropTarget::throwingHandlerStillEndsTheDrag()
{
    *counters_ = {};
    TDropURLTarget target;
    target.OnDrop = [](TDragType) { throw std::runtime_error("handler failed"); };
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "t", {}}}), {}),
        TDropEffect::deLink);
    // The exception reaches the caller of Drop, and the cleaning up has to happen on its way out.
    // Otherwise the object and the URL would stay until another drag.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, target.Drop({}));
    QVERIFY(target.DroppedURL.empty());
    QCOMPARE(counters_->destroyed, 1);
    // The target takes the next drag.
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "u", {}}}), {}),
        TDropEffect::deLink);
}

void TestDropTarget::notificationsDuringTheHandlerAreRefused()
{
    *counters_ = {};
    TDropURLTarget target;
    // The answers given inside the handler are collected and compared later, since a failed
    // QCOMPARE would leave only the lambda and not the test.
    std::vector<TDropEffect> inside;
    std::string urlAfter;
    target.OnDrop = [&](TDragType) {
        // An accepted entering would replace the data object and URL of the drop that is still
        // being handled. It is refused, and the nested object is destroyed.
        inside.push_back(
            target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "nested", {}}}), {}));
        inside.push_back(target.DragOver({}));
        target.DragLeave();
        inside.push_back(target.Drop({}));
        // Read after all four nested calls, so it shows that none of them, the leave included,
        // cleared or replaced the URL.
        urlAfter = target.DroppedURL;
    };
    QCOMPARE(target.DragEnter(source({format(ole::CF_TEXT)}, {{ole::CF_TEXT, ole::TYMED_HGLOBAL, "outer", {}}}), {}),
        TDropEffect::deLink);
    // The nested calls do not change the answer of the outer drop either.
    QCOMPARE(target.Drop({}), TDropEffect::deLink);
    QCOMPARE(inside, (std::vector<TDropEffect> {TDropEffect::deNone, TDropEffect::deNone, TDropEffect::deNone}));
    QCOMPARE(urlAfter, std::string("outer"));
    // The outer object and the nested one, each destroyed once.
    QCOMPARE(counters_->destroyed, 2);
}

// Runs without a GUI: the target is driven by direct calls, so no window and no real drag are
// needed.
QTEST_GUILESS_MAIN(TestDropTarget)
#include "tst_droptarget.moc"
