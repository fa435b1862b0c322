#include "gui/settings/FOptions.h"

#include "core/settings/IniDocument.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"
#include "core/util/MessageBox.h"
#include "core/util/UWgetUtils.h"
#include "gui/settings/FormStorage.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/Application.h"
#include "gui/ui/DialogKeys.h"
#include "gui/ui/DirectoryEdit.h"
#include "gui/ui/HelpSystem.h"
#include "platform/Paths.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {
constexpr char kHelpContext[] = "helpContext";
constexpr char kGeneral[] = "[General]";
constexpr char kGeneralName[] = "General";
// A new Wget settings file holds passwords in the form Wget reads them: readable by its owner only.
constexpr unsigned kPrivateFile = 0600;
constexpr unsigned kGroupAndOthers = 077;

QLabel* CaptionFor(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// Gives a password field room for a masked text of that length: in a large font the text would otherwise
// scroll and lose its first characters at the left edge.
void HoldMaskedText(QLineEdit& edit, qsizetype length)
{
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    frame.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit);
    frame.state |= QStyle::State_Sunken;
    const QChar mask(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &frame, &edit));
    const QMargins margins = edit.textMargins();
    // Qt keeps two pixels free on either side of the text.
    const int text
        = edit.fontMetrics().horizontalAdvance(QString(length, mask)) + 2 * 2 + margins.left() + margins.right();
    const QSize size
        = edit.style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, edit.fontMetrics().height()), &edit);
    edit.setMinimumWidth(size.width());
}
} // namespace

TfrmOptions::TfrmOptions(TProgramSettings& settings, THelpSystem& help, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , settings_(settings)
    , help_(help)
{
    setObjectName(u"frmOptions"_s);
    setWindowTitle(u"Options"_s);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_s);
    // The pages join the tab widget only once their rows are in: a page measured while its group box is
    // still empty keeps that measure, and the dialog, fixed to its first size, would squeeze the rows.
    auto makePage = [this](const char* name, int context, const QString& group, QFormLayout*& form) {
        auto* page = new QWidget(PageControl);
        page->setObjectName(QString::fromLatin1(name));
        page->setProperty(kHelpContext, context);
        auto* box = new QGroupBox(group, page);
        form = new QFormLayout(box);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(box);
        pageLayout->addStretch();
        return page;
    };
    QFormLayout* proxyForm = nullptr;
    QFormLayout* ftpForm = nullptr;
    QFormLayout* programForm = nullptr;
    tabProxy = makePage("tabProxy", 7, u"Proxy Settings"_s, proxyForm);
    tabFTP = makePage("tabFTP", 8, u"FTP Settings"_s, ftpForm);
    tabProgram = makePage("tabProgram", 9, u"Program"_s, programForm);

    // The source loads and saves in creation order, which is the order in which keys missing from the file
    // are added to it; the controls are therefore made in that order, whatever page they sit on.
    iniSource = new TiniSource(this);
    iniSource->setObjectName(u"iniSource"_s);
    iniSource->SetRules(TIniRules::Wget);
    iniSource->SetNewFileMode(kPrivateFile);
    auto edit = [this](const char* name, const char* key, const char* section, const QString& def = {}) {
        auto* e = new TiniStringEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetValueName(QString::fromLatin1(key));
        e->SetSection(QString::fromLatin1(section));
        e->SetDefaultReturn(def);
        e->SetIniFile(iniSource);
        return e;
    };
    // Both boxes show what Wget does: a missing key means Wget's default, which is on for both, and each
    // state is written as a word, so that unticking turns the setting off in Wget too.
    auto check = [this](const char* name, const QString& caption, const char* key, const char* on, const char* off) {
        auto* c = new TiniCheckBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setText(caption);
        c->setLayoutDirection(Qt::RightToLeft); // caption left of the box
        // As wide as it needs: a wider box would push its caption to the far right of the field column.
        c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        c->SetValueName(QString::fromLatin1(key));
        c->SetSection(u"General"_s);
        c->SetDefaultReturn(QString::fromLatin1(on));
        c->SetValueOn(QString::fromLatin1(on));
        c->SetValueOff(QString::fromLatin1(off));
        // Wget takes these for on and off as well, in any letter case.
        c->SetOtherWords({u"yes"_s, u"1"_s}, {u"no"_s, u"0"_s});
        c->SetDefaultChecked(true);
        c->SetRequired(true);
        c->SetIniFile(iniSource);
        return c;
    };
    iedtHTTPProxy = edit("iedtHTTPProxy", "http_proxy", "General");
    iedtFTPProxy = edit("iedtFTPProxy", "ftp_proxy", "General");
    ichkUseProxy = check("ichkUseProxy", u"&Use Proxy:"_s, "use_proxy", "On", "Off");
    iedtUserName = edit("iedtUserName", "proxy_user", "General");
    iedtPassword = edit("iedtPassword", "proxy_passwd", "General");
    ichkPassiveFTP = check("ichkPassiveFTP", u"&Use Passive Transfer"_s, "passive_ftp", "on", "off");
    iedtFTPPassword = edit("iedtFTPPassword", "passwd", "General", u"anonymous@example.com"_s);
    iedtFtpUserName = edit("iedtFtpUserName", "login", "general", u"anonymous"_s);
    iedtPassword->setEchoMode(QLineEdit::Password);
    iedtFTPPassword->setEchoMode(QLineEdit::Password);
    HoldMaskedText(*iedtFTPPassword, iedtFTPPassword->DefaultReturn().size());

    proxyForm->addRow(QString(), ichkUseProxy);
    proxyForm->addRow(CaptionFor(u"HTT&P:"_s, iedtHTTPProxy), iedtHTTPProxy);
    proxyForm->addRow(CaptionFor(u"F&TP:"_s, iedtFTPProxy), iedtFTPProxy);
    proxyForm->addRow(CaptionFor(u"User &Name:"_s, iedtUserName), iedtUserName);
    proxyForm->addRow(CaptionFor(u"Pass&word:"_s, iedtPassword), iedtPassword);
    ftpForm->addRow(QString(), ichkPassiveFTP);
    ftpForm->addRow(CaptionFor(u"User &Name:"_s, iedtFtpUserName), iedtFtpUserName);
    ftpForm->addRow(CaptionFor(u"Pass&word:"_s, iedtFTPPassword), iedtFTPPassword);

    dedtWgetDir = new TDirectoryEdit(this);
    dedtWgetDir->setObjectName(u"dedtWgetDir"_s);
    dedtOutput = new TDirectoryEdit(this);
    dedtOutput->setObjectName(u"dedtOutput"_s);
    programForm->addRow(CaptionFor(u"&Wget dir:"_s, dedtWgetDir), dedtWgetDir);
    programForm->addRow(CaptionFor(u"&Default output dir:"_s, dedtOutput), dedtOutput);
    chkShowCommandLine = new QCheckBox(u"Show the co&mmand line before each download"_s, this);
    chkShowCommandLine->setObjectName(u"chkShowCommandLine"_s);
    chkShowCommandLine->setChecked(true);
    programForm->addRow(chkShowCommandLine);
    chkShowTerminal = new QCheckBox(u"Show each download in a &terminal window"_s, this);
    chkShowTerminal->setObjectName(u"chkShowTerminal"_s);
    chkShowTerminal->setChecked(true);
    programForm->addRow(chkShowTerminal);
    chkKeepJobList = new QCheckBox(u"&Keep the job list between sessions"_s, this);
    chkKeepJobList->setObjectName(u"chkKeepJobList"_s);
    chkKeepJobList->setChecked(true);
    programForm->addRow(chkKeepJobList);
    PageControl->addTab(tabProxy, u"Pro&xy"_s);
    PageControl->addTab(tabFTP, u"&FTP"_s);
    PageControl->addTab(tabProgram, u"P&rogram"_s);

    btnHelp = new QPushButton(u"&Help"_s, this);
    btnHelp->setObjectName(u"btnHelp"_s);
    btnSave = new QPushButton(u"&Save"_s, this);
    btnSave->setObjectName(u"btnSave"_s);
    btnClose = new QPushButton(u"&Close"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    btnSave->setDefault(true);
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    resize(420, 280);
    setFixedSize(sizeHint().expandedTo(QSize(420, 280)));
    PageControl->setCurrentWidget(tabProgram);

    frmsOptions = std::make_unique<TFormStorage>(this, u"TfrmOptions"_s);
    frmsOptions->AddStoredText(u"dedtWgetDir_Text"_s, dedtWgetDir);
    frmsOptions->AddStoredText(u"dedtOutput_Text"_s, dedtOutput);
    frmsOptions->AddStoredCheck(u"chkShowCommandLine_Checked"_s, chkShowCommandLine);
    frmsOptions->AddStoredCheck(u"chkShowTerminal_Checked"_s, chkShowTerminal);
    frmsOptions->AddStoredCheck(u"chkKeepJobList_Checked"_s, chkKeepJobList);

    // The program settings follow the controls as they change, saved or not.
    connect(dedtWgetDir, &QLineEdit::textChanged, this, [this] { PublishProgramSettings(); });
    connect(dedtOutput, &QLineEdit::textChanged, this, [this] { PublishProgramSettings(); });
    connect(ichkUseProxy, &QCheckBox::toggled, this, [this] { PublishProgramSettings(); });
    connect(chkShowCommandLine, &QCheckBox::toggled, this, [this] { PublishProgramSettings(); });
    connect(chkShowTerminal, &QCheckBox::toggled, this, [this] { PublishProgramSettings(); });
    connect(chkKeepJobList, &QCheckBox::toggled, this, [this] { PublishProgramSettings(); });

    // Centred until the settings file holds a position; the first save at creation keeps this one.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Guarded([this] { FormCreate(); })();
    PublishProgramSettings();
    InstallPageKeys(*this, *PageControl);
    KeepModalDialogRestored(*this);
}

TfrmOptions::~TfrmOptions()
{
    // The end of the program: the placement is kept unless it was saved since it was last read.
    if (!frmsOptions->SavedSinceRestore())
        SaveFormStorage(true);
}

void TfrmOptions::SaveFormStorage(bool destroying)
{
    try {
        frmsOptions->Save(destroying);
        reportedStorageError_.clear();
    } catch (const EFileError& error) {
        // A folder the user may not write to (a program installed for all users) fails every save the
        // same way; the user has been told once, where and why.
        if (reportedStorageError_ == error.what())
            return;
        reportedStorageError_ = error.what();
        ReportException(std::current_exception());
    }
}

void TfrmOptions::PublishProgramSettings()
{
    settings_.SetWgetDir(dedtWgetDir->text().toStdString());
    settings_.SetOutputDir(dedtOutput->text().toStdString());
    settings_.SetUseProxy(ichkUseProxy->isChecked());
    settings_.SetShowCommandLine(chkShowCommandLine->isChecked());
    settings_.SetShowTerminal(chkShowTerminal->isChecked());
    settings_.SetKeepJobList(chkKeepJobList->isChecked());
}

std::string TfrmOptions::WgetSettingsFile() const
{
    return iniSource->Filename();
}

bool TfrmOptions::SetGeneralHeader(TIniDocument& document, bool add)
{
    // The same rule the reading of keys uses, so that a header the keys are found under is never missed.
    const std::size_t at = document.FindSection(kGeneralName);
    if (add && at == TIniDocument::npos) {
        document.InsertLine(0, kGeneral);
        return true;
    }
    if (!add && at != TIniDocument::npos) {
        document.EraseLines(at, at + 1);
        return true;
    }
    return false;
}

bool TfrmOptions::HoldsPassword(const TIniDocument& document)
{
    // Every key under which Wget takes a password, in Wget's own spelling.
    static constexpr const char* kPasswordKeys[] = {"passwd", "password", "ftp_passwd", "ftp_password", "http_passwd",
        "http_password", "proxy_passwd", "proxy_password"};
    for (const char* key : kPasswordKeys)
        if (const auto value = document.Read(kGeneralName, key); value && !value->empty())
            return true;
    return false;
}

void TfrmOptions::StoreWgetSettings()
{
    TIniDocument& document = iniSource->Document();
    // Checked while the header still stands, so that every line is inside the section that is read.
    SetGeneralHeader(document, true);
    const bool secret = HoldsPassword(document);
    SetGeneralHeader(document, false);
    iniSource->WriteFile(secret ? kGroupAndOthers : 0U);
}

void TfrmOptions::ReadWgetSettings()
{
    const std::string& path = iniSource->Filename();
    int error = 0;
    // A missing file, or something that is no regular file (/dev/null, a FIFO), simply holds no settings.
    if (iniSource->ReadFile(&error) == TReadStatus::Failed)
        throw EFileError("Cannot open file " + path + " (" + OsErrorText(error) + ")");
    TIniDocument& document = iniSource->Document();
    const bool stray = OpenGeneralSection(document);
    iniSource->LoadControls();
    SetGeneralHeader(document, false);
    // A header an older version left on disk makes every Wget run fail; it is the one thing start-up stores.
    if (stray)
        StoreWgetSettings();
}

bool TfrmOptions::OpenGeneralSection(TIniDocument& document)
{
    // A header inside the file would hide the keys above it from the controls, and a save would then
    // delete them or add a second entry after them; Wget reads the file as one list of keys either way.
    bool stray = false;
    while (SetGeneralHeader(document, false))
        stray = true;
    SetGeneralHeader(document, true);
    return stray;
}

void TfrmOptions::FormCreate()
{
    frmsOptions->SetIniFileName(platform::SettingsFilePath());
    // What a save that was killed half-way left beside the files; it may hold passwords.
    RemoveStaleTemporaries(frmsOptions->IniFileName());
    frmsOptions->Restore();
    // Without a folder of their own, files would land wherever the program was started from. A key left
    // empty is the user's choice and stays so.
    if (!frmsOptions->HoldsKey(u"dedtOutput_Text"_s))
        dedtOutput->setText(QString::fromStdString(platform::UserDownloadFolder()));
    if (!platform::DirectoryExists(dedtWgetDir->text().toStdString())) {
        dedtWgetDir->setText(QString::fromStdString(platform::DefaultWgetDir()));
        // A settings file that cannot be written keeps nothing, but Wget's file is read all the same, so
        // that the pages and "Use Proxy:" show what Wget reads.
        SaveFormStorage(false);
    }
    iniSource->SetFilename(platform::WgetSettingsFilePath(dedtWgetDir->text().toStdString()));
    RemoveStaleTemporaries(iniSource->Filename());
    ReadWgetSettings();
}

void TfrmOptions::showEvent(QShowEvent* event)
{
    Guarded([this] {
        frmsOptions->Restore();
        if (!frmsOptions->HasStoredPosition())
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
        FormShow();
    })();
    QDialog::showEvent(event);
}

void TfrmOptions::FormShow()
{
    SavedWgetDir = dedtWgetDir->text();
    SavedOutputDir = dedtOutput->text();
    SavedShowCommandLine = chkShowCommandLine->isChecked();
    SavedShowTerminal = chkShowTerminal->isChecked();
    SavedKeepJobList = chkKeepJobList->isChecked();
}

QString TfrmOptions::UnstorableField() const
{
    // A line break would end the value and start a line of the user's choosing in Wget's file.
    const auto unstorable = [](const QString& text) {
        return text.contains('\r'_L1) || text.contains('\n'_L1) || text.contains(QChar(0));
    };
    for (QLineEdit* edit : std::initializer_list<QLineEdit*> {iedtHTTPProxy, iedtFTPProxy, iedtUserName, iedtPassword,
             iedtFtpUserName, iedtFTPPassword, dedtWgetDir, dedtOutput}) {
        // A value left as the file gave it is not written, so it cannot add a line.
        const auto* bound = qobject_cast<TiniStringEdit*>(edit);
        if (!unstorable(edit->text()) || (bound != nullptr && !bound->ChangedSinceLoad()))
            continue;
        QString label = edit->objectName();
        QString page;
        for (QWidget* at = edit->parentWidget(); at != nullptr; at = at->parentWidget()) {
            const int index = PageControl->indexOf(at);
            if (index >= 0) {
                page = WithoutAccessKey(PageControl->tabText(index));
                break;
            }
        }
        for (const QLabel* caption : findChildren<QLabel*>())
            if (caption->buddy() == edit)
                label = WithoutAccessKey(caption->text());
        return u"\"%1\" on the page \"%2\""_s.arg(label, page);
    }
    return {};
}

bool TfrmOptions::SaveSettings()
{
    if (const QString field = UnstorableField(); !field.isEmpty()) {
        ShowMessageBox("The field " + field.toStdString()
                + " holds a line break or a NUL character, which cannot be saved. Nothing was saved.",
            mb::IconError);
        return false;
    }
    iniSource->ReadFileForSave();
    TIniDocument& document = iniSource->Document();
    OpenGeneralSection(document);
    iniSource->WriteControls();
    SetGeneralHeader(document, false);
    StoreWgetSettings();
    iniSource->MarkSaved();
    try {
        frmsOptions->Save(false);
        reportedStorageError_.clear();
    } catch (const EFileError& error) {
        // Shown by the caller; the save as the dialog closes does not say it again.
        reportedStorageError_ = error.what();
        throw;
    }
    SavedWgetDir = dedtWgetDir->text();
    SavedOutputDir = dedtOutput->text();
    SavedShowCommandLine = chkShowCommandLine->isChecked();
    SavedShowTerminal = chkShowTerminal->isChecked();
    SavedKeepJobList = chkKeepJobList->isChecked();
    Q_EMIT SettingsSaved();
    ShowMessageBox("Settings are saved", mb::IconInformation);
    return true;
}

void TfrmOptions::btnSaveClick()
{
    if (SaveSettings())
        accept();
}

bool TfrmOptions::ProgramSettingsChanged() const
{
    return dedtWgetDir->text() != SavedWgetDir || dedtOutput->text() != SavedOutputDir
        || chkShowCommandLine->isChecked() != SavedShowCommandLine || chkShowTerminal->isChecked() != SavedShowTerminal
        || chkKeepJobList->isChecked() != SavedKeepJobList;
}

bool TfrmOptions::FormCloseQuery()
{
    if (!iniSource->IsChanged() && !ProgramSettingsChanged())
        return true;
    const int answer = ShowMessage("Options", "Settings are changed. Do you want to save the settings?",
        mb::YesNoCancel | mb::IconQuestion | mb::DefButton2);
    if (answer == mb::IdYes)
        return SaveSettings();
    if (answer == mb::IdNo) {
        ReadWgetSettings();
        frmsOptions->Restore();
        return true;
    }
    return false;
}

void TfrmOptions::done(int result)
{
    bool allowed = false;
    try {
        allowed = FormCloseQuery();
    } catch (...) {
        ReportException(std::current_exception());
    }
    if (!allowed)
        return;
    QDialog::done(result);
    // The settings file always ends up holding what the directory edits show as the dialog closes.
    SaveFormStorage(false);
}

int TfrmOptions::CurrentHelpContext() const
{
    const QWidget* page = PageControl->currentWidget();
    return page != nullptr ? page->property(kHelpContext).toInt() : 0;
}

void TfrmOptions::btnHelpClick()
{
    help_.ShowContext(CurrentHelpContext());
}
