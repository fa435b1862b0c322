#include "gui/ui/Application.h"

#include "core/util/MessageBox.h"
#include "core/util/UWgetUtils.h"

#include <QAccessible>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The largest size window managers draw from a window's own icon (title bars, task bars, switchers);
// larger ones come from the installed icon theme, by the desktop file's name.
constexpr int kWindowIconLimit = 48;

QIcon IconFiles(bool large)
{
    QIcon icon;
    for (const int size : kIconSizes)
        if ((size > kWindowIconLimit) == large)
            icon.addFile(u":/icons/marlobe-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

// Qt reads every file of an icon when it is added, and a window hands every available size to the window
// manager when it is shown. The small sizes are therefore all the icon offers; the large drawings are
// read only when one is asked for, which start-up never does.
class TProgramIconEngine final : public QIconEngine
{
public:
    TProgramIconEngine()
        : small_(IconFiles(false))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        For(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return For(size).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return For(size).pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return small_.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new TProgramIconEngine(*this); }

private:
    TProgramIconEngine(const TProgramIconEngine&) = default;

    const QIcon& For(const QSize& size)
    {
        if (std::max(size.width(), size.height()) <= kWindowIconLimit)
            return small_;
        if (large_.isNull())
            large_ = IconFiles(true);
        return large_;
    }

    QIcon small_;
    QIcon large_;
};
} // namespace

QIcon ProgramIcon()
{
    return QIcon(new TProgramIconEngine);
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The application's icon is every window's that has none of its own: message boxes, help, dialogs.
    setWindowIcon(ProgramIcon());
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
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

QString ExceptionMessage(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = u"Unknown error"_s;
    }
    if (!text.endsWith('.'_L1))
        text += '.'_L1;
    return text;
}

void ReportException(std::exception_ptr error)
{
    ShowMessage(ApplicationTitle().toStdString(), ExceptionMessage(error).toStdString(), mb::IconError);
}

namespace {
// A child of its dialog, so it goes with it; the dialog is compared as an object only, since events
// still arrive while it is being destroyed and is no dialog any more.
class TRestoreModalDialog final : public QObject
{
public:
    explicit TRestoreModalDialog(QDialog& dialog)
        : QObject(&dialog)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show))
            // After the change has run its course: undoing it inside would fight the window system.
            QTimer::singleShot(0, this, [this] { Restore(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void Restore()
    {
        auto* dialog = qobject_cast<QDialog*>(parent());
        if (dialog == nullptr || !dialog->isModal() || !dialog->isVisible() || !dialog->isMinimized())
            return;
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
};
} // namespace

void KeepModalDialogRestored(QDialog& dialog)
{
    dialog.installEventFilter(new TRestoreModalDialog(dialog));
}

void TakeFocusBack(QWidget& field)
{
    field.setFocus();
    QTimer::singleShot(0, &field, [&field] {
        if (!field.hasFocus())
            return;
        QAccessibleEvent focus(&field, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
}
