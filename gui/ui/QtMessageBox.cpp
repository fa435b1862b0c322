#include "gui/ui/QtMessageBox.h"

#include "gui/ui/Application.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Boxes that are not modal and still open, oldest first.
std::vector<QPointer<QDialog>>& OpenBoxes()
{
    static std::vector<QPointer<QDialog>> boxes;
    return boxes;
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & mb::IconMask) {
    case mb::IconError:
        return QMessageBox::Critical;
    case mb::IconQuestion:
        return QMessageBox::Question;
    case mb::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QStyle::StandardPixmap PixmapOf(unsigned flags)
{
    switch (flags & mb::IconMask) {
    case mb::IconError:
        return QStyle::SP_MessageBoxCritical;
    case mb::IconQuestion:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// One pixmap of each kind, made once: a thousand boxes open at once share it, whatever the style caches.
QPixmap SharedPixmap(QStyle::StandardPixmap kind, const QWidget& box)
{
    static std::map<QStyle::StandardPixmap, QPixmap> made;
    static const bool cleared = [] {
        // Released while the application still stands, as pixmaps must be.
        qAddPostRoutine([] { made.clear(); });
        return true;
    }();
    static_cast<void>(cleared);
    auto found = made.find(kind);
    if (found == made.end()) {
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        found = made.emplace(kind, box.style()->standardIcon(kind, nullptr, &box).pixmap(size, size)).first;
    }
    return found->second;
}

// A box that is not modal shows a command line the user may want to check or copy: the text exactly as it
// is, wrapped anywhere, since a URL has no blank to wrap at, selectable, and scrolled when a very long one
// would be taller than the screen.
QDialog* MakeTextBox(const TMessageBoxRequest& request)
{
    auto* box = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box->setWindowTitle(QString::fromStdString(request.caption));

    auto* icon = new QLabel(box);
    icon->setObjectName(u"lblIcon"_s);
    icon->setPixmap(SharedPixmap(PixmapOf(request.flags), *box));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* text = new QTextEdit(box);
    text->setObjectName(u"txtMessage"_s);
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setPlainText(QString::fromStdString(request.text));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->viewport()->setBackgroundRole(QPalette::Window);
    text->viewport()->setAutoFillBackground(false);

    // As wide as the text up to a third of the screen (at least a message box's width), as high as the
    // wrapped text up to half of it.
    const QRect screen = box->screen() != nullptr ? box->screen()->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics(text->font());
    QTextDocument measure;
    measure.setDefaultFont(text->font());
    measure.setDocumentMargin(text->document()->documentMargin());
    measure.setDefaultTextOption(text->document()->defaultTextOption());
    measure.setPlainText(text->toPlainText());
    const int widest = std::max(screen.width() / 3, 40 * metrics.averageCharWidth());
    const int width = std::min(widest, int(measure.idealWidth()) + 1);
    measure.setTextWidth(width);
    const int tallest = screen.height() / 2;
    int height = int(measure.size().height()) + 1;
    int scroll = 0;
    if (height > tallest) {
        height = tallest;
        scroll = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, text);
    }
    text->setFixedSize(width + scroll, height);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);

    auto* layout = new QGridLayout(box);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(text, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    return box;
}

// Each new box stands a little below and to the right of the last one still open, so that none hides
// another; at the screen's edge the row starts again at its top left corner.
void Cascade(QDialog* box)
{
    QDialog* last = nullptr;
    const auto& boxes = OpenBoxes();
    for (auto open = boxes.rbegin(); open != boxes.rend() && last == nullptr; ++open)
        if (*open != nullptr && *open != box && (*open)->isVisible())
            last = *open;
    if (last == nullptr)
        return;
    // Placed by the client area: where the window system puts the frame of a window not yet shown is its own.
    const QRect inner = last->geometry();
    const QRect outer = last->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
    const int step = std::max(QFontMetrics(last->font()).height() + 8, frame.top());
    QRect place(inner.topLeft() + QPoint(step, step), box->sizeHint());
    const QRect area = last->screen() != nullptr ? last->screen()->availableGeometry() : QRect();
    if (area.isValid() && !area.contains(place.marginsAdded(frame)))
        place.moveTopLeft(area.topLeft() + QPoint(frame.left(), frame.top()));
    box->setGeometry(place);
}

// Boxes made and not yet shown: all that arrive in one pass of the event loop are shown together.
std::vector<QPointer<QDialog>>& BoxesToShow()
{
    static std::vector<QPointer<QDialog>> boxes;
    return boxes;
}

// Only some boxes are windows: the others wait as requests, a few hundred bytes each, where a window keeps
// a backing store of its size (about 250 KB). Beyond a dozen the cascade would hide the first ones anyway.

struct TWaitingBox
{
    TMessageBoxRequest request;
    std::function<void(int)> done;
    std::shared_ptr<TBoxWithdrawal> withdrawal;
};

std::deque<TWaitingBox>& WaitingBoxes()
{
    static std::deque<TWaitingBox> boxes;
    return boxes;
}

std::size_t LiveBoxes()
{
    for (auto* boxes : {&OpenBoxes(), &BoxesToShow()})
        boxes->erase(std::remove(boxes->begin(), boxes->end(), nullptr), boxes->end());
    return OpenBoxes().size() + BoxesToShow().size();
}

// Every box of a burst but the newest is shown without taking the activation: each activation makes Qt
// visit every window, which grows with the boxes already open, and the user's focus ends on one box, the
// newest, where Enter answers it.
void ShowBurst()
{
    auto& boxes = OpenBoxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), nullptr), boxes.end());
    std::vector<QPointer<QDialog>> burst = std::exchange(BoxesToShow(), {});
    burst.erase(std::remove(burst.begin(), burst.end(), nullptr), burst.end());
    for (std::size_t i = 0; i < burst.size(); ++i) {
        QDialog* box = burst[i];
        const bool newest = i + 1 == burst.size();
        box->setAttribute(Qt::WA_ShowWithoutActivating, !newest);
        Cascade(box);
        boxes.emplace_back(box);
        box->show();
        if (newest) {
            box->raise();
            box->activateWindow();
        }
    }
}

void MakeRoom();

// Made on the UI thread; the answer is handed on when the box closes, unless it was taken back first.
void MakeBox(TWaitingBox waiting)
{
    QDialog* box = MakeTextBox(waiting.request);
    box->setAttribute(Qt::WA_DeleteOnClose); // the box owns itself until it closes
    box->setWindowModality(Qt::NonModal);
    auto done = std::make_shared<std::function<void(int)>>(std::move(waiting.done));
    QObject::connect(box, &QDialog::finished, box, [done](int) {
        if (const std::function<void(int)> answer = std::exchange(*done, {}))
            answer(mb::IdOk);
    });
    // A closed box makes room for the next one waiting; one deleted unanswered never answers.
    QObject::connect(box, &QObject::destroyed, QCoreApplication::instance(), [done] {
        *done = {};
        QMetaObject::invokeMethod(QCoreApplication::instance(), &MakeRoom, Qt::QueuedConnection);
    });
    if (waiting.withdrawal != nullptr)
        waiting.withdrawal->OnWithdraw([done, shown = QPointer<QDialog>(box)] {
            *done = {};
            if (shown != nullptr) {
                shown->hide();
                shown->deleteLater();
            }
        });
    auto& toShow = BoxesToShow();
    toShow.emplace_back(box);
    if (toShow.size() == 1)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowBurst, Qt::QueuedConnection);
}

void MakeRoom()
{
    auto& waiting = WaitingBoxes();
    while (!waiting.empty() && LiveBoxes() < kMostMessageBoxesShown) {
        TWaitingBox next = std::move(waiting.front());
        waiting.pop_front();
        if (next.withdrawal == nullptr || !next.withdrawal->Withdrawn())
            MakeBox(std::move(next));
    }
}

void ShowAsync(
    const TMessageBoxRequest& request, std::function<void(int)> done, std::shared_ptr<TBoxWithdrawal> withdrawal)
{
    WaitingBoxes().push_back({request, std::move(done), std::move(withdrawal)});
    MakeRoom();
}
} // namespace

void DeleteOpenMessageBoxes()
{
    WaitingBoxes().clear();
    for (const QPointer<QDialog>& box : std::exchange(BoxesToShow(), {}))
        delete box.data();
    for (const QPointer<QDialog>& box : std::exchange(OpenBoxes(), {}))
        delete box.data();
}

std::size_t OpenMessageBoxCount()
{
    const auto& boxes = OpenBoxes();
    return static_cast<std::size_t>(std::count_if(
        boxes.begin(), boxes.end(), [](const QPointer<QDialog>& box) { return box != nullptr && box->isVisible(); }));
}

std::size_t WaitingMessageBoxCount()
{
    // Those made and about to show count too.
    const auto& waiting = WaitingBoxes();
    const auto& made = BoxesToShow();
    return static_cast<std::size_t>(std::count_if(waiting.begin(), waiting.end(), [](const TWaitingBox& box) {
        return box.withdrawal == nullptr || !box.withdrawal->Withdrawn();
    }) + std::count_if(made.begin(), made.end(), [](const QPointer<QDialog>& box) { return box != nullptr; }));
}

int ShowQtMessageBox(const TMessageBoxRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.caption));
    // Messages quote what the user typed or a program said: tags and entities in them are text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.text));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KeepModalDialogRestored(box);
    box.setIcon(IconOf(request.flags));
    if ((request.flags & mb::ButtonMask) == mb::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        if ((request.flags & mb::DefButtonMask) == mb::DefButton2)
            box.setDefaultButton(QMessageBox::No);
        else
            box.setDefaultButton(QMessageBox::Yes);
    } else if ((request.flags & mb::ButtonMask) == mb::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(
            (request.flags & mb::DefButtonMask) == mb::DefButton2 ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mb::IdYes;
    case QMessageBox::No:
        return mb::IdNo;
    case QMessageBox::Cancel:
        return mb::IdCancel;
    default:
        return mb::IdOk;
    }
}

void InstallQtMessageBoxHandler()
{
    SetMessageBoxHandler([](const TMessageBoxRequest& request) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr)
            return mb::IdOk;
        if (QThread::currentThread() == app->thread())
            return ShowQtMessageBox(request);
        // Widgets live on the UI thread only: a box asked for elsewhere is shown there.
        int result = mb::IdOk;
        QMetaObject::invokeMethod(
            app, [&] { result = ShowQtMessageBox(request); }, Qt::BlockingQueuedConnection);
        return result;
    });
    SetAsyncMessageBoxHandler([](const TMessageBoxRequest& request, std::function<void(int)> done,
                                  std::shared_ptr<TBoxWithdrawal> withdrawal) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr) {
            done(mb::IdOk);
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [request, done = std::move(done), withdrawal = std::move(withdrawal)]() mutable {
                ShowAsync(request, std::move(done), std::move(withdrawal));
            },
            QThread::currentThread() == app->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
}
