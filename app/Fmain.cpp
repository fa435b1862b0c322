/*
 * Builds the main window, with a job list over TJobListModel, menus, a two-panel status bar and a
 * timer, and joins them by signals. Changes of row data, selection or current row end in
 * lstvURLChange, which previews the selected row's command. An Item command can be reached from
 * the menu bar, the right-click menu or a key, and each path refreshes the enabling first. The
 * constructor's order matters: the view needs its model before its selection model is connected,
 * and BuildMenus must fill itemEntries_ before FormCreate copies them.
 */
#include "app/Fmain.h"

#include "app/Application.h"
#include "app/Fabout.h"
#include "app/HelpSystem.h"
#include "jobs/CommandLine.h"
#include "settings/ProgramSettings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

TfrmMain::TfrmMain(ProgramSettings& settings, THelpSystem& help, QWidget* parent)
    : QMainWindow(parent)
    , settings_(settings)
    , help_(help)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Marlobe"));
    resize(568, 267);

    jobs_ = new TJobListModel(this);

    lstvURL = new QTreeView(this);
    lstvURL->setObjectName(QStringLiteral("lstvURL"));
    // Setting a model gives the view a new selection model, so the connections to selectionModel()
    // further down must come after this line. A later change of model would leave them on the old
    // one.
    lstvURL->setModel(jobs_);
    // The model is flat, so the tree view is stripped of branches and expansion and serves as a
    // plain table with whole-row focus.
    lstvURL->setRootIsDecorated(false);
    lstvURL->setItemsExpandable(false);
    lstvURL->setUniformRowHeights(true);
    lstvURL->setAllColumnsShowFocus(true);
    lstvURL->setSelectionMode(QAbstractItemView::SingleSelection);
    // Whole rows must be selected, because selectedRows(), on which the commands rely, reports
    // only rows selected in every column.
    lstvURL->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstvURL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstvURL->setSortingEnabled(false);
    lstvURL->setExpandsOnDoubleClick(false);
    lstvURL->setContextMenuPolicy(Qt::CustomContextMenu);
    lstvURL->header()->setSectionsClickable(false);
    lstvURL->header()->setSectionsMovable(false);
    // Without this the last column would grow to fill the window and ignore its width of 100 set
    // below.
    lstvURL->header()->setStretchLastSection(false);
    lstvURL->setColumnWidth(TJobListModel::ColURL, 300);
    lstvURL->setColumnWidth(TJobListModel::ColStatus, 70);
    lstvURL->setColumnWidth(TJobListModel::ColTime, 100);
    // An item view receives its mouse events on the viewport, so a filter on the view itself would
    // miss the double click.
    lstvURL->viewport()->installEventFilter(this);
    setCentralWidget(lstvURL);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    panel0_ = new QLabel(QStringLiteral("Timer: Disabled"), StatusBar);
    panel0_->setObjectName(QStringLiteral("StatusBarPanel0"));
    panel0_->setFixedWidth(100);
    panel1_ = new QLabel(StatusBar);
    panel1_->setObjectName(QStringLiteral("StatusBarPanel1"));
    panel1_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel1_->setMinimumWidth(50);
    StatusBar->addWidget(panel0_);
    // The stretch of 1 gives the command preview all the width that the fixed 100 pixels of the
    // timer panel leave.
    StatusBar->addWidget(panel1_, 1);
    setStatusBar(StatusBar);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(10000);
    connect(Timer, &QTimer::timeout, this, Guarded([this] { TimerTimer(); }));

    mnuRightClick = new QMenu(this);
    mnuRightClick->setObjectName(QStringLiteral("mnuRightClick"));
    // aboutToShow is emitted before the menu appears, so the entries have their right state when
    // the user sees them.
    connect(mnuRightClick, &QMenu::aboutToShow, this, Guarded([this] { mnuRightClickPopup(); }));
    connect(lstvURL, &QWidget::customContextMenuRequested, this,
        Guarded([this](const QPoint& pos) { mnuRightClick->popup(lstvURL->viewport()->mapToGlobal(pos)); }));

    BuildMenus();

    // Every change of a row, of its selection or of the focus reaches the command preview.
    auto change = Guarded([this] { lstvURLChange(); });
    connect(lstvURL->selectionModel(), &QItemSelectionModel::selectionChanged, this, change);
    connect(lstvURL->selectionModel(), &QItemSelectionModel::currentChanged, this, change);
    connect(jobs_, &QAbstractItemModel::dataChanged, this, change);
    connect(jobs_, &QAbstractItemModel::rowsRemoved, this, change);

    Guarded([this] { FormCreate(); })();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

// Adds a command to a menu and routes its triggered signal to a member function. A null handler
// leaves the entry unconnected, and an empty shortcut leaves it without a key.
QAction* TfrmMain::AddEntry(
    QMenu* menu, const char* name, const QString& caption, Handler handler, const QKeySequence& shortcut)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (handler != nullptr)
        connect(action, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    if (!shortcut.isEmpty()) {
        // The entry shows its shortcut; the key itself is taken by the window so that it can run the
        // menu's enabling first, as a menu opened by hand would.
        action->setShortcut(shortcut);
        // An entry active in the whole window would compete with the QShortcut made for the same
        // key in BuildMenus. Qt treats such a key as ambiguous and would not emit activated.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    return action;
}

void TfrmMain::BuildMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    connect(mnuFile, &QMenu::aboutToShow, this, Guarded([this] { mnuFileClick(); }));
    mnuFileNewitem = AddEntry(mnuFile, "mnuFileNewitem", QStringLiteral("&New item"), &TfrmMain::mnuFileNewitemClick,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileStartDownloads = AddEntry(mnuFile, "mnuFileStartDownloads", QStringLiteral("&Start downloads now"),
        &TfrmMain::mnuFileStartDownloadsClick);
    mnuSeperator = mnuFile->addSeparator();
    mnuSeperator->setObjectName(QStringLiteral("mnuSeperator"));
    mnuFileExit = AddEntry(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), &TfrmMain::mnuFileExitClick);

    mnuItem = menuBar()->addMenu(QStringLiteral("&Item"));
    mnuItem->setObjectName(QStringLiteral("mnuItem"));
    connect(mnuItem, &QMenu::aboutToShow, this, Guarded([this] { mnuItemClick(); }));
    mnuItemDelete = AddEntry(mnuItem, "mnuItemDelete", QStringLiteral("&Delete"), &TfrmMain::mnuItemDeleteClick,
        QKeySequence(Qt::Key_Delete));
    mnuItemProperties = AddEntry(mnuItem, "mnuItemProperties", QStringLiteral("&Properties"),
        &TfrmMain::mnuItemPropertiesClick, QKeySequence(Qt::ALT | Qt::Key_Return));
    mnuItemStart = AddEntry(mnuItem, "mnuItemStart", QStringLiteral("Start"), &TfrmMain::mnuItemStartClick,
        QKeySequence(Qt::CTRL | Qt::Key_S));
    // The order is relied on: BuildPopupMenu copies the entries in this sequence, and
    // mnuRightClickPopup takes index 0 to be Delete.
    itemEntries_ = {{mnuItemDelete, &TfrmMain::mnuItemDeleteClick},
        {mnuItemProperties, &TfrmMain::mnuItemPropertiesClick}, {mnuItemStart, &TfrmMain::mnuItemStartClick}};

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuOptionsOptions
        = AddEntry(mnuOptions, "mnuOptionsOptions", QStringLiteral("O&ptions"), &TfrmMain::mnuOptionsOptionsClick);
    mnuOptionsEnableTimer = AddEntry(
        mnuOptions, "mnuOptionsEnableTimer", QStringLiteral("Enable &timer"), &TfrmMain::mnuOptionsEnableTimerClick);
    mnuOptionsEnableTimer->setCheckable(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpHelp = AddEntry(
        mnuHelp, "mnuHelpHelp", QStringLiteral("&Help"), &TfrmMain::mnuHelpHelpClick, QKeySequence(Qt::Key_F1));
    mnuHelpAbout = AddEntry(mnuHelp, "mnuHelpAbout", QStringLiteral("&About"), &TfrmMain::mnuHelpAboutClick);

    // Pairs each entry that has a key with the handler that refreshes its menu's enabling. Help
    // has no such rule, hence the null. An entry given a shortcut in AddEntry but left out here
    // would show a key that does nothing in the window.
    const std::pair<QAction*, Handler> withShortcut[] = {
        {mnuFileNewitem, &TfrmMain::mnuFileClick},
        {mnuItemDelete, &TfrmMain::mnuItemClick},
        {mnuItemProperties, &TfrmMain::mnuItemClick},
        {mnuItemStart, &TfrmMain::mnuItemClick},
        {mnuHelpHelp, nullptr},
    };
    for (const auto& [entry, menuHandler] : withShortcut) {
        auto* key = new QShortcut(entry->shortcut(), this);
        key->setObjectName(entry->objectName() + QStringLiteral("Key"));
        key->setContext(Qt::WindowShortcut);
        connect(
            key, &QShortcut::activated, this, Guarded([this, menuHandler, entry] { RunShortcut(menuHandler, entry); }));
    }
}

// Does what opening the menu and choosing the entry would do. With Delete pressed and no row
// selected, mnuItemClick counts 0 and disables the entry, so nothing is triggered. Skipping the
// refresh would act on the state left by the last time the menu was opened.
void TfrmMain::RunShortcut(Handler menuHandler, QAction* entry)
{
    if (menuHandler != nullptr)
        (this->*menuHandler)();
    if (entry->isEnabled())
        entry->trigger();
}

// The copies are separate actions with their own enabled state, and they call the handlers
// directly instead of triggering the originals. They carry no shortcut, so the keys stay with the
// window.
void TfrmMain::BuildPopupMenu()
{
    for (const auto& [entry, handler] : itemEntries_) {
        auto* copy = mnuRightClick->addAction(entry->text());
        copy->setObjectName(entry->objectName() + QStringLiteral("Copy"));
        connect(copy, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    }
}

void TfrmMain::FormCreate()
{
    BuildPopupMenu();
}

void TfrmMain::FormDestroy() { }

int TfrmMain::SelectedCount() const
{
    return static_cast<int>(lstvURL->selectionModel()->selectedRows().size());
}

// Returns the lowest selected row, or -1 when nothing is selected. The minimum is searched for
// because selectedRows() promises no order.
int TfrmMain::FirstSelectedRow() const
{
    const QModelIndexList rows = lstvURL->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

// Any number other than 0 yields the command panel.
QString TfrmMain::PanelText(int panel) const
{
    return panel == 0 ? panel0_->text() : panel1_->text();
}

// The row must exist: RecordAt checks its range and throws for -1, so callers test for an empty
// selection first. A row without a record gives an empty string.
QString TfrmMain::GetCommandString(int row) const
{
    const TWgetStartupInfo* record = jobs_->RecordAt(row);
    if (record == nullptr)
        return {};
    return QString::fromStdString(BuildArgumentList(*record, settings_.UseProxy()));
}

// Runs when the File menu is about to open and also before Ctrl+N is carried out.
void TfrmMain::mnuFileClick()
{
    mnuFileStartDownloads->setEnabled(jobs_->rowCount() > 0);
}

// Delete needs at least one selected row, while Properties and Start work on exactly one.
void TfrmMain::mnuItemClick()
{
    const int n = SelectedCount();
    mnuItemDelete->setEnabled(n > 0);
    mnuItemProperties->setEnabled(n == 1);
    mnuItemStart->setEnabled(n == 1);
}

// Applies the rules of mnuItemClick to the copies, which are told apart by position alone; a new
// entry in front of Delete would take over its rule.
void TfrmMain::mnuRightClickPopup()
{
    const int n = SelectedCount();
    const QList<QAction*> entries = mnuRightClick->actions();
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setEnabled(i == 0 ? n > 0 : n == 1);
}

// Also runs after a row is removed, so the preview does not keep the command of a deleted job. The
// row is tested before GetCommandString is called, as -1 would throw there.
void TfrmMain::lstvURLChange()
{
    const int row = FirstSelectedRow();
    panel1_->setText(row < 0 ? QString() : QStringLiteral("wget ") + GetCommandString(row));
}

void TfrmMain::lstvURLDblClick()
{
    mnuItemPropertiesClick();
}

void TfrmMain::mnuFileNewitemClick() { }

void TfrmMain::mnuFileStartDownloadsClick() { }

void TfrmMain::mnuFileExitClick()
{
    close();
}

void TfrmMain::mnuItemDeleteClick()
{
    // Single selection: at most one row goes per command. The selection is cleared first, or the view
    // would select the next row and the loop would take it as well.
    for (int row = FirstSelectedRow(); row >= 0; row = FirstSelectedRow()) {
        lstvURL->selectionModel()->clear();
        // The index was read before the selection was cleared and is still valid, since clearing a
        // selection moves no rows. The next pass finds nothing selected and ends the loop.
        jobs_->RemoveJobRow(row);
    }
}

void TfrmMain::mnuItemPropertiesClick() { }

void TfrmMain::mnuItemStartClick() { }

void TfrmMain::mnuOptionsOptionsClick() { }

void TfrmMain::mnuOptionsEnableTimerClick() { }

void TfrmMain::mnuHelpHelpClick()
{
    help_.ShowContext(0);
}

void TfrmMain::mnuHelpAboutClick()
{
    // Without an about box the command does nothing; otherwise exec() returns only when the box is
    // closed.
    if (frmAbout_ != nullptr)
        frmAbout_->exec();
}

void TfrmMain::TimerTimer() { }

void TfrmMain::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class settles whether the close goes ahead. RunMarlobe switches off quitting on the
    // last closed window and connects Closed to quit, so without this signal the program would run
    // on with no main window.
    if (event->isAccepted())
        Q_EMIT Closed();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstvURL->viewport() && event->type() == QEvent::MouseButtonDblClick)
        Guarded([this] { lstvURLDblClick(); })();
    // The double click is passed on, not swallowed, so the view still does its own handling.
    return QMainWindow::eventFilter(watched, event);
}
