#include "gui/main/Fmain.h"

#include "core/jobs/CommandLine.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/Errors.h"
#include "core/util/MessageBox.h"
#include "gui/droptarget/QtDropAdapter.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/DownloadHost.h"
#include "gui/main/Fabout.h"
#include "gui/main/JobListView.h"
#include "gui/main/LaterWindows.h"
#include "gui/main/Notifier.h"
#include "gui/main/OutputWindow.h"
#include "gui/main/ProgressText.h"
#include "gui/main/WaitingRows.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/FormStorage.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Hands on the question that every key asks the focus widget before the shortcuts are looked up.
class TShortcutOverrideFilter final : public QObject
{
public:
    TShortcutOverrideFilter(std::function<void(QObject*, const QKeyEvent&)> onOverride, QObject* parent)
        : QObject(parent)
        , onOverride_(std::move(onOverride))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride)
            onOverride_(watched, *static_cast<const QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*, const QKeyEvent&)> onOverride_;
};

constexpr QSize kLeastSize(568, 267);

QString TimerText(bool on)
{
    return on ? u"Timer: Enabled"_s : u"Timer: Disabled"_s;
}

QString StatusText(std::string_view word)
{
    return QString::fromLatin1(word.data(), qsizetype(word.size()));
}

// The width the view's style gives a cell of this text: the text and the style's margins around it.
int ItemWidth(const QAbstractItemView& view, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = text;
    option.widget = &view;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// A cell with every digit the font's widest one.
QString WithWidestDigits(QString cell, const QFontMetrics& metrics)
{
    QChar widest = '0'_L1;
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    for (QChar& c : cell)
        if (c.isDigit())
            c = widest;
    return cell;
}

// A Time cell as the job flows write it in these formats, every digit the font's widest one.
QString WidestTimeCell(const dt::TFormatSettings& formats, const QFontMetrics& metrics)
{
    const dt::TDateTime sample = *dt::TryEncodeDate(2026, 12, 28) + *dt::TryEncodeTime(23, 58, 0, 0);
    QString cell = QString::fromStdString(dt::DateToEditText(sample, formats)) + ' '_L1
        + QString::fromStdString(dt::FormatHHMM(sample, formats));
    return WithWidestDigits(cell, metrics);
}

} // namespace

TfrmMain::TfrmMain(ILaterWindows& later, THelpSystem& help, TDownloadHooks hooks, QWidget* parent)
    : QMainWindow(parent)
    , later_(later)
    , help_(help)
    , hooks_(std::move(hooks))
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Marlobe"_s);
    // 568 x 267 is where the window starts at the desktop's font; a larger font, FitToFont, and the
    // user's hand decide the rest.
    resize(kLeastSize);

    jobs_ = new TJobListModel(this);
    waiting_ = new TWaitingRows(*jobs_, this);

    // The look of a report and the keys of a list are the view's own; the rest is this window's.
    lstvURL = new TJobListView(this);
    lstvURL->setObjectName(u"lstvURL"_s);
    lstvURL->setAccessibleName(u"Download jobs"_s);
    lstvURL->setModel(jobs_);
    lstvURL->setContextMenuPolicy(Qt::CustomContextMenu);
    // The URL takes whatever the status and the time leave; those two are sized from the font.
    lstvURL->horizontalHeader()->setSectionResizeMode(TJobListModel::ColURL, QHeaderView::Stretch);
    lstvURL->viewport()->installEventFilter(this);
    lstvURL->installEventFilter(this);
    setCentralWidget(lstvURL);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(u"StatusBar"_s);
    panel0_ = new QLabel(TimerText(false), StatusBar);
    panel0_->setObjectName(u"StatusBarPanel0"_s);
    panel0_->installEventFilter(this);
    panel1_ = new QLabel(StatusBar);
    panel1_->setObjectName(u"StatusBarPanel1"_s);
    panel1_->setTextFormat(Qt::PlainText); // a URL may hold tags and entities: they are text here
    panel1_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Why the selected row failed, for those who cannot hover over its cells.
    panel2_ = new QLabel(StatusBar);
    panel2_->setObjectName(u"StatusBarPanel2"_s);
    panel2_->setTextFormat(Qt::PlainText);
    panel2_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel2_->hide();
    StatusBar->addWidget(panel0_);
    StatusBar->addWidget(panel1_, 1);
    StatusBar->addWidget(panel2_);
    setStatusBar(StatusBar);

    Timer = new QTimer(this);
    Timer->setObjectName(u"Timer"_s);
    Timer->setInterval(10000);
    connect(Timer, &QTimer::timeout, this, Guarded([this] { TimerTimer(); }));

    mnuRightClick = new QMenu(this);
    mnuRightClick->setObjectName(u"mnuRightClick"_s);
    connect(mnuRightClick, &QMenu::aboutToShow, this, Guarded([this] { mnuRightClickPopup(); }));
    connect(lstvURL, &QWidget::customContextMenuRequested, this,
        Guarded([this](const QPoint& pos) { mnuRightClick->popup(lstvURL->viewport()->mapToGlobal(pos)); }));

    BuildMenus();

    // Every change of a row, of its selection or of the focus reaches the command preview.
    auto change = Guarded([this] { lstvURLChange(); });
    connect(lstvURL->selectionModel(), &QItemSelectionModel::selectionChanged, this, change);
    connect(lstvURL->selectionModel(), &QItemSelectionModel::currentChanged, this, change);
    // Progress changes many times a second and leaves the command as it was.
    connect(jobs_, &QAbstractItemModel::dataChanged, this, Guarded([this](const QModelIndex& topLeft) {
        if (topLeft.column() <= TJobListModel::ColTime)
            lstvURLChange();
        else
            ShowFailure(FirstSelectedRow());
    }));
    connect(jobs_, &QAbstractItemModel::rowsRemoved, this, change);

    urlTimer_ = new QTimer(this);
    urlTimer_->setSingleShot(true);
    connect(urlTimer_, &QTimer::timeout, this, Guarded([this] { OpenWaitingURLs(); }));

    FitToFont();
    Guarded([this] { FormCreate(); })();
}

void TfrmMain::SetFormats(const dt::TFormatSettings& formats)
{
    formats_ = formats;
    waiting_->SetFormats(formats_);
    FitToFont(); // the Time cells are written in these formats
}

void TfrmMain::FitToFont()
{
    const QFontMetrics metrics(lstvURL->font());
    const int air = metrics.averageCharWidth();
    // 568 x 267 fits a 9-point font at 96 dpi (12 pixels); a larger font makes the window larger in proportion.
    QFont reference(lstvURL->font());
    reference.setPixelSize(12);
    const qreal scale = std::max<qreal>(1.0, qreal(metrics.height()) / std::max(1, QFontMetrics(reference).height()));
    const QSize smallest = (QSizeF(kLeastSize) * scale).toSize();
    if (width() < smallest.width() || height() < smallest.height())
        resize(size().expandedTo(smallest));
    // A column fits its header and the widest cell it can hold, and is never narrower than its least width.
    const auto fit = [&](int column, int least, const QStringList& cells) {
        int width = std::max(least, lstvURL->horizontalHeader()->sectionSizeHint(column));
        for (const QString& cell : cells)
            width = std::max(width, ItemWidth(*lstvURL, cell) + air);
        lstvURL->setColumnWidth(column, width);
    };
    fit(TJobListModel::ColStatus, 70,
        {StatusText(status::Initialized), StatusText(status::Running), StatusText(status::Done),
            StatusText(status::Failed)});
    fit(TJobListModel::ColTime, 100, {WidestTimeCell(formats_, metrics)});
    // The widest figures each column shows, and a common reason for a failure; a longer one is cut and whole
    // in its tooltip.
    const QLocale locale;
    fit(TJobListModel::ColProgress, 0,
        {WithWidestDigits(SizeText(1023 * 1024 + 900, locale), metrics), PercentText(100, locale),
            u"Connection refused"_s});
    fit(TJobListModel::ColSize, 0, {WithWidestDigits(SizeText(1023 * 1024 + 900, locale), metrics)});
    fit(TJobListModel::ColSpeed, 0, {WithWidestDigits(SpeedText(1023 * 1024 + 900, locale), metrics)});
    fit(TJobListModel::ColLeft, 0, {WithWidestDigits(LeftText(59 * 60 + 59, locale), metrics)});
    // The URL keeps room for its host and its file name at least.
    int needed = 32 * air + lstvURL->frameWidth() * 2 + lstvURL->verticalScrollBar()->sizeHint().width();
    for (int column = TJobListModel::ColStatus; column < TJobListModel::ColumnCount; ++column)
        needed += lstvURL->columnWidth(column);
    // The list is the central widget: beside it lie only the window layout's margins. Its own width is
    // not read, as it is not laid out yet while the window is being made.
    const QMargins chrome = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    needed += chrome.left() + chrome.right();
    if (width() < needed)
        resize(needed, height());

    // Panel 0 holds both of its texts without moving panel 1 when the timer is switched.
    const QMargins margins = panel0_->contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * panel0_->margin();
    const QFontMetrics panelMetrics(panel0_->font());
    int panel0 = 100;
    for (const bool on : {false, true})
        panel0
            = std::max(panel0, panelMetrics.horizontalAdvance(TimerText(on)) + frame + panelMetrics.averageCharWidth());
    panel0_->setFixedWidth(panel0);
    // A long preview is cut at the window's edge instead of widening the window.
    panel1_->setMinimumWidth(8 * QFontMetrics(panel1_->font()).averageCharWidth());
    panel2_->setMinimumWidth(8 * QFontMetrics(panel2_->font()).averageCharWidth());
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

QAction* TfrmMain::AddEntry(
    QMenu* menu, const char* name, const QString& caption, Handler handler, const QList<QKeySequence>& shortcuts)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (handler != nullptr)
        connect(action, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    // The entry's own shortcut is the one registration of its keys; RunMenuOfShortcut runs the enabling of
    // its menu first.
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void TfrmMain::BuildMenus()
{
    mnuFile = menuBar()->addMenu(u"&File"_s);
    mnuFile->setObjectName(u"mnuFile"_s);
    connect(mnuFile, &QMenu::aboutToShow, this, Guarded([this] { mnuFileClick(); }));
    mnuFileNewitem = AddEntry(mnuFile, "mnuFileNewitem", u"&New item"_s, &TfrmMain::mnuFileNewitemClick,
        {QKeySequence(Qt::CTRL | Qt::Key_N)});
    mnuFileStartDownloads
        = AddEntry(mnuFile, "mnuFileStartDownloads", u"&Start downloads now"_s, &TfrmMain::mnuFileStartDownloadsClick);
    mnuSeperator = mnuFile->addSeparator();
    mnuSeperator->setObjectName(u"mnuSeperator"_s);
    mnuFileExit = AddEntry(mnuFile, "mnuFileExit", u"E&xit"_s, &TfrmMain::mnuFileExitClick);

    mnuItem = menuBar()->addMenu(u"&Item"_s);
    mnuItem->setObjectName(u"mnuItem"_s);
    connect(mnuItem, &QMenu::aboutToShow, this, Guarded([this] { mnuItemClick(); }));
    mnuItemDelete = AddEntry(
        mnuItem, "mnuItemDelete", u"&Delete"_s, &TfrmMain::mnuItemDeleteClick, {QKeySequence(Qt::Key_Delete)});
    // Both Enter keys: the main one first, as the menu shows it, then the keypad's.
    mnuItemProperties = AddEntry(mnuItem, "mnuItemProperties", u"&Properties"_s, &TfrmMain::mnuItemPropertiesClick,
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    mnuItemStart = AddEntry(
        mnuItem, "mnuItemStart", u"Start"_s, &TfrmMain::mnuItemStartClick, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    // Escape stops, as it stops a page loading in a browser or a file manager; Ctrl+C belongs to copying and
    // Ctrl+. to no desktop here. It is taken only while a running job is selected.
    mnuItemStop
        = AddEntry(mnuItem, "mnuItemStop", u"S&top"_s, &TfrmMain::mnuItemStopClick, {QKeySequence(Qt::Key_Escape)});
    mnuItemShowOutput = AddEntry(mnuItem, "mnuItemShowOutput", u"Show o&utput"_s, &TfrmMain::mnuItemShowOutputClick);
    mnuItemOpenFile = AddEntry(mnuItem, "mnuItemOpenFile", u"Open &file"_s, &TfrmMain::mnuItemOpenFileClick);
    mnuItemOpenFolder = AddEntry(mnuItem, "mnuItemOpenFolder", u"Open f&older"_s, &TfrmMain::mnuItemOpenFolderClick);
    itemEntries_ = {{mnuItemDelete, &TfrmMain::mnuItemDeleteClick},
        {mnuItemProperties, &TfrmMain::mnuItemPropertiesClick}, {mnuItemStart, &TfrmMain::mnuItemStartClick},
        {mnuItemStop, &TfrmMain::mnuItemStopClick}, {mnuItemShowOutput, &TfrmMain::mnuItemShowOutputClick},
        {mnuItemOpenFile, &TfrmMain::mnuItemOpenFileClick}, {mnuItemOpenFolder, &TfrmMain::mnuItemOpenFolderClick}};

    mnuOptions = menuBar()->addMenu(u"&Options"_s);
    mnuOptions->setObjectName(u"mnuOptions"_s);
    mnuOptionsOptions = AddEntry(mnuOptions, "mnuOptionsOptions", u"O&ptions"_s, &TfrmMain::mnuOptionsOptionsClick);
    mnuOptionsEnableTimer
        = AddEntry(mnuOptions, "mnuOptionsEnableTimer", u"Enable &timer"_s, &TfrmMain::mnuOptionsEnableTimerClick);
    mnuOptionsEnableTimer->setCheckable(true);

    mnuHelp = menuBar()->addMenu(u"&Help"_s);
    mnuHelp->setObjectName(u"mnuHelp"_s);
    mnuHelpHelp = AddEntry(mnuHelp, "mnuHelpHelp", u"&Help"_s, &TfrmMain::mnuHelpHelpClick, {QKeySequence(Qt::Key_F1)});
    mnuHelpAbout = AddEntry(mnuHelp, "mnuHelpAbout", u"&About"_s, &TfrmMain::mnuHelpAboutClick);

    shortcutMenus_ = {
        {mnuFileNewitem, &TfrmMain::mnuFileClick},
        {mnuItemDelete, &TfrmMain::mnuItemClick},
        {mnuItemProperties, &TfrmMain::mnuItemClick},
        {mnuItemStart, &TfrmMain::mnuItemClick},
        {mnuItemStop, &TfrmMain::mnuItemClick},
    };
    // A key reaches the shortcuts only after the focus widget was asked whether it takes the key itself
    // (ShortcutOverride); the enabling runs there, before the shortcut is looked up. Asked for a widget of
    // this window only: a key in a dialog is none of the menus' business.
    qApp->installEventFilter(new TShortcutOverrideFilter(
        [this](QObject* watched, const QKeyEvent& key) {
            const auto* widget = qobject_cast<const QWidget*>(watched);
            if (widget != nullptr && widget->window() == this)
                RunMenuOfShortcut(key);
        },
        this));
}

void TfrmMain::RunMenuOfShortcut(const QKeyEvent& key)
{
    // A menu that is open has the keyboard: no shortcut works then, and no enabling runs for one.
    if (QApplication::activePopupWidget() != nullptr)
        return;
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (const auto& [entry, menuHandler] : shortcutMenus_)
        if (entry->shortcuts().contains(pressed)) {
            Guarded([this, handler = menuHandler] { (this->*handler)(); })();
            return;
        }
}

void TfrmMain::BuildPopupMenu()
{
    for (const auto& [entry, handler] : itemEntries_) {
        auto* copy = mnuRightClick->addAction(entry->text());
        copy->setObjectName(entry->objectName() + u"Copy"_s);
        connect(copy, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    }
}

void TfrmMain::FormCreate()
{
    BuildPopupMenu();
    DropURLTarget.OnDrop = Guarded([this](TDragType dragType) { DropURLTargetDrop(dragType); });
    dropAdapter_ = new TQtDropAdapter(DropURLTarget, this);
    dropAdapter_->Register(lstvURL->viewport());
}

void TfrmMain::FormDestroy()
{
    if (dropAdapter_ != nullptr)
        dropAdapter_->Revoke();
}

int TfrmMain::SelectedCount() const
{
    return static_cast<int>(lstvURL->selectionModel()->selectedRows().size());
}

int TfrmMain::FirstSelectedRow() const
{
    const QModelIndexList rows = lstvURL->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

QString TfrmMain::PanelText(int panel) const
{
    switch (panel) {
    case 0:
        return panel0_->text();
    case 1:
        return panel1_->text();
    default:
        return panel2_->isHidden() ? QString() : panel2_->text();
    }
}

QString TfrmMain::GetCommandString(int row) const
{
    const TWgetStartupInfo* record = jobs_->RecordAt(row);
    if (record == nullptr)
        return {};
    return QString::fromStdString(
        BuildArgumentList(*record, later_.Settings().UseProxy(), jobs_->ContinuesPartial(row)));
}

void TfrmMain::mnuFileClick()
{
    mnuFileStartDownloads->setEnabled(jobs_->rowCount() > 0);
}

std::vector<bool> TfrmMain::ItemEnabling() const
{
    const int n = SelectedCount();
    const int row = n == 1 ? FirstSelectedRow() : -1;
    const bool running = row >= 0 && jobs_->StatusAt(row) == StatusText(status::Running) && downloads_ != nullptr
        && downloads_->IsRunning(jobs_->IdAt(row));
    const bool output = row >= 0 && downloads_ != nullptr && downloads_->OutputOf(jobs_->IdAt(row)) != nullptr;
    return {n > 0, n == 1, n == 1, running, output, row >= 0 && !jobs_->FileToOpen(row).isEmpty(),
        row >= 0 && !jobs_->FolderToOpen(row).isEmpty()};
}

void TfrmMain::mnuItemClick()
{
    const std::vector<bool> enabled = ItemEnabling();
    for (std::size_t i = 0; i < itemEntries_.size(); ++i)
        itemEntries_[i].first->setEnabled(enabled[i]);
}

void TfrmMain::mnuRightClickPopup()
{
    const std::vector<bool> enabled = ItemEnabling();
    const QList<QAction*> entries = mnuRightClick->actions();
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i]->setEnabled(enabled[static_cast<std::size_t>(i)]);
}

void TfrmMain::lstvURLChange()
{
    const int row = FirstSelectedRow();
    panel1_->setText(row < 0 ? QString() : u"wget "_s + GetCommandString(row));
    ShowFailure(row);
}

void TfrmMain::ShowFailure(int row)
{
    const QString failure = row < 0 ? QString() : jobs_->FailureTextAt(row);
    panel2_->setText(failure);
    panel2_->setToolTip(failure); // whole where the panel cuts it
    panel2_->setVisible(!failure.isEmpty());
}

void TfrmMain::lstvURLDblClick()
{
    mnuItemPropertiesClick();
}

void TfrmMain::mnuFileNewitemClick()
{
    ClearNewItem();
    AddNewItem();
}

void TfrmMain::DropURLTargetDrop(TDragType /*dragType*/)
{
    // Runs inside the drop event: the editor is modal there, and the source waits for the drop to end.
    ClearNewItem();
    later_.JobEditor().ShowURL(DropURLTarget.DroppedURL);
    AddNewItem();
}

void TfrmMain::OpenURLs(const QStringList& urls)
{
    waitingURLs_ += urls;
    if (!waitingURLs_.isEmpty() && !openingURLs_)
        urlTimer_->start(0);
}

void TfrmMain::OpenWaitingURLs()
{
    // The editor is not opened over itself or over another modal window: the URLs wait until it closes.
    if (openingURLs_)
        return;
    if (QApplication::activeModalWidget() != nullptr) {
        urlTimer_->start(200);
        return;
    }
    openingURLs_ = true;
    // A job that failed to be added reports its error; the next URLs still come.
    const auto reset = qScopeGuard([this] {
        openingURLs_ = false;
        if (!waitingURLs_.isEmpty())
            urlTimer_->start(0);
    });
    while (!waitingURLs_.isEmpty()) {
        const QString url = waitingURLs_.takeFirst();
        ClearNewItem();
        later_.JobEditor().ShowURL(url.toStdString());
        AddNewItem();
    }
}

void TfrmMain::BringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::ClearNewItem()
{
    const std::string outputDir = later_.Settings().OutputDir();
    // As the settings file stores it: the options dialog's edit keeps the blanks as typed until it is shown again.
    later_.JobEditor().ShowNewJob(TrimBlanks(QString::fromStdString(outputDir)).toStdString());
}

void TfrmMain::InitStartupInfo(TWgetStartupInfo& record)
{
    // Written only once everything converted: a failed conversion leaves the record whole.
    record = later_.JobEditor().ReadJob();
}

void TfrmMain::AddNewItem()
{
    TfrmDownloadOptions& editor = later_.JobEditor();
    if (editor.ShowModal() != QDialog::Accepted)
        return;
    auto record = std::make_unique<TWgetStartupInfo>();
    InitStartupInfo(*record);
    const TJobRowTexts texts = editor.RowTexts();
    const int row = jobs_->AppendRow(texts.caption, texts.timeCell, std::move(record));
    // The commands of the Item menu act on the new job at once.
    lstvURL->selectionModel()->setCurrentIndex(
        jobs_->index(row, TJobListModel::ColURL), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lstvURL->scrollTo(jobs_->index(row, TJobListModel::ColURL));
}

TDownloadHost& TfrmMain::Downloads()
{
    if (downloads_ != nullptr)
        return *downloads_;
    downloads_ = new TDownloadHost(*jobs_, later_.Settings(), std::move(hooks_), this);
    // Whoever works in another window learns from the desktop that a download has ended.
    connect(downloads_, &TDownloadHost::JobEnded, this,
        Guarded([this](const QString& url, bool failed, const QString& detail) {
            if (notifier_ != nullptr && !isActiveWindow())
                notifier_->Notify(JobEndedText(url, failed, detail), QString());
        }));
    return *downloads_;
}

void TfrmMain::StartJob(int row)
{
    // Built like the preview, and kept as a vector too, so that Wget receives what the user read.
    const TWgetStartupInfo* record = jobs_->RecordAt(row);
    // A partial file that the last run left is continued, never taken for a finished one.
    const bool continues = jobs_->ContinuesPartial(row);
    const TWgetArguments arguments
        = record != nullptr ? BuildWgetArguments(*record, later_.Settings().UseProxy(), continues) : TWgetArguments {};
    const JobId id = jobs_->IdAt(row);
    jobs_->ClearProgress(row);
    jobs_->SetRunContinues(row, continues);
    jobs_->SetStatus(row, QString::fromLatin1(status::Running.data(), qsizetype(status::Running.size())));
    // Returns at once: the box is shown after this command, and a worker that cannot get its thread when
    // the box closes ends its job "Failed" with the reason.
    Downloads().Start(id, arguments);
}

void TfrmMain::mnuFileStartDownloadsClick()
{
    // The rows waiting as the command begins, in list order, each found again by its identity.
    for (const JobId id : waiting_->InListOrder())
        if (const auto row = jobs_->RowOf(id); row && waiting_->IsWaiting(id))
            StartJob(*row);
}

void TfrmMain::mnuFileExitClick()
{
    close();
}

void TfrmMain::mnuItemDeleteClick()
{
    // Single selection: at most one row goes per command. The selection is cleared first, or the view
    // would select the next row and the loop would take it as well.
    for (int row = FirstSelectedRow(); row >= 0; row = FirstSelectedRow()) {
        const JobId id = jobs_->IdAt(row);
        // Without a terminal nothing would show the download any more, nor end it.
        if (downloads_ != nullptr && downloads_->RunsWithoutTerminal(id)) {
            const std::string text = jobs_->CaptionAt(row).toStdString() + " is running. Stop it and delete it?";
            if (ShowMessageBox(text, mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
                return;
            const auto found = jobs_->RowOf(id);
            if (!found)
                return;
            row = *found;
            downloads_->Stop(id);
        }
        lstvURL->selectionModel()->clear();
        if (downloads_ != nullptr)
            downloads_->ForgetOutput(id);
        jobs_->RemoveJobRow(row);
    }
}

void TfrmMain::mnuItemPropertiesClick()
{
    if (SelectedCount() != 1)
        return;
    const JobId id = jobs_->IdAt(FirstSelectedRow());
    TfrmDownloadOptions& editor = later_.JobEditor();
    editor.ShowJob(*jobs_->RecordAt(FirstSelectedRow()));

    if (editor.ShowModal() != QDialog::Accepted)
        return;
    // The row is found again by its identity, in case the list changed while the editor was open.
    const auto row = jobs_->RowOf(id);
    if (!row)
        return;
    InitStartupInfo(*jobs_->RecordAt(*row));
    const TJobRowTexts texts = editor.RowTexts();
    jobs_->SetCaption(*row, texts.caption);
    jobs_->SetTime(*row, texts.timeCell);
}

void TfrmMain::mnuItemStartClick()
{
    if (SelectedCount() == 1)
        StartJob(FirstSelectedRow());
}

void TfrmMain::mnuItemStopClick()
{
    if (SelectedCount() == 1 && downloads_ != nullptr)
        downloads_->Stop(jobs_->IdAt(FirstSelectedRow()));
}

void TfrmMain::mnuItemShowOutputClick()
{
    if (SelectedCount() != 1 || downloads_ == nullptr)
        return;
    const int row = FirstSelectedRow();
    const JobId id = jobs_->IdAt(row);
    if (downloads_->OutputOf(id) == nullptr)
        return;
    QPointer<TOutputWindow>& window = outputWindows_[id];
    if (window == nullptr) {
        window = new TOutputWindow(*downloads_, id, QString::fromStdString(jobs_->RecordAt(row)->URL), this);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TfrmMain::mnuItemOpenFileClick()
{
    if (SelectedCount() != 1)
        return;
    if (const QString file = jobs_->FileToOpen(FirstSelectedRow()); !file.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TfrmMain::mnuItemOpenFolderClick()
{
    if (SelectedCount() != 1)
        return;
    if (const QString folder = jobs_->FolderToOpen(FirstSelectedRow()); !folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TfrmMain::mnuOptionsOptionsClick()
{
    if (TfrmOptions* options = later_.OptionsDialog())
        options->exec();
}

void TfrmMain::mnuOptionsEnableTimerClick()
{
    // The menu has inverted the check mark already; the timer follows it, with a fresh period.
    const bool on = mnuOptionsEnableTimer->isChecked();
    if (on)
        Timer->start();
    else
        Timer->stop();
    panel0_->setText(TimerText(on));
}

void TfrmMain::mnuHelpHelpClick()
{
    help_.ShowContext(0);
}

void TfrmMain::mnuHelpAboutClick()
{
    if (TfrmAbout* about = later_.AboutBox())
        about->exec();
}

void TfrmMain::TimerTimer()
{
    const int count = jobs_->rowCount();
    if (count == 0)
        return;
    // Rows added while a report is open wait for the next tick.
    const JobId last = jobs_->IdAt(count - 1);
    // One reading of the clock for the whole tick, not one per row; taken again after a report, which
    // may have stayed open for a while.
    dt::TDateTime now = dt::Now();
    std::vector<JobId> due = waiting_->Due(now, 0, last, !reportingTick_);
    for (auto next = due.begin(); next != due.end();) {
        const JobId id = *next++;
        // Found again by identity: a report lets the user, and the workers, change the list meanwhile.
        const auto row = jobs_->RowOf(id);
        if (!row || !waiting_->IsWaiting(id))
            continue;
        if (const auto start = waiting_->StartOf(id)) {
            if (now >= *start)
                StartJob(*row);
            continue;
        }
        // Reported once per text and never on top of an open report; the later rows still run.
        if (reportingTick_)
            continue;
        const QString cell = jobs_->TimeAt(*row);
        waiting_->MarkReported(id, cell);
        reportingTick_ = true;
        ReportException(
            std::make_exception_ptr(EConvertError("'" + cell.toStdString() + "' is not a valid date and time")));
        reportingTick_ = false;
        now = dt::Now();
        due = waiting_->Due(now, id, last, true);
        next = due.begin();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Downloads without a terminal would go on unseen: the user decides once for all of them.
    const std::vector<JobId> hidden
        = downloads_ == nullptr ? std::vector<JobId>() : downloads_->RunningWithoutTerminal();
    if (const auto running = hidden.size(); running > 0) {
        const std::string text = running == 1 ? std::string("1 download is running. Stop it and quit?")
                                              : std::to_string(running) + " downloads are running. Stop them and quit?";
        if (ShowMessageBox(text, mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes) {
            event->ignore();
            return;
        }
        // Those in terminals go on there, as they would without the question.
        for (const JobId job : hidden)
            downloads_->Stop(job);
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    SavePlacement();
    Q_EMIT Closed();
}

bool TfrmMain::RestorePlacement(const std::string& iniFileName)
{
    placement_ = std::make_unique<TFormStorage>(this, u"TfrmMain"_s);
    placement_->SetKeepsSize(true);
    placement_->SetIniFileName(iniFileName);
    placement_->Restore();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // Checked once shown, when the size the font asks for and the frame are known.
    keepOnScreenAtShow_ = true;
    return placement_->HasStoredPosition();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (std::exchange(keepOnScreenAtShow_, false))
        QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

void TfrmMain::KeepOnScreen()
{
    if (isMaximized())
        return;
    // A place kept at another font size or on a larger screen can hang off the screen: all of the window,
    // its title bar included, is brought onto the screen that holds most of it, smaller where it must be.
    // Before the window is shown its frame is not known: the title bar's height stands in for it.
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QSize frame = isVisible() ? frameGeometry().size() - size()
                                    : QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QRect area = screen->availableGeometry();
    const QSize inner = size().boundedTo(area.size() - frame).expandedTo(minimumSize());
    QRect place(pos(), inner + frame); // pos() is the frame's corner
    if (place.right() > area.right())
        place.moveRight(area.right());
    if (place.bottom() > area.bottom())
        place.moveBottom(area.bottom());
    if (place.left() < area.left())
        place.moveLeft(area.left());
    if (place.top() < area.top())
        place.moveTop(area.top());
    if (inner != size())
        resize(inner);
    if (place.topLeft() != pos())
        move(place.topLeft());
}

void TfrmMain::SavePlacement()
{
    if (placement_ == nullptr)
        return;
    try {
        placement_->Save(false);
    } catch (const EFileError&) {
        // The options dialog writes the same file as the program ends and says so once when it cannot.
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // On a row only: a double click beside the rows opens nothing.
    if (watched == lstvURL->viewport() && event->type() == QEvent::MouseButtonDblClick
        && lstvURL->indexAt(static_cast<const QMouseEvent*>(event)->position().toPoint()).isValid())
        Guarded([this] { lstvURLDblClick(); })();
    // Enter opens the row as a double click does; the view would otherwise pass the key on to the window.
    if (watched == lstvURL && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Guarded([this] { lstvURLDblClick(); })();
            return true;
        }
    }
    if ((watched == lstvURL || watched == panel0_)
        && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitToFont();
    return QMainWindow::eventFilter(watched, event);
}
