/*
 * Builds the dialog for the options of a download and answers its controls. The constructor
 * creates the tab pages first, then the buttons, the tab order and the event filters, and the
 * later steps use the widgets that the earlier ones stored in the fields. The accept and reject
 * pages share one set of handlers, which get the controls of their side as a ListPage. Leaving the
 * time or date field with a bad entry is noted in exitRefused_, which eventFilter reads to drop
 * the mouse press that caused it. Keys that reach the dialog are handled in keyPressEvent, which
 * replaces the usual answers to Escape and Enter.
 */
#include "editor/FDownloadOptions.h"

#include "editor/DateEdit.h"
#include "editor/DdhNumEd.h"
#include "editor/TimeEdit.h"
#include "ui/Application.h"
#include "ui/FolderBrowse.h"
#include "ui/HelpSystem.h"
#include "util/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <limits>

namespace {
// The property under which AddPage stores a page's help number and CurrentHelpContext reads it
// back.
constexpr char kHelpContext[] = "helpContext";

class TCompactTabStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // A cap, not a fixed value: a platform style that already asks for less than 10 pixels
        // keeps its own spacing. The other metrics pass through unchanged.
        if (metric == PM_TabBarTabHSpace)
            return std::min(QProxyStyle::pixelMetric(metric, option, widget), 10);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    // Three pixels lower than asked, which brings the text level with a 21-pixel field of the same
    // top: "URL:" is given 24 and sits at 27, next to the field at 24.
    label->move(left, top + 3);
    return label;
}

// A check box with its caption to the left of the box, as the dialog's design shows them.
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, int left, int top, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setLayoutDirection(Qt::RightToLeft);
    box->setChecked(checked);
    // Boxes whose captions fit into 132 pixels end at the same right edge, 148 for a left of 16. A
    // longer caption widens its box instead of being cut off.
    box->setGeometry(left, top, std::max(132, box->sizeHint().width()), 17);
    return box;
}

// Returns the pointer with its own type, so that a caller can create, name, place and store a
// widget in one expression. The widget belongs to the parent given to its constructor.
template <typename Edit>
Edit* place(Edit* edit, const char* name, int left, int top, int width, int height = 21)
{
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}
} // namespace

TfrmDownloadOptions::TfrmDownloadOptions(THelpSystem& help, const dt::FormatSettings& formats, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , help_(help)
    , formats_(formats)
{
    setObjectName(QStringLiteral("frmDownloadOptions"));
    setWindowTitle(QStringLiteral("New item"));
    // The layout is fixed in pixels, so the font is too: 11 pixels, the design's 8 points at 96 dpi.
    QFont small = font();
    small.setPixelSize(11);
    // Set before the pages are built, because labels, check boxes and the time and date fields are
    // sized from this font while they are created.
    setFont(small);
    setFixedSize(500, 260);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(0, 0, 500, 260);
    // A widget does not take ownership of the style set on it, so the tabStyle_ member has to keep
    // it alive.
    tabStyle_ = std::make_unique<TCompactTabStyle>();
    PageControl->tabBar()->setStyle(tabStyle_.get());

    BuildStandardPage();
    BuildRecursePage();
    BuildListPage(true);
    BuildListPage(false);
    BuildDirectoryPage();
    BuildTimePage();

    // The tab widget fills the whole dialog. The three buttons are created after it and so lie
    // above it; created earlier, they would be covered.
    btnHelp = makeButton(this, "btnHelp", QStringLiteral("Help"), QRect(232, 224, 75, 25));
    btnClose = makeButton(this, "btnClose", QStringLiteral("Cancel"), QRect(320, 224, 75, 25));
    btnAdd = makeButton(this, "btnAdd", QStringLiteral("OK"), QRect(408, 224, 75, 25));
    btnAdd->setDefault(true);
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    connect(btnAdd, &QPushButton::clicked, this, Guarded([this] { btnAddClick(); }));

    BuildTabOrder();
    PageControl->setCurrentWidget(tabStandard);
    // The URL field has the focus when the dialog opens; the flows put it there again at every opening.
    edtURL->setFocus();

    // Covers the buttons that exist at this moment, on the pages as well, so it has to come after
    // all building. A button added later needs its own installEventFilter, or a press on it gets
    // past the exitRefused_ check.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    KeepModalDialogRestored(*this);
}

TfrmDownloadOptions::~TfrmDownloadOptions() = default;

// Creates a page with one group box in it, returns the page and hands the box back through the
// reference, for the caller to fill. The tab widget takes the page over, and the page owns the
// box.
QWidget* TfrmDownloadOptions::AddPage(const QString& name, const QString& caption, int helpContext, QGroupBox*& box,
    const QString& boxName, const QString& boxCaption)
{
    auto* page = new QWidget(PageControl);
    page->setObjectName(name);
    page->setProperty(kHelpContext, helpContext);
    PageControl->addTab(page, caption);
    box = new QGroupBox(boxCaption, page);
    box->setObjectName(boxName);
    box->setGeometry(8, 8, 473, 185);
    return page;
}

void TfrmDownloadOptions::BuildStandardPage()
{
    tabStandard = AddPage(QStringLiteral("tabStandard"), QStringLiteral("Standard"), 1, grpbStandard,
        QStringLiteral("grpbStandard"), QStringLiteral("Standard"));
    QGroupBox* box = grpbStandard;
    lblURL = makeLabel(box, "lblURL", QStringLiteral("URL:"), 16, 24);
    edtURL = place(new QLineEdit(QStringLiteral("http://"), box), "edtURL", 135, 24, 321);
    // A URL has no length limit of its own; the edit's default of 32767 would cut long ones silently.
    edtURL->setMaxLength(std::numeric_limits<int>::max());
    lblURL->setBuddy(edtURL);
    // Lets eventFilter see the keys before the edit does, for the backslash rule.
    edtURL->installEventFilter(this);
    lblTries = makeLabel(box, "lblTries", QStringLiteral("Tries:"), 16, 56);
    nedtTries = place(new TDdhNumEdit(box), "nedtTries", 135, 56, 41);
    lblTries->setBuddy(nedtTries);
    chkNoClobber = makeCheck(box, "chkNoClobber", QStringLiteral("Overwrite existing files:"), 16, 88, false);
    chkUseCache = makeCheck(box, "chkUseCache", QStringLiteral("Use Cache:"), 16, 120, true);
}

void TfrmDownloadOptions::BuildRecursePage()
{
    tabRecurse = AddPage(QStringLiteral("tabRecurse"), QStringLiteral("Recurse"), 2, grpbRecurse,
        QStringLiteral("grpbRecurse"), QStringLiteral("Recurse"));
    QGroupBox* box = grpbRecurse;
    chkRecurse = makeCheck(box, "chkRecurse", QStringLiteral("Recurse:"), 16, 24, false);
    Label1 = makeLabel(box, "Label1", QStringLiteral("Level:"), 16, 56);
    nedtLevel = place(new TDdhNumEdit(box), "nedtLevel", 135, 56, 41);
    nedtLevel->SetValue(1);
    Label1->setBuddy(nedtLevel);
    chkNoDirectories = makeCheck(box, "chkNoDirectories", QStringLiteral("Don't create directories:"), 16, 88, false);
    chkFollowFTP = makeCheck(box, "chkFollowFTP", QStringLiteral("Follow FTP:"), 16, 120, false);
}

// Builds the accept or the reject page from one layout. The controls are made through local
// pointers and then stored in the fields of their side, so a change to the layout reaches both
// pages, while a new control also needs a field in each branch below.
void TfrmDownloadOptions::BuildListPage(bool accept)
{
    QGroupBox* box = nullptr;
    if (accept) {
        tabAccept = AddPage(QStringLiteral("tabAccept"), QStringLiteral("Recurse accept"), 3, GroupBox1,
            QStringLiteral("GroupBox1"), QStringLiteral("Accept"));
        box = GroupBox1;
    } else {
        tabReject = AddPage(QStringLiteral("tabReject"), QStringLiteral("Recurse reject"), 3, GroupBox2,
            QStringLiteral("GroupBox2"), QStringLiteral("Reject"));
        box = GroupBox2;
    }
    QLabel* label = makeLabel(box, accept ? "lblAcceptReject" : "lblReject",
        accept ? QStringLiteral("Accept:") : QStringLiteral("Reject:"), 16, 24);
    auto* edit = place(new QLineEdit(box), accept ? "edtAccept" : "edtReject", 88, 24, 57);
    label->setBuddy(edit);
    auto* add = makeButton(box, accept ? "btnAddAccept" : "btnAddReject", QStringLiteral("->"), QRect(168, 24, 33, 21));
    // Both arrows start disabled, as the edit and the list are empty: "->" waits for text in
    // ListEditChange, "<-" for the focus to enter a filled list in ListEnter.
    add->setEnabled(false);
    add->setAccessibleName(QStringLiteral("Add"));
    auto* remove
        = makeButton(box, accept ? "btnDeleteAccept" : "btnDeleteReject", QStringLiteral("<-"), QRect(168, 48, 33, 21));
    remove->setEnabled(false);
    remove->setAccessibleName(QStringLiteral("Delete"));
    auto* list = place(new QListWidget(box), accept ? "lstbAccept" : "lstbReject", 216, 24, 137, 129);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries stay in the order in which they were added.
    list->setSortingEnabled(false);
    list->setAccessibleName(accept ? QStringLiteral("Accept list") : QStringLiteral("Reject list"));
    // The list's FocusIn event is what leads to ListEnter.
    list->installEventFilter(this);

    if (accept) {
        lblAcceptReject = label;
        edtAccept = edit;
        btnAddAccept = add;
        btnDeleteAccept = remove;
        lstbAccept = list;
        // Connected after the fields above are set: the handlers find their controls through
        // AcceptPage() when they run, not through the local pointers.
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
    tabDirectoryOptions = AddPage(QStringLiteral("tabDirectoryOptions"), QStringLiteral("Directory Options"), 4,
        grpbDirectoryOptions, QStringLiteral("grpbDirectoryOptions"), QStringLiteral("Directory Options"));
    QGroupBox* box = grpbDirectoryOptions;
    lblTargetDir = makeLabel(box, "lblTargetDir", QStringLiteral("TargetDir:"), 16, 24);
    edtTargetDir = place(new QLineEdit(box), "edtTargetDir", 135, 24, 305);
    lblTargetDir->setBuddy(edtTargetDir);
    btnOpenDir = makeButton(box, "btnOpenDir", QStringLiteral(".."), QRect(442, 24, 14, 21));
    btnOpenDir->setAccessibleName(QStringLiteral("Browse for the target directory"));
    connect(btnOpenDir, &QPushButton::clicked, this, Guarded([this] { btnOpenDirClick(); }));
    lblCutDir = makeLabel(box, "lblCutDir", QStringLiteral("Cut dirs:"), 16, 56);
    nedtCutDirs = place(new TDdhNumEdit(box), "nedtCutDirs", 135, 56, 41);
    lblCutDir->setBuddy(nedtCutDirs);
    chkNoHostDirectory = makeCheck(box, "chkNoHostDirectory", QStringLiteral("No Host Directory:"), 16, 88, false);
}

void TfrmDownloadOptions::BuildTimePage()
{
    TabTime = AddPage(QStringLiteral("TabTime"), QStringLiteral("Time"), 5, grpbTime, QStringLiteral("grpbTime"),
        QStringLiteral("Time"));
    QGroupBox* box = grpbTime;
    lblStartTime = makeLabel(box, "lblStartTime", QStringLiteral("Start Time:"), 16, 24);
    // Wide enough for the platform's edit frame around five characters, at least the designed size.
    const QFontMetrics metrics(font());
    // A sample text up to 19 pixels wide leaves the field at the designed 33; one of 28 pixels
    // gives 28 + 14 = 42.
    edtTime = place(new TTimeMaskEdit(box), "edtTime", 135, 24,
        std::max(33, metrics.horizontalAdvance(QStringLiteral("00:00")) + 14));
    edtTime->SetTimeSeparator(formats_.TimeSeparator);
    lblStartTime->setBuddy(edtTime);
    connect(edtTime, &TTimeMaskEdit::Exited, this, Guarded([this] { edtTimeExit(); }));
    // Remembers which field refused to be left, for the mouse check in eventFilter. The date field
    // below does the same.
    connect(edtTime, &TTimeMaskEdit::ExitRefused, this, [this] { exitRefused_ = edtTime; });
    lblStartDate = makeLabel(box, "lblStartDate", QStringLiteral("Start Date:"), 16, 64);
    edtDate = place(new TDateEdit(box), "edtDate", 135, 56,
        std::max(89, metrics.horizontalAdvance(QStringLiteral("00/00/0000")) + 40));
    edtDate->SetFormatSettings(formats_);
    lblStartDate->setBuddy(edtDate);
    connect(edtDate, &TDateEdit::ExitRefused, this, [this] { exitRefused_ = edtDate; });
}

void TfrmDownloadOptions::BuildTabOrder()
{
    // setTabOrder puts its second widget directly behind its first, so the pairs have to be set
    // from front to back.
    setTabOrder(PageControl, btnAdd);
    setTabOrder(btnAdd, btnClose);
    setTabOrder(btnClose, btnHelp);
    // Links neighbours pair by pair: {a, b, c} sets a before b, then b before c. Each page gets a
    // chain of its own; the chains need no link between them, since Tab passes over widgets on
    // hidden pages.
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
    // Gives 0 when no page is shown, and also for a page without the property, since an invalid
    // QVariant converts to 0.
    return page != nullptr ? page->property(kHelpContext).toInt() : 0;
}

void TfrmDownloadOptions::btnAddClick()
{
    // Closes the dialog with the accepted result; the entries stay in the controls.
    accept();
}

void TfrmDownloadOptions::ListEditChange(const ListPage& page)
{
    // Blanks count as text here, so a single space already enables "->".
    page.add->setEnabled(!page.edit->text().isEmpty());
}

void TfrmDownloadOptions::ListAddClick(const ListPage& page)
{
    // The text goes in exactly as typed, and an entry that is already in the list is added a
    // second time.
    page.list->addItem(page.edit->text());
    // The focus goes to the edit before the emptied edit disables "->": a focused button that is disabled
    // hands the focus on, and on its way through the list it would enable "<-".
    page.edit->setFocus();
    // Emptying the edit raises textChanged, so ListEditChange runs inside this call and turns "->"
    // off.
    page.edit->clear();
    page.add->setEnabled(false);
}

void TfrmDownloadOptions::ListDeleteClick(const ListPage& page)
{
    // The index moves on only past a row that stays, because removing a row shifts the later ones
    // down. With A, B and C and the first two selected, A and B both go at index 0, then C is kept
    // and the loop ends. takeItem gives up ownership of the item, hence the delete.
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
    // The selection does not matter here: "<-" with nothing selected runs through the list and
    // removes nothing.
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
    // Without a chosen folder the field keeps its text.
    if (const auto folder = BrowseForFolder(this))
        edtTargetDir->setText(*folder);
}

// Checks the time once the field has been left. A valid time clears the note of an earlier
// refusal; a bad one is reported, and the focus is brought back to the field, at once or after a
// page change.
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
        edtTime->setFocus();
        return;
    }
    // The field was hidden with its page, which is being left. Turning back inside the page change would
    // leave the tabs and the pages apart: the Time page comes back, with the focus in the field, once the
    // change is done.
    QTimer::singleShot(0, this, [this] {
        // The page is shown first, since a field on a hidden page cannot take the focus. The
        // dialog is the timer's context object, so nothing runs here if the dialog is destroyed
        // before the timer fires.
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
    // QDialog would reject the dialog on this key. Accepting the event and returning keeps it
    // open.
    case Qt::Key_Escape:
        event->accept(); // no button answers Escape
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter on the number pad carries KeypadModifier and counts as plain Enter; with Shift,
        // Ctrl or another modifier the key is left to QDialog.
        if (event->modifiers() & ~(Qt::KeypadModifier)) {
            QDialog::keyPressEvent(event);
            return;
        }
        event->accept();
        // A focused button answers Enter itself, so Enter on "Cancel" cancels instead of
        // confirming. The cast gives null when the focus is elsewhere or nowhere.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            focused->click();
            return;
        }
        // The first enabled default button of the page shown: the arrow of a list page, else OK.
        QWidget* page = PageControl->currentWidget();
        // On a list page with text in the edit, the first Enter adds the entry. That empties the
        // edit and disables the arrow, so a second Enter reaches OK and closes the dialog.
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

// Sees the events of the URL field, the two lists and the buttons before they do. Returning true
// keeps an event from its widget; the rest goes on to QDialog and then to the widget.
bool TfrmDownloadOptions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == edtURL) {
            // A typed backslash becomes a slash; pasted text is left alone.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->text() == QStringLiteral("\\")) {
                // insert works at the cursor and replaces a selection, just as typing the
                // character would; returning true then keeps the backslash itself out.
                edtURL->insert(QStringLiteral("/"));
                return true;
            }
        }
        break;
    case QEvent::FocusIn:
        // The event is only observed, not consumed, so the list still takes the focus in the
        // normal way.
        if (watched == lstbAccept)
            Guarded([this] { lstbAcceptEnter(); })();
        else if (watched == lstbReject)
            Guarded([this] { lstbRejectEnter(); })();
        break;
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click and not as a press, so both are
    // checked.
    case QEvent::MouseButtonDblClick:
        // On a mouse press Qt moves the focus first and delivers the press afterwards. If the
        // field refused to be left in between and has the focus again, the press is dropped, so
        // that a click on OK does not close the dialog over a bad time or date.
        if (exitRefused_ != nullptr && qobject_cast<QAbstractButton*>(watched) != nullptr
            && QApplication::focusWidget() == exitRefused_) {
            // The note is good for one press. If the entry is still bad at the next one, leaving
            // the field sets it again.
            exitRefused_ = nullptr;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
