#pragma once

#include "core/jobs/WgetStartupInfo.h"
#include "core/util/DateTime.h"

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TDateEdit;
class TDdhNumEdit;
class THelpSystem;
class TTimeMaskEdit;

// The two texts of a job row that the flows write from the editor: the caption, which is the URL field's
// text, and the Time cell, the date field's text, one blank and the time field's text, both as they stand.
struct TJobRowTexts
{
    QString caption;
    QString timeCell;
};

// The job editor: six pages of a job's URL and Wget options. One long-lived instance; whatever the flows
// do not set carries over from one use to the next.
class TfrmDownloadOptions final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDownloadOptions)

public:
    TfrmDownloadOptions(THelpSystem& help, const dt::TFormatSettings& formats, QWidget* parent = nullptr);
    ~TfrmDownloadOptions() override;

    const dt::TFormatSettings& Formats() const { return formats_; }

    // Every job control from a record, the page "Standard" shown, the start time as "hh:mm" with the
    // user's time separator. The list edits and the arrow buttons stay as they are.
    void ShowJob(const TWgetStartupInfo& job);
    // A new job's defaults with the given target directory: the time "00:00" and today's date.
    void ShowNewJob(const std::string& targetDir);
    // A URL in the URL field as it is given: a dropped link keeps its backslashes.
    void ShowURL(const std::string& url);
    // The job controls as a record; throws EConvertError when the time text is not a time.
    TWgetStartupInfo ReadJob() const;
    // The row's texts, read from the same state as ReadJob.
    TJobRowTexts RowTexts() const;
    // Shows the editor modally, the focus in the URL field; its result.
    int ShowModal();

    // The help context of the page shown.
    int CurrentHelpContext() const;

    // Event handlers.
    void btnAddClick();
    void edtAcceptChange();
    void btnAddAcceptClick();
    void btnDeleteAcceptClick();
    void lstbAcceptEnter();
    void edtRejectChange();
    void btnAddRejectClick();
    void btnDeleteRejectClick();
    void lstbRejectEnter();
    void btnOpenDirClick();
    void edtTimeExit();
    void btnHelpClick();

    QTabWidget* PageControl = nullptr;
    QWidget* tabStandard = nullptr;
    QWidget* tabRecurse = nullptr;
    QWidget* tabAccept = nullptr;
    QWidget* tabReject = nullptr;
    QWidget* tabDirectoryOptions = nullptr;
    QWidget* TabTime = nullptr;
    QGroupBox* grpbStandard = nullptr;
    QGroupBox* grpbRecurse = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* grpbDirectoryOptions = nullptr;
    QGroupBox* grpbTime = nullptr;

    QLabel* lblURL = nullptr;
    QLineEdit* edtURL = nullptr;
    QLabel* lblTries = nullptr;
    TDdhNumEdit* nedtTries = nullptr;
    QCheckBox* chkNoClobber = nullptr;
    QCheckBox* chkUseCache = nullptr;

    QCheckBox* chkRecurse = nullptr;
    QLabel* Label1 = nullptr;
    TDdhNumEdit* nedtLevel = nullptr;
    QCheckBox* chkNoDirectories = nullptr;
    QCheckBox* chkFollowFTP = nullptr;

    QLabel* lblAcceptReject = nullptr;
    QLineEdit* edtAccept = nullptr;
    QPushButton* btnAddAccept = nullptr;
    QPushButton* btnDeleteAccept = nullptr;
    QListWidget* lstbAccept = nullptr;

    QLabel* lblReject = nullptr;
    QLineEdit* edtReject = nullptr;
    QPushButton* btnAddReject = nullptr;
    QPushButton* btnDeleteReject = nullptr;
    QListWidget* lstbReject = nullptr;

    QLabel* lblTargetDir = nullptr;
    QLineEdit* edtTargetDir = nullptr;
    QPushButton* btnOpenDir = nullptr;
    QLabel* lblCutDir = nullptr;
    TDdhNumEdit* nedtCutDirs = nullptr;
    QCheckBox* chkNoHostDirectory = nullptr;

    QLabel* lblStartTime = nullptr;
    TTimeMaskEdit* edtTime = nullptr;
    QLabel* lblStartDate = nullptr;
    TDateEdit* edtDate = nullptr;

    QPushButton* btnHelp = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnAdd = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListPage
    {
        QLineEdit* edit;
        QPushButton* add;
        QPushButton* remove;
        QListWidget* list;
    };
    void BuildStandardPage();
    void BuildRecursePage();
    void BuildListPage(bool accept);
    void BuildDirectoryPage();
    void BuildTimePage();
    void BuildTabOrder();
    void FitFields();
    // Adds a page holding one group box laid out over it; the box.
    QGroupBox* AddPage(QWidget*& page, const char* name, const QString& caption, int helpContext, QGroupBox*& box,
        const char* boxName, const QString& boxCaption);

    static void ListEditChange(const ListPage& page);
    static void ListAddClick(const ListPage& page);
    static void ListDeleteClick(const ListPage& page);
    static void ListEnter(const ListPage& page);
    ListPage AcceptPage() const { return {edtAccept, btnAddAccept, btnDeleteAccept, lstbAccept}; }
    ListPage RejectPage() const { return {edtReject, btnAddReject, btnDeleteReject, lstbReject}; }

    THelpSystem& help_;
    dt::TFormatSettings formats_;
    // The field whose check just refused to let the focus go: a click that caused that focus change is
    // not carried out, as it would not be while the message is up.
    QWidget* exitRefused_ = nullptr;
};
