/*
 * Keeps exceptions from leaving the event loop and keeps modal dialogs from staying minimised. An
 * exception that escapes an event handler is caught in notify, turned into one sentence by
 * ExceptionMessage and shown in an error box by ReportException. Separately,
 * KeepModalDialogRestored attaches an event filter to a dialog that brings it back once it is
 * minimised.
 */
#include "app/Application.h"

#include "util/MessageBox.h"
#include "util/UWgetUtils.h"

#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

QString ApplicationTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    return QString::fromStdString(ApplicationTitleFromPath(QFileInfo(path).fileName().toStdString()));
}

// Rethrowing is the only way to look inside an exception_ptr, so error must not be null. "Disk
// full" becomes "Disk full.", while a text that already ends in a full stop stays as it is.
QString ExceptionMessage(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void ReportException(std::exception_ptr error)
{
    ShowMessage(ApplicationTitle().toStdString(), ExceptionMessage(error).toStdString(), mb::IconError);
}

namespace {
class TRestoreModalDialog final : public QObject
{
public:
    explicit TRestoreModalDialog(QDialog& dialog)
        : QObject(&dialog)
        , dialog_(&dialog)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == dialog_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show))
            // After the change has run its course: undoing it inside would fight the window system.
            QTimer::singleShot(0, this, [this] { Restore(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void Restore()
    {
        // The timer fires later, so the dialog may have been hidden or restored meanwhile. This
        // check also ends the cycle, since restoring is itself a state change that schedules
        // another call.
        if (dialog_ == nullptr || !dialog_->isModal() || !dialog_->isVisible() || !dialog_->isMinimized())
            return;
        // Clears just the minimised bit, so a maximised dialog comes back maximised.
        dialog_->setWindowState(dialog_->windowState() & ~Qt::WindowMinimized);
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
    }

    QPointer<QDialog> dialog_;
};
} // namespace

void KeepModalDialogRestored(QDialog& dialog)
{
    // The dialog is the filter's parent and deletes it.
    dialog.installEventFilter(new TRestoreModalDialog(dialog));
}
