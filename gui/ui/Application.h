#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

class QIcon;

// The name of the program's desktop entry without ".desktop", which is also its icon's name; docks match
// the windows to the menu entry by it.
inline constexpr char kDesktopFileName[] = "io.github.marlobe.Marlobe";

// The program's icon in all its sizes, from the resources; it offers the window manager those up to 48
// pixels and reads the larger ones when one is drawn.
QIcon ProgramIcon();

// The application object. It gives every window the program's icon. Every exception that leaves an event handler ends
// up in one place, ReportException, which shows it in the error box and lets the program go on.
class TApplication final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplication)

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's title by the platform rule: the program file's name without its extension, every
// letter after the first in lower case.
QString ApplicationTitle();

// Shows the error box for an exception: error icon, the application title as caption, the message with a
// full stop added when it does not end in one.
void ReportException(std::exception_ptr error);

// The text that the error box shows for an exception.
QString ExceptionMessage(std::exception_ptr error);

class QDialog;

// A modal dialog that is minimized, by the window manager's button or menu or from a stored state, leaves
// nothing to click: the windows behind it take no input. The dialog comes back as soon as it is.
void KeepModalDialogRestored(QDialog& dialog);

class QWidget;

// Gives the focus back to a field from inside the change that is taking it away, after a refusal. That
// change announces the control it was going to once it is done, so screen readers are told of the field
// again after it.
void TakeFocusBack(QWidget& field);

// Wraps a handler so that an exception it throws goes to ReportException; used for every slot.
template <typename F>
auto Guarded(F handler)
{
    // The constraint lets Qt find how many of a signal's arguments the handler takes.
    return [handler = std::move(handler)]<typename... Args>(
        Args && ... args) requires std::is_invocable_v<const F&, Args...>
    {
        try {
            handler(std::forward<Args>(args)...);
        } catch (...) {
            ReportException(std::current_exception());
        }
    };
}
