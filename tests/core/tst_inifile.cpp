/*
 * Checks reading, writing and deleting INI entries, plain line lists, and the replacement of whole
 * files that saving relies on. Table-driven slots take their rows from the function of the same
 * name ending in _data. Tests that write compare the resulting bytes, and many also list the
 * folder so that a leftover temporary file shows. The failure and permission tests carry an
 * operation number in the table, which sends one condition through several entry points.
 * POSIX-only tests skip themselves on Windows, and some cases depend on whether the user is root.
 */
#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/LineFile.h"
#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"
#include "os/FileSystem.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Gives the path in the bytes the system uses for file names, so the code under test and the Qt
// calls around it mean the same file even when the temporary folder has non-ASCII letters in its
// path.
std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Passes the size along, so bytes after a NUL are still seen. The view owns nothing: the
// QByteArray has to outlive the call it is handed to.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Goes by the string's length, so NUL bytes survive, and QCOMPARE can print the result when a
// comparison fails.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// Every name in the folder, hidden ones too, so that a temporary file left behind shows.
QStringList EntriesOf(const QString& folder)
{
    // QDir::System brings in broken links and special files as well. The names come sorted, so the
    // expected lists in the tests have to be written in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Expected file texts write "$" for a line break that the code adds, which is the platform's.
QByteArray WithAddedBreaks(QByteArray text)
{
    // Replaces each "$", so an expected text cannot hold a real dollar sign. Breaks that were in
    // the file beforehand are spelled out as \n or \r in the tables, which keeps them apart from
    // the added ones: "x=1\r\nk=v$" ends in the platform's break whatever the line above it has.
    return text.replace('$', QByteArray(kPlatformLineBreak.data(), static_cast<qsizetype>(kPlatformLineBreak.size())));
}

#ifndef Q_OS_WIN
// Keeps the permission bits together with setuid, setgid and sticky. A failed stat gives 0xFFFF,
// which is larger than 07777 and so can never equal an expected mode. As stat follows links, the
// mode of a link is that of the file it leads to.
unsigned ModeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777U) : 0xFFFFU;
}

// Sets the umask for one block. umask() returns the former mask, so a single call both sets the
// new one and saves the old. The mask belongs to the whole process, so the destructor has to put
// it back or later tests would create files under it; a copy would put it back twice.
class UmaskScope final
{
public:
    explicit UmaskScope(mode_t mask)
        : old_(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

// Makes every write past `bytes` fail with EFBIG, which holds for root as well.
class FileSizeLimit final
{
public:
    // Lowers the soft limit and leaves the hard one alone, because a process without privileges
    // could not raise a lowered hard limit again in the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Crossing the limit also sends SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write call returns EFBIG and the code under test gets to handle it.
        // This comes before the limit is set, so there is no moment when the signal could strike.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Runs in the reverse order of the constructor: the limit is lifted first, and the old handler
    // comes back when nothing can trigger the signal through the lowered limit.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limits in force before, both soft and hard, as the destructor needs them.
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};
#endif

// Which entry point a table row goes through. The values travel in int columns and the test bodies
// switch on them, so a new operation needs a case in those switches.
enum Operation
{
    WriteIni,
    DeleteIni,
    SaveLines,
    ReplaceDirectly
};

// What stands in the way of the replacement. failedReplacementKeepsOldFile switches on it twice:
// once to prepare the folder and once to pick the reason expected in the message.
enum Failure
{
    TargetIsDirectory,
    TargetIsEmptyDirectory,
    ParentIsFile,
    ReadOnlyFolder,
    UnreadableFile,
    FileTooLarge
};

} // namespace

// QTest finds the private slots through the meta-object and runs them in the order declared here.
// No slot leaves state in the object, and those that touch files make their own temporary folder,
// so a slot can be run alone.
class TestIniFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void readWithoutReadableFile_data();
    void readWithoutReadableFile();
    void everyCallReadsTheFileAgain();

    void write_data();
    void write();
    void writeCreatesMissingFile();

    void remove_data();
    void remove();
    void removeWithoutFileCreatesNothing();

    void loadLines_data();
    void loadLines();
    void loadFailures_data();
    void loadFailures();
    void saveLines_data();
    void saveLines();
    void indexOf_data();
    void indexOf();
    void insertAndDelete();

    void failedReplacementKeepsOldFile_data();
    void failedReplacementKeepsOldFile();
    void existingPermissionsAreKept_data();
    void existingPermissionsAreKept();
    void newFileMode_data();
    void newFileMode();
    void linkIsFollowed();

    void wgetRules_data();
    void wgetRules();
    void valueWithBreakIsRefused_data();
    void valueWithBreakIsRefused();
    void staleTemporariesAreRemoved();
    void linkShapesAreFollowed_data();
    void linkShapesAreFollowed();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void anotherProcessSaveKeepsItsTemporary();
    void tooLongLinkChainIsRefused();
};

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected"); // the default is "<def>"

    const QByteArray simple = "[Main]\nKey=value\n";
    QTest::newRow("exact") << simple << QByteArray("Main") << QByteArray("Key") << QByteArray("value");
    QTest::newRow("section without case") << simple << QByteArray("mAIN") << QByteArray("Key") << QByteArray("value");
    QTest::newRow("key without case") << simple << QByteArray("Main") << QByteArray("KEY") << QByteArray("value");
    // The section is a capital A with diaeresis in UTF-8 and the name asked for is the small one.
    // Case is ignored for ASCII letters alone, so the names differ and the default comes back.
    QTest::newRow("non-ASCII letters keep their case")
        << QByteArray("[\xc3\x84]\nk=v\n") << QByteArray("\xc3\xa4") << QByteArray("k") << QByteArray("<def>");
    QTest::newRow("blanks around names in the file") << QByteArray(" \t[ \tMain\t ] trailing text\n \tKey\t = value\n")
                                                     << QByteArray("Main") << QByteArray("Key") << QByteArray("value");
    QTest::newRow("blanks around names asked for")
        << simple << QByteArray(" Main\t") << QByteArray("\tKey ") << QByteArray("value");
    QTest::newRow("header name ends at the first ]")
        << QByteArray("[Main]x]\nk=v\n") << QByteArray("Main") << QByteArray("k") << QByteArray("v");
    // The line "[Other" opens no section, so the lines after it still belong to [Main] and a
    // lookup in Other finds nothing.
    QTest::newRow("[ without ] is no header")
        << QByteArray("[Main]\nk=1\n[Other\nk=2\n") << QByteArray("Other") << QByteArray("k") << QByteArray("<def>");
    QTest::newRow("a section ends at the next header")
        << QByteArray("[a]\n[b]\nk=v\n") << QByteArray("a") << QByteArray("k") << QByteArray("<def>");
    QTest::newRow("entries before any header belong to no section")
        << QByteArray("k=v\n[a]\n") << QByteArray("a") << QByteArray("k") << QByteArray("<def>");
    QTest::newRow("missing section") << simple << QByteArray("Other") << QByteArray("Key") << QByteArray("<def>");
    // "Ke" is only the start of "Key"; names have to match in full.
    QTest::newRow("missing key") << simple << QByteArray("Main") << QByteArray("Ke") << QByteArray("<def>");
    QTest::newRow("empty value is a value")
        << QByteArray("[a]\nk=\n") << QByteArray("a") << QByteArray("k") << QByteArray("");
    // The first "=" separates key and value; later ones belong to the value. Blanks around the
    // value go, so " x=y " is read as "x=y".
    QTest::newRow("value holds later =") << QByteArray("[a]\nk = x=y \n") << QByteArray("a") << QByteArray("k")
                                         << QByteArray("x=y");
    QTest::newRow("comment is no entry") << QByteArray("[a]\n;k=v\n") << QByteArray("a") << QByteArray("k")
                                         << QByteArray("<def>");
    // The commented line stands first, so if it counted as an entry the result would differ from
    // "w".
    QTest::newRow("comment after blanks is no entry")
        << QByteArray("[a]\n \t; k=v\nk=w\n") << QByteArray("a") << QByteArray("k") << QByteArray("w");
    QTest::newRow("line without = is no entry")
        << QByteArray("[a]\nk\nk v\n") << QByteArray("a") << QByteArray("k") << QByteArray("<def>");

    QTest::newRow("double quotes, inner blanks kept")
        << QByteArray("[a]\na = \" x \"  \n") << QByteArray("a") << QByteArray("a") << QByteArray(" x ");
    QTest::newRow("single quotes") << QByteArray("[a]\nb='y'\n") << QByteArray("a") << QByteArray("b")
                                   << QByteArray("y");
    // Quotes are taken off only as a pair of the same kind, one at each end. Here a double quote
    // meets a single one, so both stay.
    QTest::newRow("mismatched quotes kept")
        << QByteArray("[a]\nb=\"y'\n") << QByteArray("a") << QByteArray("b") << QByteArray("\"y'");
    QTest::newRow("quote at one end only kept")
        << QByteArray("[a]\nb=\"y\n") << QByteArray("a") << QByteArray("b") << QByteArray("\"y");
    // This one character is both the first and the last of the value. It must not count as a pair,
    // so a value needs at least two characters before quotes can go.
    QTest::newRow("a lone quote kept") << QByteArray("[a]\nb=\"\n") << QByteArray("a") << QByteArray("b")
                                       << QByteArray("\"");
    QTest::newRow("empty quotes give empty value")
        << QByteArray("[a]\nb=''\n") << QByteArray("a") << QByteArray("b") << QByteArray("");
    QTest::newRow("one pair removed only")
        << QByteArray("[a]\nb=\"\"x\"\"\n") << QByteArray("a") << QByteArray("b") << QByteArray("\"x\"");
    QTest::newRow("quotes inside blanks, blanks inside quotes")
        << QByteArray("[a]\nb=\t' y '\t\n") << QByteArray("a") << QByteArray("b") << QByteArray(" y ");

    // A value read under the profile rules has at most 1023 bytes. The rows below fix where the
    // cut falls in the order of steps: blanks go first, then one pair of quotes, then the cut.
    const QByteArray exact(1023, 'x');
    QTest::newRow("1023 characters kept")
        << QByteArray("[a]\nk=" + exact + "\n") << QByteArray("a") << QByteArray("k") << exact;
    QTest::newRow("1024 characters cut to 1023")
        << QByteArray("[a]\nk=" + exact + "y\n") << QByteArray("a") << QByteArray("k") << exact;
    QTest::newRow("a very long value cut to 1023")
        << QByteArray("[a]\nk=" + QByteArray(200000, 'x') + "\n") << QByteArray("a") << QByteArray("k") << exact;
    // With its quotes the value has 1025 bytes. A cut made first would leave the opening quote and
    // 1022 letters, with no closing quote to pair it with.
    QTest::newRow("cut after the quotes go")
        << QByteArray("[a]\nk=\"" + exact + "\"\n") << QByteArray("a") << QByteArray("k") << exact;
    QTest::newRow("cut after the blanks go")
        << QByteArray("[a]\nk=   " + exact + "   \n") << QByteArray("a") << QByteArray("k") << exact;

    QTest::newRow("duplicate sections: first wins")
        << QByteArray("[a]\nk=1\n[b]\nk=3\n[A]\nk=2\n") << QByteArray("a") << QByteArray("k") << QByteArray("1");
    // The second [a] does hold the key, but the search stops with the first section of that name,
    // so the default comes back.
    QTest::newRow("duplicate sections: only the first is searched")
        << QByteArray("[a]\nx=1\n[a]\nk=2\n") << QByteArray("a") << QByteArray("k") << QByteArray("<def>");
    QTest::newRow("duplicate keys: first wins")
        << QByteArray("[a]\nK=1\nk=2\n") << QByteArray("a") << QByteArray("k") << QByteArray("1");

    QTest::newRow("CR LF breaks") << QByteArray("[a]\r\nx=0\r\nk=v\r\n") << QByteArray("a") << QByteArray("k")
                                  << QByteArray("v");
    QTest::newRow("CR breaks") << QByteArray("[a]\rx=0\rk=v\r") << QByteArray("a") << QByteArray("k")
                               << QByteArray("v");
    QTest::newRow("no final break") << QByteArray("[a]\nk=v") << QByteArray("a") << QByteArray("k") << QByteArray("v");
    // The _ba literal keeps its full length, whereas QByteArray("...") would end at the first NUL.
    QTest::newRow("NUL stays in the value") << "[a]\nk=x\0y\n"_ba << QByteArray("a") << QByteArray("k") << "x\0y"_ba;
    QTest::newRow("NUL in names") << "[a\0b]\nk\0=v\n"_ba
                                  << "A\0B"_ba
                                  << "K\0"_ba << QByteArray("v");
    // The line before the section contains "=" but lies under no header, and its "[" has no
    // closing bracket. Inside [a] the entry with the \xc0 key is simply another key, so the search
    // goes on to k.
    QTest::newRow("binary junk around the section")
        << "\xff\xfe\0\x01=\x02[\n\x80\x81\n[a]\n\xc0=\xc1\nk=v\n\x7f\0\xff"_ba << QByteArray("a") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("empty file") << QByteArray() << QByteArray("a") << QByteArray("k") << QByteArray("<def>");
}

void TestIniFile::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.ini"_s);
    QVERIFY(WriteFileBytes(path, file));
    QCOMPARE(bytesOf(IniRead(native(path), view(section), view(key), "<def>")), expected);
    // Reading must leave the file as it was, down to the byte.
    QCOMPARE(FileBytes(path), file);
}

// Three ways in which there is no file to open. The path is relative to the temporary folder that
// the test fills with "folder" and "plain".
void TestIniFile::readWithoutReadableFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing file") << u"missing.ini"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("parent is a file") << u"plain/t.ini"_s;
}

void TestIniFile::readWithoutReadableFile()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    // A regular file where "plain/t.ini" needs a folder. It holds the wanted entry with another
    // value, so reading it by mistake would show up as "v".
    QVERIFY(WriteFileBytes(dir.filePath(u"plain"_s), "[a]\nk=v\n"));
    QCOMPARE(IniRead(native(dir.filePath(relativePath)), "a", "k", "fallback"), std::string("fallback"));
}

// Guards against text being remembered between calls: the file is changed from outside after the
// first read, and both the next read and the next write have to start from the new contents.
void TestIniFile::everyCallReadsTheFileAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.ini"_s);
    QVERIFY(WriteFileBytes(path, "[a]\nk=1\n"));
    QCOMPARE(IniRead(native(path), "a", "k", ""), std::string("1"));
    QVERIFY(WriteFileBytes(path, "[a]\nk=2\nother=x\n"));
    QCOMPARE(IniRead(native(path), "a", "k", ""), std::string("2"));
    IniWrite(native(path), "a", "k", "3");
    // "other=x" arrived after the first read, so it would be lost if IniWrite worked on an older
    // copy.
    QCOMPARE(FileBytes(path), QByteArray("[a]\nk=3\nother=x\n"));
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after"); // "$" is a break the write adds
    QTest::addColumn<QByteArray>("readBack");

    const QByteArray a = "a", k = "k";
    // The whole line is written anew, so the indent, the blanks around "=" and the quotes of "  K
    // = \"old\" " go and "k=new" is left. The header's trailing comment and the lines around stay
    // as they are.
    QTest::newRow("replaced in place, the rest untouched")
        << QByteArray("; head \n[a] ; c\nx = 1\n  K = \"old\" \ny=2\n\n[b]\nk=9\n") << a << k << QByteArray("new")
        << QByteArray("; head \n[a] ; c\nx = 1\nk=new\ny=2\n\n[b]\nk=9\n") << QByteArray("new");
    // A replaced line keeps the break it had, which is why no "$" appears. The platform's break is
    // used just for lines that are added.
    QTest::newRow("replaced line keeps its CR LF") << QByteArray("[a]\r\nk=1\r\nz=2\r\n") << a << k << QByteArray("2")
                                                   << QByteArray("[a]\r\nk=2\r\nz=2\r\n") << QByteArray("2");
    QTest::newRow("mixed breaks kept") << QByteArray("[a]\r\nk=1\nz=2\r[b]\r\n") << a << k << QByteArray("2")
                                       << QByteArray("[a]\r\nk=2\nz=2\r[b]\r\n") << QByteArray("2");
    QTest::newRow("key as given replaces the old spelling")
        << QByteArray("[A]\nKEY=1\n") << a << QByteArray("Key") << QByteArray("2") << QByteArray("[A]\nKey=2\n")
        << QByteArray("2");
    // The value goes into the file with its blanks and quotes. Reading then removes both, so the
    // text read back is "q" and not what was passed in.
    QTest::newRow("value written exactly as given")
        << QByteArray("[a]\n") << a << k << QByteArray(" 'q' ") << QByteArray("[a]\nk= 'q' $") << QByteArray("q");
    QTest::newRow("last unbroken line replaced stays unbroken")
        << QByteArray("[a]\nk=1") << a << k << QByteArray("2") << QByteArray("[a]\nk=2") << QByteArray("2");

    // The place for a new key is right after the last entry of the section, here "y=2". The empty
    // line and the trailing comment move down and still stand before [b].
    QTest::newRow("added after the last entry, before blanks and comments")
        << QByteArray("[a]\nx=1\n; note\ny=2\n\n; trailing\n[b]\nz=3\n") << a << k << QByteArray("v")
        << QByteArray("[a]\nx=1\n; note\ny=2\nk=v$\n; trailing\n[b]\nz=3\n") << QByteArray("v");
    // Even in a CR LF file the added line ends in the platform's break; the empty "\r\n" line
    // after it is untouched.
    QTest::newRow("added after the last entry of CR LF file")
        << QByteArray("[a]\r\nx=1\r\n\r\n") << a << k << QByteArray("v") << QByteArray("[a]\r\nx=1\r\nk=v$\r\n")
        << QByteArray("v");
    QTest::newRow("added after the last entry of CR file")
        << QByteArray("[a]\rx=1\r") << a << k << QByteArray("v") << QByteArray("[a]\rx=1\rk=v$") << QByteArray("v");
    // A comment is no entry, so the header is the last line to count and the key goes directly
    // below it, above the comment.
    QTest::newRow("section without entries: right after its header")
        << QByteArray("[a]\n; c\n\n[b]\n") << a << k << QByteArray("v") << QByteArray("[a]\nk=v$; c\n\n[b]\n")
        << QByteArray("v");
    // The entry in front has no break of its own. One has to be added before the new line, or the
    // result would be the single line "x=1k=v".
    QTest::newRow("after an unbroken last entry")
        << QByteArray("[a]\nx=1") << a << k << QByteArray("v") << QByteArray("[a]\nx=1$k=v$") << QByteArray("v");
    QTest::newRow("after an unbroken header")
        << QByteArray("[a]") << a << k << QByteArray("v") << QByteArray("[a]$k=v$") << QByteArray("v");

    // The new section follows the present text directly; no empty line is put in front of it.
    QTest::newRow("missing section appended") << QByteArray("[b]\nz=3\n\n") << a << k << QByteArray("v")
                                              << QByteArray("[b]\nz=3\n\n[a]$k=v$") << QByteArray("v");
    QTest::newRow("missing section after an unbroken last line")
        << QByteArray("[b]\nz=3") << a << k << QByteArray("v") << QByteArray("[b]\nz=3$[a]$k=v$") << QByteArray("v");
    QTest::newRow("missing section appended as given")
        << QByteArray("; only a comment\n") << QByteArray("My Section") << k << QByteArray("v")
        << QByteArray("; only a comment\n[My Section]$k=v$") << QByteArray("v");
    QTest::newRow("empty file") << QByteArray() << a << k << QByteArray("v") << QByteArray("[a]$k=v$")
                                << QByteArray("v");
    // The key above the first header belongs to no section, so it is left alone and a new section
    // is added.
    QTest::newRow("entry before any header does not count")
        << QByteArray("k=0\n") << a << k << QByteArray("v") << QByteArray("k=0\n[a]$k=v$") << QByteArray("v");

    QTest::newRow("duplicate sections: the first changes")
        << QByteArray("[a]\nk=1\n[A]\nk=2\n") << a << k << QByteArray("new") << QByteArray("[a]\nk=new\n[A]\nk=2\n")
        << QByteArray("new");
    // The key exists in the second [a], but a write looks no further than a read does. It is added
    // to the first one, where the read back then finds it.
    QTest::newRow("duplicate sections: added to the first")
        << QByteArray("[a]\nx=1\n[a]\nk=2\n") << a << k << QByteArray("new") << QByteArray("[a]\nx=1\nk=new$[a]\nk=2\n")
        << QByteArray("new");
    QTest::newRow("duplicate keys: the first changes") << QByteArray("[a]\nk=1\nk=2\n") << a << k << QByteArray("new")
                                                       << QByteArray("[a]\nk=new\nk=2\n") << QByteArray("new");

    // Under the profile rules a NUL is an ordinary byte in a value. The Wget rules refuse it, as
    // valueWithBreakIsRefused_data shows.
    QTest::newRow("binary junk and NUL bytes kept")
        << "\xff\0\x01=\n[a]\n\x80\x81\nk=1\n\0\0\n[b]\n\xfe"_ba << a << k << "x\0y"_ba
        << "\xff\0\x01=\n[a]\n\x80\x81\nk=x\0y\n\0\0\n[b]\n\xfe"_ba
        << "x\0y"_ba;
    QTest::newRow("very long lines kept")
        << QByteArray("[a]\n" + QByteArray(300000, 'L') + "\nk=1\n") << a << k << QByteArray("2")
        << QByteArray("[a]\n" + QByteArray(300000, 'L') + "\nk=2\n") << QByteArray("2");
    // The limit of 1023 applies to reading alone: the file gets 2000 bytes and the read back gives
    // the first 1023.
    QTest::newRow("a long value is written whole, read cut")
        << QByteArray("[a]\n") << a << k << QByteArray(2000, 'v') << QByteArray("[a]\nk=" + QByteArray(2000, 'v') + "$")
        << QByteArray(1023, 'v');
}

// Checks three things for a row: the exact bytes of the file, the value as a reader gets it, and
// that t.ini is the only name in the folder, so the temporary used for the replacement is gone.
void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, readBack);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.ini"_s);
    QVERIFY(WriteFileBytes(path, before));
    IniWrite(native(path), view(section), view(key), view(value));
    QCOMPARE(FileBytes(path), WithAddedBreaks(after));
    QCOMPARE(bytesOf(IniRead(native(path), view(section), view(key), "<def>")), readBack);
    QCOMPARE(EntriesOf(dir.path()), QStringList {u"t.ini"_s});
}

// The three writes take different paths: the first creates the file with a section, the second
// adds a key to that section, the third appends another section.
void TestIniFile::writeCreatesMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"new.ini"_s);
    IniWrite(native(path), "Paths", "Dir", "/tmp/x");
    IniWrite(native(path), "Paths", "Other", "y");
    IniWrite(native(path), "Proxy", "Use", "1");
    QCOMPARE(FileBytes(path), WithAddedBreaks("[Paths]$Dir=/tmp/x$Other=y$[Proxy]$Use=1$"));
    QCOMPARE(IniRead(native(path), "paths", "other", ""), std::string("y"));
}

void TestIniFile::remove_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("after");

    const QByteArray a = "a", k = "k";
    // The line goes together with its own break, here an LF, while the neighbours keep their CR LF
    // and CR.
    QTest::newRow("present") << QByteArray("[a]\r\nx=1\r\nk=2\ny=3\r") << a << k << QByteArray("[a]\r\nx=1\r\ny=3\r");
    QTest::newRow("without case, blanks around")
        << QByteArray("[ A ]\n K =2\n") << QByteArray("a") << QByteArray("k ") << QByteArray("[ A ]\n");
    // Neither the commented line nor the key in [b] counts. The text has to come back unchanged,
    // without a break added to its unbroken last line.
    QTest::newRow("absent key leaves the file")
        << QByteArray("[a]\nx=1\n;k=2\n[b]\nk=3") << a << k << QByteArray("[a]\nx=1\n;k=2\n[b]\nk=3");
    QTest::newRow("absent section leaves the file") << QByteArray("[b]\nk=3\n") << a << k << QByteArray("[b]\nk=3\n");
    QTest::newRow("duplicate keys: first only") << QByteArray("[a]\nk=1\nk=2\n") << a << k << QByteArray("[a]\nk=2\n");
    QTest::newRow("duplicate sections: first only")
        << QByteArray("[a]\nk=1\n[a]\nk=2\n") << a << k << QByteArray("[a]\n[a]\nk=2\n");
    QTest::newRow("duplicate sections: not searched past the first")
        << QByteArray("[a]\nx=1\n[a]\nk=2\n") << a << k << QByteArray("[a]\nx=1\n[a]\nk=2\n");
    // Taking "k=1\n" out puts the header's CR right before the LF of the empty line. Read again,
    // "\r\n" would be one break and the empty line would vanish. The header therefore gets an LF
    // after its CR, and the result is "[a]\r\n", "\n", "x=2\r\n".
    QTest::newRow("a lone CR does not join the next empty line")
        << QByteArray("[a]\rk=1\n\nx=2\r\n") << a << k << QByteArray("[a]\r\n\nx=2\r\n");
    // Here "x" follows the CR after the deletion. Nothing can merge, so the header keeps its bare
    // CR.
    QTest::newRow("a lone CR before a line with text stays")
        << QByteArray("[a]\rk=1\nx=2\n") << a << k << QByteArray("[a]\rx=2\n");
    QTest::newRow("unbroken last line") << QByteArray("[a]\nx=1\nk=2") << a << k << QByteArray("[a]\nx=1\n");
    QTest::newRow("NUL bytes and junk kept") << "\0\xff\n[a]\nk=\0\n\x80\0"_ba << a << k << "\0\xff\n[a]\n\x80\0"_ba;
}

void TestIniFile::remove()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.ini"_s);
    QVERIFY(WriteFileBytes(path, before));
    IniDelete(native(path), view(section), view(key));
    QCOMPARE(FileBytes(path), after);
    QCOMPARE(EntriesOf(dir.path()), QStringList {u"t.ini"_s});
}

// Deleting from a file that is not there neither throws nor leaves an empty file behind.
void TestIniFile::removeWithoutFileCreatesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniDelete(native(dir.filePath(u"missing.ini"_s)), "a", "k");
    QCOMPARE(EntriesOf(dir.path()), QStringList());
}

void TestIniFile::loadLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("lines");

    using L = QList<QByteArray>;
    QTest::newRow("LF") << QByteArray("a\nb\n") << L {"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << L {"a", "b"};
    QTest::newRow("CR") << QByteArray("a\rb\r") << L {"a", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\rc\nd") << L {"a", "b", "c", "d"};
    // The two characters form one break only in the order CR, LF. Here the LF ends "a", the CR
    // ends an empty line, and "b" follows.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << L {"a", "", "b"};
    // The first CR stands alone and the second pairs with the LF, so one empty line lies between.
    QTest::newRow("CR CR LF is two breaks") << QByteArray("a\r\r\nb") << L {"a", "", "b"};
    // A break ends a line and does not start one: four breaks give four lines, with no fifth empty
    // line after the last.
    QTest::newRow("empty lines kept") << QByteArray("\n\na\n\n") << L {"", "", "a", ""};
    QTest::newRow("only a break") << QByteArray("\r\n") << L {""};
    QTest::newRow("final line without a break") << QByteArray("a\nb") << L {"a", "b"};
    QTest::newRow("empty file") << QByteArray() << L {};
    QTest::newRow("NUL bytes stay in their line") << "\0a\0\n\0\n"_ba << L {"\0a\0"_ba, "\0"_ba};
    QTest::newRow("binary junk") << "\xff\xfe\x80\r\x01\x02\x7f"_ba << L {"\xff\xfe\x80"_ba, "\x01\x02\x7f"_ba};
    // Three million bytes in one line, so that a fixed line buffer or a length limit would show.
    QTest::newRow("very long line") << QByteArray(QByteArray(3000000, 'x') + "\ny")
                                    << L {QByteArray(3000000, 'x'), "y"};
}

void TestIniFile::loadLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, lines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.txt"_s);
    QVERIFY(WriteFileBytes(path, file));
    TLineList list;
    // Loading has to replace what the list held, so this line must not appear in the result.
    list.Lines() = {"earlier content"};
    list.LoadFromFile(native(path));
    QList<QByteArray> loaded;
    for (const std::string& line : list.Lines()) {
        loaded.append(bytesOf(line));
    }
    QCOMPARE(loaded, lines);
    // Count() is converted because QCOMPARE wants the same type on both sides.
    QCOMPARE(qsizetype(list.Count()), lines.size());
}

void TestIniFile::loadFailures_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing file") << u"missing.txt"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("parent is a file") << u"plain/t.txt"_s;
}

void TestIniFile::loadFailures()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QVERIFY(WriteFileBytes(dir.filePath(u"plain"_s), "x\n"));
    const std::string path = native(dir.filePath(relativePath));

    TLineList list;
    // A failed load must leave the list alone, so it cannot be emptied before the file has been
    // opened.
    list.Lines() = {"kept"};
    try {
        list.LoadFromFile(path);
        // QFAIL records the failure and leaves the slot, so a load that raises no error cannot
        // reach the checks below.
        QFAIL("no error");
    } catch (const EFileError& error) {
        QCOMPARE(std::string(error.what()), "Cannot open file " + path);
    }
    QCOMPARE(list.Lines(), std::vector<std::string> {"kept"});
}

// A break follows each line, the last one included. That is why {"", "x", ""} becomes "$x$$", and
// why a list without lines gives an empty file that loads as an empty list again.
void TestIniFile::saveLines_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("file"); // "$" is the platform's break

    using L = QList<QByteArray>;
    QTest::newRow("lines") << L {"a", "B c"} << QByteArray("a$B c$");
    QTest::newRow("empty lines") << L {"", "x", ""} << QByteArray("$x$$");
    QTest::newRow("no lines") << L {} << QByteArray();
    QTest::newRow("NUL bytes") << L {"\0x\0"_ba} << "\0x\0$"_ba;
}

void TestIniFile::saveLines()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, file);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"t.txt"_s);
    // Longer than the new contents, so a write over the old text without cutting it off would
    // leave a tail behind.
    QVERIFY(WriteFileBytes(path, "old contents that are longer than the new ones\n"));
    TLineList list;
    for (const QByteArray& line : lines) {
        list.Lines().push_back(line.toStdString());
    }
    list.SaveToFile(native(path));
    QCOMPARE(FileBytes(path), WithAddedBreaks(file));

    // Loading the saved file has to give the same lines. It works for the rows here because none
    // of them holds a break inside a line.
    TLineList again;
    again.LoadFromFile(native(path));
    QCOMPARE(again.Lines(), list.Lines());
    QCOMPARE(EntriesOf(dir.path()), QStringList {u"t.txt"_s});
}

void TestIniFile::indexOf_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("wanted");
    QTest::addColumn<int>("index");

    using L = QList<QByteArray>;
    const L lines {"http://A.example/x", "Second Line", "second line", "", "\xc3\x84rger"};
    QTest::newRow("same case") << lines << QByteArray("Second Line") << 1;
    QTest::newRow("other case, first of two") << lines << QByteArray("SECOND line") << 1;
    QTest::newRow("first line") << lines << QByteArray("HTTP://a.EXAMPLE/X") << 0;
    QTest::newRow("empty line") << lines << QByteArray() << 3;
    // The letter outside ASCII has the same bytes on both sides and only "rger" differs in case,
    // so this matches. In the row below the bytes of that letter differ, and nothing is found.
    QTest::newRow("non-ASCII exact") << lines << QByteArray("\xc3\x84RGER") << 4;
    QTest::newRow("non-ASCII letters keep their case") << lines << QByteArray("\xc3\xa4rger") << -1;
    QTest::newRow("a prefix is no match") << lines << QByteArray("Second") << -1;
    QTest::newRow("a longer text is no match") << lines << QByteArray("Second Line ") << -1;
    QTest::newRow("empty list") << L {} << QByteArray("x") << -1;
    // The entries differ only after the NUL. A comparison that stopped there would give 0 instead
    // of 1.
    QTest::newRow("NUL is compared") << L {"a\0b"_ba, "a\0c"_ba} << "A\0C"_ba << 1;
}

void TestIniFile::indexOf()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, wanted);
    QFETCH(int, index);

    TLineList list;
    for (const QByteArray& line : lines) {
        list.Lines().push_back(line.toStdString());
    }
    QCOMPARE(list.IndexOf(view(wanted)), index);
}

// The calls build "b", then "a b", then "a b d", as an insert at index 2 of two lines appends, and
// then "a b c d". Delete(0) leaves "b c d", so Delete(2) removes "d" and not "c".
void TestIniFile::insertAndDelete()
{
    TLineList list;
    list.Insert(0, "b");
    list.Insert(0, "a");
    list.Insert(2, "d");
    list.Insert(2, "c");
    QCOMPARE(list.Lines(), (std::vector<std::string> {"a", "b", "c", "d"}));
    list.Delete(0);
    list.Delete(2);
    QCOMPARE(list.Lines(), (std::vector<std::string> {"b", "c"}));
    // Insert takes indexes from 0 up to the count, Delete only up to one less. With two lines,
    // Insert(3) and Delete(2) are the first ones out of range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Insert(3, "x"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Insert(-1, "x"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(2));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(-1));
    // Calls that throw must leave the list as it was.
    QCOMPARE(list.Count(), 2);
}

// Pairs each failure with each operation by name. Six failures and four operations give 24 pairs;
// two are left out, so 22 rows remain.
void TestIniFile::failedReplacementKeepsOldFile_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("operation");

    const std::pair<Failure, const char*> failures[] = {
        {TargetIsDirectory, "target is a folder"},
        {TargetIsEmptyDirectory, "target is an empty folder"},
        {ParentIsFile, "parent is a file"},
        {ReadOnlyFolder, "folder not writable"},
        {UnreadableFile, "existing file not readable"},
        {FileTooLarge, "write fails half-way"},
    };
    const std::pair<Operation, const char*> operations[]
        = {{WriteIni, "IniWrite"}, {DeleteIni, "IniDelete"}, {SaveLines, "SaveToFile"}, {ReplaceDirectly, "replace"}};
    for (const auto& [failure, failureName] : failures) {
        for (const auto& [operation, operationName] : operations) {
            // Replacing a file needs no right to read it.
            if (failure == UnreadableFile && (operation == SaveLines || operation == ReplaceDirectly)) {
                continue;
            }
            QTest::addRow("%s, %s", failureName, operationName) << int(failure) << int(operation);
        }
    }
}

// Works in four steps: prepare the obstacle, run the operation and catch its message, give the
// permissions back, then check the message and what is left on disk. Whatever goes wrong, the old
// file has to stay whole and no temporary may remain beside it.
void TestIniFile::failedReplacementKeepsOldFile()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions and limits");
#else
    QFETCH(int, failure);
    QFETCH(int, operation);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"folder"_s);
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QString target = folder + u"/t.ini"_s;
    // The padding comment keeps the file far above the limit of 1024 bytes even after the entry is
    // deleted. Without it IniDelete would write a few bytes and succeed in the half-way case.
    const QByteArray old = "[a]\nk=old\n; " + QByteArray(8000, 'p') + "\n";
    const QByteArray large(8000, 'n');

    // Tells the checks at the end whether a regular file with the old text stands at the target
    // path.
    bool oldFileExists = true;
    switch (failure) {
    case TargetIsDirectory:
        QVERIFY(QDir(folder).mkdir(u"t.ini"_s));
        // A file inside the folder shows afterwards that its contents were not removed.
        QVERIFY(WriteFileBytes(target + u"/inside"_s, old));
        oldFileExists = false;
        break;
    case TargetIsEmptyDirectory:
        QVERIFY(QDir(folder).mkdir(u"t.ini"_s));
        oldFileExists = false;
        break;
    case ParentIsFile:
        QVERIFY(WriteFileBytes(folder + u"/plain"_s, old));
        // The target lies below a regular file, so the system answers with ENOTDIR.
        target = folder + u"/plain/t.ini"_s;
        oldFileExists = false;
        break;
    case ReadOnlyFolder: {
        QVERIFY(WriteFileBytes(target, old));
        // The target itself stays writable. What is refused is creating a new file in the folder,
        // which the replacement needs.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        // Root writes into any folder; the other failures cover that case.
        if (WriteFileBytes(folder + u"/probe"_s, "x")) {
            // The probe and the mode are put right before QSKIP, because that leaves the function
            // at once and QTemporaryDir still has to delete the folder.
            QFile::remove(folder + u"/probe"_s);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            QSKIP("this user writes into a read-only folder");
        }
        break;
    }
    case UnreadableFile:
        QVERIFY(WriteFileBytes(target, old));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0) == 0);
        // Root opens the file in spite of mode 0, and then there is no failure to test.
        if (QFile file(target); file.open(QIODevice::ReadOnly)) {
            QSKIP("this user reads a file without read permission");
        }
        break;
    case FileTooLarge:
        QVERIFY(WriteFileBytes(target, old));
        break;
    }

    const std::string path = native(target);
    QByteArray message = "<no error>";
    {
        // The optional holds the limit for this block only. It covers the operation and is gone
        // before the comparisons, so that other output of the test program, such as a log file, is
        // not held to it.
        std::optional<FileSizeLimit> limit;
        if (failure == FileTooLarge) {
            // The limit lies below the size of what any of the four operations writes, at least
            // 8000 bytes here, so the write starts and breaks off part of the way through.
            limit.emplace(1024);
        }
        try {
            switch (operation) {
            case WriteIni:
                IniWrite(path, "a", "k", view(large));
                break;
            case DeleteIni:
                IniDelete(path, "a", "k");
                break;
            case SaveLines: {
                TLineList list;
                list.Lines() = {"[a]", large.toStdString()};
                list.SaveToFile(path);
                break;
            }
            case ReplaceDirectly:
                // Called directly, the function puts the given text in front of the reason.
                // "custom text" shows that it comes from the caller and is not built in.
                ReplaceFileContents(path, view(large), "custom text");
                break;
            }
        } catch (const EFileError& error) {
            message = error.what();
        }
    }
    // The rights come back before the checks. FileBytes could not read the file otherwise, and a
    // failing QCOMPARE returns early and would leave a folder that cannot be cleaned up.
    if (failure == ReadOnlyFolder) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    } else if (failure == UnreadableFile) {
        ::chmod(QFile::encodeName(target).constData(), 0644);
    }

    // The message names the reason the system gave.
    std::string reason;
    switch (failure) {
    case TargetIsDirectory:
    case TargetIsEmptyDirectory:
        // A folder at the target path is reported in the program's own words, whether it is empty
        // or not, rather than with a system error text.
        reason = path + " is not a regular file";
        break;
    case ParentIsFile:
        reason = std::strerror(ENOTDIR);
        break;
    case ReadOnlyFolder:
    case UnreadableFile:
        reason = std::strerror(EACCES);
        break;
    case FileTooLarge:
        reason = std::strerror(EFBIG);
        break;
    }
    switch (operation) {
    case WriteIni:
        QCOMPARE(message, bytesOf("Unable to write to " + path + " (" + reason + ")"));
        break;
    case DeleteIni:
        // IniDelete reports nothing: the exception does not reach the caller, and the message
        // keeps its starting value. The checks on the old file below are what show that the
        // deletion did not happen.
        QCOMPARE(message, QByteArray("<no error>"));
        break;
    case SaveLines:
        QCOMPARE(message, bytesOf("Cannot create file " + path + " (" + reason + ")"));
        break;
    case ReplaceDirectly:
        QCOMPARE(message, bytesOf("custom text (" + reason + ")"));
        break;
    }

    if (oldFileExists) {
        QCOMPARE(FileBytes(target), old);
        // t.ini has to be the only name left, so a temporary that was half written must have been
        // removed again.
        QCOMPARE(EntriesOf(folder), QStringList {u"t.ini"_s});
    } else if (failure == ParentIsFile) {
        QCOMPARE(FileBytes(folder + u"/plain"_s), old);
    } else {
        QVERIFY(QFileInfo(target).isDir());
        // The folder at the target path must still be a folder with the same contents, and nothing
        // may have been added beside it.
        const QStringList inside = failure == TargetIsDirectory ? QStringList {u"inside"_s} : QStringList();
        QCOMPARE(EntriesOf(target), inside);
        QCOMPARE(EntriesOf(folder), QStringList {u"t.ini"_s});
    }
#endif
}

// The modes 0640 and 0604 differ from the 0600 passed in by the test and from the 0644 of the
// usual umask 022, so a match can only come from the file that was there.
void TestIniFile::existingPermissionsAreKept_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("mode");
    QTest::newRow("IniWrite 0640") << int(WriteIni) << 0640;
    QTest::newRow("IniWrite 0604") << int(WriteIni) << 0604;
    QTest::newRow("IniDelete 0640") << int(DeleteIni) << 0640;
    QTest::newRow("SaveToFile 0640") << int(SaveLines) << 0640;
    QTest::newRow("SaveToFile 0604") << int(SaveLines) << 0604;
}

void TestIniFile::existingPermissionsAreKept()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions");
#else
    QFETCH(int, operation);
    QFETCH(int, mode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"t.ini"_s);
    const QByteArray old = "[a]\nk=1\n";
    QVERIFY(WriteFileBytes(target, old));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(mode)) == 0);
    const std::string path = native(target);
    switch (operation) {
    case WriteIni:
        // The mode in the last argument is meant for files that are created. The file exists, so
        // its own mode has to win.
        IniWrite(path, "a", "k", "2", 0600);
        break;
    case DeleteIni:
        IniDelete(path, "a", "k");
        break;
    case SaveLines: {
        TLineList list;
        list.Lines() = {"x"};
        list.SaveToFile(path, 0600);
        break;
    }
    }
    // Read before the mode is changed in the next line, which only makes the file readable for the
    // last check.
    QCOMPARE(ModeOf(target), static_cast<unsigned>(mode));
    ::chmod(QFile::encodeName(target).constData(), 0600);
    // Makes sure that the file was really rewritten; an operation that did nothing would keep the
    // mode as well.
    QVERIFY(FileBytes(target) != old);
#endif
}

void TestIniFile::newFileMode_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("newFileMode"); // -1: none passed
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");

    QTest::newRow("IniWrite 0600") << int(WriteIni) << 0600 << 022 << 0600;
    // Without a mode the usual rule for new files holds: 0666 without the bits of the umask. 022
    // leaves 0644, 027 leaves 0640 and 077 leaves 0600.
    QTest::newRow("IniWrite default, umask 022") << int(WriteIni) << -1 << 022 << 0644;
    QTest::newRow("IniWrite default, umask 027") << int(WriteIni) << -1 << 027 << 0640;
    QTest::newRow("SaveToFile 0600") << int(SaveLines) << 0600 << 022 << 0600;
    QTest::newRow("SaveToFile default, umask 077") << int(SaveLines) << -1 << 077 << 0600;
    QTest::newRow("SaveToFile default, umask 0") << int(SaveLines) << -1 << 0 << 0666;
    // If the umask were applied, 0664 under 077 would shrink to 0600. An explicit mode has to come
    // out in full.
    QTest::newRow("a given mode is not narrowed by the umask") << int(ReplaceDirectly) << 0664 << 077 << 0664;
}

void TestIniFile::newFileMode()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions");
#else
    QFETCH(int, operation);
    QFETCH(int, newFileMode);
    QFETCH(int, mask);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"new.ini"_s);
    const std::string path = native(target);
    // The table has no empty value for an int column, so -1 stands for one and becomes nullopt
    // here, which asks for the default.
    const std::optional<unsigned> mode
        = newFileMode < 0 ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(newFileMode));
    {
        // The block ends the scope before the mode is checked, so the mask covers just the
        // operation.
        const UmaskScope scope(static_cast<mode_t>(mask));
        switch (operation) {
        case WriteIni:
            IniWrite(path, "a", "k", "v", mode);
            break;
        case SaveLines: {
            TLineList list;
            list.Lines() = {"x"};
            list.SaveToFile(path, mode);
            break;
        }
        case ReplaceDirectly:
            ReplaceFileContents(path, "x", "error", mode);
            break;
        }
    }
    QCOMPARE(ModeOf(target), static_cast<unsigned>(expected));
#endif
}

// A settings file kept elsewhere and linked into place stays linked after a write.
void TestIniFile::linkIsFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"real.ini"_s);
    const QString link = dir.filePath(u"link.ini"_s);
    QVERIFY(WriteFileBytes(real, "[a]\nk=1\n"));
    // A mode unlike the default, so that it shows whether the replacement took over the mode of
    // the file behind the link.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    QVERIFY(QFile::link(real, link));
    IniWrite(native(link), "a", "k", "2");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(FileBytes(real), QByteArray("[a]\nk=2\n"));
    QCOMPARE(ModeOf(real), 0640U);
    // Two names and no more: the link and its file, with no temporary left in their folder.
    QCOMPARE(EntriesOf(dir.path()), (QStringList {u"link.ini"_s, u"real.ini"_s}));
#endif
}

// Shows where the Wget rules part from the profile rules: the last duplicate counts instead of the
// first, "-" and "_" in keys are ignored, "#" starts a comment, quotes stay in the value, long
// values are not cut, and a write that changes nothing leaves the line alone.
void TestIniFile::wgetRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected"); // as read; "<def>" for none
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written"); // the file after Write(key, value); "$" is an added break
    QTest::addColumn<QByteArray>("deleted"); // the file after Delete(key) instead

    const QByteArray head = "[General]\n";
    const QByteArray longValue(2000, 'v');
    // Reading, writing and deleting agree on the last line with the key. After the delete "k=1" is
    // left, so a later read would find that value.
    QTest::newRow("last duplicate counts")
        << head + "k=1\nk=2\n"
        << QByteArray("k") << QByteArray("2") << QByteArray("new") << head + "k=1\nk=new\n"
        << head + "k=1\n";
    // "HTTP-Proxy" and "http_proxy" are the same key once case, "-" and "_" are set aside. A write
    // puts down the spelling it was given.
    QTest::newRow("spelt with - and capitals")
        << head + "HTTP-Proxy = x\nftp_proxy=f\n"
        << QByteArray("http_proxy") << QByteArray("x") << QByteArray("y") << head + "http_proxy=y\nftp_proxy=f\n"
        << head + "ftp_proxy=f\n";
    QTest::newRow("underscores anywhere")
        << head + "_use__proxy_=on\n"
        << QByteArray("useproxy") << QByteArray("on") << QByteArray("off") << head + "useproxy=off\n"
        << head;
    // "http_proxy_" is the same key, but "httpsproxy" has a letter more and must not be touched.
    QTest::newRow("other spellings are other keys")
        << head + "http_proxy_=x\nhttpsproxy=y\n"
        << QByteArray("http_proxy") << QByteArray("x") << QByteArray("z") << head + "http_proxy=z\nhttpsproxy=y\n"
        << head + "httpsproxy=y\n";
    // The value read includes its quotes, so writing v without them is a change and the line is
    // written anew.
    QTest::newRow("quotes are part of the value")
        << head + "k = \"v\" \n"
        << QByteArray("k") << QByteArray("\"v\"") << QByteArray("v") << head + "k=v\n"
        << head;
    QTest::newRow("# starts a comment") << head + "#k=1\nk=2\n# k=3\n"
                                        << QByteArray("k") << QByteArray("2") << QByteArray("4")
                                        << head + "#k=1\nk=4\n# k=3\n"
                                        << head + "#k=1\n# k=3\n";
    // The value is already "on", so the line keeps its indent, its tab and its CR LF, although the
    // key was asked for as "K".
    QTest::newRow("a value that stays keeps its line")
        << head + "  k\t=  on \r\n"
        << QByteArray("K") << QByteArray("on") << QByteArray("on") << head + "  k\t=  on \r\n"
        << head;
    QTest::newRow("a 2,000-character value is read whole and kept byte for byte")
        << head + "k = " + longValue + " \n"
        << QByteArray("k") << longValue << longValue << head + "k = " + longValue + " \n"
        << head;
    // The key goes after "a=1", above the empty line and the unbroken comment. Deleting it from
    // the original text changes nothing.
    QTest::newRow("a new key goes after the last entry")
        << head + "a=1\n\n# end" << QByteArray("k") << QByteArray("<def>") << QByteArray("v")
        << head + "a=1\nk=v$\n# end" << head + "a=1\n\n# end";
}

void TestIniFile::wgetRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, deleted);

    // Works on the document in memory, without a file. "general" and "General" are both used
    // below, so section names are matched without case under these rules too.
    TIniDocument document(TIniRules::Wget);
    document.Parse(view(file));
    QCOMPARE(bytesOf(document.Read("general", view(key), "<def>")), expected);
    document.Write("General", view(key), view(value));
    QCOMPARE(bytesOf(document.Bytes()), WithAddedBreaks(written));
    QCOMPARE(bytesOf(document.Read("General", view(key), "<def>")), value);

    // Parsing again drops the result of the write, so the delete is tested on the original text
    // and not on the changed one.
    document.Parse(view(file));
    document.Delete("General", view(key));
    QCOMPARE(bytesOf(document.Bytes()), deleted);
}

void TestIniFile::valueWithBreakIsRefused_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<QByteArray>("value");
    // Written as it stands, this value would end the line after "x" and make "debug=on" an entry
    // of its own.
    QTest::newRow("LF, profile") << int(TIniRules::Profile) << QByteArray("x\ndebug=on");
    // A lone CR is a break for the parser too, so this value would open a second [a] section.
    QTest::newRow("CR, profile") << int(TIniRules::Profile) << QByteArray("x\r[a]");
    QTest::newRow("LF, Wget") << int(TIniRules::Wget) << QByteArray("x\nexecute=y");
    QTest::newRow("CR LF, Wget") << int(TIniRules::Wget) << QByteArray("x\r\ny=z");
    QTest::newRow("NUL, Wget") << int(TIniRules::Wget) << "x\0y"_ba;
}

// A line break in a value would add a line of the writer's choosing to the file.
void TestIniFile::valueWithBreakIsRefused()
{
    QFETCH(int, rules);
    QFETCH(QByteArray, value);

    const QByteArray file = "[a]\nk=old\n";
    TIniDocument document(static_cast<TIniRules>(rules));
    document.Parse(view(file));
    // One call would replace an entry and the next would add one. Both have to refuse the value
    // before they change the text, which the comparison of the bytes confirms.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, document.Write("a", "k", view(value)));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, document.Write("a", "new", view(value)));
    QCOMPARE(bytesOf(document.Bytes()), file);

    // Writing through IniWrite turns the refusal into an EFileError, the type its callers also get
    // for failed writes. The file on disk has to stay as it was.
    if (rules == int(TIniRules::Profile)) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"t.ini"_s);
        QVERIFY(WriteFileBytes(path, file));
        QVERIFY_THROWS_EXCEPTION(EFileError, IniWrite(native(path), "a", "k", view(value)));
        QCOMPARE(FileBytes(path), file);
    }
}

// A replacement killed half-way leaves its temporary file, passwords and all; the next start takes it away.
void TestIniFile::staleTemporariesAreRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"t.ini"_s);
    QVERIFY(WriteFileBytes(target, "k=v\n"));
    // Near misses that must stay: a temporary of another file, a name with too few digits, one
    // ending in letters that are not hexadecimal, and the file itself. The two names removed below
    // have 18 hexadecimal digits between ".t.ini." and ".tmp". The list is in sorted order because
    // it is compared with EntriesOf.
    const QStringList kept {
        u".other.ini.0123456789abcdef00.tmp"_s, u".t.ini.0123.tmp"_s, u".t.ini.0123456789abcdefXX.tmp"_s, u"t.ini"_s};
    for (const QString& name : kept)
        QVERIFY(WriteFileBytes(dir.filePath(name), "x"));
    QVERIFY(WriteFileBytes(dir.filePath(u".t.ini.0123456789abcdef00.tmp"_s), "passwd=secret\n"));
    QVERIFY(WriteFileBytes(dir.filePath(u".t.ini.fedcba987654321001.tmp"_s), "passwd=secret\n"));
#ifndef Q_OS_WIN
    // Through a link, the folder of the file it names is the one cleaned.
    QTemporaryDir linkDir;
    // The link has another name and lies in another folder, so a cleaning that went by the link's
    // own path would find nothing to remove.
    QVERIFY(QFile::link(target, linkDir.filePath(u"link.ini"_s)));
    RemoveStaleTemporaries(native(linkDir.filePath(u"link.ini"_s)));
#else
    RemoveStaleTemporaries(native(target));
#endif
    QCOMPARE(EntriesOf(dir.path()), kept);
}

void TestIniFile::linkShapesAreFollowed_data()
{
    // "@" at the start of a target stands for the temporary folder, whose path is not known until
    // the test runs.
    QTest::addColumn<QStringList>("links"); // "name>target" pairs, made in this order
    QTest::addColumn<QString>("name"); // the path written through, in the folder
    QTest::addColumn<QString>("real"); // the file that is replaced

    QTest::newRow("relative, into a folder") << QStringList {u"l>sub/real.ini"_s} << u"l"_s << u"sub/real.ini"_s;
    QTest::newRow("absolute") << QStringList {u"l>@/sub/real.ini"_s} << u"l"_s << u"sub/real.ini"_s;
    QTest::newRow("a chain") << QStringList {u"b>sub/real.ini"_s, u"a>b"_s} << u"a"_s << u"sub/real.ini"_s;
    // A relative target counts from the folder of the link: "sub/l" with "../deep/real.ini" leads
    // to "deep/real.ini".
    QTest::newRow("up and down") << QStringList {u"sub/l>../deep/real.ini"_s} << u"sub/l"_s << u"deep/real.ini"_s;
    QTest::newRow("a folder on the way") << QStringList {u"d>sub"_s} << u"d/real.ini"_s << u"sub/real.ini"_s;
    // ".." after a folder link leaves the folder it points to, not the link's.
    QTest::newRow("dot-dot after a folder link")
        << QStringList {u"d>deep/inner"_s} << u"d/../real.ini"_s << u"deep/real.ini"_s;
    // The target goes through "." and a doubled slash, which change nothing, and then through the
    // folder link "d" to "sub".
    QTest::newRow("a folder link in a link's target")
        << QStringList {u"d>sub"_s, u"l>./d//real.ini"_s} << u"l"_s << u"sub/real.ini"_s;
}

// Links are followed name by name, as the system follows them; the file they lead to is replaced and
// every link stays.
void TestIniFile::linkShapesAreFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links");
#else
    QFETCH(QStringList, links);
    QFETCH(QString, name);
    QFETCH(QString, real);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir top(dir.path());
    QVERIFY(top.mkpath(u"sub"_s) && top.mkpath(u"deep/inner"_s));
    // Two files with the same contents, so that following a link the wrong way changes the wrong
    // one and the checks below see it.
    for (const QString& file : {u"sub/real.ini"_s, u"deep/real.ini"_s})
        QVERIFY(WriteFileBytes(top.filePath(file), "[a]\nk=1\n"));
    for (const QString& pair : links) {
        const QStringList parts = pair.split('>'_L1);
        QString target = parts[1];
        target.replace(u"@"_s, dir.path());
        // symlink() stores the target text just as it is given, so "./d//real.ini" and "../" reach
        // the code under test unchanged.
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(top.filePath(parts[0])).constData())
            == 0);
    }
    const std::string path = native(top.filePath(name));
    QCOMPARE(bytesOf(IniRead(path, "a", "k", "<def>")), QByteArray("1"));
    IniWrite(path, "a", "k", "2");
    QCOMPARE(FileBytes(top.filePath(real)), QByteArray("[a]\nk=2\n"));
    for (const QString& pair : links)
        QVERIFY(QFileInfo(top.filePath(pair.section('>'_L1, 0, 0))).isSymLink());
    // The file that no link of this row leads to; it has to keep its old value.
    const QString other = real == u"sub/real.ini"_s ? u"deep/real.ini"_s : u"sub/real.ini"_s;
    QCOMPARE(FileBytes(top.filePath(other)), QByteArray("[a]\nk=1\n"));
    // A temporary could be left beside either file, so both folders are searched.
    QCOMPARE(EntriesOf(top.filePath(u"sub"_s)).filter(u".tmp"_s), QStringList());
    QCOMPARE(EntriesOf(top.filePath(u"deep"_s)).filter(u".tmp"_s), QStringList());
#endif
}

void TestIniFile::linkInSharedFolder_data()
{
    QTest::addColumn<unsigned>("folderMode");
    QTest::addColumn<unsigned>("folderOwner");
    QTest::addColumn<unsigned>("linkOwner"); // 0 is this user, as the test runs as root
    QTest::addColumn<bool>("behindOwnLink"); // written through a link of this user's to that link
    QTest::addColumn<bool>("followed");

    // Numeric ids are enough, as root can give a file to an id that has no account.
    constexpr unsigned other = 12345;
    constexpr unsigned third = 23456;
    // A link is refused when its folder is both sticky and writable for everyone and its owner is
    // neither this user nor the owner of the folder. Here the folder is root's and the link
    // belongs to 12345.
    QTest::newRow("another user's link, sticky and world-writable") << 01777U << 0U << other << false << false;
    // The rule holds for every link on the way. The first link is the user's own, but it leads to
    // one that is refused.
    QTest::newRow("the same behind the user's own link") << 01777U << 0U << other << true << false;
    QTest::newRow("the link of a third user, folder of another") << 01777U << other << third << false << false;
    QTest::newRow("the user's own link") << 01777U << other << 0U << false << true;
    // Whoever owns the folder is accepted as owner of a link in it, even when it is another user.
    QTest::newRow("the folder owner's link") << 01777U << other << other << false << true;
    QTest::newRow("not sticky") << 0777U << 0U << other << false << true;
    // Mode 01775 lacks the write bit for others, so the folder does not count as shared.
    QTest::newRow("sticky, not world-writable") << 01775U << 0U << other << false << true;
}

// Linux's fs.protected_symlinks rule, kept whether the system has it on or not: another user's link in a
// shared folder is neither read through, nor written through, nor cleaned beside.
void TestIniFile::linkInSharedFolder()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links");
#else
    QFETCH(unsigned, folderMode);
    QFETCH(unsigned, folderOwner);
    QFETCH(unsigned, linkOwner);
    QFETCH(bool, behindOwnLink);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to another user needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"real.ini"_s);
    // Lies beside the real file. The clean-up can reach it only by following the link, so its fate
    // shows whether the link was followed.
    const QString stale = dir.filePath(u".real.ini.0123456789abcdef00.tmp"_s);
    QVERIFY(WriteFileBytes(real, "[a]\nk=1\n"));
    QVERIFY(WriteFileBytes(stale, "passwd=secret\n"));
    const QString shared = dir.filePath(u"shared"_s);
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chown(QFile::encodeName(shared).constData(), folderOwner, folderOwner) == 0);
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), folderMode) == 0);
    const QByteArray planted = QFile::encodeName(shared + u"/link.ini"_s);
    QVERIFY(::symlink(QFile::encodeName(real).constData(), planted.constData()) == 0);
    // lchown changes the owner of the link itself; chown would follow it and give real.ini away.
    QVERIFY(::lchown(planted.constData(), linkOwner, linkOwner) == 0);
    std::string path = planted.toStdString();
    if (behindOwnLink) {
        path = native(dir.filePath(u"own.ini"_s));
        // This link lies in the temporary folder, outside the shared one, so the refusal has to
        // come from the second link.
        QVERIFY(::symlink(planted.constData(), path.c_str()) == 0);
    }

    std::string bytes;
    int error = 0;
    QCOMPARE(ReadFileContents(path, bytes, &error) == TReadStatus::Ok, followed);
    // IniRead does not throw for a refused link; it gives the default, as it does for a file that
    // is missing.
    QCOMPARE(bytesOf(IniRead(path, "a", "k", "<def>")), followed ? QByteArray("1") : QByteArray("<def>"));
    RemoveStaleTemporaries(path);
    QCOMPARE(QFileInfo::exists(stale), !followed);
    if (followed) {
        IniWrite(path, "a", "k", "2");
        QCOMPARE(FileBytes(real), QByteArray("[a]\nk=2\n"));
        return;
    }
    // Reading reports a code of its own for this refusal. For a write, the reason appears as text
    // in the message checked below.
    QCOMPARE(error, platform::kLinkNotFollowed);
    try {
        IniWrite(path, "a", "k", "2");
        QFAIL("a write through the link went on");
    } catch (const EFileError& e) {
        QCOMPARE(QString::fromStdString(e.what()),
            u"Unable to write to %1 (it leads through a link owned by another user in a shared folder)"_s.arg(
                QString::fromStdString(path)));
    }
    QCOMPARE(FileBytes(real), QByteArray("[a]\nk=1\n"));
    // The refused write must not have put a regular file in the place of the link either.
    QVERIFY(QFileInfo(QFile::decodeName(planted)).isSymLink());
#endif
}

// A second instance starting while the first one saves must not take the first one's temporary file for
// the leftover of a killed save. The other instance is a child process that saves again and again; it is
// stopped at random moments and the stale temporaries are removed while it stands.
void TestIniFile::anotherProcessSaveKeepsItsTemporary()
{
#ifdef Q_OS_WIN
    QSKIP("tst_files_win holds a temporary from another process");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string target = native(dir.filePath(u"wgetrc"_s));
    const std::string stop = native(dir.filePath(u"stop"_s));
    // Large enough that a stop often falls while the temporary file is being written.
    const std::string payload(4 << 20, 'x');
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child saves until the file "stop" appears and reports through its exit status whether a
    // save failed. It leaves with _exit so that no destructor runs: the child has a copy of the
    // QTemporaryDir, which would delete the folder under the parent.
    if (child == 0) {
        int failures = 0;
        while (::access(stop.c_str(), F_OK) != 0) {
            try {
                ReplaceFileContents(target, payload, "cannot write");
            } catch (const EFileError&) {
                ++failures;
            }
        }
        ::_exit(failures == 0 ? 0 : 1);
    }

    // A fixed seed gives the same row of sleeps in each run; where the stops fall within a save
    // still depends on the system's timing.
    QRandomGenerator random(20261226);
    int caught = 0;
    int status = 0;
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    // Ends after 20 stops that met a temporary file, or after 15 seconds on a slow machine.
    while (caught < 20 && clock.elapsed() < 15000) {
        QTest::qSleep(static_cast<int>(random.bounded(5U)));
        ::kill(child, SIGSTOP);
        // SIGSTOP takes effect some time after kill returns. WUNTRACED makes waitpid report the
        // stop, so the child stands still while the folder is looked at. If the child has ended
        // instead, this call has already collected its status and the wait after the loop is left
        // out.
        if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
            ended = true;
            break;
        }
        // Counted before the clean-up. The temporary belongs to a process that is stopped but
        // alive, so it has to survive; if it were taken away, the child's save would fail and its
        // exit status would tell.
        if (!EntriesOf(dir.path()).filter(u".tmp"_s).isEmpty())
            ++caught;
        RemoveStaleTemporaries(target);
        ::kill(child, SIGCONT);
    }
    if (!ended) {
        QVERIFY(WriteFileBytes(dir.filePath(u"stop"_s), ""));
        // The child is running again by now. It finishes the save at hand, sees the stop file and
        // exits.
        QCOMPARE(::waitpid(child, &status, 0), child);
    }
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a save of the other process failed");
    // Without a single catch the test would have shown nothing, so that counts as a failure too.
    QVERIFY2(caught > 0, "no stop fell during a save");
    // The target has to hold a complete save, 4 << 20 or 4194304 bytes, and not a part of one.
    QCOMPARE(FileBytes(dir.filePath(u"wgetrc"_s)).size(), qsizetype(payload.size()));
    // Once no one holds it, a leftover goes.
    RemoveStaleTemporaries(target);
    QCOMPARE(EntriesOf(dir.path()).filter(u".tmp"_s), QStringList());
#endif
}

// More links in a row than the system follows: nothing is read or written, and no link of the chain is
// replaced by a file.
void TestIniFile::tooLongLinkChainIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"real.ini"_s);
    QVERIFY(WriteFileBytes(real, "[a]\nk=1\n"));
    // Linux gives up after 40 links in one lookup, so 41 is just one too many.
    constexpr int kLinks = 41;
    for (int i = 0; i < kLinks; ++i) {
        // Link l0 names l1 and so on up to l40, which names real.ini. With fewer links, the same
        // path would reach the file.
        const QString target = i + 1 < kLinks ? u"l%1"_s.arg(i + 1) : u"real.ini"_s;
        QVERIFY(QFile::link(target, dir.filePath(u"l%1"_s.arg(i))));
    }
    const std::string path = native(dir.filePath(u"l0"_s));
    std::string bytes;
    int error = 0;
    QCOMPARE(ReadFileContents(path, bytes, &error), TReadStatus::Failed);
    // The code's own walk along the links has to end in the error the system gives for such a
    // chain.
    QCOMPARE(error, ELOOP);
    try {
        ReplaceFileContents(path, "[a]\nk=2\n", "Unable to write to " + path);
        QFAIL("a write through the chain went on");
    } catch (const EFileError& e) {
        QCOMPARE(QString::fromStdString(e.what()),
            u"Unable to write to %1 (%2)"_s.arg(
                QString::fromStdString(path), QString::fromStdString(OsErrorText(ELOOP))));
    }
    QCOMPARE(FileBytes(real), QByteArray("[a]\nk=1\n"));
    for (int i = 0; i < kLinks; ++i)
        QVERIFY(QFileInfo(dir.filePath(u"l%1"_s.arg(i))).isSymLink());
#endif
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
