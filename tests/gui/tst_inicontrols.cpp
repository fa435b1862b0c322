/*
 * Tests the controls that are bound to an ini file, and the storage of a window's place and texts,
 * by writing a real file, running a load, save, clear or restore, and comparing the widgets and
 * the file with what is expected. Controls reach the file through a source: the source walks the
 * controls its owner holds, in creation order, and skips those bound elsewhere. After a load or a
 * save each edit and check box holds a last known value, and change reports and writes go by the
 * difference from it. The form storage works on its own, with one section per window. Each test
 * starts from an empty temporary directory, so a file exists only where the test or the code under
 * test made it.
 */
#include "core/settings/IniFile.h"
#include "core/settings/LineFile.h"
#include "core/util/Errors.h"
#include "gui/settings/FormStorage.h"
#include "gui/settings/IniFileComponents.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {
// The error of a file below a plain file: Windows finds no such folder, POSIX says it is no folder.
#ifdef Q_OS_WIN
constexpr int kBelowAFile = ENOENT;
#else
constexpr int kBelowAFile = ENOTDIR;
#endif

// Never a value IniRead can return, since values are single lines.
const QString kAbsent = u"(absent)\n"_s;

// Passes a multi-line text as the default, so the result tells an absent key from one that is
// there with an empty value.
QString Read(const std::string& file, const char* section, const char* key)
{
    return QString::fromStdString(IniRead(file, section, key, kAbsent.toStdString()));
}

// Ends each line with the platform's line break, the last one too. An empty list therefore gives
// no bytes at all, which stands for an empty file.
QByteArray FileOf(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += QByteArray(kPlatformLineBreak.data(), static_cast<qsizetype>(kPlatformLineBreak.size()));
    }
    return bytes;
}

// Undoes FileOf, so that tests can compare lists of lines on either platform.
QStringList ReadLines(const std::string& path)
{
    const QString lineBreak
        = QString::fromUtf8(kPlatformLineBreak.data(), static_cast<qsizetype>(kPlatformLineBreak.size()));
    QStringList lines = QString::fromUtf8(FileBytes(QString::fromStdString(path))).split(lineBreak);
    // A final line break leaves one empty piece after the split, and just that one is dropped. "a"
    // and a break give {"a", ""} and then {"a"}, while a blank last line in the file survives as
    // an empty entry. An empty file gives {""} and then an empty list.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The message of the file error the call throws, or a null text when it throws none.
template <class F>
QString FileErrorOf(F&& call)
{
    // Another type of exception is not caught here and fails the test. Without an exception the
    // null text does not match an expected message, so a missing error is noticed as well.
    try {
        call();
    } catch (const EFileError& error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

// The owner decides which source handles the edit, since a source goes through its owner's
// components. The parent only places it in the widget tree and may be null or another widget. The
// section is fixed, so tests that use this helper look for their keys in [Proxy].
TiniStringEdit* NewEdit(QObject* owner, TiniSource* source, const QString& key, QWidget* parent = nullptr)
{
    auto* edit = new TiniStringEdit(owner, parent);
    edit->SetSection(u"Proxy"_s);
    edit->SetValueName(key);
    edit->SetIniFile(source);
    return edit;
}

// Leaves the on and off words and the defaults as the control has them, so a test that depends on
// those sets them afterwards and before the load.
TiniCheckBox* NewBox(QObject* owner, TiniSource* source, const QString& key, QWidget* parent = nullptr)
{
    auto* box = new TiniCheckBox(owner, parent);
    box->SetSection(u"Proxy"_s);
    box->SetValueName(key);
    box->SetIniFile(source);
    return box;
}

// Takes a section but no key, because the memo holds the whole body of its section.
TiniSectionMemo* NewMemo(QObject* owner, TiniSource* source, const QString& section, QWidget* parent = nullptr)
{
    auto* memo = new TiniSectionMemo(owner, parent);
    memo->SetSection(section);
    memo->SetIniFile(source);
    return memo;
}

// The ending of the place keys that belong to one screen size. On a screen of 1920 by 1080 it is
// "(1920x1080)", so the key reads NormPos(1920x1080).
QString ScreenSuffix()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return u"(%1x%2)"_s.arg(size.width()).arg(size.height());
}

// Where a restored window is expected on one axis. It travels through the data rows as an int and
// is compared as one in the test.
enum class Edge
{
    First,
    Last,
    // The stored coordinate of this axis is used unchanged, even when the other axis had to be
    // corrected.
    Kept
};

// Rounded to a whole number, as the file stores it. Restore takes a stored place only when this
// number matches, so rows that expect a place to be applied must write exactly this value.
int ScreenDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. The columns fetched in a test must match the names and types added
// there.
class TestIniControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    // The check box.
    void boxLoad_data();
    void boxLoad();
    void boxSave_data();
    void boxSave();

    // The string edit and the source's change tracking.
    void editAbsentKeyShowsDefault();
    void editEmptiedRemovesKey();
    void editWritesOnlyWhatTheUserChanged_data();
    void editWritesOnlyWhatTheUserChanged();
    void isChanged_data();
    void isChanged();
    void clearReportsWhatItChanged_data();
    void clearReportsWhatItChanged();
    void failedWriteEndsTheSave();

    // The section memo.
    void memoLines_data();
    void memoLines();
    void sectionName_data();
    void sectionName();
    void memoLoad_data();
    void memoLoad();
    void memoSave_data();
    void memoSave();
    void memoLoadOfMissingFile();

    // The source and its owner's components.
    void componentsList();
    void savesInCreationOrder();
    void sectionsAreSavedBeforeKeys();
    void loadStopsAtTheFailingControl();
    void plainControlsAreIgnored();
    void otherOwnersControlsAreIgnored();
    void destroyedSourceUnbinds();
    void removedSourceUnbinds();

    // The form storage.
    void formSaveWritesKeysInOrder_data();
    void formSaveWritesKeysInOrder();
    void formSaveOfMaximizedKeepsNormalPlace();
    void formTexts_data();
    void formTexts();
    void formRestoreKeepsTextOfAbsentKey();
    void formRestorePosition_data();
    void formRestorePosition();
    void formRestoreOffScreen_data();
    void formRestoreOffScreen();
    void formRestoreShowCmd_data();
    void formRestoreShowCmd();
    void formSavedSinceRestore();

private:
    // Held by pointer so that init can replace it. Letting go of a QTemporaryDir deletes the
    // directory and what is in it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only a name at first: init does not create the file, and several tests rely on it being
    // missing.
    std::string path_;
};

// Qt Test calls this before each test and before each data row, so no row sees a file that an
// earlier one wrote.
void TestIniControls::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(u"marlobe.ini"_s).toStdString();
}

// ---- The check box ----

void TestIniControls::boxLoad_data()
{
    QTest::addColumn<QString>("stored"); // null: the key is absent
    // The text used in place of an absent key. It then goes through the same comparison with the
    // two words as a stored text.
    QTest::addColumn<QString>("defaultReturn");
    QTest::addColumn<QString>("valueOn");
    QTest::addColumn<QString>("valueOff");
    // The state for a text that is neither the on word nor the off word.
    QTest::addColumn<bool>("defaultChecked");
    QTest::addColumn<bool>("checked");

    QTest::newRow("on word in capitals") << u"TRUE"_s << QString() << u"true"_s << u"false"_s << false << true;
    QTest::newRow("on word in small letters") << u"yes"_s << QString() << u"YES"_s << u"NO"_s << false << true;
    QTest::newRow("off word in another case") << u"OfF"_s << QString() << u"on"_s << u"off"_s << true << false;
    QTest::newRow("neither word, default off") << u"maybe"_s << QString() << u"1"_s << u"0"_s << false << false;
    QTest::newRow("neither word, default on") << u"maybe"_s << QString() << u"1"_s << u"0"_s << true << true;
    // The default return "off" is a known word, so it decides and the checked default does not
    // come into play.
    QTest::newRow("absent key reads the default return")
        << QString() << u"off"_s << u"on"_s << u"off"_s << true << false;
    QTest::newRow("absent key without default return") << QString() << QString() << u"1"_s << u"0"_s << true << true;
    // With "x" and "X" as the words, the stored "x" matches both when case is ignored. The
    // expected check mark shows that the on word wins.
    QTest::newRow("on word tested first") << u"x"_s << QString() << u"x"_s << u"X"_s << false << true;
    // Only A to Z are compared without case, so the capital umlaut does not match the small one.
    // The text counts as neither word and the unchecked default applies.
    QTest::newRow("letters beyond A-Z keep their case")
        << u"\u00c4"_s << QString() << u"\u00e4"_s << u"0"_s << false << false;
}

void TestIniControls::boxLoad()
{
    QFETCH(QString, stored);
    QFETCH(QString, defaultReturn);
    QFETCH(QString, valueOn);
    QFETCH(QString, valueOff);
    QFETCH(bool, defaultChecked);
    QFETCH(bool, checked);

    // The second entry keeps the section in the file for the rows in which the tested key is
    // absent.
    QStringList lines {u"[Proxy]"_s, u"other=1"_s};
    if (!stored.isNull()) {
        lines << u"use_proxy="_s + stored;
    }
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(lines)));

    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniCheckBox* box = NewBox(&form, &source, u"use_proxy"_s);
    box->SetDefaultReturn(defaultReturn);
    box->SetValueOn(valueOn);
    box->SetValueOff(valueOff);
    box->SetDefaultChecked(defaultChecked);
    // Starts from the opposite of the expected state, so a load that leaves the box alone cannot
    // pass.
    box->setChecked(!checked);

    source.loadFromFile();
    QCOMPARE(box->isChecked(), checked);
    // A load makes the state it shows the one to compare with. That holds for a default too: a box
    // showing its default for an absent key is not a change, but flipping it is.
    QVERIFY(!source.IsChanged());
    box->setChecked(!checked);
    QVERIFY(source.IsChanged());
}

// Covers three rules. An untouched box leaves the file alone. A box the user changed to its
// default loses its key, unless it is required. In the other cases the on or off word is written
// exactly as it was set, whatever the spelling in the file.
void TestIniControls::boxSave_data()
{
    QTest::addColumn<QString>("stored"); // null: the key is absent
    QTest::addColumn<QString>("defaultReturn");
    QTest::addColumn<QString>("valueOn");
    QTest::addColumn<QString>("valueOff");
    QTest::addColumn<bool>("defaultChecked");
    // A required box writes its word even when the new state equals the default.
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QString>("written"); // null: the key is absent afterwards

    QTest::newRow("absent key at the default stays absent")
        << QString() << u"off"_s << u"on"_s << u"off"_s << false << false << false << QString();
    // A box the user leaves alone keeps its line as the file has it, whatever the word.
    QTest::newRow("untouched, neither word, is kept")
        << u"maybe"_s << QString() << u"1"_s << u"0"_s << false << true << false << u"maybe"_s;
    QTest::newRow("untouched keeps its word: on")
        << u"on"_s << QString() << u"On"_s << u"Off"_s << false << false << false << u"on"_s;
    QTest::newRow("untouched keeps its word: oN")
        << u"oN"_s << QString() << u"On"_s << u"Off"_s << false << false << false << u"oN"_s;
    // The state equals the default and the key is not required, yet the line stays, because the
    // deletion applies to a box that was changed.
    QTest::newRow("untouched at a checked default is kept")
        << u"1"_s << QString() << u"1"_s << u"0"_s << true << false << false << u"1"_s;
    QTest::newRow("neither word, checked by hand, writes the on word")
        << u"maybe"_s << QString() << u"1"_s << u"0"_s << false << true << true << u"1"_s;
    // "ON" matches "On", so the box loads checked. Toggling takes it to its unchecked default,
    // which would delete the key, but required makes it write "Off".
    QTest::newRow("required, unchecked by hand, writes the off word as it stands")
        << u"ON"_s << QString() << u"On"_s << u"Off"_s << false << true << true << u"Off"_s;
    // "0" loads as unchecked and the toggle makes it checked, which is the default, so the key
    // goes.
    QTest::newRow("checked by hand to a checked default is deleted")
        << u"0"_s << QString() << u"1"_s << u"0"_s << true << false << true << QString();
    QTest::newRow("unchecked by hand against a checked default")
        << u"1"_s << QString() << u"1"_s << u"0"_s << true << false << true << u"0"_s;
    QTest::newRow("checked by hand, off word kept as it stands")
        << u"no"_s << QString() << u"Yes"_s << u"No"_s << false << false << true << u"Yes"_s;
    QTest::newRow("unchecked by hand to the default is deleted")
        << u"TRUE"_s << QString() << u"True"_s << u"False"_s << false << false << true << QString();
}

void TestIniControls::boxSave()
{
    QFETCH(QString, stored);
    QFETCH(QString, defaultReturn);
    QFETCH(QString, valueOn);
    QFETCH(QString, valueOff);
    QFETCH(bool, defaultChecked);
    QFETCH(bool, required);
    QFETCH(bool, toggle);
    QFETCH(QString, written);

    QStringList lines {u"[Proxy]"_s, u"other=1"_s};
    if (!stored.isNull()) {
        lines << u"use_proxy="_s + stored;
    }
    // An entry on each side of the tested key shows whether a rewrite or a deletion damages its
    // neighbours.
    lines << u"after=2"_s;
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(lines)));

    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniCheckBox* box = NewBox(&form, &source, u"use_proxy"_s);
    box->SetDefaultReturn(defaultReturn);
    box->SetValueOn(valueOn);
    box->SetValueOff(valueOff);
    box->SetDefaultChecked(defaultChecked);
    box->SetRequired(required);

    source.loadFromFile();
    // Stands in for the user's click. It has to come after the load, which would otherwise
    // overwrite it and make it the known state.
    if (toggle) {
        box->toggle();
    }
    source.saveToFile();
    // A successful save makes the present state the known one, also in the rows that deleted the
    // key.
    QVERIFY(!source.IsChanged());

    QCOMPARE(Read(path_, "Proxy", "use_proxy"), written.isNull() ? kAbsent : written);
    QCOMPARE(Read(path_, "Proxy", "other"), u"1"_s);
    QCOMPARE(Read(path_, "Proxy", "after"), u"2"_s);
}

// ---- The string edit ----

void TestIniControls::editAbsentKeyShowsDefault()
{
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Proxy]"_s, u"ftp_proxy=x"_s})));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    edit->SetDefaultReturn(u"proxy.example:3128"_s);

    source.loadFromFile();
    QCOMPARE(edit->text(), u"proxy.example:3128"_s);
    QVERIFY(!source.IsChanged());

    // The default is written although nothing counts as changed. This differs from the check box,
    // whose absent key stays absent as long as the box is untouched.
    source.saveToFile();
    QCOMPARE(Read(path_, "Proxy", "http_proxy"), u"proxy.example:3128"_s);
    QCOMPARE(Read(path_, "Proxy", "ftp_proxy"), u"x"_s);
}

// Emptying an edit takes the whole line out of the file instead of leaving "http_proxy=" behind.
void TestIniControls::editEmptiedRemovesKey()
{
    QVERIFY(
        WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Proxy]"_s, u"http_proxy=h:1"_s, u"ftp_proxy=f:2"_s})));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    edit->SetDefaultReturn(u"fallback"_s);

    source.loadFromFile();
    QCOMPARE(edit->text(), u"h:1"_s);
    edit->clear();
    source.saveToFile();
    QCOMPARE(ReadLines(path_), QStringList({u"[Proxy]"_s, u"ftp_proxy=f:2"_s}));
    QVERIFY(!source.IsChanged());

    // Gone from the file, the key reads as the default again.
    source.loadFromFile();
    QCOMPARE(edit->text(), u"fallback"_s);
}

// An unchanged value keeps its line byte for byte, and a changed one is written again as
// key=value, without the old blanks and quotes.
void TestIniControls::editWritesOnlyWhatTheUserChanged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed"); // null: untouched
    QTest::addColumn<QByteArray>("saved");

    // The line as the file has it: quotes, blanks, a Latin-1 byte and its lone CR all stay.
    QTest::newRow("untouched") << QByteArray("[Proxy]\r\nhttp_proxy = \"gr\xfc\xdf\" \r") << QString()
                               << QByteArray("[Proxy]\r\nhttp_proxy = \"gr\xfc\xdf\" \r");
    // The quotes are not part of the value, so typing a matches what was loaded from "a" and the
    // quoted line stays.
    QTest::newRow("changed and put back")
        << QByteArray("[Proxy]\nhttp_proxy = \"a\"\n") << u"a"_s << QByteArray("[Proxy]\nhttp_proxy = \"a\"\n");
    QTest::newRow("changed") << QByteArray("[Proxy]\nhttp_proxy = \"a\"\n") << u"b"_s
                             << QByteArray("[Proxy]\nhttp_proxy=b\n");
    // The comparison respects letter case, so going from a to A is a change that must reach the
    // file.
    QTest::newRow("only the letter case changed")
        << QByteArray("[Proxy]\nhttp_proxy=a\n") << u"A"_s << QByteArray("[Proxy]\nhttp_proxy=A\n");
    // Untouched and absent, the default shown is written.
    QTest::newRow("untouched default") << QByteArray("[Proxy]\n") << QString()
                                       << QByteArray("[Proxy]\nhttp_proxy=fallback") + kPlatformLineBreak.data();
}

void TestIniControls::editWritesOnlyWhatTheUserChanged()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);

    const QString path = QString::fromStdString(path_);
    QVERIFY(WriteFileBytes(path, file));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    edit->SetDefaultReturn(u"fallback"_s);
    // A second edit that always has something to save. It makes the save write the file even when
    // the tested edit is untouched, which is when keeping its line matters.
    TiniStringEdit* other = NewEdit(&form, &source, u"ftp_proxy"_s);

    source.loadFromFile();
    if (!typed.isNull()) {
        // Passes through another text first, so the row that puts the old text back shows that the
        // value is compared with the loaded one and not marked as changed by typing.
        edit->setText(u"typed first"_s);
        edit->setText(typed);
    }
    other->setText(u"f"_s);
    source.saveToFile();
    const QByteArray written = FileBytes(path);
    // Compares only the beginning, because the line of the second edit follows. The bytes are
    // shown in hex on failure, since line breaks and a byte that is not UTF-8 would be hard to
    // read as text.
    QVERIFY2(written.startsWith(saved), written.toHex(' ').constData());
    QCOMPARE(Read(path_, "Proxy", "ftp_proxy"), u"f"_s);
    QVERIFY(!source.IsChanged());
}

// The text is compared exactly: letter case and a trailing blank count as changes.
void TestIniControls::isChanged_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changed");

    QTest::newRow("same text") << u"Host:80"_s << false;
    QTest::newRow("case only") << u"host:80"_s << true;
    QTest::newRow("trailing blank") << u"Host:80 "_s << true;
    QTest::newRow("emptied") << QString() << true;
}

void TestIniControls::isChanged()
{
    QFETCH(QString, typed);
    QFETCH(bool, changed);

    QVERIFY(WriteFileBytes(
        QString::fromStdString(path_), FileOf({u"[Proxy]"_s, u"http_proxy=Host:80"_s, u"use_proxy=1"_s})));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    TiniCheckBox* box = NewBox(&form, &source, u"use_proxy"_s);
    QVERIFY(!source.IsChanged());
    // Text set before the load is replaced by it and leaves no trace in the change report.
    edit->setText(u"before load"_s);

    source.loadFromFile();
    QVERIFY(box->isChecked());
    QVERIFY(!source.IsChanged());
    edit->setText(typed);
    QCOMPARE(source.IsChanged(), changed);

    source.saveToFile();
    QVERIFY(!source.IsChanged());
    // The expected file without the edited key. If there is text, its line is put back at index 1,
    // right after the header, because a changed key keeps its place. The row with a trailing blank
    // expects that blank in the file without quotes.
    QStringList saved {u"[Proxy]"_s, u"use_proxy=1"_s};
    if (!typed.isEmpty()) {
        saved.insert(1, u"http_proxy="_s + typed);
    }
    QCOMPARE(ReadLines(path_), saved);
}

// Clearing empties the edit and the memo but takes the box to its default. The result counts as
// changed only where that differs from the loaded value: a box loaded from 0 with a checked
// default changes, one loaded from 1 does not.
void TestIniControls::clearReportsWhatItChanged_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<bool>("defaultChecked");
    QTest::addColumn<bool>("changed");

    QTest::newRow("nothing to clear") << QStringList({u"[Proxy]"_s}) << false << false;
    QTest::newRow("edit had text") << QStringList({u"[Proxy]"_s, u"http_proxy=h"_s}) << false << true;
    QTest::newRow("box was checked") << QStringList({u"[Proxy]"_s, u"use_proxy=1"_s}) << false << true;
    QTest::newRow("box goes to its checked default") << QStringList({u"[Proxy]"_s, u"use_proxy=0"_s}) << true << true;
    QTest::newRow("box already at its default") << QStringList({u"[Proxy]"_s, u"use_proxy=1"_s}) << true << false;
}

void TestIniControls::clearReportsWhatItChanged()
{
    QFETCH(QStringList, file);
    QFETCH(bool, defaultChecked);
    QFETCH(bool, changed);

    // Every row gets a memo section with one line. The row "nothing to clear" still expects no
    // change, so emptying the memo does not count in the source's report.
    file << u"[Urls]"_s << u"http://a/"_s;
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(file)));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    TiniCheckBox* box = NewBox(&form, &source, u"use_proxy"_s);
    box->SetDefaultChecked(defaultChecked);
    TiniSectionMemo* memo = NewMemo(&form, &source, u"Urls"_s);

    source.loadFromFile();
    QCOMPARE(memo->Lines(), QStringList({u"http://a/"_s}));
    source.clear();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(box->isChecked(), defaultChecked);
    QCOMPARE(memo->Lines(), QStringList());
    QCOMPARE(source.IsChanged(), changed);
    // Clearing acts on the controls alone, and the file keeps its bytes until a save.
    QCOMPARE(FileBytes(QString::fromStdString(path_)), FileOf(file));
}

// A save that fails must leave the known values as they were, or the user's edits would look saved
// when they are not.
void TestIniControls::failedWriteEndsTheSave()
{
    // A plain file used as if it were a folder makes the write fail on each platform.
    const QString blocker = dir_->filePath(u"plain-file"_s);
    QVERIFY(WriteFileBytes(blocker, "not a folder"));
    const std::string path = QString(blocker + u"/marlobe.ini"_s).toStdString();

    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path);
    TiniStringEdit* first = NewEdit(&form, &source, u"first"_s);
    TiniStringEdit* failing = NewEdit(&form, &source, u"failing"_s);
    TiniStringEdit* later = NewEdit(&form, &source, u"later"_s);
    // There is no file to read, so these defaults become the loaded values a, b and c. A string
    // edit loads from a missing file without an error.
    first->SetDefaultReturn(u"a"_s);
    failing->SetDefaultReturn(u"b"_s);
    later->SetDefaultReturn(u"c"_s);
    source.loadFromFile();
    QCOMPARE(later->text(), u"c"_s);

    // The file is replaced once for all of them, so a failure saves none: each keeps its last value.
    first->clear();
    failing->setText(u"b2"_s);
    later->setText(u"c2"_s);
    QCOMPARE(FileErrorOf([&] { source.saveToFile(); }),
        u"Unable to write to "_s + QString::fromStdString(path) + u" ("_s
            + QString::fromUtf8(std::strerror(kBelowAFile)) + u")"_s);

    // Only when all three kept their old values do these texts match them.
    failing->setText(u"b"_s);
    later->setText(u"c"_s);
    // The first edit is still empty while its known value is "a". This shows that its removal was
    // not taken as saved either.
    QVERIFY(source.IsChanged());
    first->setText(u"a"_s);
    QVERIFY(!source.IsChanged());
}

// ---- The section memo ----

void TestIniControls::memoLines_data()
{
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("none") << QStringList();
    // A list with one empty line must not turn into an empty list. The difference matters on save,
    // where a memo without lines removes its section.
    QTest::newRow("one empty line") << QStringList({QString()});
    QTest::newRow("empty last line") << QStringList({u"a"_s, QString()});
    QTest::newRow("two empty lines") << QStringList({QString(), QString()});
    QTest::newRow("no-break space") << QStringList({u"a\u00a0b"_s});
    QTest::newRow("header-like lines") << QStringList({u"[x]"_s, u" [y]"_s});
}

void TestIniControls::memoLines()
{
    QFETCH(QStringList, lines);
    // Without an owner and a source the memo still holds lines, so this tests the conversion
    // alone.
    TiniSectionMemo memo(nullptr);
    memo.SetLines(lines);
    QCOMPARE(memo.Lines(), lines);
}

// A line is a header only if it begins with the opening bracket, ends with the closing one and has
// something between them. An empty result means that it is no header, which is why "[]" counts as
// ordinary text.
void TestIniControls::sectionName_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");

    QTest::newRow("header") << u"[Urls]"_s << u"Urls"_s;
    QTest::newRow("one letter") << u"[a]"_s << u"a"_s;
    QTest::newRow("blanks kept inside") << u"[ a ]"_s << u" a "_s;
    QTest::newRow("brackets inside") << u"[[x]]"_s << u"[x]"_s;
    // Only the first and the last character are taken off, so "[]]" names the section "]".
    QTest::newRow("closing bracket only inside") << u"[]]"_s << u"]"_s;
    QTest::newRow("empty brackets") << u"[]"_s << QString();
    QTest::newRow("indented") << u" [a]"_s << QString();
    QTest::newRow("text after the bracket") << u"[a] "_s << QString();
    QTest::newRow("unclosed") << u"[ab"_s << QString();
    QTest::newRow("unopened") << u"ab]"_s << QString();
    QTest::newRow("empty line") << QString() << QString();
    QTest::newRow("entry") << u"a=[b]"_s << QString();
}

void TestIniControls::sectionName()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QCOMPARE(TiniSectionMemo::GetSectionName(line), name);
}

// Each row gives a file, the lines the memo should show, and the file after saving those lines
// without a change.
void TestIniControls::memoLoad_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QStringList>("saved"); // the file after saving the memo as loaded

    // Leaving out the last argument means that the save must give back the same lines. It is
    // passed only where the save is expected to alter the file.
    const auto row = [](const char* name, const QStringList& file, const QStringList& body,
                         const std::optional<QStringList>& saved = std::nullopt) {
        QTest::newRow(name) << file << body << saved.value_or(file);
    };
    row("header on the first line", {u"[Urls]"_s, u"a"_s, u"b"_s, u"[Other]"_s, u"x=1"_s}, {u"a"_s, u"b"_s});
    // The header is found without regard to case, but a save writes it as the memo spells it, even
    // though no line was edited.
    row("header in another case", {u"[x]"_s, u"k=v"_s, u"[URLS]"_s, u"c"_s}, {u"c"_s},
        QStringList {u"[x]"_s, u"k=v"_s, u"[Urls]"_s, u"c"_s});
    row("empty brackets do not end the body, a one-letter header does",
        {u"[Urls]"_s, u"a"_s, u"[]"_s, u"b"_s, u"[a]"_s, u"z"_s}, {u"a"_s, u"[]"_s, u"b"_s});
    row("indented header inside the body", {u"[Urls]"_s, u"a"_s, u" [b]"_s, u"c"_s}, {u"a"_s, u" [b]"_s, u"c"_s});
    row("text after a bracket inside the body", {u"[Urls]"_s, u"[b] x"_s, u"c"_s}, {u"[b] x"_s, u"c"_s});
    // An indented header is not recognised, so the memo loads as empty. Saving then finds no
    // section to remove and leaves the file as it was.
    row("indented header of the memo is not found", {u" [Urls]"_s, u"a"_s}, {});
    row("first of two sections", {u"[Urls]"_s, u"a"_s, u"[b]"_s, u"[Urls]"_s, u"c"_s}, {u"a"_s});
    row("blank lines kept", {u"[x]"_s, u"[Urls]"_s, QString(), u"a"_s, QString(), u"[y]"_s},
        {QString(), u"a"_s, QString()});
    row("body runs to the end", {u"[Urls]"_s, u"a"_s, u" b "_s}, {u"a"_s, u" b "_s});
    // A section with a header and no lines loads as an empty memo, and saving an empty memo
    // removes the header.
    row("empty body", {u"[x]"_s, u"[Urls]"_s, u"[y]"_s, u"a"_s}, {}, QStringList {u"[x]"_s, u"[y]"_s, u"a"_s});
    row("absent section", {u"[y]"_s, u"a"_s}, {});
}

void TestIniControls::memoLoad()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, body);
    QFETCH(QStringList, saved);

    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(file)));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniSectionMemo* memo = NewMemo(&form, &source, u"Urls"_s);
    // Text that the load has to replace, including in the rows whose body is empty.
    memo->SetLines({u"left over"_s});

    source.loadFromFile();
    QCOMPARE(memo->Lines(), body);

    source.saveToFile();
    QCOMPARE(ReadLines(path_), saved);
}

// The memo is saved without a load before it, so its own lines replace the section whatever the
// file held.
void TestIniControls::memoSave_data()
{
    // Tells a missing file from an empty one. When it is false, the lines in "before" are not
    // written.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("in place on the first line")
        << true << QStringList({u"[Urls]"_s, u"a"_s, u"[k]"_s, u"x=1"_s}) << QStringList({u"n1"_s, u"n2"_s})
        << QStringList({u"[Urls]"_s, u"n1"_s, u"n2"_s, u"[k]"_s, u"x=1"_s});
    QTest::newRow("in place between sections")
        << true << QStringList({u"[k]"_s, u"x=1"_s, u"[Urls]"_s, u"a"_s, u"b"_s, u"[z]"_s, u"y=2"_s})
        << QStringList({u"c"_s}) << QStringList({u"[k]"_s, u"x=1"_s, u"[Urls]"_s, u"c"_s, u"[z]"_s, u"y=2"_s});
    QTest::newRow("header of another case is replaced")
        << true << QStringList({u"[URLS]"_s, u"a"_s}) << QStringList({u"b"_s}) << QStringList({u"[Urls]"_s, u"b"_s});
    QTest::newRow("only the first of two sections")
        << true << QStringList({u"[Urls]"_s, u"a"_s, u"[Urls]"_s, u"b"_s}) << QStringList({u"c"_s})
        << QStringList({u"[Urls]"_s, u"c"_s, u"[Urls]"_s, u"b"_s});
    // The other lines must stay as they are, with their blanks, the empty line and the comment,
    // and the new section goes after them.
    QTest::newRow("absent section appended")
        << true << QStringList({u"[k]"_s, u" x = 1 "_s, QString(), u";c"_s}) << QStringList({u"a"_s})
        << QStringList({u"[k]"_s, u" x = 1 "_s, QString(), u";c"_s, u"[Urls]"_s, u"a"_s});
    // The lines "[]" and "b" belong to the body, because empty brackets do not end it, so they go
    // along with the header.
    QTest::newRow("empty memo removes its section")
        << true << QStringList({u"[k]"_s, u"x=1"_s, u"[Urls]"_s, u"a"_s, u"[]"_s, u"b"_s, u"[z]"_s, u"y=2"_s})
        << QStringList() << QStringList({u"[k]"_s, u"x=1"_s, u"[z]"_s, u"y=2"_s});
    QTest::newRow("empty memo removes the last section")
        << true << QStringList({u"[k]"_s, u"[Urls]"_s, u"a"_s}) << QStringList() << QStringList({u"[k]"_s});
    QTest::newRow("empty memo, absent section")
        << true << QStringList({u"[k]"_s, u"x=1"_s}) << QStringList() << QStringList({u"[k]"_s, u"x=1"_s});
    QTest::newRow("missing file, empty memo") << false << QStringList() << QStringList() << QStringList();
    QTest::newRow("missing file with lines")
        << false << QStringList() << QStringList({u"a"_s, u"b"_s}) << QStringList({u"[Urls]"_s, u"a"_s, u"b"_s});
}

void TestIniControls::memoSave()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, before);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, after);

    if (exists) {
        QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(before)));
    }
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniSectionMemo* memo = NewMemo(&form, &source, u"Urls"_s);
    memo->SetLines(lines);

    source.saveToFile();
    // The save creates the file even for an empty memo, and the row for that case expects it to
    // have no content.
    QVERIFY(QFile::exists(QString::fromStdString(path_)));
    // Compares bytes and not split lines, so that a missing or an extra line break at the end is
    // noticed too.
    QCOMPARE(FileBytes(QString::fromStdString(path_)), FileOf(after));
}

// Unlike a string edit, a memo reports a missing file as an error. Its old lines are gone by then,
// so text from an earlier file does not stay on show, and the attempt to load creates no file.
void TestIniControls::memoLoadOfMissingFile()
{
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniSectionMemo* memo = NewMemo(&form, &source, u"Urls"_s);
    memo->SetLines({u"left over"_s});

    QCOMPARE(FileErrorOf([&] { source.loadFromFile(); }), u"Cannot open file "_s + QString::fromStdString(path_));
    QCOMPARE(memo->Lines(), QStringList());
    QVERIFY(!QFile::exists(QString::fromStdString(path_)));
}

// ---- The source and its owner's components ----

void TestIniControls::componentsList()
{
    QWidget form;
    // The same owner must give the same list each time, since controls and sources find each other
    // through it.
    QCOMPARE(&TComponents::Of(&form), &TComponents::Of(&form));
    QVERIFY(TComponents::Of(&form).List().isEmpty());

    auto* first = new TiniStringEdit(&form, &form);
    auto* second = new TiniCheckBox(&form, &form);
    auto* third = new TiniSectionMemo(&form, &form);
    // The constructor has already entered the control. Adding it again must neither repeat it nor
    // move it to the end.
    TComponents::Of(&form).Add(first);
    QCOMPARE(TComponents::Of(&form).List(), QList<QObject*>({first, second, third}));

    delete second;
    QCOMPARE(TComponents::Of(&form).List(), QList<QObject*>({first, third}));
    // This takes the control off the list without deleting it.
    TComponents::Of(&form).RemoveComponent(first);
    QCOMPARE(TComponents::Of(&form).List(), QList<QObject*>({third}));

    QWidget otherForm;
    // The owner and the parent differ here, and it is the owner's list that gets the control.
    auto* elsewhere = new TiniStringEdit(&otherForm, &form);
    QCOMPARE(TComponents::Of(&otherForm).List(), QList<QObject*>({elsewhere}));
    QCOMPARE(TComponents::Of(&form).List(), QList<QObject*>({third}));
}

void TestIniControls::savesInCreationOrder()
{
    QWidget form;
    // The boxes are made in the opposite order of their names and the controls alternate between
    // them. A walk through the widget tree would give http_proxy, use_proxy, ftp_proxy, no_proxy,
    // which is not the order expected in the file.
    auto* second = new QGroupBox(&form);
    auto* first = new QGroupBox(&form);
    TiniSource source(&form);
    source.SetFilename(path_);
    // Neither the widget tree nor the names give this order.
    NewEdit(&form, &source, u"http_proxy"_s, second)->setText(u"h:1"_s);
    NewEdit(&form, &source, u"ftp_proxy"_s, first)->setText(u"f:2"_s);
    NewBox(&form, &source, u"use_proxy"_s, second)->setChecked(true);
    NewEdit(&form, &source, u"no_proxy"_s, first)->setText(u"local"_s);

    source.saveToFile();
    QCOMPARE(ReadLines(path_),
        QStringList({u"[Proxy]"_s, u"http_proxy=h:1"_s, u"ftp_proxy=f:2"_s, u"use_proxy=1"_s, u"no_proxy=local"_s}));
}

// The edit is created first, yet the memo must be written first. A memo replaces the whole body of
// its section, so in creation order it would wipe out the http_proxy line just written.
void TestIniControls::sectionsAreSavedBeforeKeys()
{
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Proxy]"_s, u"old=1"_s})));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    NewEdit(&form, &source, u"http_proxy"_s)->setText(u"h:1"_s);
    NewMemo(&form, &source, u"Proxy"_s)->SetLines({u"a=1"_s});

    source.saveToFile();
    QCOMPARE(ReadLines(path_), QStringList({u"[Proxy]"_s, u"a=1"_s, u"http_proxy=h:1"_s}));
}

// The load goes in creation order and the first error ends it. The edit before the memo already
// has its default, the memo fails on the missing file, and the edit after it is not reached.
void TestIniControls::loadStopsAtTheFailingControl()
{
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* before = NewEdit(&form, &source, u"before"_s);
    before->SetDefaultReturn(u"default"_s);
    NewMemo(&form, &source, u"Urls"_s);
    TiniStringEdit* after = NewEdit(&form, &source, u"after"_s);
    after->SetDefaultReturn(u"default"_s);
    after->setText(u"kept"_s);

    QCOMPARE(FileErrorOf([&] { source.loadFromFile(); }), u"Cannot open file "_s + QString::fromStdString(path_));
    QCOMPARE(before->text(), u"default"_s);
    QCOMPARE(after->text(), u"kept"_s);
}

void TestIniControls::plainControlsAreIgnored()
{
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Proxy]"_s, u"use_proxy=1"_s, u"http_proxy=h"_s})));
    QWidget form;
    TiniSource source(&form);
    source.SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, &source, u"http_proxy"_s);
    auto* plainBox = new QCheckBox(&form);
    auto* plainEdit = new QLineEdit(&form);
    // Enters ordinary Qt widgets in the owner's list by hand, so the source meets them on its walk
    // and has to pass over them.
    TComponents::Of(&form).Add(plainBox);
    TComponents::Of(&form).Add(plainEdit);
    plainEdit->setText(u"typed"_s);

    source.loadFromFile();
    QCOMPARE(edit->text(), u"h"_s);
    QVERIFY(!plainBox->isChecked());
    QCOMPARE(plainEdit->text(), u"typed"_s);
    QVERIFY(!source.IsChanged());

    plainBox->setChecked(true);
    source.clear();
    QVERIFY(plainBox->isChecked());
    QCOMPARE(plainEdit->text(), u"typed"_s);
    // Clearing emptied the bound edit, which alone would count as a change. With its loaded text
    // back nothing is left, although the plain box is checked now.
    edit->setText(u"h"_s);
    QVERIFY(!source.IsChanged());
}

// Being bound to a source is not enough: the source handles only the controls of its own owner.
// The foreign edit is not saved, not counted as changed and not cleared.
void TestIniControls::otherOwnersControlsAreIgnored()
{
    QWidget form;
    QWidget otherForm;
    TiniSource source(&form);
    source.SetFilename(path_);
    NewEdit(&form, &source, u"mine"_s)->setText(u"1"_s);
    TiniStringEdit* foreign = NewEdit(&otherForm, &source, u"foreign"_s);
    foreign->setText(u"2"_s);

    source.saveToFile();
    QCOMPARE(ReadLines(path_), QStringList({u"[Proxy]"_s, u"mine=1"_s}));
    QVERIFY(!source.IsChanged());
    source.clear();
    QCOMPARE(foreign->text(), u"2"_s);
}

void TestIniControls::destroyedSourceUnbinds()
{
    QWidget form;
    auto* source = new TiniSource(&form);
    source->SetFilename(path_);
    TiniStringEdit* edit = NewEdit(&form, source, u"http_proxy"_s);
    TiniCheckBox* box = NewBox(&form, source, u"use_proxy"_s);
    TiniSectionMemo* memo = NewMemo(&form, source, u"Urls"_s);
    edit->setText(u"h"_s);
    box->setChecked(true);
    memo->SetLines({u"a"_s});

    // The controls outlive their source here, and each must drop its pointer, or the calls below
    // would use a deleted object.
    delete source;
    QCOMPARE(edit->IniFile(), nullptr);
    QCOMPARE(box->IniFile(), nullptr);
    QCOMPARE(memo->IniFile(), nullptr);
    // Without a source, saving and loading do nothing. The file is not created, the contents stay,
    // and the memo does not report the missing file as it would when bound.
    edit->SaveToFile();
    box->SaveToFile();
    memo->SaveToFile();
    QVERIFY(!QFile::exists(QString::fromStdString(path_)));
    edit->LoadFromFile();
    box->LoadFromFile();
    memo->LoadFromFile();
    QCOMPARE(edit->text(), u"h"_s);
    QVERIFY(box->isChecked());
    QCOMPARE(memo->Lines(), QStringList({u"a"_s}));
}

// Taking a source off the owner's list unbinds the controls of that owner that used it. Controls
// bound to another source and controls of another owner keep their binding.
void TestIniControls::removedSourceUnbinds()
{
    QWidget form;
    QWidget otherForm;
    TiniSource removed(&form);
    removed.SetFilename(path_);
    TiniSource kept(&form);
    const std::string keptPath = dir_->filePath(u"kept.ini"_s).toStdString();
    kept.SetFilename(keptPath);

    TiniStringEdit* edit = NewEdit(&form, &removed, u"http_proxy"_s);
    TiniCheckBox* box = NewBox(&form, &removed, u"use_proxy"_s);
    TiniSectionMemo* memo = NewMemo(&form, &removed, u"Urls"_s);
    TiniStringEdit* boundElsewhere = NewEdit(&form, &kept, u"ftp_proxy"_s);
    TiniStringEdit* ofOtherOwner = NewEdit(&otherForm, &removed, u"no_proxy"_s);
    edit->setText(u"h"_s);
    boundElsewhere->setText(u"f"_s);

    TComponents::Of(&form).RemoveComponent(&removed);
    QVERIFY(!TComponents::Of(&form).List().contains(&removed));
    QCOMPARE(edit->IniFile(), nullptr);
    QCOMPARE(box->IniFile(), nullptr);
    QCOMPARE(memo->IniFile(), nullptr);
    QCOMPARE(boundElsewhere->IniFile(), &kept);
    QCOMPARE(ofOtherOwner->IniFile(), &removed);

    // The removed source is still alive and can be called, but it has nothing left to write. The
    // edit of the other owner is still bound to it and is not saved by it either.
    removed.saveToFile();
    edit->SaveToFile();
    QVERIFY(!QFile::exists(QString::fromStdString(path_)));
    kept.saveToFile();
    QCOMPARE(Read(keptPath, "Proxy", "ftp_proxy"), u"f"_s);
}

// ---- The form storage ----

void TestIniControls::formSaveWritesKeysInOrder_data()
{
    QTest::addColumn<bool>("destroying");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("showCmd");
    QTest::addColumn<QString>("visible");

    QTest::newRow("normal, kept") << false << false << u"1"_s << u"0"_s;
    QTest::newRow("normal, destroying") << true << false << u"1"_s << u"1"_s;
    QTest::newRow("minimized") << false << true << u"2"_s << u"0"_s;
}

void TestIniControls::formSaveWritesKeysInOrder()
{
    QFETCH(bool, destroying);
    QFETCH(bool, minimized);
    QFETCH(QString, showCmd);
    QFETCH(QString, visible);

    QWidget form;
    auto* wgetDir = new QLineEdit(&form);
    auto* outputDir = new QLineEdit(&form);
    form.resize(300, 200);
    form.move(40, 50);
    form.show();
    // Taken while the window is still normal, because the minimized row must store this place as
    // well.
    const QRect frame = form.frameGeometry();
    // A precondition for the expected texts: the platform must have put the frame where it was
    // asked to.
    QCOMPARE(frame.topLeft(), QPoint(40, 50));
    if (minimized) {
        form.setWindowState(Qt::WindowMinimized);
    }
    // The blanks and the tab around the path must be missing from the file.
    wgetDir->setText(u"  /usr/bin \t"_s);
    outputDir->setText(u"/tmp/out"_s);

    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.AddStoredText(u"dedtWgetDir_Text"_s, wgetDir);
    storage.AddStoredText(u"dedtOutputDir_Text"_s, outputDir);
    storage.Save(destroying);

    // The place is left, top, right and bottom, with right and bottom one past the frame. A frame
    // of 300 by 200 at 40,50 gives 40,50,340,250.
    const QString place = u"40,50,%1,%2"_s.arg(40 + frame.width()).arg(50 + frame.height());
    // Compares the whole file, so the order of the keys counts too. Each place is written twice,
    // once for this screen size and once under the plain key. The stored texts come last, in the
    // order they were added.
    QCOMPARE(ReadLines(path_),
        QStringList({u"[Options]"_s, u"Flags=0"_s, u"ShowCmd="_s + showCmd,
            u"PixelsPerInch="_s + QString::number(ScreenDpi()), u"MinMaxPos"_s + ScreenSuffix() + u"=-1,-1,-1,-1"_s,
            u"MinMaxPos=-1,-1,-1,-1"_s, u"NormPos"_s + ScreenSuffix() + u"="_s + place, u"NormPos="_s + place,
            u"Visible="_s + visible, u"dedtWgetDir_Text=/usr/bin"_s, u"dedtOutputDir_Text=/tmp/out"_s}));
}

void TestIniControls::formSaveOfMaximizedKeepsNormalPlace()
{
    QWidget form;
    form.resize(300, 200);
    form.move(40, 50);
    form.show();
    // Read before the window is maximized, since its frame is a different one afterwards.
    const QRect normal = form.frameGeometry();
    form.setWindowState(Qt::WindowMaximized);
    QVERIFY(form.isMaximized());

    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.Save(false);
    QCOMPARE(Read(path_, "Options", "ShowCmd"), u"3"_s);
    const QString place = u"40,50,%1,%2"_s.arg(40 + normal.width()).arg(50 + normal.height());
    QCOMPARE(Read(path_, "Options", "NormPos"), place);
}

// Text that begins and ends with the same quote gets a pair of double quotes around it, because
// reading takes one pair off. The text "x" is stored as ""x"" and read back as "x". Trimming comes
// first, so blanks outside the quotes do not hide them. Other text is stored without extra quotes.
void TestIniControls::formTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("restored");

    QTest::newRow("double-quoted") << u"\"x\""_s << u"\"\"x\"\""_s << u"\"x\""_s;
    QTest::newRow("single-quoted") << u"'x'"_s << u"\"'x'\""_s << u"'x'"_s;
    QTest::newRow("quoted after trimming") << u" \"a b\" "_s << u"\"\"a b\"\""_s << u"\"a b\""_s;
    // A single quote character is both the beginning and the end of the text, so it is wrapped
    // too.
    QTest::newRow("a lone quote") << u"\""_s << u"\"\"\""_s << u"\""_s;
    QTest::newRow("mixed quotes") << u"'x\""_s << u"'x\""_s << u"'x\""_s;
    QTest::newRow("opening quote only") << u"\"x"_s << u"\"x"_s << u"\"x"_s;
    QTest::newRow("blanks trimmed") << u" \t C:\\Program Files\\ \t"_s << u"C:\\Program Files\\"_s
                                    << u"C:\\Program Files\\"_s;
    QTest::newRow("blanks inside kept") << u"a  b"_s << u"a  b"_s << u"a  b"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestIniControls::formTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(QString, restored);

    QWidget form;
    auto* edit = new QLineEdit(&form);
    edit->setText(text);
    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.AddStoredText(u"dedtWgetDir_Text"_s, edit);
    storage.Save(false);
    QVERIFY(ReadLines(path_).contains(u"dedtWgetDir_Text="_s + written));

    QWidget other;
    auto* otherEdit = new QLineEdit(&other);
    // Text that must be overwritten, also by an empty value. A key that is there but empty clears
    // the edit, unlike an absent key.
    otherEdit->setText(u"present"_s);
    TFormStorage reader(&other, u"Options"_s);
    reader.SetIniFileName(path_);
    reader.AddStoredText(u"dedtWgetDir_Text"_s, otherEdit);
    reader.Restore();
    QCOMPARE(otherEdit->text(), restored);
}

void TestIniControls::formRestoreKeepsTextOfAbsentKey()
{
    QVERIFY(
        WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Options]"_s, u"dedtOutputDir_Text=\" /out \""_s})));
    QWidget form;
    auto* wgetDir = new QLineEdit(&form);
    auto* outputDir = new QLineEdit(&form);
    wgetDir->setText(u"present"_s);
    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.AddStoredText(u"dedtWgetDir_Text"_s, wgetDir);
    storage.AddStoredText(u"dedtOutputDir_Text"_s, outputDir);
    storage.Restore();
    QCOMPARE(wgetDir->text(), u"present"_s);
    // The quotes keep the blanks from the file's trimming, not from the storage's.
    QCOMPARE(outputDir->text(), u"/out"_s);
    // The file holds neither a resolution nor a place, so the texts are restored without a
    // position.
    QVERIFY(!storage.HasStoredPosition());
}

// The key for this screen size comes before the plain one, and keys for other sizes are ignored. A
// place counts only if the stored resolution matches the screen's and all four numbers are there.
// Otherwise the window stays at 40,50, where the test put it.
void TestIniControls::formRestorePosition_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QPoint>("position");

    const QString dpi = u"PixelsPerInch="_s + QString::number(ScreenDpi());
    const QString sized = u"NormPos"_s + ScreenSuffix() + u"="_s;
    QTest::newRow("sized key first") << QStringList({dpi, u"NormPos=10,10,20,20"_s, sized + u"120,90,620,490"_s})
                                     << true << QPoint(120, 90);
    QTest::newRow("plain key when the sized one is absent")
        << QStringList({dpi, u"NormPos=70,60,80,90"_s}) << true << QPoint(70, 60);
    QTest::newRow("other screen size ignored")
        << QStringList({dpi, u"NormPos(1x1)=5,5,6,6"_s, u"NormPos=70,60,80,90"_s}) << true << QPoint(70, 60);
    // A window with a good part still on the screen is not moved, even though its corner is
    // outside.
    QTest::newRow("partly off the screen stays")
        << QStringList({dpi, u"NormPos=-100,-50,200,150"_s}) << true << QPoint(-100, -50);
    // Adding to the real value makes the number differ on whatever screen the test runs.
    QTest::newRow("other resolution") << QStringList(
        {u"PixelsPerInch="_s + QString::number(ScreenDpi() + 24), u"NormPos=120,90,620,490"_s})
                                      << false << QPoint(40, 50);
    QTest::newRow("no resolution") << QStringList({u"NormPos=120,90,620,490"_s}) << false << QPoint(40, 50);
    QTest::newRow("garbled place") << QStringList({dpi, u"NormPos=120,90,620"_s}) << false << QPoint(40, 50);
    QTest::newRow("no place") << QStringList({dpi}) << false << QPoint(40, 50);
}

void TestIniControls::formRestorePosition()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, applied);
    QFETCH(QPoint, position);

    entries.prepend(u"[Options]"_s);
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf(entries)));
    QWidget form;
    form.resize(300, 200);
    form.move(40, 50);
    form.show();
    // Kept for the last check: a restore moves the window but does not resize it. The stored
    // 120,90,620,490 is 500 by 400, and the frame still has to keep the size it was made with.
    const QSize madeSize = form.frameGeometry().size();

    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.Restore();
    QCOMPARE(storage.HasStoredPosition(), applied);
    QCOMPARE(form.frameGeometry().topLeft(), position);
    QCOMPARE(form.frameGeometry().size(), madeSize);
}

void TestIniControls::formRestoreOffScreen_data()
{
    // Where the window ends up on each axis: against the screen's first or last edge, or where it was.
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");

    QTest::newRow("far right and down") << u"5000,5000,5300,5200"_s << int(Edge::Last) << int(Edge::Last);
    QTest::newRow("far left and up") << u"-5000,-5000,-4700,-4800"_s << int(Edge::First) << int(Edge::First);
    QTest::newRow("far right only") << u"5000,10,5300,210"_s << int(Edge::Last) << int(Edge::Kept);
    // The stored place runs from -290 to 10, so only 10 columns would show. That is too little,
    // and the window moves to the left edge while its vertical place stays.
    QTest::newRow("a sliver left on the screen") << u"-290,10,10,210"_s << int(Edge::First) << int(Edge::Kept);
}

void TestIniControls::formRestoreOffScreen()
{
    QFETCH(QString, place);
    QFETCH(int, across);
    QFETCH(int, down);

    QVERIFY(WriteFileBytes(QString::fromStdString(path_),
        FileOf({u"[Options]"_s, u"PixelsPerInch="_s + QString::number(ScreenDpi()), u"NormPos="_s + place})));
    QWidget form;
    form.resize(300, 200);
    form.show();

    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.Restore();
    QVERIFY(storage.HasStoredPosition());
    // The edges are those of the available area, which leaves out space the desktop reserves, such
    // as a taskbar.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    QVERIFY(area.contains(frame));
    const QStringList stored = place.split(u',');
    // Works out one axis. For the last edge the frame ends where the area ends: an area from 0
    // with a span of 800 and a frame of 300 gives 500. Measuring the real frame keeps this right
    // whatever decorations the platform adds.
    const auto expected = [](int edge, int first, int span, int size, int kept) {
        return edge == int(Edge::First) ? first : edge == int(Edge::Last) ? first + span - size : kept;
    };
    // The first stored number is the left edge and the second the top. They matter only for an
    // axis that is expected to be kept.
    QCOMPARE(frame.left(), expected(across, area.left(), area.width(), frame.width(), stored.at(0).toInt()));
    QCOMPARE(frame.top(), expected(down, area.top(), area.height(), frame.height(), stored.at(1).toInt()));
}

// Several numbers lead to the same state: 2, 6 and 7 minimize the window, while 1 and 5 leave it
// normal.
void TestIniControls::formRestoreShowCmd_data()
{
    QTest::addColumn<QString>("showCmd");
    QTest::addColumn<int>("state");

    QTest::newRow("1 normal") << u"1"_s << int(Qt::WindowNoState);
    QTest::newRow("2 minimized") << u"2"_s << int(Qt::WindowMinimized);
    QTest::newRow("3 maximized") << u"3"_s << int(Qt::WindowMaximized);
    QTest::newRow("6 minimize") << u"6"_s << int(Qt::WindowMinimized);
    QTest::newRow("7 minimized, not active") << u"7"_s << int(Qt::WindowMinimized);
    QTest::newRow("5 show") << u"5"_s << int(Qt::WindowNoState);
}

void TestIniControls::formRestoreShowCmd()
{
    QFETCH(QString, showCmd);
    QFETCH(int, state);

    // There is no resolution and no place in the file, so this shows that the window state is
    // restored without them.
    QVERIFY(WriteFileBytes(QString::fromStdString(path_), FileOf({u"[Options]"_s, u"ShowCmd="_s + showCmd})));
    QWidget form;
    // Starts in a state other than the expected one. A restore that did nothing would fail in
    // every row, also in those that expect a normal window.
    form.setWindowState(state == Qt::WindowMaximized ? Qt::WindowMinimized : Qt::WindowMaximized);
    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    storage.Restore();
    QCOMPARE(form.windowState().toInt(), state);
}

void TestIniControls::formSavedSinceRestore()
{
    QWidget form;
    TFormStorage storage(&form, u"Options"_s);
    storage.SetIniFileName(path_);
    // A new storage has not saved yet. The flag then turns true with a successful save and false
    // again with a restore.
    QVERIFY(!storage.SavedSinceRestore());
    storage.Save(false);
    QVERIFY(storage.SavedSinceRestore());
    storage.Restore();
    QVERIFY(!storage.SavedSinceRestore());
    // The place comes from the save above, which wrote the resolution of this same screen.
    QVERIFY(storage.HasStoredPosition());

    const QString blocker = dir_->filePath(u"plain-file"_s);
    QVERIFY(WriteFileBytes(blocker, "not a folder"));
    const std::string blocked = QString(blocker + u"/marlobe.ini"_s).toStdString();
    storage.SetIniFileName(blocked);
    QCOMPARE(FileErrorOf([&] { storage.Save(true); }),
        u"Unable to write to "_s + QString::fromStdString(blocked) + u" ("_s
            + QString::fromUtf8(std::strerror(kBelowAFile)) + u")"_s);
    // The save failed, so it must not count as done. The flag still has the value that the restore
    // gave it.
    QVERIFY(!storage.SavedSinceRestore());
    // Restoring from a file that cannot be opened raises no error. It does reset the position
    // flag, which was true after the earlier restore.
    storage.Restore();
    QVERIFY(!storage.HasStoredPosition());
}

MARLOBE_GUI_TEST_MAIN(TestIniControls)
#include "tst_inicontrols.moc"
