#pragma once

#include "core/droptarget/DropURLTarget.h"
#include "core/util/DateTime.h"
#include "gui/main/DownloadHost.h"
#include "gui/main/JobListModel.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class TFormStorage;
class TJobListView;
class TOutputWindow;
class THelpSystem;
class TQtDropAdapter;
class TWaitingRows;
class ILaterWindows;
class INotifier;

// The main window: the job list, its menus, the pop-up menu and the status bar with the command preview.
class TfrmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmMain)

public:
    // The windows made after this one and the program settings are reached through `later` alone, when a
    // command needs them; the main window's creation touches none of them. The workers run with `hooks`.
    TfrmMain(ILaterWindows& later, THelpSystem& help, TDownloadHooks hooks = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The user's regional settings, with which the timer reads the Time cells.
    void SetFormats(const dt::TFormatSettings& formats);
    // Told when a job ends while this window is not the active one; none by default.
    void SetNotifier(INotifier* notifier) { notifier_ = notifier; }

    // Starts a worker for a row: the argument list is taken and the row marked "Running" here, on the
    // UI thread, so that no second start or tick sees the job waiting.
    void StartJob(int row);

    // The job flows: the editor reset to a new job's defaults; the editor copied into a record (throws
    // EConvertError when the time does not convert, leaving the record as it was); the editor shown and,
    // on OK, a new job row.
    void ClearNewItem();
    void InitStartupInfo(TWgetStartupInfo& record);
    void AddNewItem();

    // The Wget argument list of a job row; it begins with a blank.
    QString GetCommandString(int row) const;

    TJobListModel& Jobs() const { return *jobs_; }
    int SelectedCount() const;
    int FirstSelectedRow() const; // -1 without a selection
    QString PanelText(int panel) const;

    // Event handlers.
    void FormCreate();
    void FormDestroy();
    void mnuFileClick();
    void mnuItemClick();
    void mnuRightClickPopup();
    void lstvURLChange();
    void lstvURLDblClick();
    void mnuFileNewitemClick();
    void mnuFileStartDownloadsClick();
    void mnuFileExitClick();
    void mnuItemDeleteClick();
    void mnuItemStopClick();
    void mnuItemShowOutputClick();
    void mnuItemPropertiesClick();
    void mnuItemStartClick();
    void mnuItemOpenFileClick();
    void mnuItemOpenFolderClick();
    void mnuOptionsOptionsClick();
    void mnuOptionsEnableTimerClick();
    void mnuHelpHelpClick();
    void mnuHelpAboutClick();
    void TimerTimer();
    // A link, text or Internet shortcut dropped on the job list: the new-job flow with its URL.
    void DropURLTargetDrop(TDragType dragType);

    // URLs handed to the program: the new-job flow with each, one after the other, as for a drop. Each
    // only fills the editor's URL field; Cancel goes on with the next. URLs that come while the editor or
    // another modal window is open wait their turn.
    void OpenURLs(const QStringList& urls);
    // Brings the window to the front, out of the taskbar when it was minimized.
    void BringToFront();

    // Components, under the names the other windows and the tests use for them.
    TJobListView* lstvURL = nullptr;
    QStatusBar* StatusBar = nullptr;
    QTimer* Timer = nullptr;
    QMenu* mnuRightClick = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNewitem = nullptr;
    QAction* mnuFileStartDownloads = nullptr;
    QAction* mnuSeperator = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuItem = nullptr;
    QAction* mnuItemDelete = nullptr;
    QAction* mnuItemProperties = nullptr;
    QAction* mnuItemStart = nullptr;
    QAction* mnuItemStop = nullptr;
    QAction* mnuItemShowOutput = nullptr;
    QAction* mnuItemOpenFile = nullptr;
    QAction* mnuItemOpenFolder = nullptr;
    QMenu* mnuOptions = nullptr;
    QAction* mnuOptionsOptions = nullptr;
    QAction* mnuOptionsEnableTimer = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;
    TDropURLTarget DropURLTarget;

Q_SIGNALS:
    // The main window was closed: the program ends.
    void Closed();

public:
    // The size and place the user gave the window, kept in its section of the program's settings file
    // and written again when the window closes. Whether the file held a place: the window is centred
    // otherwise. A window that was minimized comes back in its normal state.
    bool RestorePlacement(const std::string& iniFileName);
    void SavePlacement();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Handler = void (TfrmMain::*)();
    QAction* AddEntry(QMenu* menu, const char* name, const QString& caption, Handler handler,
        const QList<QKeySequence>& shortcuts = {});
    void BuildMenus();
    void BuildPopupMenu();
    // The status bar's panel of the failure, for the selected row.
    void ShowFailure(int row);
    // Whether each of itemEntries_ applies to the selection, in their order.
    std::vector<bool> ItemEnabling() const;
    // Sizes the columns beside the URL and the status bar's panels from the current font and style, and
    // widens the window where the URL would have no room left.
    void FitToFont();
    // A shortcut is carried out as a menu opened by hand would be: the click handler of its menu runs
    // first, and the entry's shortcut acts afterwards only if that left the entry enabled.
    void RunMenuOfShortcut(const QKeyEvent& key);
    // The workers' host, made by the first start: it holds the program settings, which a start reads first.
    TDownloadHost& Downloads();

    ILaterWindows& later_;
    THelpSystem& help_;
    TDownloadHooks hooks_; // handed to the host when the first start makes it
    TDownloadHost* downloads_ = nullptr;
    INotifier* notifier_ = nullptr;
    TQtDropAdapter* dropAdapter_ = nullptr; // the job list's registration as a drop target
    dt::TFormatSettings formats_;
    bool reportingTick_ = false;
    TJobListModel* jobs_ = nullptr;
    TWaitingRows* waiting_ = nullptr; // the waiting rows by start, with the Time cells already reported
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr; // the selected row's failure, hidden for any other row
    std::vector<std::pair<QAction*, Handler>> itemEntries_;
    std::unordered_map<JobId, QPointer<TOutputWindow>> outputWindows_; // one a job, while it is open
    std::vector<std::pair<QAction*, Handler>> shortcutMenus_; // entries with a shortcut, and their menu's handler

    std::unique_ptr<TFormStorage> placement_; // made by RestorePlacement
    void KeepOnScreen();
    bool keepOnScreenAtShow_ = false;

    // The URLs handed to the program that wait for the editor.
    void OpenWaitingURLs();
    QStringList waitingURLs_;
    QTimer* urlTimer_ = nullptr; // takes the next URL once no modal window is open
    bool openingURLs_ = false;
};
