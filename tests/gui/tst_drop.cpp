/*
 * Tests how links, files and text dragged onto the job list become a URL in the download editor
 * and then a job. Builders in the anonymous namespace assemble drag data as raw format names and
 * bytes, which the two data tables pair with expected results. One table feeds TDropURLTarget
 * directly; the other sends Qt drag events to the list's viewport and drives the modal editor that
 * follows. The temporary folder and its shortcut files are made once for the whole run, while
 * init() and cleanup() build and tear down the windows around each row. Read counts in the mime
 * data show that nothing is fetched before the drop.
 */
#include "core/settings/ProgramSettings.h"
#include "gui/droptarget/QtDropAdapter.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/editor/TimeEdit.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/RawMimeData.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
// The formats of one drag, in the order the source lists them.
struct MimeParts
{
    // A list of pairs, not a map, because the listing order is part of what the rows test: some
    // put the format that must win last.
    QList<std::pair<QString, QByteArray>> parts;

    // Returns the object itself so calls can be chained on a temporary; the builders that return
    // such a chain by value copy the parts out before the temporary dies.
    MimeParts& add(const QString& format, const QByteArray& data)
    {
        parts.append({format, data});
        return *this;
    }
    // Each call gives a new object owned by the caller. It has to outlive the events and the
    // TMimeDataObject made from it, since those are given a plain pointer to it.
    std::unique_ptr<TRawMimeData> make() const { return std::make_unique<TRawMimeData>(parts); }
};

// Writes each UTF-16 code unit as two bytes, low byte first unless bigEndian is set, and appends
// no terminator. 'h' (0x0068) becomes 68 00, or 00 68 in big-endian.
QByteArray Utf16(const QString& text, bool bigEndian = false, bool bom = false)
{
    QByteArray out;
    const auto put = [&](char16_t c) {
        const char hi = char(c >> 8);
        const char lo = char(c & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    };
    // The mark goes through the same byte swap as the text, so it comes out as FF FE in
    // little-endian and FE FF in big-endian.
    if (bom)
        put(u'\xFEFF');
    for (const QChar c : text)
        put(c.unicode());
    return out;
}

const QString kMozURL = u"text/x-moz-url"_s;
const QString kNetscapeURL = u"_NETSCAPE_URL"_s;
const QString kURIList = u"text/uri-list"_s;
const QString kPlainText = u"text/plain"_s;

// What Firefox offers for a link on X11.
MimeParts FirefoxLink(const QString& url, const QByteArray& encoded)
{
    // The first format holds the URL as UTF-16, a line feed and the page title; the other two hold
    // the encoded form. Callers can pass two different spellings and tell from the result which
    // format was read.
    return MimeParts()
        .add(kMozURL, Utf16(url + u"\nExample page"_s))
        .add(kURIList, encoded + "\r\n")
        .add(kPlainText, encoded);
}

// What Chromium offers for a link on X11.
MimeParts ChromiumLink(const QByteArray& url)
{
    // Only _NETSCAPE_URL carries a title after the URL, so a reader that takes it must cut at the
    // line feed.
    return MimeParts().add(kURIList, url).add(kPlainText, url).add(kNetscapeURL, url + "\nExample page");
}

QByteArray FileURL(const QString& path)
{
    // Encoding matters for names with blanks: "my link.URL" ends up as "my%20link.URL" in the
    // list, while the plain text beside it keeps the blank.
    return QUrl::fromLocalFile(path).toEncoded();
}

// What a file manager offers for its files: the list of URLs and, as text, their paths.
MimeParts FileManager(const QStringList& paths)
{
    QByteArray list;
    QStringList text;
    for (const QString& path : paths) {
        // Every list entry ends in CR LF, whereas the paths in the text are only separated by LF;
        // for a single file the text is exactly its path.
        list += FileURL(path) + "\r\n";
        text << path;
    }
    return MimeParts().add(kURIList, list).add(kPlainText, text.join('\n'_L1).toUtf8());
}

QString WindowsMime(const char* name)
{
    return TMimeDataObject::WindowsFormatName(name);
}

// Serves both as file content and as the Windows FileContents format, so the same URL is expected
// whichever way the shortcut arrives.
const QByteArray kShortcut = "[InternetShortcut]\r\nURL=http://example.org/from-shortcut\r\n"_ba;

// The same file named with the host that means this machine.
QByteArray LocalhostURL(const QString& path)
{
    return FileURL(path).replace("file://", "file://localhost");
}

// A name in Latin-1, as an older system or a foreign disk has them: its bytes are not UTF-8.
const QByteArray kLatin1Name = "caf\xE9.url"_ba;
} // namespace

// Lets MimeParts be a column type in the data tables. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(MimeParts)

class TestDrop final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

#ifdef Q_OS_WIN
    void formatsAreTheSystemsRegisteredOnes();
#endif
    void mimeData_data();
    void mimeData();
    void dropFlows_data();
    void dropFlows();
    void failingJobShowsTheErrorAndEndsTheDrag();
    void leavingReleasesTheDrag();
    void revokedListTakesNoDrops();

private:
    // What the list answered at each stage of one drag. A stage that is not reached keeps its
    // default, so a drag refused while moving reports drop as false and dropAction as
    // IgnoreAction.
    struct Answers
    {
        bool enter = false;
        bool move = false;
        bool drop = false;
        Qt::DropAction enterAction = Qt::IgnoreAction;
        Qt::DropAction dropAction = Qt::IgnoreAction;
        // The action Qt itself derives from the possible actions and the pressed keys, before the
        // list has a say.
        Qt::DropAction proposed = Qt::IgnoreAction;
        int readsBeforeDrop = 0; // reads of the mime data while the drag entered and moved
    };
    // Enters, moves over and drops on the job list as Qt delivers a drag, whatever the answers were.
    Answers DragAndDrop(const TRawMimeData& mime, Qt::DropActions possible, Qt::KeyboardModifiers keys);
    // Runs `flow`; if the editor opens, `inside` acts on it and it is closed with OK or Cancel. Gives the
    // URL it opened with, or nothing when it did not open.
    void WithEditor(std::optional<QString>& shown, const std::function<void()>& flow, bool ok,
        const std::function<void(TfrmDownloadOptions&)>& inside = {});
    QString Path(const QString& name) const
    {
        return QDir(dir_.path()).filePath(name);
    }
    // Joined as bytes because the name cannot pass through QString: 0xE9 followed by '.' is not
    // valid UTF-8 and would not survive the conversion.
    QByteArray Latin1Path() const
    {
        return QFile::encodeName(dir_.path()) + '/' + kLatin1Name;
    }

    // Lives as long as the test object, so the paths put into the data tables stay valid for every
    // row.
    QTemporaryDir dir_;
    TMainWindowFixture fx_;
    // Set once in initTestCase() and handed to each editor that init() makes.
    dt::TFormatSettings formats_;
};

void TestDrop::initTestCase()
{
    // Runs once, ahead of every window and data table; on Windows the registered numbers are
    // checked in formatsAreTheSystemsRegisteredOnes().
    RegisterDropFormats();
    formats_ = dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM");
    QVERIFY(dir_.isValid());
    QVERIFY(WriteFileBytes(Path(u"link.url"_s), kShortcut));
    QVERIFY(WriteFileBytes(Path(u"my link.URL"_s), "[InternetShortcut]\nURL=http://example.org/spaced\n"));
    // Same bytes as link.url under another extension: the rows that expect no URL from it show
    // that the file's name decides, not its content.
    QVERIFY(WriteFileBytes(Path(u"notes.txt"_s), kShortcut));
#ifndef Q_OS_WIN
    // Opened with the system call because the name exists only as bytes. Mode 0600 is enough, as
    // the same user reads it back.
    const int fd = ::open(Latin1Path().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    // Its URL differs from those in the other files, so a row that expects it proves that this
    // very file was found and read.
    const QByteArray content("[InternetShortcut]\nURL=http://example.org/latin1\n");
    // A short write counts as a failure too; both sides are ssize_t because QCOMPARE wants one
    // type.
    QCOMPARE(::write(fd, content.constData(), std::size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
#endif
}

void TestDrop::cleanupTestCase()
{
#ifndef Q_OS_WIN
    // The temporary folder's own removal goes by names as text and cannot name this one.
    ::unlink(Latin1Path().constData());
#endif
}

void TestDrop::init()
{
    // The second path is the default target folder, which later checks expect in the editor and in
    // the new job.
    fx_.Make(TProgramSettingsValues {"/usr/bin", "/srv/downloads", true});
    fx_.MakeEditor(formats_);
    QVERIFY(fx_.Show());
}

void TestDrop::cleanup()
{
    fx_.Reset();
    // A dialog still open here would block or swallow the events of the next row, so it is
    // reported against the row that left it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

TestDrop::Answers TestDrop::DragAndDrop(const TRawMimeData& mime, Qt::DropActions possible, Qt::KeyboardModifiers keys)
{
    // In an item view the viewport, not the view itself, is the widget under the mouse, so drag
    // events are addressed to it.
    QWidget* viewport = fx_.Main()->lstvURL->viewport();
    const QPoint at = viewport->rect().center();
    Answers answers;
    QDragEnterEvent enter(at, possible, &mime, Qt::LeftButton, keys);
    // Kept to compare with the action the list chooses; dropFlows() expects this one when the
    // source does not offer a link.
    answers.proposed = enter.proposedAction();
    // sendEvent() returns only after the handlers have run, so the answers can be read from the
    // event right away. The enter has to come first, because it is what makes the widget the
    // target of the drag.
    QApplication::sendEvent(viewport, &enter);
    answers.enter = enter.isAccepted();
    answers.enterAction = enter.dropAction();
    QDragMoveEvent move(at, possible, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &move);
    answers.move = move.isAccepted();
    // Taken between the move and the drop, since the drop is the first stage allowed to read data.
    answers.readsBeforeDrop = mime.Reads();
    if (!answers.move) {
        // Qt ends the drag here for this widget.
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return answers;
    }
    // Built only after an accepted move, as in a real drag; a refused one has returned above with
    // the drop fields untouched.
    QDropEvent drop(QPointF(at), possible, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
    answers.drop = drop.isAccepted();
    answers.dropAction = drop.dropAction();
    return answers;
}

void TestDrop::WithEditor(std::optional<QString>& shown, const std::function<void()>& flow, bool ok,
    const std::function<void(TfrmDownloadOptions&)>& inside)
{
    // Clears any earlier value, so that an empty optional afterwards means the editor did not
    // open. That is a valid outcome here, hence ModalOpening::Optional below.
    shown.reset();
    // A failed check is reported where it happened; the editor is closed either way.
    static_cast<void>(DriveModal(
        fx_.Editor(), flow,
        [&] {
            // Captured before `inside` runs, so edits made there do not change the URL that is
            // reported.
            shown = fx_.Editor()->edtURL->text();
            if (inside)
                inside(*fx_.Editor());
            // A failed QCOMPARE in `inside` returns from that function only, so the failure is
            // looked up here before a button is pressed. The visibility check covers an `inside`
            // that closed the editor itself.
            if (!QTest::currentTestFailed() && fx_.Editor()->isVisible())
                (ok ? fx_.Editor()->btnAdd : fx_.Editor()->btnClose)->click();
        },
        ModalOpening::Optional));
}

void TestDrop::mimeData_data()
{
    // hasFormat is the answer from the format names alone, fetched is what FetchURL() returns, and
    // url is what DroppedURL holds afterwards, as UTF-8. The first two can differ: a format may be
    // offered and yet yield nothing.
    QTest::addColumn<MimeParts>("mime");
    QTest::addColumn<bool>("hasFormat");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QByteArray>("url");

    // The URL exactly as the browser wrote it: neither encoded nor decoded nor lower-cased.
    const QString raw = u"HTTP://Example.org/a b/%7Euser?q=1#top"_s;
    // The list and the text hold the encoded spelling, so getting the raw one back proves that
    // x-moz-url was read.
    QTest::newRow("Firefox link") << FirefoxLink(raw, "http://example.org/a%20b/~user?q=1#top") << true << true
                                  << raw.toUtf8();
    const QString nonAscii = u"http://example.org/stra\u00DFe/\u65E5\u672C"_s;
    QTest::newRow("Firefox link, not ASCII")
        << FirefoxLink(nonAscii, QUrl(nonAscii).toEncoded()) << true << true << nonAscii.toUtf8();
    QTest::newRow("x-moz-url big-endian with mark") << MimeParts().add(kMozURL, Utf16(u"http://h/be\nt"_s, true, true))
                                                    << true << true << QByteArray("http://h/be");
    QTest::newRow("x-moz-url little-endian with mark")
        << MimeParts().add(kMozURL, Utf16(u"http://h/le\nt"_s, false, true)) << true << true
        << QByteArray("http://h/le");
    // Qt on X11 hands x-moz-url on already turned into UTF-8.
    QTest::newRow("x-moz-url in UTF-8") << MimeParts().add(kMozURL, "http://h/u8\nTitle") << true << true
                                        << QByteArray("http://h/u8");
    // A single byte cannot hold a UTF-16 unit, so it has to be taken as 8-bit text.
    QTest::newRow("x-moz-url of one character") << MimeParts().add(kMozURL, "x") << true << true << QByteArray("x");
    // %41 stands for 'A' and must stay as written; the title after the line feed must not appear.
    QTest::newRow("Chromium link") << ChromiumLink("https://example.org/chromium?a=%41") << true << true
                                   << QByteArray("https://example.org/chromium?a=%41");
    // The formats are added in the reverse of their precedence, so a reader that took the first
    // one listed would fail.
    QTest::newRow("x-moz-url before _NETSCAPE_URL before the list") << MimeParts()
                                                                           .add(kURIList, "http://h/list\r\n")
                                                                           .add(kNetscapeURL, "http://h/netscape\nt")
                                                                           .add(kMozURL, Utf16(u"http://h/moz\nt"_s))
                                                                    << true << true << QByteArray("http://h/moz");
    QTest::newRow("_NETSCAPE_URL before the list")
        << MimeParts().add(kURIList, "http://h/list\r\n").add(kNetscapeURL, "http://h/netscape\nt") << true << true
        << QByteArray("http://h/netscape");
    QTest::newRow("empty x-moz-url gives way") << MimeParts().add(kMozURL, {}).add(kURIList, "http://h/list\r\n")
                                               << true << true << QByteArray("http://h/list");
    // A file URL in a browser format is passed over as long as another format has a web address,
    // here an ftp one.
    QTest::newRow("file x-moz-url gives way to a web URL")
        << MimeParts().add(kMozURL, Utf16(u"file:///tmp/x.html\nx"_s)).add(kNetscapeURL, "ftp://h/f\nf") << true << true
        << QByteArray("ftp://h/f");
    QTest::newRow("list: comments, blank lines and blanks skipped")
        << MimeParts().add(kURIList, "# from a browser\r\n\r\n  http://h/first \r\nhttp://h/second\r\n") << true << true
        << QByteArray("http://h/first");
    QTest::newRow("list with LF only") << MimeParts().add(kURIList, "#c\nhttp://h/lf\n") << true << true
                                       << QByteArray("http://h/lf");
    QTest::newRow("list: a web URL after a file")
        << MimeParts().add(kURIList, FileURL(Path(u"link.url"_s)) + "\r\nhttp://h/web\r\n") << true << true
        << QByteArray("http://h/web");
    // A line that is neither a comment nor a file is passed on unchanged, leaving it to the user
    // to correct it in the editor.
    QTest::newRow("malformed list") << MimeParts().add(kURIList, "::not a url::\r\n") << true << true
                                    << QByteArray("::not a url::");
    // Offered by name, empty in fact: what the list holds shows only when it is read.
    QTest::newRow("empty list") << MimeParts().add(kURIList, {}) << true << false << QByteArray();
    QTest::newRow("comments only") << MimeParts().add(kURIList, "# nothing\r\n#\r\n") << true << false << QByteArray();

    const QString link = Path(u"link.url"_s);
    // The plain text is only the path of the listed file, so it does not count as text of its own
    // and the shortcut is opened instead.
    QTest::newRow("file manager, shortcut")
        << FileManager({link}) << true << true << QByteArray("http://example.org/from-shortcut");
    // Covers two things at once: %20 in the URL must be decoded to find the file, and the
    // extension must match regardless of case.
    QTest::newRow("file manager, blank and capitals in the name")
        << FileManager({Path(u"my link.URL"_s)}) << true << true << QByteArray("http://example.org/spaced");
    QTest::newRow("file manager, text is the URL")
        << MimeParts().add(kURIList, FileURL(link)).add(kPlainText, FileURL(link)) << true << true
        << QByteArray("http://example.org/from-shortcut");
    // The first file alone decides. A shortcut further down the list is not searched for, and the
    // two paths in the text are not taken as a URL either.
    QTest::newRow("file manager, shortcut second")
        << FileManager({Path(u"notes.txt"_s), link}) << true << false << QByteArray();
    QTest::newRow("file manager, not a shortcut")
        << FileManager({Path(u"notes.txt"_s)}) << true << false << QByteArray();
    QTest::newRow("file manager, localhost URL") << MimeParts().add(kURIList, LocalhostURL(link) + "\r\n") << true
                                                 << true << QByteArray("http://example.org/from-shortcut");
    // The text must be recognised as the path of the listed file even though the URL names a host.
    QTest::newRow("file manager, localhost URL and the path as text")
        << MimeParts().add(kURIList, LocalhostURL(link) + "\r\n").add(kPlainText, link.toUtf8()) << true << true
        << QByteArray("http://example.org/from-shortcut");
#ifndef Q_OS_WIN
    // Slashes are excluded from the escaping, so only other bytes change: 0xE9 becomes %E9.
    // Decoding has to yield that byte again, not a UTF-8 character.
    QTest::newRow("file manager, name not UTF-8, escaped")
        << MimeParts().add(kURIList, "file://" + Latin1Path().toPercentEncoding("/") + "\r\n") << true << true
        << QByteArray("http://example.org/latin1");
    QTest::newRow("file manager, name not UTF-8, raw bytes") << MimeParts().add(kURIList,
        "file://" + Latin1Path() + "\r\n") << true << true << QByteArray("http://example.org/latin1");
#endif
    QTest::newRow("file URL without a path")
        << MimeParts().add(kURIList, "file://\r\n") << true << false << QByteArray();
    // Text of its own is text, and text comes before files.
    QTest::newRow("files with other text") << MimeParts().add(kURIList, FileURL(link)).add(kPlainText, "look at this")
                                           << true << true << QByteArray("look at this");

    // Plain text keeps its blanks and line feeds, unlike the browser formats, where everything
    // after the first line is dropped.
    QTest::newRow("plain text, whole") << MimeParts().add(kPlainText, "  some words\nand more ") << true << true
                                       << QByteArray("  some words\nand more ");
    QTest::newRow("plain text, UTF-8 charset")
        << MimeParts().add(u"text/plain;charset=utf-8"_s, "caf\xC3\xA9") << true << true << QByteArray("caf\xC3\xA9");
    // The explicit length of 6 keeps both NUL bytes in the data; the text ends at the first one,
    // leaving "ab".
    QTest::newRow("plain text with NUL bytes")
        << MimeParts().add(kPlainText, QByteArray("ab\0cd\0", 6)) << true << true << QByteArray("ab");
    // Empty plain text counts as fetched with an empty URL, whereas an empty list counts as not
    // fetched.
    QTest::newRow("empty plain text") << MimeParts().add(kPlainText, {}) << true << true << QByteArray();
    QTest::newRow("an image") << MimeParts().add(u"image/png"_s, "\x89PNG\r\n") << false << false << QByteArray();
    QTest::newRow("nothing") << MimeParts() << false << false << QByteArray();

    // Twelve bytes: the eleven characters of the URL and its terminating NUL, which must not end
    // up in the result.
    QTest::newRow("Windows URL") << MimeParts().add(
        WindowsMime("UniformResourceLocator"), QByteArray("http://win/\0", 12))
                                 << true << true << QByteArray("http://win/");
    QTest::newRow("Windows URL before x-moz-url") << MimeParts()
                                                         .add(kMozURL, Utf16(u"http://h/moz\nt"_s))
                                                         .add(WindowsMime("UniformResourceLocator"), "http://win/")
                                                  << true << true << QByteArray("http://win/");
    QTest::newRow("Windows shortcut contents, first item")
        << MimeParts().add(WindowsMime("FileContents") + u";index=0"_s, kShortcut) << true << true
        << QByteArray("http://example.org/from-shortcut");
    QTest::newRow("Windows shortcut contents") << MimeParts().add(WindowsMime("FileContents"), kShortcut) << true
                                               << true << QByteArray("http://example.org/from-shortcut");
    // The contents are accepted by name and the fetch succeeds, but with no URL entry to be found
    // the result is empty.
    QTest::newRow("Windows contents that are no shortcut")
        << MimeParts().add(WindowsMime("FileContents") + u";index=0"_s, "PK\x03\x04 zip data") << true << true
        << QByteArray();
#ifdef Q_OS_WIN
    // Both formats are 8-bit text in the system's code page (1252 under Wine): é is one byte, 0xE9.
    QTest::newRow("Windows URL in the code page")
        << MimeParts().add(WindowsMime("UniformResourceLocator"), QByteArray("http://h/caf\xE9\0junk", 18)) << true
        << true << QByteArray("http://h/caf\xC3\xA9");
    QTest::newRow("Windows shortcut contents in the code page")
        << MimeParts().add(
               WindowsMime("FileContents") + u";index=0"_s, "[InternetShortcut]\r\nURL=http://h/\xE9t\xE9\r\n")
        << true << true << QByteArray("http://h/\xC3\xA9t\xC3\xA9");
    // What Qt makes of Explorer's CF_HDROP: file URLs, named here with the drive and forward slashes.
    QTest::newRow("Explorer file drop, path as text")
        << MimeParts().add(kURIList, FileURL(link) + "\r\n").add(kPlainText, QDir::toNativeSeparators(link).toUtf8())
        << true << true << QByteArray("http://example.org/from-shortcut");
#endif
    // Only the first item is of use, so index=1 is turned down by its name, before its perfectly
    // good shortcut is looked at.
    QTest::newRow("Windows contents, second item only")
        << MimeParts().add(WindowsMime("FileContents") + u";index=1"_s, kShortcut) << false << false << QByteArray();
}

#ifdef Q_OS_WIN
void TestDrop::formatsAreTheSystemsRegisteredOnes()
{
    // Registered at start-up: Windows hands out one number per name, the same in every program, from the
    // range of registered formats.
    const auto registered = [](const char* name) { return static_cast<std::uint16_t>(RegisterClipboardFormatA(name)); };
    QCOMPARE(UniformResourceLocatorFormat(), registered("UniformResourceLocator"));
    QCOMPARE(FileContentsFormat(), registered("FileContents"));
    // Registered formats run from 0xC000 to 0xFFFF. A failed registration gives 0, which would
    // slip through the comparisons above if both sides had failed.
    QVERIFY(UniformResourceLocatorFormat() >= 0xC000 && FileContentsFormat() >= 0xC000);
    QVERIFY(UniformResourceLocatorFormat() != FileContentsFormat());
}
#endif

void TestDrop::mimeData()
{
    QFETCH(MimeParts, mime);
    QFETCH(bool, hasFormat);
    QFETCH(bool, fetched);
    QFETCH(QByteArray, url);
    const auto data = mime.make();
    // Declared after the data it points to and therefore destroyed before it.
    TMimeDataObject object(data.get());
    TDropURLTarget target;
    QCOMPARE(target.HasURLFormat(object), hasFormat);
    // The formats are told from their names alone.
    QCOMPARE(data->Reads(), 0);
    // Rows that fetch nothing expect an empty URL, so a leftover value here shows whether
    // FetchURL() clears the old one.
    target.DroppedURL = "stale";
    QCOMPARE(target.FetchURL(object), fetched);
    QCOMPARE(QByteArray::fromStdString(target.DroppedURL), url);
    // Text from ReadAgain() means some format was read more than once; it is printed as the
    // failure message.
    QVERIFY2(data->ReadAgain().isEmpty(), qPrintable(data->ReadAgain()));
}

// How the job list answers the entering of a drag.
enum class Entering
{
    Refused,
    Taken
};
// Needed for the enum to serve as a column type in the table below.
Q_DECLARE_METATYPE(Entering)

void TestDrop::dropFlows_data()
{
    QTest::addColumn<MimeParts>("mime");
    // Actions and keys travel as plain integers and are turned back into Qt flags in dropFlows().
    QTest::addColumn<int>("possible"); // Qt::DropActions
    QTest::addColumn<int>("keys"); // Qt::KeyboardModifiers
    QTest::addColumn<Entering>("entering");
    QTest::addColumn<QString>("editorURL"); // the editor opens unless the drag is refused
    QTest::addColumn<bool>("ok");
    const int all = int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    const int none = int(Qt::NoModifier);
    const auto taken = Entering::Taken;

    const MimeParts firefox = FirefoxLink(u"https://example.org/ff"_s, "https://example.org/ff");
    QTest::newRow("Firefox, OK") << firefox << all << none << taken << u"https://example.org/ff"_s << true;
    // Same drag as above, but closed with Cancel: the editor still shows the URL and no job may
    // appear.
    QTest::newRow("Firefox, Cancel") << firefox << all << none << taken << u"https://example.org/ff"_s << false;
    QTest::newRow("Chromium with Ctrl and Shift")
        << ChromiumLink("https://example.org/cr") << all << int(Qt::ControlModifier | Qt::ShiftModifier) << taken
        << u"https://example.org/cr"_s << true;
    // Ctrl alone asks Qt for a copy, yet the link action is expected, because it is among the
    // possible ones and the list prefers it.
    QTest::newRow("Chromium with Ctrl") << ChromiumLink("https://example.org/cr") << all << int(Qt::ControlModifier)
                                        << taken << u"https://example.org/cr"_s << true;
    QTest::newRow("file manager, shortcut")
        << FileManager({Path(u"link.url"_s)}) << all << none << taken << u"http://example.org/from-shortcut"_s << true;
    // Longer than a line edit takes by default.
    const QByteArray longURL = "http://example.org/" + QByteArray(40000, 'x');
    // The whole URL is 40019 characters, beyond the 32767 that QLineEdit allows unless told
    // otherwise; a truncated one would fail the comparison.
    QTest::newRow("URL of 40000 characters")
        << ChromiumLink(longURL) << all << none << taken << QString::fromLatin1(longURL) << true;
    QTest::newRow("plain text") << MimeParts().add(kPlainText, "ftp://example.org/pub/") << all << none << taken
                                << u"ftp://example.org/pub/"_s << true;
    // The explicit length of 12 keeps the NUL and the 'y' behind it; the editor must show only
    // what comes before them.
    QTest::newRow("NUL bytes in the text") << MimeParts().add(kPlainText, QByteArray("http://h/x\0y", 12)) << all
                                           << none << taken << u"http://h/x"_s << true;
    // OK is pressed on an empty URL here, and a job with an empty caption and URL is the expected
    // result.
    QTest::newRow("empty text") << MimeParts().add(kPlainText, {}) << all << none << taken << QString() << true;
    QTest::newRow("malformed list") << MimeParts().add(kURIList, "::not a url::") << all << none << taken
                                    << u"::not a url::"_s << true;
    // No link offered, as on Wayland: the source's own proposal is taken.
    QTest::newRow("source without link") << firefox << int(Qt::CopyAction | Qt::MoveAction) << none << taken
                                         << u"https://example.org/ff"_s << true;
    // Formats the list reads, but no URL in them: taken, and dropped without a URL.
    QTest::newRow("file that is no shortcut")
        << FileManager({Path(u"notes.txt"_s)}) << all << none << taken << QString() << false;
    QTest::newRow("empty list") << MimeParts().add(kURIList, {}) << all << none << taken << QString() << false;
    QTest::newRow("comments only") << MimeParts().add(kURIList, "#c\r\n") << all << none << taken << QString() << false;
    // No readable format, so the drag is refused on entering and the last two columns play no
    // part.
    QTest::newRow("an image") << MimeParts().add(u"image/png"_s, "\x89PNG") << all << none << Entering::Refused
                              << QString() << true;
    // Large in every format, as a browser offers a long link: nothing is read before the drop.
    const QByteArray huge = "https://example.org/" + QByteArray(1 << 20, 'y');
    // The repeated letter fills 1048576 bytes, and x-moz-url takes twice that in UTF-16. Reading
    // any of it while the mouse moves would show in readsBeforeDrop.
    QTest::newRow("link of a megabyte in four formats")
        << FirefoxLink(QString::fromLatin1(huge), huge).add(kNetscapeURL, huge + "\nt") << all << none << taken
        << QString::fromLatin1(huge) << true;
}

void TestDrop::dropFlows()
{
    QFETCH(MimeParts, mime);
    QFETCH(int, possible);
    QFETCH(int, keys);
    QFETCH(Entering, entering);
    QFETCH(QString, editorURL);
    QFETCH(bool, ok);
    const auto data = mime.make();
    const auto actions = Qt::DropActions(possible);
    Answers answers;
    std::optional<QString> shown;
    // Both results are filled through references: `answers` by the drag itself, `shown` while the
    // editor is open.
    WithEditor(
        shown, [&] { answers = DragAndDrop(*data, actions, Qt::KeyboardModifiers(keys)); }, ok,
        [](TfrmDownloadOptions& d) { QCOMPARE(d.windowTitle(), u"New item"_s); });

    // Entering and moving look at the names of the formats only, and the drop reads each at most once.
    QCOMPARE(answers.readsBeforeDrop, 0);
    QVERIFY2(data->ReadAgain().isEmpty(), qPrintable(data->ReadAgain()));
    // A refusal must leave no trace: no editor, no job and no reference to the drag's data.
    if (entering == Entering::Refused) {
        QVERIFY(!answers.enter && !answers.move && !answers.drop);
        QVERIFY(!shown);
        QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
        QVERIFY(!fx_.Main()->DropURLTarget.HoldsDataObject());
        return;
    }
    // Link wins whenever the source allows it, whatever the keys propose; otherwise Qt's proposal
    // must come back unchanged.
    const Qt::DropAction expected = actions.testFlag(Qt::LinkAction) ? Qt::LinkAction : answers.proposed;
    QVERIFY(answers.enter);
    QCOMPARE(answers.enterAction, expected);
    QVERIFY(answers.move && answers.drop);
    QCOMPARE(answers.dropAction, expected);
    QVERIFY(shown);
    QCOMPARE(*shown, editorURL);
    QCOMPARE(fx_.Main()->Jobs().rowCount(), ok ? 1 : 0);
    if (ok) {
        QCOMPARE(fx_.Main()->Jobs().CaptionAt(0), editorURL);
        QCOMPARE(fx_.Main()->Jobs().RecordAt(0)->URL, editorURL.toStdString());
        // Not part of the drag: the folder comes from the settings given in init(), by way of the
        // editor's reset fields.
        QCOMPARE(fx_.Main()->Jobs().RecordAt(0)->TargetDir, std::string("/srv/downloads"));
    }
    // The drag is over: nothing of it is kept.
    QVERIFY(fx_.Main()->DropURLTarget.DroppedURL.empty());
    // The mime data belongs to the drag source, so a pointer kept past the drop would dangle once
    // `data` is gone.
    QVERIFY(!fx_.Main()->DropURLTarget.HoldsDataObject());
}

void TestDrop::failingJobShowsTheErrorAndEndsTheDrag()
{
    // The editor's fields were left from an earlier job: the drop resets them before it sets the URL.
    fx_.Editor()->edtURL->setText(u"http://old/"_s);
    fx_.Editor()->edtTargetDir->setText(u"/old"_s);
    const auto data = ChromiumLink("https://example.org/late").make();
    std::optional<QString> shown;
    WithEditor(
        shown, [&] { DragAndDrop(*data, Qt::CopyAction | Qt::LinkAction, {}); }, true,
        [](TfrmDownloadOptions& d) {
            QCOMPARE(d.edtTargetDir->text(), u"/srv/downloads"_s);
            // Hour 25 is out of range, so the OK that WithEditor() presses next fails while the
            // job is being made.
            d.edtTime->setText(u"25:00"_s);
        });
    QCOMPARE(shown, std::optional<QString>(u"https://example.org/late"_s));
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
    // Exactly one message: the error must be neither swallowed nor shown twice.
    QCOMPARE(fx_.Boxes()->Count(), std::size_t {1});
    QCOMPARE(QString::fromStdString(fx_.Boxes()->Last().text), u"'25:00' is not a valid time."_s);
    QVERIFY(fx_.Main()->DropURLTarget.DroppedURL.empty());
    QVERIFY(!fx_.Main()->DropURLTarget.HoldsDataObject());
}

void TestDrop::leavingReleasesTheDrag()
{
    QWidget* viewport = fx_.Main()->lstvURL->viewport();
    const auto data = ChromiumLink("https://example.org/left").make();
    QDragEnterEvent enter(viewport->rect().center(), Qt::LinkAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    // Checked while the drag is over the list; without it, the release tested after the leave
    // would prove nothing.
    QVERIFY(fx_.Main()->DropURLTarget.HoldsDataObject());
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    QCOMPARE(data->Reads(), 0);
    QVERIFY(fx_.Main()->DropURLTarget.DroppedURL.empty());
    QVERIFY(!fx_.Main()->DropURLTarget.HoldsDataObject());
    QCOMPARE(fx_.Main()->Jobs().rowCount(), 0);
}

void TestDrop::revokedListTakesNoDrops()
{
    QWidget* viewport = fx_.Main()->lstvURL->viewport();
    // Confirms that drops were on beforehand, so that the change below can only come from
    // FormDestroy().
    QVERIFY(viewport->acceptDrops());
    fx_.Main()->FormDestroy();
    QVERIFY(!viewport->acceptDrops());
    const auto data = ChromiumLink("https://example.org/revoked").make();
    QDragEnterEvent enter(viewport->rect().center(), Qt::LinkAction, data.get(), Qt::LeftButton, {});
    // The enter is sent by hand even though drops are off, to see that nothing in the window takes
    // the drag.
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(fx_.Main()->DropURLTarget.DroppedURL.empty());
}

// Supplies the program's main function for this class. The moc output is included after it because
// the Q_OBJECT class is declared in a .cpp, not in a header.
MARLOBE_GUI_TEST_MAIN(TestDrop)
#include "tst_drop.moc"
