#pragma once

#include "util/DateTime.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStyle;
class QTabWidget;
class TDateEdit;
class TDdhNumEdit;
class THelpSystem;
class TTimeMaskEdit;

// The job editor: six pages of a job's URL and Wget options. One long-lived instance; whatever the flows
// do not set carries over from one use to the next.
class TfrmDownloadOptions final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDownloadOptions)

public:
    TfrmDownloadOptions(THelpSystem& help, const dt::FormatSettings& formats, QWidget* parent = nullptr);
    ~TfrmDownloadOptions() override;

    const dt::FormatSettings& Formats() const { return formats_; }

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
    QWidget* AddPage(const QString& name, const QString& caption, int helpContext, QGroupBox*& box,
        const QString& boxName, const QString& boxCaption);

    static void ListEditChange(const ListPage& page);
    static void ListAddClick(const ListPage& page);
    static void ListDeleteClick(const ListPage& page);
    static void ListEnter(const ListPage& page);
    ListPage AcceptPage() const { return {edtAccept, btnAddAccept, btnDeleteAccept, lstbAccept}; }
    ListPage RejectPage() const { return {edtReject, btnAddReject, btnDeleteReject, lstbReject}; }

    THelpSystem& help_;
    dt::FormatSettings formats_;
    std::unique_ptr<QStyle> tabStyle_; // narrower tabs, so that all six fit the fixed width
    // The field whose check just refused to let the focus go: a click that caused that focus change is
    // not carried out, as it would not be while the message is up.
    QWidget* exitRefused_ = nullptr;
};
