#include "core/jobs/CommandLine.h"
#include "core/settings/IniFile.h"
#include "core/settings/ProgramSettings.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/FormStorage.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/DirectoryEdit.h"
#include "gui/ui/FolderBrowse.h"
#include "gui/ui/HelpSystem.h"
#include "platform/Paths.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ShownText.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
} // namespace

class TestOptions final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartCreatesTheSettingsFile();
    void pagesAndHelp();
    void onLoadsCheckedAndKeepsItsLine();
    void missingLoginAndPasswordAreAddedOnSave();
    void boxesShowWhatWgetDoes_data();
    void boxesShowWhatWgetDoes();
    void emptiedEditRemovesItsKey();
    void wgetRulesForKeys_data();
    void wgetRulesForKeys();
    void longValueSurvivesUnchangedSave();
    void untouchedValueKeepsItsBytes_data();
    void untouchedValueKeepsItsBytes();
    void lineBreakInAValueIsRefused_data();
    void lineBreakInAValueIsRefused();
    void existingGeneralHeader();
    void strayGeneralHeaderKeepsTheKeysAboveIt_data();
    void strayGeneralHeaderKeepsTheKeysAboveIt();
    void changedWgetDirIsUsedAtOnce();
    void answeringNoRestoresBothFiles();
    void answeringCancelKeepsTheEdits();
    void saveWithNothingChangedStillWrites();
    void directoriesAreStoredTrimmed();
    void programCheckIsReadFromTheSettingsFile_data();
    void programCheckIsReadFromTheSettingsFile();
    void programCheckIsUsedAtOnceAndSaved_data();
    void programCheckIsUsedAtOnceAndSaved();
    void browseButtonsHaveAccessibleNames();
    void positionIsKeptAcrossShowings();
    void neverShownMinimized();
    void newWgetSettingsFileIsPrivate();
    void homeUnsetUsesTheAccountsHome();
    void unwritableSettingsFolder_data();
    void unwritableSettingsFolder();
    void realWgetReadsTheSavedFile();

private:
    void Create();
    // Shows the dialog modally; `inside` acts on it, then it is closed with Close unless it closed itself.
    void WithDialog(const std::function<void(TfrmOptions&)>& inside);
    QString SettingsFile() const { return home_->filePath(u"config/marlobe/marlobe.ini"_s); }
    // The program setting that the check box of this name sets.
    bool Setting(const QString& box) const
    {
        return box == u"chkShowTerminal"_s ? settings_->ShowTerminal() : settings_->ShowCommandLine();
    }

    std::unique_ptr<QTemporaryDir> home_;
    QString wgetrc_;
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<TProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<TfrmOptions> options_;
};

void TestOptions::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_->filePath(u"config"_s)));
    wgetrc_ = home_->filePath(u"wgetrc"_s);
    qputenv("WGETRC", QFile::encodeName(wgetrc_));
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    settings_ = std::make_unique<TProgramSettings>();
    help_ = std::make_unique<THelpSystem>(QString());
}

void TestOptions::cleanup()
{
    options_.reset();
    SetFolderBrowser({});
    help_.reset();
    settings_.reset();
    boxes_.reset();
    home_.reset();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestOptions::Create()
{
    options_ = std::make_unique<TfrmOptions>(*settings_, *help_);
}

void TestOptions::WithDialog(const std::function<void(TfrmOptions&)>& inside)
{
    // A failed check is reported where it happened; the dialog is closed either way.
    static_cast<void>(DriveModal(
        options_.get(), [this] { options_->exec(); },
        [&] {
            inside(*options_);
            if (!QTest::currentTestFailed() && options_->isVisible())
                options_->btnClose->click();
        }));
}

void TestOptions::firstStartCreatesTheSettingsFile()
{
    Create();
    // No settings file: the Wget directory falls back at once and the file is written.
    QVERIFY(QFile::exists(SettingsFile()));
    QVERIFY(!options_->dedtWgetDir->text().isEmpty());
    QCOMPARE(QString::fromStdString(settings_->WgetDir()), options_->dedtWgetDir->text());
    QCOMPARE(QString::fromStdString(IniRead(SettingsFile().toStdString(), "TfrmOptions", "dedtWgetDir_Text", "?")),
        options_->dedtWgetDir->text());
    // No output folder stored: new jobs go to the user's download folder.
    QVERIFY(!options_->dedtOutput->text().isEmpty());
    QCOMPARE(options_->dedtOutput->text(), QString::fromStdString(platform::UserDownloadFolder()));
    // Wget's own file is neither required nor created by reading it: a fresh home gets one file only.
    QVERIFY(!QFile::exists(wgetrc_));
    QDirIterator files(home_->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList written;
    while (files.hasNext())
        written.append(files.next());
    QCOMPARE(written, QStringList {SettingsFile()});
    QCOMPARE(options_->iedtFtpUserName->text(), u"anonymous"_s);
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestOptions::pagesAndHelp()
{
    Create();
    QCOMPARE(options_->windowTitle(), u"Options"_s);
    QCOMPARE(options_->PageControl->count(), 3);
    QCOMPARE(options_->PageControl->currentWidget(), options_->tabProgram);
    QCOMPARE(options_->iedtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(options_->iedtFTPPassword->echoMode(), QLineEdit::Password);
    const std::pair<QWidget*, int> pages[]
        = {{options_->tabProxy, 7}, {options_->tabFTP, 8}, {options_->tabProgram, 9}};
    for (const auto& [page, context] : pages) {
        options_->PageControl->setCurrentWidget(page);
        options_->btnHelp->click();
        QCOMPARE(help_->LastContext(), context);
    }
    // A later showing opens on the page that was showing when the dialog closed.
    options_->PageControl->setCurrentWidget(options_->tabFTP);
    WithDialog([](TfrmOptions&) {});
    WithDialog([](TfrmOptions& d) { QCOMPARE(d.PageControl->currentWidget(), d.tabFTP); });
}

void TestOptions::onLoadsCheckedAndKeepsItsLine()
{
    QVERIFY(WriteFileBytes(wgetrc_, "use_proxy = on\nhttp_proxy = http://proxy:3128/\n"));
    Create();
    QVERIFY(options_->ichkUseProxy->isChecked());
    QVERIFY(settings_->UseProxy());
    QCOMPARE(options_->iedtHTTPProxy->text(), u"http://proxy:3128/"_s);
    WithDialog([](TfrmOptions& d) { d.btnSave->click(); });
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    const QByteArray saved = FileBytes(wgetrc_);
    // The box was left alone: its line keeps the file's spelling.
    QVERIFY2(saved.startsWith("use_proxy = on\n"), saved.constData());
    QVERIFY(!saved.contains("[General]"));
}

void TestOptions::missingLoginAndPasswordAreAddedOnSave()
{
    QVERIFY(WriteFileBytes(wgetrc_, "tries = 3\n"));
    Create();
    QCOMPARE(options_->iedtFtpUserName->text(), u"anonymous"_s);
    QCOMPARE(options_->iedtFTPPassword->text(), u"anonymous@example.com"_s);
    WithDialog([](TfrmOptions& d) { d.btnSave->click(); });
    const QByteArray saved = FileBytes(wgetrc_);
    QCOMPARE(
        saved, QByteArray("tries = 3\nuse_proxy=On\npassive_ftp=on\npasswd=anonymous@example.com\nlogin=anonymous\n"));
}

void TestOptions::boxesShowWhatWgetDoes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QByteArray>("saved"); // the two keys' lines after Save
    QTest::addColumn<QString>("proxyArgument");

    // Wget's defaults are on for both, so a missing key shows a ticked box.
    QTest::newRow("missing keys, unchanged")
        << QByteArray() << true << true << false << QByteArray("use_proxy=On\npassive_ftp=on\n") << QString();
    QTest::newRow("missing keys, unticked")
        << QByteArray() << true << true << true << QByteArray("use_proxy=Off\npassive_ftp=off\n") << u" --proxy=off"_s;
    QTest::newRow("off in any case, ticked") << QByteArray("use_proxy = OFF\npassive_ftp=off\n") << false << false
                                             << true << QByteArray("use_proxy=On\npassive_ftp=on\n") << QString();
    QTest::newRow("on, unticked") << QByteArray("use_proxy=on\npassive_ftp = ON\n") << true << true << true
                                  << QByteArray("use_proxy=Off\npassive_ftp=off\n") << u" --proxy=off"_s;
    // Wget reads the last of duplicated keys, spelt with "-" or in capitals as well.
    QTest::newRow("last duplicate, other spelling")
        << QByteArray("use_proxy=on\nUSE-PROXY=off\npassive_ftp=off\nPassiveFtp=on\n") << false << true << false
        << QByteArray("use_proxy=on\nUSE-PROXY=off\npassive_ftp=off\nPassiveFtp=on\n") << u" --proxy=off"_s;
    // Wget's other words for on and off, in any letter case; an untouched box keeps its line.
    QTest::newRow("yes and NO, unchanged") << QByteArray("use_proxy = yes\npassive_ftp = NO\n") << true << false
                                           << false << QByteArray("use_proxy = yes\npassive_ftp = NO\n") << QString();
    QTest::newRow("0 and 1, unchanged") << QByteArray("use_proxy=0\npassive_ftp=1\n") << false << true << false
                                        << QByteArray("use_proxy=0\npassive_ftp=1\n") << u" --proxy=off"_s;
    QTest::newRow("no and 0, ticked") << QByteArray("use_proxy = no\npassive_ftp = 0\n") << false << false << true
                                      << QByteArray("use_proxy=On\npassive_ftp=on\n") << QString();
}

void TestOptions::boxesShowWhatWgetDoes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, useProxy);
    QFETCH(bool, passive);
    QFETCH(bool, toggle);
    QFETCH(QByteArray, saved);
    QFETCH(QString, proxyArgument);

    QVERIFY(WriteFileBytes(wgetrc_, file));
    Create();
    QCOMPARE(options_->ichkUseProxy->isChecked(), useProxy);
    QCOMPARE(options_->ichkPassiveFTP->isChecked(), passive);
    WithDialog([toggle](TfrmOptions& d) {
        if (toggle) {
            d.ichkUseProxy->toggle();
            d.ichkPassiveFTP->toggle();
        }
        d.btnSave->click();
    });
    QCOMPARE(FileBytes(wgetrc_), saved + "passwd=anonymous@example.com\nlogin=anonymous\n");
    TWgetStartupInfo job;
    job.URL = "http://h/x";
    job.UseCache = true;
    QCOMPARE(QString::fromStdString(BuildArgumentList(job, settings_->UseProxy())),
        u" -t 0 -nc"_s + proxyArgument + u" http://h/x"_s);
}

void TestOptions::emptiedEditRemovesItsKey()
{
    QVERIFY(WriteFileBytes(wgetrc_, "use_proxy = On\nhttp_proxy = x\n"));
    Create();
    WithDialog([](TfrmOptions& d) {
        d.iedtHTTPProxy->clear();
        d.btnSave->click();
    });
    // A key whose value stays keeps its line as the user wrote it.
    QCOMPARE(FileBytes(wgetrc_),
        QByteArray("use_proxy = On\npassive_ftp=on\npasswd=anonymous@example.com\nlogin=anonymous\n"));
}

void TestOptions::wgetRulesForKeys_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown"); // HTTP: as loaded
    QTest::addColumn<QByteArray>("saved"); // after "new" is typed and saved, before the keys the save adds

    QTest::newRow("last duplicate is shown and edited")
        << QByteArray("http_proxy=first\nhttp_proxy = last\n") << u"last"_s
        << QByteArray("http_proxy=first\nhttp_proxy=new\n");
    QTest::newRow("spelling as Wget matches it")
        << QByteArray("HTTP-Proxy = other\n") << u"other"_s << QByteArray("http_proxy=new\n");
    QTest::newRow("quotes belong to the value")
        << QByteArray("http_proxy = \"q\"\n") << u"\"q\""_s << QByteArray("http_proxy=new\n");
    QTest::newRow("comment with # is no entry")
        << QByteArray("tries=1\n#http_proxy=c\n") << QString() << QByteArray("tries=1\nhttp_proxy=new\n");
    QTest::newRow("header with blanks is the header") << QByteArray("http_proxy=above\n [general] \nhttp_proxy=below\n")
                                                      << u"below"_s << QByteArray("http_proxy=above\nhttp_proxy=new\n");
}

void TestOptions::wgetRulesForKeys()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);

    QVERIFY(WriteFileBytes(wgetrc_, file));
    Create();
    QCOMPARE(options_->iedtHTTPProxy->text(), shown);
    WithDialog([](TfrmOptions& d) {
        d.iedtHTTPProxy->setText(u"new"_s);
        d.btnSave->click();
    });
    QVERIFY2(FileBytes(wgetrc_).startsWith(saved), FileBytes(wgetrc_).constData());
}

void TestOptions::longValueSurvivesUnchangedSave()
{
    const QByteArray file
        = "http_proxy = http://" + QByteArray(2000, 'h') + ":3128/  \nftp_proxy=\"" + QByteArray(1500, 'f') + "\"\n";
    QVERIFY(WriteFileBytes(wgetrc_, file));
    Create();
    QCOMPARE(options_->iedtHTTPProxy->text().size(), 2000 + 13);
    WithDialog([](TfrmOptions& d) { d.btnSave->click(); });
    QVERIFY(FileBytes(wgetrc_).startsWith(file));
}

void TestOptions::untouchedValueKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("lines"); // what the user never touches

    QTest::newRow("Latin-1") << QByteArray("passwd = gr\xfc\xdf\nlogin = m\xfcller\n");
    QTest::newRow("lone continuation byte") << QByteArray("login = a\x80z\n");
    QTest::newRow("overlong form") << QByteArray("passwd = \xc0\xaf\xe0\x80\xaf\n");
    QTest::newRow("4-byte form beyond U+10FFFF") << QByteArray("passwd = \xf4\x90\x80\x80\n");
    QTest::newRow("4-byte form cut short") << QByteArray("login = \xf0\x9f\x98\n");
    QTest::newRow("surrogate half") << QByteArray("passwd = \xed\xa0\x80\n");
    // A NUL byte could not be written, so a value that holds one must not block the save either.
    QTest::newRow("NUL byte") << QByteArray("passwd = a\0b\n", 13);
    // A lone CR ends a line, so a CR never stands inside a value; its break stays as it was.
    QTest::newRow("Latin-1 before a lone CR") << QByteArray("login = m\xfcller\rpasswd = x\r\n");
}

void TestOptions::untouchedValueKeepsItsBytes()
{
    QFETCH(QByteArray, lines);

    QVERIFY(WriteFileBytes(wgetrc_, lines + "http_proxy = http://proxy:3128/\n"));
    Create();
    WithDialog([this](TfrmOptions& d) {
        d.iedtHTTPProxy->setText(u"http://proxy:8080/"_s);
        d.btnSave->click();
        // A refused save leaves the dialog open; it is left without saving so that the test goes on.
        if (d.isVisible()) {
            boxes_->QueueAnswer(mb::IdNo);
            d.btnClose->click();
        }
    });
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    const QByteArray saved = FileBytes(wgetrc_);
    QVERIFY2(saved.startsWith(QByteArray(lines + "http_proxy=http://proxy:8080/\n")), saved.toHex(' ').constData());
}

void TestOptions::lineBreakInAValueIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");

    QTest::newRow("LF in HTTP:") << u"iedtHTTPProxy"_s << u"x\ndebug=on"_s << u"\"HTTP:\" on the page \"Proxy\""_s;
    QTest::newRow("CR in the FTP password")
        << u"iedtFTPPassword"_s << u"p\rexecute=x"_s << u"\"Password:\" on the page \"FTP\""_s;
    QTest::newRow("NUL in the proxy user")
        << u"iedtUserName"_s << u"a"_s + QChar(0) << u"\"User Name:\" on the page \"Proxy\""_s;
    QTest::newRow("LF in the output folder")
        << u"dedtOutput"_s << u"/tmp\n[x]"_s << u"\"Default output dir:\" on the page \"Program\""_s;
}

void TestOptions::lineBreakInAValueIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, named);

    QVERIFY(WriteFileBytes(wgetrc_, "tries = 3\n"));
    Create();
    const QByteArray settingsBefore = FileBytes(SettingsFile());
    const QString refusal = u"The field "_s + named
        + u" holds a line break or a NUL character, which cannot be saved. Nothing was saved."_s;
    WithDialog([&](TfrmOptions& d) {
        d.findChild<QLineEdit*>(field)->setText(value);
        d.btnSave->click();
        QVERIFY(d.isVisible());
        QCOMPARE(boxes_->Count(), std::size_t {1});
        QCOMPARE(QString::fromStdString(boxes_->Last().text), refusal);
        QCOMPARE(boxes_->Last().flags, mb::IconError);
        // The question on closing, answered Yes, refuses the same way and keeps the dialog open.
        boxes_->QueueAnswer(mb::IdYes);
        d.btnClose->click();
        QVERIFY(d.isVisible());
        QCOMPARE(QString::fromStdString(boxes_->Last().text), refusal);
        QCOMPARE(FileBytes(wgetrc_), QByteArray("tries = 3\n"));
        QCOMPARE(FileBytes(SettingsFile()), settingsBefore);
        boxes_->QueueAnswer(mb::IdNo);
        d.btnClose->click();
    });
    QCOMPARE(FileBytes(wgetrc_), QByteArray("tries = 3\n"));
}

void TestOptions::existingGeneralHeader()
{
    QVERIFY(WriteFileBytes(wgetrc_, "login = above\n[General]\nlogin = below\n"));
    Create();
    // The line is taken out before the keys are read, so the last of them counts, as for Wget.
    QCOMPARE(options_->iedtFtpUserName->text(), u"below"_s);
    QCOMPARE(FileBytes(wgetrc_), QByteArray("login = above\nlogin = below\n"));
}

void TestOptions::strayGeneralHeaderKeepsTheKeysAboveIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("atStart"); // in the file at start-up, or written there before the save
    QTest::addColumn<QByteArray>("saved");

    const QByteArray added = "use_proxy=On\nproxy_user=u\npassive_ftp=on\npasswd=anonymous@example.com\n";
    const QByteArray one = "http_proxy = http://above/\n[General]\nftp_proxy = http://below/\n";
    const QByteArray kept = "http_proxy = http://above/\nftp_proxy = http://below/\n";
    QTest::newRow("at start-up") << one << true << kept + added + "login=anonymous\n";
    QTest::newRow("before the save") << one << false << kept + added + "login=anonymous\n";
    QTest::newRow("two of them") << QByteArray(
        "http_proxy = http://above/\n[General]\nlogin = me\n [general]\nftp_proxy = http://below/\n")
                                 << true
                                 << QByteArray("http_proxy = http://above/\nlogin = me\nftp_proxy = http://below/\n")
            + added;
}

void TestOptions::strayGeneralHeaderKeepsTheKeysAboveIt()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, atStart);
    QFETCH(QByteArray, saved);

    QByteArray plain = file;
    plain.replace("[General]\n", "").replace(" [general]\n", "");
    QVERIFY(WriteFileBytes(wgetrc_, atStart ? file : plain));
    Create();
    QCOMPARE(options_->iedtHTTPProxy->text(), u"http://above/"_s);
    QCOMPARE(options_->iedtFTPProxy->text(), u"http://below/"_s);
    // Start-up takes the line out of the file, since Wget fails on it.
    QCOMPARE(FileBytes(wgetrc_), plain);
    if (!atStart)
        QVERIFY(WriteFileBytes(wgetrc_, file));
    WithDialog([](TfrmOptions& d) {
        d.iedtUserName->setText(u"u"_s);
        d.btnSave->click();
    });
    QCOMPARE(FileBytes(wgetrc_), saved);
}

void TestOptions::changedWgetDirIsUsedAtOnce()
{
    Create();
    const std::string wgetFile = options_->WgetSettingsFile();
    WithDialog([this](TfrmOptions& d) {
        d.PageControl->setCurrentWidget(d.tabProgram);
        d.dedtWgetDir->setText(home_->path());
        // Read at the moment of use, saved or not.
        QCOMPARE(QString::fromStdString(settings_->WgetDir()), home_->path());
        d.btnSave->click();
    });
    QCOMPARE(QString::fromStdString(settings_->WgetDir()), home_->path());
    QCOMPARE(options_->WgetSettingsFile(), wgetFile);
}

void TestOptions::answeringNoRestoresBothFiles()
{
    QVERIFY(WriteFileBytes(wgetrc_, "http_proxy = http://a/\n"));
    Create();
    const QString dir = options_->dedtWgetDir->text();
    boxes_->QueueAnswer(mb::IdNo);
    WithDialog([](TfrmOptions& d) {
        d.iedtHTTPProxy->setText(u"http://changed/"_s);
        d.dedtOutput->setText(u"/tmp/elsewhere"_s);
        d.btnClose->click();
        QVERIFY(!d.isVisible());
    });
    const TMessageBoxRequest question = boxes_->Last();
    QCOMPARE(question.caption, std::string("Options"));
    QCOMPARE(question.text, std::string("Settings are changed. Do you want to save the settings?"));
    QCOMPARE(question.flags, mb::YesNoCancel | mb::IconQuestion | mb::DefButton2);
    QCOMPARE(options_->iedtHTTPProxy->text(), u"http://a/"_s);
    // As the first start stored it.
    const QString downloads = QString::fromStdString(platform::UserDownloadFolder());
    QCOMPARE(options_->dedtOutput->text(), downloads);
    QCOMPARE(options_->dedtWgetDir->text(), dir);
    QCOMPARE(QString::fromStdString(settings_->OutputDir()), downloads);
    QCOMPARE(FileBytes(wgetrc_), QByteArray("http_proxy = http://a/\n"));
}

void TestOptions::answeringCancelKeepsTheEdits()
{
    Create();
    boxes_->QueueAnswer(mb::IdCancel);
    boxes_->QueueAnswer(mb::IdNo);
    WithDialog([](TfrmOptions& d) {
        d.iedtUserName->setText(u"me"_s);
        d.btnClose->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.iedtUserName->text(), u"me"_s);
    });
    QCOMPARE(boxes_->Count(), std::size_t {2});
}

void TestOptions::saveWithNothingChangedStillWrites()
{
    Create();
    QFile::remove(SettingsFile());
    WithDialog([](TfrmOptions& d) {
        d.btnSave->click();
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    QCOMPARE(boxes_->Last().caption, std::string("Pendrow"));
    QVERIFY(QFile::exists(SettingsFile()));
    QVERIFY(QFile::exists(wgetrc_));

    // Closing with nothing changed asks nothing and still rewrites the settings file.
    QFile::remove(SettingsFile());
    WithDialog([](TfrmOptions& d) { d.btnClose->click(); });
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QVERIFY(QFile::exists(SettingsFile()));
}

void TestOptions::directoriesAreStoredTrimmed()
{
    Create();
    WithDialog([this](TfrmOptions& d) {
        d.dedtOutput->setText(u"  "_s + home_->path() + u"  "_s);
        d.btnSave->click();
    });
    QCOMPARE(QString::fromStdString(IniRead(SettingsFile().toStdString(), "TfrmOptions", "dedtOutput_Text", "?")),
        home_->path());
    WithDialog([this](TfrmOptions& d) { QCOMPARE(d.dedtOutput->text(), home_->path()); });
}

void TestOptions::programCheckIsReadFromTheSettingsFile_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("value"); // empty: no such key
    QTest::addColumn<bool>("checked");
    // Ticked unless the file says 0: today's way is what a new user gets.
    for (const char* box : {"chkShowCommandLine", "chkShowTerminal"}) {
        QTest::addRow("%s absent", box) << QString::fromLatin1(box) << QByteArray() << true;
        QTest::addRow("%s off", box) << QString::fromLatin1(box) << "0"_ba << false;
        QTest::addRow("%s on", box) << QString::fromLatin1(box) << "1"_ba << true;
        QTest::addRow("%s other word", box) << QString::fromLatin1(box) << "no"_ba << true;
    }
}

void TestOptions::programCheckIsReadFromTheSettingsFile()
{
    QFETCH(QString, box);
    QFETCH(QByteArray, value);
    QFETCH(bool, checked);
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    const QByteArray line = value.isEmpty() ? QByteArray() : box.toLatin1() + "_Checked=" + value + "\n";
    QVERIFY(WriteFileBytes(SettingsFile(), "[TfrmOptions]\n"_ba + line));
    Create();
    QCheckBox* check = options_->findChild<QCheckBox*>(box);
    QVERIFY(check != nullptr);
    QVERIFY(options_->tabProgram->isAncestorOf(check));
    QCOMPARE(check->isChecked(), checked);
    QCOMPARE(Setting(box), checked);
    // The other box keeps its default.
    const QString other = box == u"chkShowTerminal"_s ? u"chkShowCommandLine"_s : u"chkShowTerminal"_s;
    QVERIFY(Setting(other));
}

void TestOptions::programCheckIsUsedAtOnceAndSaved_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("command line") << u"chkShowCommandLine"_s;
    QTest::newRow("terminal") << u"chkShowTerminal"_s;
}

void TestOptions::programCheckIsUsedAtOnceAndSaved()
{
    QFETCH(QString, box);
    const std::string key = QString(box + u"_Checked"_s).toStdString();
    Create();
    QVERIFY(options_->findChild<QCheckBox*>(box) != nullptr);
    WithDialog([&](TfrmOptions& d) {
        d.findChild<QCheckBox*>(box)->click();
        // Read at the moment of use, saved or not.
        QVERIFY(!Setting(box));
        d.btnSave->click();
    });
    QCOMPARE(IniRead(SettingsFile().toStdString(), "TfrmOptions", key, "?"), std::string("0"));

    // Read back by the next start.
    options_.reset();
    settings_ = std::make_unique<TProgramSettings>();
    Create();
    QVERIFY(!options_->findChild<QCheckBox*>(box)->isChecked());
    QVERIFY(!Setting(box));

    // An unsaved change is a change: closing asks, and No puts the stored state back.
    boxes_->QueueAnswer(mb::IdNo);
    WithDialog([&](TfrmOptions& d) {
        d.findChild<QCheckBox*>(box)->click();
        d.btnClose->click();
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(boxes_->Last().text, std::string("Settings are changed. Do you want to save the settings?"));
    QVERIFY(!options_->findChild<QCheckBox*>(box)->isChecked());
    QVERIFY(!Setting(box));
}

void TestOptions::browseButtonsHaveAccessibleNames()
{
    Create();
    for (TDirectoryEdit* edit : {options_->dedtWgetDir, options_->dedtOutput}) {
        QToolButton* browse = ActionButton(edit, edit->findChild<QAction*>(u"btnBrowse"_s));
        QVERIFY(browse != nullptr);
        QVERIFY2(!AccessibleName(browse).isEmpty(), qPrintable(edit->objectName()));
    }
}

void TestOptions::positionIsKeptAcrossShowings()
{
    Create();
    WithDialog([](TfrmOptions& d) { d.move(40, 50); });
    options_.reset(); // the end of the program; a new start reads the position back
    Create();
    WithDialog([](TfrmOptions& d) { QCOMPARE(d.frameGeometry().topLeft(), QPoint(40, 50)); });
}

void TestOptions::neverShownMinimized()
{
    // Stored by a program that was minimized, or written by hand: a modal dialog minimized would leave
    // nothing to click.
    Create();
    WithDialog([](TfrmOptions&) {});
    options_.reset();
    IniWrite(SettingsFile().toStdString(), "TfrmOptions", "ShowCmd", "2");
    Create();
    WithDialog([](TfrmOptions& d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTRY_VERIFY(!d.isMinimized());
        // Minimized while it is open, it comes back.
        d.setWindowState(d.windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(!d.isMinimized());
        QVERIFY(d.isVisible());
    });
}

void TestOptions::newWgetSettingsFileIsPrivate()
{
    Create();
    WithDialog([](TfrmOptions& d) {
        d.iedtPassword->setText(u"secret"_s);
        d.btnSave->click();
    });
    QCOMPARE(QFile::permissions(wgetrc_), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestOptions::homeUnsetUsesTheAccountsHome()
{
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    qunsetenv("WGETRC");
    const std::string wgetrc = platform::WgetSettingsFilePath("");
    qputenv("HOME", "");
    const std::string withEmptyHome = platform::WgetSettingsFilePath("");
    qputenv("HOME", home);
    const passwd* account = ::getpwuid(::getuid());
    QVERIFY(account != nullptr);
    QCOMPARE(wgetrc, std::string(account->pw_dir) + "/.wgetrc");
    QCOMPARE(withEmptyHome, wgetrc);
}

void TestOptions::unwritableSettingsFolder_data()
{
    QTest::addColumn<bool>("fileInItsPlace"); // else a folder without write permission
    QTest::addColumn<QString>("reason");

    QTest::newRow("a file in the folder's place") << true << u"Not a directory"_s;
    QTest::newRow("read-only folder") << false << u"Permission denied"_s;
}

void TestOptions::unwritableSettingsFolder()
{
    QFETCH(bool, fileInItsPlace);
    QFETCH(QString, reason);

    QString settingsFile = SettingsFile();
    if (fileInItsPlace) {
        const QString config = home_->filePath(u"blocked"_s);
        QVERIFY(WriteFileBytes(config, "not a folder"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        settingsFile = config + u"/marlobe/marlobe.ini"_s;
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QVERIFY(QFile::setPermissions(QFileInfo(settingsFile).path(),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                | QFile::ExeOther));
    }
    // Root writes to any folder; the test then runs as nobody, for whom the home is opened up.
    const passwd* nobody = ::getpwnam("nobody");
    const bool drop = !fileInItsPlace && ::geteuid() == 0;
    if (drop) {
        QVERIFY(nobody != nullptr);
        QVERIFY(::chmod(QFile::encodeName(home_->path()).constData(), 0777) == 0);
        QVERIFY(::seteuid(nobody->pw_uid) == 0);
    }
    const auto regain = qScopeGuard([drop] {
        if (drop)
            QVERIFY(::seteuid(0) == 0);
    });
    QVERIFY(WriteFileBytes(wgetrc_, "use_proxy = on\nhttp_proxy = http://p:3128/\n"));

    const std::string failed = "Unable to write to " + settingsFile.toStdString() + " (" + reason.toStdString() + ").";
    Create();
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QCOMPARE(boxes_->Last().text, failed);
    // Wget's file is read all the same: the pages and the setting show what Wget reads.
    QVERIFY(options_->ichkUseProxy->isChecked());
    QVERIFY(settings_->UseProxy());
    QCOMPARE(options_->iedtHTTPProxy->text(), u"http://p:3128/"_s);

    WithDialog([](TfrmOptions& d) {
        d.iedtHTTPProxy->setText(u"http://q:3128/"_s);
        d.btnSave->click();
    });
    QVERIFY2(
        FileBytes(wgetrc_).startsWith("use_proxy = on\nhttp_proxy=http://q:3128/\n"), FileBytes(wgetrc_).constData());
    // The Save says where and why; closing and the end of the program do not say it again.
    QCOMPARE(boxes_->Count(), std::size_t {2});
    QCOMPARE(boxes_->Last().text, failed);
    options_.reset();
    QCOMPARE(boxes_->Count(), std::size_t {2});
    QVERIFY(!QFile::exists(settingsFile));
}

void TestOptions::realWgetReadsTheSavedFile()
{
    const QString wget = QStandardPaths::findExecutable(u"wget"_s);
    if (wget.isEmpty())
        QSKIP("GNU Wget is not installed");
    Create();
    WithDialog([](TfrmOptions& d) {
        d.ichkPassiveFTP->setChecked(true);
        d.iedtUserName->setText(u"someone"_s);
        d.iedtPassword->setText(u"p@ss word"_s);
        d.btnSave->click();
    });
    TLoopbackHttpServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    server.Serve("/ok.txt"_ba, "fine"_ba);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(wget, {u"-q"_s, u"-O"_s, home_->filePath(u"out.txt"_s), server.Url(u"/ok.txt"_s)});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(FileBytes(home_->filePath(u"out.txt"_s)), QByteArray("fine"));
}

MARLOBE_GUI_TEST_MAIN(TestOptions)
#include "tst_options.moc"
