/*
 * Runs desktop notifications over private D-Bus daemons, so the texts sent can be read back
 * without a real desktop service. A test starts a bus, puts a recording service on it under the
 * well-known name, sends through a notifier and waits until the call shows up in the recorder's
 * list. Service and client share the test's thread, so calls arrive only while the event loop
 * runs. Connections are dropped after each test function, while the daemons run until the whole
 * class is done. Message boxes are recorded throughout, and one appearing fails the test.
 */
#include "gui/main/DBusNotifier.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Answers as the desktop's notification service does and keeps what it was sent.
class FakeNotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Notify fills this by position, so the order of the fields must follow the order there;
    // swapped strings would still compile.
    struct Call
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;

public Q_SLOTS:
    // Qt D-Bus picks the slot by its parameter types, here susssasa{sv}i, so even the two unused
    // arguments must stay for a call to reach it.
    uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary, const QString& body,
        const QStringList&, const QVariantMap& hints, int expireTimeout)
    {
        calls.append({appName, appIcon, summary, body, hints, expireTimeout});
        // The size is taken after the append, so the first call gets id 1 and no call gets 0,
        // which the notification protocol does not allow as an id.
        return static_cast<uint>(calls.size());
    }
};

const QString kService = u"org.freedesktop.Notifications"_s;
} // namespace

class TestNotifications final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sessionBusNamed_data();
    void sessionBusNamed();
    void sessionBusOfTheEnvironment();
    void serviceGetsTheTexts_data();
    void serviceGetsTheTexts();
    void missingServiceOrBusIsNoError();

private:
    // A fresh private bus daemon; its address.
    QString StartBus();
    void Serve(FakeNotificationService& service, const QString& address, const QString& name);

    // Owns each bus that started, so that one outlives the function that asked for it and is
    // killed in cleanupTestCase().
    std::vector<std::unique_ptr<QProcess>> daemons_;
    // Names of the connections opened by the running function; cleanup() closes them and empties
    // the list.
    QStringList connections_;
    std::unique_ptr<TMessageBoxRecorder> boxes_;
};

void TestNotifications::initTestCase()
{
    // A skip in initTestCase() skips all test functions of the class, also those that start no
    // daemon.
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("dbus-daemon is not installed; scripts/dev.sh installs it");
}

void TestNotifications::cleanupTestCase()
{
    for (const auto& daemon : daemons_) {
        daemon->kill();
        daemon->waitForFinished(5000);
    }
}

void TestNotifications::init()
{
    boxes_ = std::make_unique<TMessageBoxRecorder>();
}

void TestNotifications::cleanup()
{
    // Tests reuse names such as "service" and "client" with a new bus each time, and
    // connectToBus() hands back an existing connection for a name still in use. This comes before
    // the checks because a failed check returns at once.
    for (const QString& name : std::exchange(connections_, {}))
        QDBusConnection::disconnectFromBus(name);
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QVERIFY(boxes_->AsyncRequests().empty());
    boxes_.reset();
}

// Returns an empty string if the daemon does not start or prints no full line; the callers check
// for that.
QString TestNotifications::StartBus()
{
    auto daemon = std::make_unique<QProcess>();
    // Without forking, the daemon stays the process that QProcess holds, so kill() reaches it. It
    // prints its address on standard output, descriptor 1.
    daemon->start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!daemon->waitForStarted(5000))
        return {};
    // Output may come in pieces, so this waits for a whole line, up to 5 s for each piece.
    while (!daemon->canReadLine())
        if (!daemon->waitForReadyRead(5000))
            return {};
    const QString address = QString::fromUtf8(daemon->readLine()).trimmed();
    daemons_.push_back(std::move(daemon));
    return address;
}

// A failed check here leaves only this helper; the caller goes on. The name is noted before the
// checks so that cleanup() closes the connection in that case too.
void TestNotifications::Serve(FakeNotificationService& service, const QString& address, const QString& name)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    connections_.append(name);
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    // The object goes up before the service name, so whoever sees the name also finds the object.
    QVERIFY(bus.registerObject(u"/org/freedesktop/Notifications"_s, &service, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));
}

void TestNotifications::sessionBusNamed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<bool>("busSocket");
    QTest::addColumn<bool>("named");
    // An address counts as named even if nothing listens there.
    QTest::newRow("address") << u"unix:path=/nowhere"_s << false << false << true;
    QTest::newRow("socket in the runtime folder") << QString() << true << true << true;
    QTest::newRow("runtime folder without it") << QString() << true << false << false;
    QTest::newRow("nothing") << QString() << false << false << false;
}

void TestNotifications::sessionBusNamed()
{
    QFETCH(QString, address);
    QFETCH(bool, runtimeDir);
    QFETCH(bool, busSocket);
    QFETCH(bool, named);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (busSocket) {
        // An empty plain file named "bus" stands in for the socket; nothing connects to it.
        QFile socket(runtime.filePath(u"bus"_s));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    if (runtimeDir)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    // The result is kept and the environment put back before comparing, since a failed QCOMPARE
    // returns at once.
    const bool got = TDBusNotifier::SessionBusNamed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    QCOMPARE(got, named);
}

// The program's own notifier finds the session bus through the environment, as on a desktop.
void TestNotifications::sessionBusOfTheEnvironment()
{
    const QString address = StartBus();
    QVERIFY(!address.isEmpty());
    FakeNotificationService service;
    Serve(service, address, u"service"_s);
    // Set before the notifier is made, so that it can find this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const std::unique_ptr<INotifier> notifier = MakeDesktopNotifier();
    notifier->Notify(u"Download finished: http://h/x"_s, QString());
    // The retries run the event loop, which delivers the call to the service in this same thread.
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls[0].summary, u"Download finished: http://h/x"_s);
}

void TestNotifications::serviceGetsTheTexts_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::newRow("finished") << u"Download finished: http://h/x"_s << QString();
    // The angle brackets, the ampersand and the line break must arrive exactly as given.
    QTest::newRow("failed, markup and line break")
        << u"Download failed: http://h/a?b=<c>&d \u2014 Wget exited with code 4: network failure"_s
        << u"line one\nline two"_s;
}

void TestNotifications::serviceGetsTheTexts()
{
    QFETCH(QString, summary);
    QFETCH(QString, body);
    const QString address = StartBus();
    QVERIFY(!address.isEmpty());
    FakeNotificationService service;
    Serve(service, address, u"service"_s);
    connections_.append(u"client"_s);
    TDBusNotifier notifier(QDBusConnection::connectToBus(address, u"client"_s));
    notifier.Notify(summary, body);
    QTRY_COMPARE(service.calls.size(), 1);
    const FakeNotificationService::Call& call = service.calls[0];
    QCOMPARE(call.summary, summary);
    QCOMPARE(call.body, body);
    QCOMPARE(call.appName, u"Marlobe"_s);
    QCOMPARE(call.icon, u"io.github.marlobe.Marlobe"_s);
    QCOMPARE(call.hints.value(u"desktop-entry"_s).toString(), u"io.github.marlobe.Marlobe"_s);
    // In the notification protocol, -1 leaves the expiry time to the service.
    QCOMPARE(call.timeout, -1);
}

// Without a service, or without a bus, nothing is said, shown or waited for; a service that comes later
// gets the next notification.
void TestNotifications::missingServiceOrBusIsNoError()
{
    // The pattern matches any non-empty message, so a single warning from here on fails the
    // function.
    QTest::failOnWarning(QRegularExpression(u"."_s));
    const QString address = StartBus();
    QVERIFY(!address.isEmpty());
    connections_.append(u"client"_s);
    TDBusNotifier notifier(QDBusConnection::connectToBus(address, u"client"_s));
    notifier.Notify(u"Download finished: http://h/early"_s, QString());
    connections_.append(u"nowhere"_s);
    TDBusNotifier noBus(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nowhere"_s));
    noBus.Notify(u"Download finished: http://h/nowhere"_s, QString());
    // Gives the error reply for the early notification, and any warning about it, time to arrive
    // before the service exists.
    QTest::qWait(200);

    FakeNotificationService service;
    Serve(service, address, u"service"_s);
    notifier.Notify(u"Download finished: http://h/late"_s, QString());
    QTRY_COMPARE(service.calls.size(), 1);
    // One more wait after the late notification: the count staying at 1 shows that the early one
    // was dropped and not kept for later delivery.
    QTest::qWait(100);
    QCOMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls[0].summary, u"Download finished: http://h/late"_s);
}

MARLOBE_GUI_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
