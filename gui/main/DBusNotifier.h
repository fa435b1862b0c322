#pragma once

#include "gui/main/Notifier.h"

#include <QDBusConnection>

#include <optional>

// Notifications through the freedesktop notification service (org.freedesktop.Notifications). A call is
// sent without waiting for its reply, so a missing service costs nothing and reports nothing.
class TDBusNotifier final : public INotifier
{
public:
    // The session bus, connected at the first notification; only when the session names one, so that no
    // bus daemon is launched just for this.
    TDBusNotifier();
    // A given bus.
    explicit TDBusNotifier(const QDBusConnection& bus);
    ~TDBusNotifier() override;

    void Notify(const QString& summary, const QString& body) override;

    // Whether the environment names a session bus: DBUS_SESSION_BUS_ADDRESS, or the socket "bus" in
    // $XDG_RUNTIME_DIR that a user session manager provides.
    static bool SessionBusNamed();

private:
    std::optional<QDBusConnection> bus_;
    bool sessionLooked_ = false;
};
