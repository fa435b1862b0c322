#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <string>

namespace {
// How often the driver looks for the dialog once the first look missed it: a flow may show other windows,
// or wait for a drop, before it opens the dialog.
constexpr int kPollInterval = 20;

void Close(QWidget& window)
{
    const QPointer<QWidget> alive(&window);
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
    // A window that refuses to close still has to leave the modal stack, or its loop never ends.
    if (alive && alive->isVisible())
        alive->hide();
}

// Closes the modal windows from the top down to `target`, and `target` itself; the ones under it stay.
void CloseDownTo(QWidget* target)
{
    const QPointer<QWidget> alive(target);
    while (alive && alive->isVisible()) {
        QWidget* top = QApplication::activeModalWidget();
        if (top == nullptr) {
            Close(*alive);
            break;
        }
        Close(*top);
    }
}

void Fail(const std::string& message, const std::source_location& where)
{
    QTest::qFail(message.c_str(), where.file_name(), int(where.line()));
}

std::string Describe(const QWidget* window)
{
    if (window == nullptr)
        return "a modal window";
    const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                        : window->objectName();
    return name.toStdString();
}
} // namespace

bool DriveModal(QWidget* dialog, const std::function<void()>& open, const std::function<void()>& inside,
    ModalOpening opening, std::source_location where)
{
    bool ran = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || (dialog != nullptr && modal != dialog)) {
            look.setInterval(kPollInterval);
            return;
        }
        // Checks in `inside` may run event loops of their own, in which the driver must not look again.
        look.stop();
        ran = true;
        const QPointer<QWidget> target(modal);
        if (inside)
            inside();
        if (!target || !target->isVisible())
            return;
        if (!QTest::currentTestFailed())
            Fail(Describe(modal) + " is still open after the checks made in it", where);
        CloseDownTo(target);
    });
    look.start(0);
    open();
    look.stop();
    if (!ran && opening == ModalOpening::Required && !QTest::currentTestFailed())
        Fail(Describe(dialog) + " did not open", where);
    return !QTest::currentTestFailed() && (ran || opening == ModalOpening::Optional);
}
