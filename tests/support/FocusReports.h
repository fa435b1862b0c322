#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

// What a screen reader is told of the focus, recorded in process while the recorder lives: every focus
// event handed to the accessibility bridge is seen here instead. One at a time.
class TFocusReports final
{
public:
    TFocusReports()
    {
        Current() = this;
        previous_ = QAccessible::installUpdateHandler(&Record);
    }
    ~TFocusReports()
    {
        QAccessible::installUpdateHandler(previous_);
        Current() = nullptr;
    }
    // Qt tells of the focus only while a bridge is on: on Linux, with an accessibility bus in the session
    // (tests/gui/with-accessibility.sh).
    static bool Available() { return QAccessible::isActive(); }
    // Run by that script, where a bridge that stays off is a fault and not a reason to skip.
    static bool Expected() { return qEnvironmentVariableIsSet("MARLOBE_A11Y_SESSION"); }
    TFocusReports(const TFocusReports&) = delete;
    TFocusReports& operator=(const TFocusReports&) = delete;

    int Count() const { return count_; }
    // The object of the last focus report, and what its focused item read then: name, " | ", description.
    QObject* LastObject() const { return lastObject_; }
    const QString& LastText() const { return lastText_; }

private:
    static TFocusReports*& Current()
    {
        static TFocusReports* current = nullptr;
        return current;
    }
    static void Record(QAccessibleEvent* event)
    {
        using namespace Qt::StringLiterals;
        TFocusReports* self = Current();
        if (self == nullptr || event->type() != QAccessible::Focus)
            return;
        ++self->count_;
        self->lastObject_ = event->object();
        QAccessibleInterface* item = event->accessibleInterface();
        self->lastText_ = item == nullptr
            ? QString()
            : item->text(QAccessible::Name) + u" | "_s + item->text(QAccessible::Description);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    int count_ = 0;
    QPointer<QObject> lastObject_;
    QString lastText_;
};
