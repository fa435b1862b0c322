// Where the options dialog keeps its files on Windows: marlobe.ini beside the program, wget.ini in the Wget
// folder, both written with CR LF line ends. The program's folder and a Wget folder hold a blank and
// letters outside ASCII, one of them outside every ANSI code page (CMake builds the test in such a folder).

#include "core/settings/IniFile.h"
#include "core/settings/ProgramSettings.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/DirectoryEdit.h"
#include "gui/ui/HelpSystem.h"
#include "platform/Paths.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Every line ends in CR LF, the last one included.
bool AllLinesEndInCrLf(const QByteArray& bytes)
{
    if (!bytes.endsWith("\r\n"))
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if ((bytes[i] == '\n') != (i > 0 && bytes[i - 1] == '\r'))
            return false;
    return bytes.count('\r') == bytes.count('\n');
}

QString SettingsFile()
{
    return QString::fromStdString(platform::SettingsFilePath());
}
} // namespace

class TestSettingsWin final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartWritesBesideTheProgram();
    void saveWritesBothFilesWithCrLf_data();
    void saveWritesBothFilesWithCrLf();
    void unwritableSettingsFileStillReadsWgetIni();

private:
    std::unique_ptr<TfrmOptions> Create();

    std::unique_ptr<QTemporaryDir> wgetDir_;
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<TProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
};

void TestSettingsWin::init()
{
    // The settings file lies beside the test program, as it lies beside Dravolt.exe.
    QFile::remove(SettingsFile());
    wgetDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(wgetDir_->isValid());
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    settings_ = std::make_unique<TProgramSettings>();
    help_ = std::make_unique<THelpSystem>(QString());
}

void TestSettingsWin::cleanup()
{
    help_.reset();
    settings_.reset();
    boxes_.reset();
    wgetDir_.reset();
    QFile::remove(SettingsFile());
}

std::unique_ptr<TfrmOptions> TestSettingsWin::Create()
{
    return std::make_unique<TfrmOptions>(*settings_, *help_);
}

void TestSettingsWin::firstStartWritesBesideTheProgram()
{
    const QString folder = QString::fromStdString(platform::ProgramFolder());
    // Qt's own reading of the program's path, by the system's wide function.
    QCOMPARE(folder, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    QVERIFY2(folder.endsWith(u"\\"_s + QString::fromUtf8(MARLOBE_WIDE_FOLDER)), qPrintable(folder));
    QCOMPARE(SettingsFile(), folder + u"\\marlobe.ini"_s);
    const auto options = Create();
    // No settings file: the Wget folder becomes the program's folder, with its backslash, and is stored.
    QCOMPARE(options->dedtWgetDir->text(), folder + '\\'_L1);
    QCOMPARE(QString::fromStdString(IniRead(SettingsFile().toStdString(), "TfrmOptions", "dedtWgetDir_Text", "?")),
        folder + '\\'_L1);
    QVERIFY2(AllLinesEndInCrLf(FileBytes(SettingsFile())), FileBytes(SettingsFile()).constData());
    const QByteArray stored = "dedtWgetDir_Text="_ba + folder.toUtf8() + "\\\r\n"_ba;
    QVERIFY2(FileBytes(SettingsFile()).contains(stored), FileBytes(SettingsFile()).constData());
    // Reading Wget's settings makes no wget.ini, and a missing one is no error.
    QVERIFY(!QFile::exists(folder + u"\\wget.ini"_s));
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestSettingsWin::saveWritesBothFilesWithCrLf_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray fresh("use_proxy=On\r\npassive_ftp=on\r\npasswd=anonymous@example.com\r\nlogin=anonymous\r\n");
    const QByteArray kept(
        "tries = 3\r\nlogin = me\r\nuse_proxy=On\r\npassive_ftp=on\r\npasswd=anonymous@example.com\r\n");
    // A Wget folder outside ASCII is kept at the next start, and its wget.ini read and written.
    const QString wide = u"Werkzeug \u00fc \u4e0b\u8f7d"_s;
    QTest::newRow("no wget.ini") << QString() << QByteArray() << fresh;
    QTest::newRow("wget.ini with CR LF") << QString() << QByteArray("tries = 3\r\nlogin = me\r\n") << kept;
    QTest::newRow("folder outside ASCII, no wget.ini") << wide << QByteArray() << fresh;
    QTest::newRow("folder outside ASCII, wget.ini with CR LF")
        << wide << QByteArray("tries = 3\r\nlogin = me\r\n") << kept;
}

void TestSettingsWin::saveWritesBothFilesWithCrLf()
{
    QFETCH(QString, folderName);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (!folderName.isEmpty()) {
        wgetDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + '/'_L1 + folderName + u"-XXXXXX"_s);
        QVERIFY(wgetDir_->isValid());
        QVERIFY(wgetDir_->path().contains(folderName));
    }
    const QString wgetFolder = QDir::toNativeSeparators(wgetDir_->path());
    const QString wgetIni = wgetFolder + u"\\wget.ini"_s;
    if (!before.isEmpty())
        QVERIFY(WriteFileBytes(wgetIni, before));
    // The Wget folder as the settings file holds it, with its trailing backslash.
    IniWrite(SettingsFile().toStdString(), "TfrmOptions", "dedtWgetDir_Text", wgetFolder.toStdString() + "\\");
    const auto options = Create();
    QCOMPARE(options->dedtWgetDir->text(), wgetFolder + '\\'_L1);

    if (!DriveModal(
            options.get(), [&] { options->exec(); },
            [&] {
                options->ichkPassiveFTP->setChecked(true);
                options->btnSave->click();
            }))
        return;
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    QCOMPARE(FileBytes(wgetIni), after);
    QVERIFY2(AllLinesEndInCrLf(FileBytes(SettingsFile())), FileBytes(SettingsFile()).constData());
    QCOMPARE(QString::fromStdString(IniRead(SettingsFile().toStdString(), "TfrmOptions", "dedtWgetDir_Text", "?")),
        wgetFolder + '\\'_L1);
}

// A program folder a standard user may not write to: the settings file cannot be made there, and the
// wget.ini beside the program still decides whether Wget goes through the proxy.
void TestSettingsWin::unwritableSettingsFileStillReadsWgetIni()
{
    const QString folder = QString::fromStdString(platform::ProgramFolder());
    const QString wgetIni = folder + u"\\wget.ini"_s;
    // A folder in the file's place fails every write, whoever runs the test.
    QVERIFY(QDir().mkdir(SettingsFile()));
    QVERIFY(WriteFileBytes(wgetIni, "use_proxy=on\r\nhttp_proxy=http://p:3128/\r\n"));
    {
        const auto options = Create();
        QCOMPARE(boxes_->Count(), std::size_t {1});
        QVERIFY2(boxes_->Last().text.rfind("Unable to write to " + SettingsFile().toStdString() + " (", 0) == 0,
            boxes_->Last().text.c_str());
        QVERIFY(options->ichkUseProxy->isChecked());
        QVERIFY(settings_->UseProxy());
        QCOMPARE(options->iedtHTTPProxy->text(), u"http://p:3128/"_s);
    }
    // The end of the program does not say it again.
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QVERIFY(QDir().rmdir(SettingsFile()));
    QVERIFY(QFile::remove(wgetIni));
}

MARLOBE_GUI_TEST_MAIN(TestSettingsWin)
#include "tst_settings_win.moc"
