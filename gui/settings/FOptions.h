#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QPushButton;
class QTabWidget;
class TProgramSettings;
class TDirectoryEdit;
class TFormStorage;
class THelpSystem;
class TIniDocument;
class TiniCheckBox;
class TiniSource;
class TiniStringEdit;

// The options dialog: Wget's own settings file on the "Proxy" and "FTP" pages, the program's two settings
// on the "Program" page. Created once at start-up; the program settings follow its controls as they change.
class TfrmOptions final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOptions)

public:
    TfrmOptions(TProgramSettings& settings, THelpSystem& help, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Puts the "[General]" line at the top of Wget's file as read into memory, unless a header of that
    // section is there already, or takes the first such header out again; true when it changed the
    // document. The line never reaches the disk: Wget fails on every run while it stands in the file.
    static bool SetGeneralHeader(TIniDocument& document, bool add);
    // Takes every header of that section out of the document and puts one at its top, so that all of
    // Wget's keys are inside it; true when the document held one before.
    static bool OpenGeneralSection(TIniDocument& document);
    // Whether the file gives Wget a non-empty password under any of its password keys.
    static bool HoldsPassword(const TIniDocument& document);

    bool ProgramSettingsChanged() const;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void btnSaveClick();
    bool FormCloseQuery();
    void btnHelpClick();

    std::string WgetSettingsFile() const;
    int CurrentHelpContext() const;

    QTabWidget* PageControl = nullptr;
    QWidget* tabProxy = nullptr;
    QWidget* tabFTP = nullptr;
    QWidget* tabProgram = nullptr;
    TiniCheckBox* ichkUseProxy = nullptr;
    TiniStringEdit* iedtHTTPProxy = nullptr;
    TiniStringEdit* iedtFTPProxy = nullptr;
    TiniStringEdit* iedtUserName = nullptr;
    TiniStringEdit* iedtPassword = nullptr;
    TiniCheckBox* ichkPassiveFTP = nullptr;
    TiniStringEdit* iedtFtpUserName = nullptr;
    TiniStringEdit* iedtFTPPassword = nullptr;
    TDirectoryEdit* dedtWgetDir = nullptr;
    TDirectoryEdit* dedtOutput = nullptr;
    QCheckBox* chkShowCommandLine = nullptr;
    QCheckBox* chkShowTerminal = nullptr;
    QCheckBox* chkKeepJobList = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    TiniSource* iniSource = nullptr;
    std::unique_ptr<TFormStorage> frmsOptions;

    QString SavedWgetDir;
    QString SavedOutputDir;
    bool SavedShowCommandLine = true;
    bool SavedShowTerminal = true;
    bool SavedKeepJobList = true;

public Q_SLOTS:
    void done(int result) override;

Q_SIGNALS:
    // The settings files were written: the program settings published now are the saved ones.
    void SettingsSaved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadWgetSettings();
    // Replaces Wget's file with the source's document, once; a file that gives a password is made
    // readable by its owner only.
    void StoreWgetSettings();
    // The field whose text cannot stand in a settings file, as "\"HTTP:\" on the page \"Proxy\"", or empty.
    QString UnstorableField() const;
    // False when a field was refused; nothing is written then and the dialog stays open.
    bool SaveSettings();
    void PublishProgramSettings();
    // A save of the settings file that the user did not ask for: a failure is shown unless it is the one
    // shown last.
    void SaveFormStorage(bool destroying);

    TProgramSettings& settings_;
    THelpSystem& help_;
    std::string reportedStorageError_;
};
