#include "gui/editor/FDownloadOptions.h"

#include "core/jobs/EntryList.h"
#include "core/util/MessageBox.h"
#include "gui/editor/DateEdit.h"
#include "gui/editor/DdhNumEd.h"
#include "gui/editor/TimeEdit.h"
#include "gui/ui/Application.h"
#include "gui/ui/DialogKeys.h"
#include "gui/ui/FolderBrowse.h"
#include "gui/ui/HelpSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr char kHelpContext[] = "helpContext";

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A check box with its caption to the left of the box, as the job editor shows all of them.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setLayoutDirection(Qt::RightToLeft);
    box->setChecked(checked);
    return box;
}

template <typename Edit>
Edit* Named(Edit* edit, const char* name, int minimumWidth)
{
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(minimumWidth);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A button whose caption has no letter to mark gets its Alt+letter key from its name, which screen readers
// read with the key; the tooltip shows both.
void NameKeyless(QPushButton* button, const QString& name, Qt::Key letter)
{
    const QKeySequence key(Qt::ALT | letter);
    button->setAccessibleName(name);
    button->setShortcut(key);
    button->setToolTip(u"%1 (%2)"_s.arg(name, key.toString(QKeySequence::NativeText)));
}

// The grid of a group box: 16 pixels at the sides and a labels' column of at least fieldLeft pixels, so
// that the fields of a page line up at the default font unless a caption needs more.
QGridLayout* MakeGrid(QGroupBox* box, int fieldLeft)
{
    auto* grid = new QGridLayout(box);
    QMargins margins = grid->contentsMargins();
    margins.setLeft(16);
    margins.setRight(16);
    grid->setContentsMargins(margins);
    grid->setColumnMinimumWidth(0, fieldLeft - 16 - grid->horizontalSpacing());
    return grid;
}

// The width a line edit needs for `sample` and one more character, so the text does not touch the frame:
// its own size hint leaves room for 17 "x", with the frame, the margins and any buttons it shows.
int WidthFor(const QLineEdit& edit, const QString& sample)
{
    const QFontMetrics metrics = edit.fontMetrics();
    return edit.sizeHint().width() - 16 * metrics.horizontalAdvance('x'_L1) + metrics.horizontalAdvance(sample);
}

std::vector<std::string> EntriesOf(const QListWidget& list)
{
    std::vector<std::string> entries;
    entries.reserve(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list.item(i)->text().toStdString());
    return entries;
}

void FillList(QListWidget& list, const std::vector<std::string>& entries)
{
    list.clear();
    for (const std::string& entry : entries)
        list.addItem(QString::fromStdString(entry));
}

std::uint8_t LowByte(std::int32_t value)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}
} // namespace

TfrmDownloadOptions::TfrmDownloadOptions(THelpSystem& help, const dt::TFormatSettings& formats, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , help_(help)
    , formats_(formats)
{
    setObjectName(u"frmDownloadOptions"_s);
    setWindowTitle(u"New item"_s);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_s);
    // All six captions stay whole: the tab bar is as wide as its tabs, neither scrolled nor elided.
    PageControl->setElideMode(Qt::ElideNone);
    PageControl->setUsesScrollButtons(false);

    BuildStandardPage();
    BuildRecursePage();
    BuildListPage(true);
    BuildListPage(false);
    BuildDirectoryPage();
    BuildTimePage();

    btnHelp = MakeButton(this, "btnHelp", u"&Help"_s);
    btnClose = MakeButton(this, "btnClose", u"&Cancel"_s);
    btnAdd = MakeButton(this, "btnAdd", u"&OK"_s);
    btnAdd->setDefault(true);
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    connect(btnAdd, &QPushButton::clicked, this, Guarded([this] { btnAddClick(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnAdd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    FitFields();
    BuildTabOrder();
    PageControl->setCurrentWidget(tabStandard);
    // The URL field has the focus when the dialog opens; the flows put it there again at every opening.
    edtURL->setFocus();

    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    InstallPageKeys(*this, *PageControl);
    KeepModalDialogRestored(*this);
}

TfrmDownloadOptions::~TfrmDownloadOptions() = default;

QGroupBox* TfrmDownloadOptions::AddPage(QWidget*& page, const char* name, const QString& caption, int helpContext,
    QGroupBox*& box, const char* boxName, const QString& boxCaption)
{
    page = new QWidget(PageControl);
    page->setObjectName(QString::fromLatin1(name));
    page->setProperty(kHelpContext, helpContext);
    PageControl->addTab(page, caption);
    box = new QGroupBox(boxCaption, page);
    box->setObjectName(QString::fromLatin1(boxName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(box);
    return box;
}

void TfrmDownloadOptions::BuildStandardPage()
{
    QGroupBox* box
        = AddPage(tabStandard, "tabStandard", u"&Standard"_s, 1, grpbStandard, "grpbStandard", u"Standard"_s);
    lblURL = MakeLabel(box, "lblURL", u"&URL:"_s);
    edtURL = Named(new QLineEdit(u"http://"_s, box), "edtURL", 321);
    // A URL has no length limit of its own; the edit's default of 32767 would cut long ones silently.
    edtURL->setMaxLength(std::numeric_limits<int>::max());
    lblURL->setBuddy(edtURL);
    edtURL->installEventFilter(this);
    lblTries = MakeLabel(box, "lblTries", u"Tr&ies:"_s);
    nedtTries = Named(new TDdhNumEdit(box), "nedtTries", 41);
    lblTries->setBuddy(nedtTries);
    chkNoClobber = MakeCheck(box, "chkNoClobber", u"O&verwrite existing files:"_s, false);
    chkUseCache = MakeCheck(box, "chkUseCache", u"Us&e Cache:"_s, true);

    QGridLayout* grid = MakeGrid(box, 135);
    grid->addWidget(lblURL, 0, 0);
    grid->addWidget(edtURL, 0, 1);
    grid->addWidget(lblTries, 1, 0);
    grid->addWidget(nedtTries, 1, 1, Qt::AlignLeft);
    grid->addWidget(chkNoClobber, 2, 0);
    grid->addWidget(chkUseCache, 3, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
}

void TfrmDownloadOptions::BuildRecursePage()
{
    QGroupBox* box = AddPage(tabRecurse, "tabRecurse", u"&Recurse"_s, 2, grpbRecurse, "grpbRecurse", u"Recurse"_s);
    chkRecurse = MakeCheck(box, "chkRecurse", u"Rec&urse:"_s, false);
    Label1 = MakeLabel(box, "Label1", u"&Level:"_s);
    nedtLevel = Named(new TDdhNumEdit(box), "nedtLevel", 41);
    nedtLevel->SetValue(1);
    Label1->setBuddy(nedtLevel);
    chkNoDirectories = MakeCheck(box, "chkNoDirectories", u"Do&n't create directories:"_s, false);
    chkFollowFTP = MakeCheck(box, "chkFollowFTP", u"&Follow FTP:"_s, false);

    QGridLayout* grid = MakeGrid(box, 135);
    grid->addWidget(chkRecurse, 0, 0);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(nedtLevel, 1, 1, Qt::AlignLeft);
    grid->addWidget(chkNoDirectories, 2, 0);
    grid->addWidget(chkFollowFTP, 3, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
}

void TfrmDownloadOptions::BuildListPage(bool accept)
{
    QGroupBox* box = accept
        ? AddPage(tabAccept, "tabAccept", u"Recurse &accept"_s, 3, GroupBox1, "GroupBox1", u"Accept"_s)
        : AddPage(tabReject, "tabReject", u"Recurse re&ject"_s, 3, GroupBox2, "GroupBox2", u"Reject"_s);
    QLabel* label = MakeLabel(box, accept ? "lblAcceptReject" : "lblReject", accept ? u"Acc&ept:"_s : u"R&eject:"_s);
    auto* edit = Named(new QLineEdit(box), accept ? "edtAccept" : "edtReject", 57);
    label->setBuddy(edit);
    // No style draws a captioned button as small as the arrows and ".." could be: the style decides their size.
    auto* add = MakeButton(box, accept ? "btnAddAccept" : "btnAddReject", u"->"_s);
    add->setEnabled(false);
    NameKeyless(add, u"Add"_s, Qt::Key_D);
    auto* remove = MakeButton(box, accept ? "btnDeleteAccept" : "btnDeleteReject", u"<-"_s);
    remove->setEnabled(false);
    NameKeyless(remove, u"Delete"_s, Qt::Key_L);
    auto* list = Named(new QListWidget(box), accept ? "lstbAccept" : "lstbReject", 137);
    list->setMinimumHeight(129);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(false);
    list->setAccessibleName(accept ? u"Accept list"_s : u"Reject list"_s);
    list->installEventFilter(this);

    // The list takes most of the room the dialog gains; the edit a little of it, the arrows none.
    QGridLayout* grid = MakeGrid(box, 88);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 0, 1);
    grid->addWidget(add, 0, 2);
    grid->addWidget(remove, 1, 2);
    grid->addWidget(list, 0, 3, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 3);
    grid->setRowStretch(2, 1);

    if (accept) {
        lblAcceptReject = label;
        edtAccept = edit;
        btnAddAccept = add;
        btnDeleteAccept = remove;
        lstbAccept = list;
        connect(edit, &QLineEdit::textChanged, this, Guarded([this] { edtAcceptChange(); }));
        connect(add, &QPushButton::clicked, this, Guarded([this] { btnAddAcceptClick(); }));
        connect(remove, &QPushButton::clicked, this, Guarded([this] { btnDeleteAcceptClick(); }));
    } else {
        lblReject = label;
        edtReject = edit;
        btnAddReject = add;
        btnDeleteReject = remove;
        lstbReject = list;
        connect(edit, &QLineEdit::textChanged, this, Guarded([this] { edtRejectChange(); }));
        connect(add, &QPushButton::clicked, this, Guarded([this] { btnAddRejectClick(); }));
        connect(remove, &QPushButton::clicked, this, Guarded([this] { btnDeleteRejectClick(); }));
    }
}

void TfrmDownloadOptions::BuildDirectoryPage()
{
    QGroupBox* box = AddPage(tabDirectoryOptions, "tabDirectoryOptions", u"Directory O&ptions"_s, 4,
        grpbDirectoryOptions, "grpbDirectoryOptions", u"Directory Options"_s);
    lblTargetDir = MakeLabel(box, "lblTargetDir", u"Tar&getDir:"_s);
    edtTargetDir = Named(new QLineEdit(box), "edtTargetDir", 305);
    lblTargetDir->setBuddy(edtTargetDir);
    btnOpenDir = MakeButton(box, "btnOpenDir", u".."_s);
    NameKeyless(btnOpenDir, u"Browse for the target directory"_s, Qt::Key_B);
    connect(btnOpenDir, &QPushButton::clicked, this, Guarded([this] { btnOpenDirClick(); }));
    lblCutDir = MakeLabel(box, "lblCutDir", u"C&ut dirs:"_s);
    nedtCutDirs = Named(new TDdhNumEdit(box), "nedtCutDirs", 41);
    lblCutDir->setBuddy(nedtCutDirs);
    chkNoHostDirectory = MakeCheck(box, "chkNoHostDirectory", u"&No Host Directory:"_s, false);

    // The browse button sits right against its field, so the two read as one control.
    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(2);
    targetRow->addWidget(edtTargetDir, 1);
    targetRow->addWidget(btnOpenDir);
    QGridLayout* grid = MakeGrid(box, 135);
    grid->addWidget(lblTargetDir, 0, 0);
    grid->addLayout(targetRow, 0, 1);
    grid->addWidget(lblCutDir, 1, 0);
    grid->addWidget(nedtCutDirs, 1, 1, Qt::AlignLeft);
    grid->addWidget(chkNoHostDirectory, 2, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
}

void TfrmDownloadOptions::BuildTimePage()
{
    QGroupBox* box = AddPage(TabTime, "TabTime", u"&Time"_s, 5, grpbTime, "grpbTime", u"Time"_s);
    lblStartTime = MakeLabel(box, "lblStartTime", u"Start T&ime:"_s);
    edtTime = Named(new TTimeMaskEdit(box), "edtTime", 33);
    edtTime->SetTimeSeparator(formats_.TimeSeparator);
    lblStartTime->setBuddy(edtTime);
    connect(edtTime, &TTimeMaskEdit::Exited, this, Guarded([this] { edtTimeExit(); }));
    connect(edtTime, &TTimeMaskEdit::ExitRefused, this, [this] { exitRefused_ = edtTime; });
    lblStartDate = MakeLabel(box, "lblStartDate", u"Start Dat&e:"_s);
    edtDate = Named(new TDateEdit(box), "edtDate", 89);
    edtDate->SetFormatSettings(formats_);
    lblStartDate->setBuddy(edtDate);
    connect(edtDate, &TDateEdit::ExitRefused, this, [this] { exitRefused_ = edtDate; });

    QGridLayout* grid = MakeGrid(box, 135);
    grid->addWidget(lblStartTime, 0, 0);
    grid->addWidget(edtTime, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblStartDate, 1, 0);
    grid->addWidget(edtDate, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

void TfrmDownloadOptions::FitFields()
{
    // The short fields are as wide as their longest text, never narrower than at the default font; the font and
    // the style decide, so this runs again when either changes.
    const QString number = u"00000"_s;
    for (QLineEdit* edit :
        {static_cast<QLineEdit*>(nedtTries), static_cast<QLineEdit*>(nedtLevel), static_cast<QLineEdit*>(nedtCutDirs)})
        edit->setFixedWidth(std::max(41, WidthFor(*edit, number)));
    const QString time = u"00"_s + QLatin1Char(formats_.TimeSeparator) + u"00"_s;
    edtTime->setFixedWidth(std::max(33, WidthFor(*edtTime, time)));
    const QString date = QString::fromStdString(dt::DateToEditText(*dt::TryEncodeDate(2000, 12, 28), formats_));
    edtDate->setFixedWidth(std::max(89, WidthFor(*edtDate, date)));
    // Rows two thirds of a line apart, for the font at hand. One labels' column for every page, as wide as
    // the widest caption of any page, so that the fields stay where they are when the page changes.
    int labels = 0;
    for (QGroupBox* box : {grpbStandard, grpbRecurse, GroupBox1, GroupBox2, grpbDirectoryOptions, grpbTime}) {
        auto* grid = static_cast<QGridLayout*>(box->layout());
        grid->setVerticalSpacing(-1);
        grid->setVerticalSpacing(std::max(grid->verticalSpacing(), box->fontMetrics().height() * 2 / 3));
        labels = std::max(labels, 135 - 16 - grid->horizontalSpacing());
        for (int row = 0; row < grid->rowCount(); ++row)
            if (QLayoutItem* item = grid->itemAtPosition(row, 0); item != nullptr && item->widget() != nullptr)
                labels = std::max(labels, item->widget()->sizeHint().width());
    }
    for (QGroupBox* box : {grpbStandard, grpbRecurse, GroupBox1, GroupBox2, grpbDirectoryOptions, grpbTime})
        static_cast<QGridLayout*>(box->layout())->setColumnMinimumWidth(0, labels);
    // A minimum set by hand stands in for the button's own, so it must hold the caption as well, with
    // room to either side of it at a large font.
    for (QPushButton* button : {btnHelp, btnClose, btnAdd}) {
        const int room = 2 * button->fontMetrics().averageCharWidth();
        button->setMinimumSize(QSize(75, 25).expandedTo(button->sizeHint() + QSize(room, 0)));
    }
}

void TfrmDownloadOptions::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitFields();
}

void TfrmDownloadOptions::ShowJob(const TWgetStartupInfo& job)
{
    edtURL->setText(QString::fromStdString(job.URL));
    nedtTries->SetValue(job.Tries);
    chkNoClobber->setChecked(job.Overwrite);
    chkUseCache->setChecked(job.UseCache);
    chkRecurse->setChecked(job.Recurse);
    nedtLevel->SetValue(job.Level);
    chkNoDirectories->setChecked(job.NoDirectories);
    chkFollowFTP->setChecked(job.FollowFTP);
    FillList(*lstbAccept, SplitEntries(job.Accept));
    FillList(*lstbReject, SplitEntries(job.Reject));
    edtTargetDir->setText(QString::fromStdString(job.TargetDir));
    nedtCutDirs->SetValue(job.CutDirs);
    chkNoHostDirectory->setChecked(job.NoHostDirectory);
    PageControl->setCurrentWidget(tabStandard);
    edtDate->SetDate(job.StartTime);
    edtTime->setText(QString::fromStdString(dt::FormatHHMM(job.StartTime, formats_)));
}

void TfrmDownloadOptions::ShowNewJob(const std::string& targetDir)
{
    TWgetStartupInfo job;
    job.URL = "http://";
    job.UseCache = true;
    job.Level = 1;
    job.TargetDir = targetDir;
    job.StartTime = dt::Today();
    ShowJob(job);
    // Written as it stands, whatever the user's time separator.
    edtTime->setText(u"00:00"_s);
}

void TfrmDownloadOptions::ShowURL(const std::string& url)
{
    edtURL->setText(QString::fromStdString(url));
}

TWgetStartupInfo TfrmDownloadOptions::ReadJob() const
{
    TWgetStartupInfo job;
    job.URL = edtURL->text().toStdString();
    job.Tries = nedtTries->Value();
    job.Overwrite = chkNoClobber->isChecked();
    job.UseCache = chkUseCache->isChecked();
    job.Recurse = chkRecurse->isChecked();
    job.Level = LowByte(nedtLevel->Value());
    job.NoDirectories = chkNoDirectories->isChecked();
    job.FollowFTP = chkFollowFTP->isChecked();
    job.Accept = JoinEntries(EntriesOf(*lstbAccept));
    job.Reject = JoinEntries(EntriesOf(*lstbReject));
    job.TargetDir = edtTargetDir->text().toStdString();
    job.CutDirs = LowByte(nedtCutDirs->Value());
    job.NoHostDirectory = chkNoHostDirectory->isChecked();
    job.StartTime = dt::StrToTime(edtTime->text().toStdString(), formats_) + edtDate->Date();
    return job;
}

TJobRowTexts TfrmDownloadOptions::RowTexts() const
{
    return {edtURL->text(), edtDate->text() + ' '_L1 + edtTime->text()};
}

int TfrmDownloadOptions::ShowModal()
{
    // Every opening starts where a job starts: in the URL field.
    edtURL->setFocus();
    return exec();
}

void TfrmDownloadOptions::BuildTabOrder()
{
    setTabOrder(PageControl, btnAdd);
    setTabOrder(btnAdd, btnClose);
    setTabOrder(btnClose, btnHelp);
    const auto chain = [](std::initializer_list<QWidget*> widgets) {
        QWidget* previous = nullptr;
        for (QWidget* w : widgets) {
            if (previous != nullptr)
                setTabOrder(previous, w);
            previous = w;
        }
    };
    chain({edtURL, nedtTries, chkNoClobber, chkUseCache});
    chain({chkRecurse, nedtLevel, chkNoDirectories, chkFollowFTP});
    chain({edtAccept, btnAddAccept, btnDeleteAccept, lstbAccept});
    chain({edtReject, btnAddReject, btnDeleteReject, lstbReject});
    chain({edtTargetDir, nedtCutDirs, chkNoHostDirectory, btnOpenDir});
    chain({edtTime, edtDate});
}

int TfrmDownloadOptions::CurrentHelpContext() const
{
    const QWidget* page = PageControl->currentWidget();
    return page != nullptr ? page->property(kHelpContext).toInt() : 0;
}

void TfrmDownloadOptions::btnAddClick()
{
    accept();
}

void TfrmDownloadOptions::ListEditChange(const ListPage& page)
{
    page.add->setEnabled(!page.edit->text().isEmpty());
}

void TfrmDownloadOptions::ListAddClick(const ListPage& page)
{
    page.list->addItem(page.edit->text());
    // The focus goes to the edit before the emptied edit disables "->": a focused button that is disabled
    // hands the focus on, and on its way through the list it would enable "<-".
    page.edit->setFocus();
    page.edit->clear();
    page.add->setEnabled(false);
}

void TfrmDownloadOptions::ListDeleteClick(const ListPage& page)
{
    for (int i = 0; i < page.list->count();) {
        if (page.list->item(i)->isSelected())
            delete page.list->takeItem(i);
        else
            ++i;
    }
    if (page.list->count() == 0)
        page.remove->setEnabled(false);
}

void TfrmDownloadOptions::ListEnter(const ListPage& page)
{
    if (page.list->count() > 0)
        page.remove->setEnabled(true);
}

void TfrmDownloadOptions::edtAcceptChange()
{
    ListEditChange(AcceptPage());
}
void TfrmDownloadOptions::btnAddAcceptClick()
{
    ListAddClick(AcceptPage());
}
void TfrmDownloadOptions::btnDeleteAcceptClick()
{
    ListDeleteClick(AcceptPage());
}
void TfrmDownloadOptions::lstbAcceptEnter()
{
    ListEnter(AcceptPage());
}
void TfrmDownloadOptions::edtRejectChange()
{
    ListEditChange(RejectPage());
}
void TfrmDownloadOptions::btnAddRejectClick()
{
    ListAddClick(RejectPage());
}
void TfrmDownloadOptions::btnDeleteRejectClick()
{
    ListDeleteClick(RejectPage());
}
void TfrmDownloadOptions::lstbRejectEnter()
{
    ListEnter(RejectPage());
}

void TfrmDownloadOptions::btnOpenDirClick()
{
    if (const auto folder = BrowseForFolder(this))
        edtTargetDir->setText(*folder);
}

void TfrmDownloadOptions::edtTimeExit()
{
    const std::string text = edtTime->text().toStdString();
    if (dt::TryStrToTime(text, formats_)) {
        exitRefused_ = nullptr;
        return;
    }
    exitRefused_ = edtTime;
    ShowMessageBox(dt::TimeCheckMessage(text), mb::IconError);
    if (edtTime->isVisible()) {
        edtTime->TakeFocusBack();
        return;
    }
    // The field was hidden with its page, which is being left. Turning back inside the page change would
    // leave the tabs and the pages apart: the Time page comes back, with the focus in the field, once the
    // change is done.
    QTimer::singleShot(0, this, [this] {
        PageControl->setCurrentWidget(TabTime);
        edtTime->setFocus();
    });
}

void TfrmDownloadOptions::btnHelpClick()
{
    help_.ShowContext(CurrentHelpContext());
}

void TfrmDownloadOptions::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept(); // no button answers Escape
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (event->modifiers() & ~(Qt::KeypadModifier)) {
            QDialog::keyPressEvent(event);
            return;
        }
        event->accept();
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            focused->click();
            return;
        }
        // The first enabled default button of the page shown: the arrow of a list page, else OK.
        QWidget* page = PageControl->currentWidget();
        if (page == tabAccept && btnAddAccept->isEnabled())
            btnAddAccept->click();
        else if (page == tabReject && btnAddReject->isEnabled())
            btnAddReject->click();
        else
            btnAdd->click();
        return;
    }
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TfrmDownloadOptions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == edtURL) {
            // A typed backslash becomes a slash; pasted text is left alone.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->text() == u"\\"_s) {
                edtURL->insert(u"/"_s);
                return true;
            }
        }
        break;
    case QEvent::FocusIn:
        if (watched == lstbAccept)
            Guarded([this] { lstbAcceptEnter(); })();
        else if (watched == lstbReject)
            Guarded([this] { lstbRejectEnter(); })();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (exitRefused_ != nullptr && qobject_cast<QAbstractButton*>(watched) != nullptr
            && QApplication::focusWidget() == exitRefused_) {
            exitRefused_ = nullptr;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
