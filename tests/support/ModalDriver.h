#pragma once

#include <functional>
#include <source_location>

class QWidget;

// Whether a flow driven by DriveModal has to open its dialog.
enum class ModalOpening
{
    Required,
    Optional
};

// Runs `open`, which shows a modal dialog and returns once the dialog is closed; the driver looks for the
// dialog only while `open` runs. As soon as `dialog` (any modal window when it is null) is the active modal
// window, `inside` runs in the dialog's own event loop, and is expected to close the dialog. Whatever
// `inside` does, the dialog and every modal window over it are closed when it returns: a failed QVERIFY
// only leaves the callback, and the dialog would wait for a click until the test program is killed. A
// dialog that `inside` leaves open, and one that does not open at all (unless `opening` is Optional), fail
// the test. Returns false when the test has failed, so that the caller returns at once.
[[nodiscard]] bool DriveModal(QWidget* dialog, const std::function<void()>& open, const std::function<void()>& inside,
    ModalOpening opening = ModalOpening::Required, std::source_location where = std::source_location::current());
