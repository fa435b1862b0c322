/*
 * Shows message box requests with QMessageBox and makes sure that widgets are touched on the UI
 * thread only. A synchronous request blocks its caller until the box is answered; an asynchronous
 * one returns and passes the answer to a callback. Asynchronous boxes are also listed in
 * openBoxes, so that DeleteOpenMessageBoxes can remove those still open at the end.
 */
#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The list does not own the boxes; a QPointer turns null when its box deletes itself on closing.
std::vector<QPointer<QMessageBox>>& openBoxes()
{
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}

QMessageBox::Icon iconOf(unsigned flags)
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

// Shown on the UI thread; the answer is handed on when the box closes.
void showAsync(const MessageBoxRequest& request, std::function<void(int)> done)
{
    auto* box = new QMessageBox(iconOf(request.flags), QString::fromStdString(request.caption),
        QString::fromStdString(request.text), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose); // the box owns itself until it closes
    box->setWindowModality(Qt::NonModal);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box has only an OK button, so every way of closing it answers IdOk.
    QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)](int) { done(mb::IdOk); });
    auto& boxes = openBoxes();
    // Drops the entries of closed boxes, or the list would grow with each box shown.
    boxes.erase(std::remove(boxes.begin(), boxes.end(), nullptr), boxes.end());
    boxes.emplace_back(box);
    box->show();
}
} // namespace

// Deleting a box does not finish it, so its callback is destroyed without being called. The list
// is emptied before the first deletion, so the loop runs over a private copy.
void DeleteOpenMessageBoxes()
{
    for (const QPointer<QMessageBox>& box : std::exchange(openBoxes(), {}))
        delete box.data();
}

int ShowQtMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setIcon(iconOf(request.flags));
    if ((request.flags & mb::ButtonMask) == mb::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Escape and the window's close button count as Cancel, not as No.
        box.setEscapeButton(QMessageBox::Cancel);
        if ((request.flags & mb::DefButtonMask) == mb::DefButton2)
            box.setDefaultButton(QMessageBox::No);
        else
            box.setDefaultButton(QMessageBox::Yes);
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
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr)
            return mb::IdOk;
        // Must be tested first: a blocking queued call to the thread's own event loop would wait
        // for itself for ever.
        if (QThread::currentThread() == app->thread())
            return ShowQtMessageBox(request);
        // Widgets live on the UI thread only: a box asked for elsewhere is shown there.
        int result = mb::IdOk;
        // Capturing by reference works because this thread waits until the box has been answered.
        QMetaObject::invokeMethod(
            app, [&] { result = ShowQtMessageBox(request); }, Qt::BlockingQueuedConnection);
        return result;
    });
    SetAsyncMessageBoxHandler([](const MessageBoxRequest& request, std::function<void(int)> done) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr) {
            done(mb::IdOk);
            return;
        }
        // request is copied and done moved into the call, since a queued call may run after the
        // caller has returned.
        QMetaObject::invokeMethod(
            app, [request, done = std::move(done)]() mutable { showAsync(request, std::move(done)); },
            QThread::currentThread() == app->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
}
