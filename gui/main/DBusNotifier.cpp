/*
 * Sends each notification as one D-Bus call, choosing the bus at first use and silently dropping
 * the text when none is connected.
 */
#include "gui/main/DBusNotifier.h"

#include "gui/ui/Application.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

TDBusNotifier::TDBusNotifier() = default;

// Counting the lookup as done keeps Notify from replacing the given bus.
TDBusNotifier::TDBusNotifier(const QDBusConnection& bus)
    : bus_(bus)
    , sessionLooked_(true)
{
}

TDBusNotifier::~TDBusNotifier() = default;

bool TDBusNotifier::SessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the empty check, an unset variable would test "/bus" at the root.
    return !runtime.isEmpty() && QFileInfo(runtime + u"/bus"_s).exists();
}

void TDBusNotifier::Notify(const QString& summary, const QString& body)
{
    if (!sessionLooked_) {
        // Set whatever the outcome, so a session that names no bus is not checked again.
        sessionLooked_ = true;
        if (SessionBusNamed())
            bus_ = QDBusConnection::sessionBus();
    }
    if (!bus_ || !bus_->isConnected())
        return;
    const QString desktopEntry = QString::fromLatin1(kDesktopFileName);
    // Argument types form the D-Bus signature: the replaced id must stay unsigned, the timeout
    // signed.
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
        u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // Application name, no notification to replace, icon, texts, no actions, hints, the server's timeout.
    call << u"Marlobe"_s << 0U << desktopEntry << summary << body << QStringList()
         << QVariantMap {{u"desktop-entry"_s, desktopEntry}} << -1;
    bus_->send(call);
}

std::unique_ptr<INotifier> MakeDesktopNotifier()
{
    return std::make_unique<TDBusNotifier>();
}
