#include "app/HelpSystem.h"
#include "editor/FolderBrowse.h"
#include "jobs/CommandLine.h"
#include "settings/FOptions.h"
#include "settings/FormStorage.h"
#include "settings/IniFile.h"
#include "settings/IniFileComponents.h"
#include "settings/ProgramSettings.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ShownText.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestOptions final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartCreatesTheSettingsFile();
    void pagesAndHelp();
    void onLoadsCheckedAndSavesAsOn();
    void missingLoginAndPasswordAreAddedOnSave();
    void uncheckingUseProxyRemovesTheKey();
    void existingGeneralHeader();
    void changedWgetDirIsUsedAtOnce();
    void answeringNoRestoresBothFiles();
    void answeringCancelKeepsTheEdits();
    void saveWithNothingChangedStillWrites();
    void directoriesAreStoredTrimmed();
    void browseButtonsHaveAccessibleNames();
    void positionIsKeptAcrossShowings();
    void neverShownMinimized();
    void newWgetSettingsFileIsPrivate();
    void unreadableWgetSettingsFile();
    void unwritableSettingsFolder();
    void realWgetReadsTheSavedFile();

private:
    void create();
    // Shows the dialog modally; `inside` acts on it, then it is closed with Close unless it closed itself.
    void withDialog(const std::function<void(TfrmOptions&)>& inside);
    QString settingsFile() const { return home_->filePath(QStringLiteral("config/marlobe/marlobe.ini")); }

    std::unique_ptr<QTemporaryDir> home_;
    QString wgetrc_;
    std::unique_ptr<MessageBoxRecorder> boxes_;
    std::unique_ptr<ProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<TfrmOptions> options_;
};

void TestOptions::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_->filePath(QStringLiteral("config"))));
    wgetrc_ = home_->filePath(QStringLiteral("wgetrc"));
    qputenv("WGETRC", QFile::encodeName(wgetrc_));
    boxes_ = std::make_unique<MessageBoxRecorder>();
    settings_ = std::make_unique<ProgramSettings>();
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

void TestOptions::create()
{
    options_ = std::make_unique<TfrmOptions>(*settings_, *help_);
}

void TestOptions::withDialog(const std::function<void(TfrmOptions&)>& inside)
{
    bool ran = false;
    QTimer::singleShot(0, options_.get(), [&] {
        ran = true;
        inside(*options_);
        if (options_->isVisible())
            options_->btnClose->click();
    });
    options_->exec();
    QVERIFY(ran);
}

void TestOptions::firstStartCreatesTheSettingsFile()
{
    create();
    // No settings file: the Wget directory falls back at once and the file is written.
    QVERIFY(QFile::exists(settingsFile()));
    QVERIFY(!options_->dedtWgetDir->text().isEmpty());
    QCOMPARE(QString::fromStdString(settings_->WgetDir()), options_->dedtWgetDir->text());
    QCOMPARE(QString::fromStdString(IniRead(settingsFile().toStdString(), "TfrmOptions", "dedtWgetDir_Text", "?")),
        options_->dedtWgetDir->text());
    QCOMPARE(options_->dedtOutput->text(), QString());
    // Wget's own file is neither required nor created by reading it.
    QVERIFY(!QFile::exists(wgetrc_));
    QCOMPARE(options_->iedtFtpUserName->text(), QStringLiteral("anonymous"));
    QVERIFY(!options_->ichkUseProxy->isChecked());
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestOptions::pagesAndHelp()
{
    create();
    QCOMPARE(options_->windowTitle(), QStringLiteral("Options"));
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
    withDialog([](TfrmOptions&) {});
    withDialog([](TfrmOptions& d) { QCOMPARE(d.PageControl->currentWidget(), d.tabFTP); });
}

void TestOptions::onLoadsCheckedAndSavesAsOn()
{
    writeFile(wgetrc_, "use_proxy = on\nhttp_proxy = http://proxy:3128/\n");
    create();
    QVERIFY(options_->ichkUseProxy->isChecked());
    QVERIFY(settings_->UseProxy());
    QCOMPARE(options_->iedtHTTPProxy->text(), QStringLiteral("http://proxy:3128/"));
    withDialog([](TfrmOptions& d) { d.btnSave->click(); });
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    const QByteArray saved = readAll(wgetrc_);
    QVERIFY2(saved.contains("use_proxy=On\n"), saved.constData());
    QVERIFY(!saved.contains("[General]"));
}

void TestOptions::missingLoginAndPasswordAreAddedOnSave()
{
    writeFile(wgetrc_, "tries = 3\n");
    create();
    QCOMPARE(options_->iedtFtpUserName->text(), QStringLiteral("anonymous"));
    QCOMPARE(options_->iedtFTPPassword->text(), QStringLiteral("anonymous@example.com"));
    withDialog([](TfrmOptions& d) { d.btnSave->click(); });
    const QByteArray saved = readAll(wgetrc_);
    QCOMPARE(saved, QByteArray("tries = 3\npasswd=anonymous@example.com\nlogin=anonymous\n"));
}

void TestOptions::uncheckingUseProxyRemovesTheKey()
{
    writeFile(wgetrc_, "use_proxy = On\nhttp_proxy = x\n");
    create();
    withDialog([](TfrmOptions& d) {
        d.ichkUseProxy->setChecked(false);
        d.iedtHTTPProxy->clear();
        d.btnSave->click();
    });
    QCOMPARE(readAll(wgetrc_), QByteArray("passwd=anonymous@example.com\nlogin=anonymous\n"));
    TWgetStartupInfo job;
    job.URL = "http://h/x";
    job.UseCache = true;
    QCOMPARE(BuildArgumentList(job, settings_->UseProxy()), std::string(" -t 0 -nc --proxy=off http://h/x"));
}

void TestOptions::existingGeneralHeader()
{
    writeFile(wgetrc_, "login = above\n[General]\nlogin = below\n");
    create();
    // Keys above the line are outside the section during the access.
    QCOMPARE(options_->iedtFtpUserName->text(), QStringLiteral("below"));
    QCOMPARE(readAll(wgetrc_), QByteArray("login = above\nlogin = below\n"));
}

void TestOptions::changedWgetDirIsUsedAtOnce()
{
    create();
    const std::string wgetFile = options_->WgetSettingsFile();
    withDialog([this](TfrmOptions& d) {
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
    writeFile(wgetrc_, "http_proxy = http://a/\n");
    create();
    const QString dir = options_->dedtWgetDir->text();
    boxes_->QueueAnswer(mb::IdNo);
    withDialog([](TfrmOptions& d) {
        d.iedtHTTPProxy->setText(QStringLiteral("http://changed/"));
        d.dedtOutput->setText(QStringLiteral("/tmp/elsewhere"));
        d.btnClose->click();
        QVERIFY(!d.isVisible());
    });
    const MessageBoxRequest question = boxes_->Last();
    QCOMPARE(question.caption, std::string("Options"));
    QCOMPARE(question.text, std::string("Settings are changed. Do you want to save the settings?"));
    QCOMPARE(question.flags, mb::YesNoCancel | mb::IconQuestion | mb::DefButton2);
    QCOMPARE(options_->iedtHTTPProxy->text(), QStringLiteral("http://a/"));
    QCOMPARE(options_->dedtOutput->text(), QString());
    QCOMPARE(options_->dedtWgetDir->text(), dir);
    QCOMPARE(QString::fromStdString(settings_->OutputDir()), QString());
    QCOMPARE(readAll(wgetrc_), QByteArray("http_proxy = http://a/\n"));
}

void TestOptions::answeringCancelKeepsTheEdits()
{
    create();
    boxes_->QueueAnswer(mb::IdCancel);
    boxes_->QueueAnswer(mb::IdNo);
    withDialog([](TfrmOptions& d) {
        d.iedtUserName->setText(QStringLiteral("me"));
        d.btnClose->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.iedtUserName->text(), QStringLiteral("me"));
    });
    QCOMPARE(boxes_->Count(), std::size_t {2});
}

void TestOptions::saveWithNothingChangedStillWrites()
{
    create();
    QFile::remove(settingsFile());
    withDialog([](TfrmOptions& d) {
        d.btnSave->click();
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QCOMPARE(boxes_->Last().text, std::string("Settings are saved"));
    QCOMPARE(boxes_->Last().caption, std::string("Pendrow"));
    QVERIFY(QFile::exists(settingsFile()));
    QVERIFY(QFile::exists(wgetrc_));

    // Closing with nothing changed asks nothing and still rewrites the settings file.
    QFile::remove(settingsFile());
    withDialog([](TfrmOptions& d) { d.btnClose->click(); });
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QVERIFY(QFile::exists(settingsFile()));
}

void TestOptions::directoriesAreStoredTrimmed()
{
    create();
    withDialog([this](TfrmOptions& d) {
        d.dedtOutput->setText(QStringLiteral("  ") + home_->path() + QStringLiteral("  "));
        d.btnSave->click();
    });
    QCOMPARE(QString::fromStdString(IniRead(settingsFile().toStdString(), "TfrmOptions", "dedtOutput_Text", "?")),
        home_->path());
    withDialog([this](TfrmOptions& d) { QCOMPARE(d.dedtOutput->text(), home_->path()); });
}

void TestOptions::browseButtonsHaveAccessibleNames()
{
    create();
    for (TDirectoryEdit* edit : {options_->dedtWgetDir, options_->dedtOutput}) {
        QToolButton* browse = ActionButton(edit, edit->findChild<QAction*>(QStringLiteral("btnBrowse")));
        QVERIFY(browse != nullptr);
        QVERIFY2(!AccessibleName(browse).isEmpty(), qPrintable(edit->objectName()));
    }
}

void TestOptions::positionIsKeptAcrossShowings()
{
    create();
    withDialog([](TfrmOptions& d) { d.move(40, 50); });
    options_.reset(); // the end of the program; a new start reads the position back
    create();
    withDialog([](TfrmOptions& d) { QCOMPARE(d.frameGeometry().topLeft(), QPoint(40, 50)); });
}

void TestOptions::neverShownMinimized()
{
    // Stored by a program that was minimized, or written by hand: a modal dialog minimized would leave
    // nothing to click.
    create();
    withDialog([](TfrmOptions&) {});
    options_.reset();
    IniWrite(settingsFile().toStdString(), "TfrmOptions", "ShowCmd", "2");
    create();
    withDialog([](TfrmOptions& d) {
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
    create();
    withDialog([](TfrmOptions& d) {
        d.iedtPassword->setText(QStringLiteral("secret"));
        d.btnSave->click();
    });
    QCOMPARE(QFile::permissions(wgetrc_), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestOptions::unreadableWgetSettingsFile()
{
    // A folder where the file should be cannot be read as one.
    QVERIFY(QDir().mkpath(wgetrc_));
    create();
    QCOMPARE(boxes_->Count(), std::size_t {1});
    QCOMPARE(
        QString::fromStdString(boxes_->Last().text), QStringLiteral("Cannot open file ") + wgetrc_ + QLatin1Char('.'));
    QVERIFY(!options_->iniSource->IsChanged());
    boxes_->Clear();
    withDialog([](TfrmOptions& d) {
        d.btnSave->click();
        QVERIFY(d.isVisible());
    });
    QVERIFY(boxes_->Count() >= 1);
    QVERIFY(boxes_->Requests().front().text.starts_with("Cannot open file"));
}

void TestOptions::unwritableSettingsFolder()
{
    // The settings folder's place is taken by a file, so nothing can be written there.
    const QString config = home_->filePath(QStringLiteral("blocked"));
    writeFile(config, "not a folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    create();
    QVERIFY(boxes_->Count() >= 1);
    QVERIFY2(QString::fromStdString(boxes_->Requests().front().text).startsWith(QStringLiteral("Unable to write to ")),
        boxes_->Requests().front().text.c_str());
}

void TestOptions::realWgetReadsTheSavedFile()
{
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (wget.isEmpty())
        QSKIP("GNU Wget is not installed");
    create();
    withDialog([](TfrmOptions& d) {
        d.ichkPassiveFTP->setChecked(true);
        d.iedtUserName->setText(QStringLiteral("someone"));
        d.iedtPassword->setText(QStringLiteral("p@ss word"));
        d.btnSave->click();
    });
    LoopbackHttpServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    server.Serve(QByteArrayLiteral("/ok.txt"), QByteArrayLiteral("fine"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(wget,
        {QStringLiteral("-q"), QStringLiteral("-O"), home_->filePath(QStringLiteral("out.txt")),
            server.Url(QStringLiteral("/ok.txt"))});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(readAll(home_->filePath(QStringLiteral("out.txt"))), QByteArray("fine"));
}

MARLOBE_GUI_TEST_MAIN(TestOptions)
#include "tst_options.moc"
