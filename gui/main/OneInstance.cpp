#include "gui/main/OneInstance.h"

#include "core/util/InstanceMessage.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// A sender that says nothing, or too little, is dropped after this.
constexpr int kReceiveMs = 10000;

// The lock that makes a start's "connect, else take the name" one step against other starts: beside the
// socket file, or in the temporary folder for a pipe name, which is no path.
QString LockPath(const QString& name)
{
    if (QFileInfo(name).isAbsolute())
        return name + u".lock"_s;
    return QDir::temp().filePath(name + u".lock"_s);
}
} // namespace

TOneInstance::TOneInstance(QString name, QObject* parent)
    : QObject(parent)
    , name_(std::move(name))
{
}

TOneInstance::~TOneInstance() = default;

TOneInstance::Sent TOneInstance::Send(const QByteArray& message, QString& error, int answerMs)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000))
        return Sent::NoServer;
    platform::LetRunningProgramComeForward();
    socket.write(message);
    const QDeadlineTimer deadline(answerMs);
    QByteArray answer;
    while (answer.size() < static_cast<qsizetype>(instance::kAck.size())) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        else if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        answer += socket.readAll();
        if (deadline.hasExpired())
            break;
    }
    if (answer != QByteArray(instance::kAck.data(), static_cast<qsizetype>(instance::kAck.size()))) {
        error = u"The running Marlobe did not take the URLs (%1)."_s.arg(
            answer.isEmpty() ? socket.errorString() : u"a wrong answer"_s);
        return Sent::Failed;
    }
    return Sent::Taken;
}

bool TOneInstance::Listen(QString& error)
{
    auto server = std::make_unique<QLocalServer>(this);
    // Only the user's own programs may hand it URLs.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        error = server->errorString();
        return false;
    }
    server_ = server.release();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            Take(socket);
    });
    return true;
}

TOneInstance::Outcome TOneInstance::Claim(const QStringList& urls, QString& error, int answerMs)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(urls.size()));
    for (const QString& url : urls)
        texts.push_back(url.toStdString());
    // Too many URLs for one message matter only when there is a program to hand them to.
    const std::optional<std::string> encoded = instance::EncodeMessage(texts);
    const QByteArray message
        = encoded ? QByteArray(encoded->data(), static_cast<qsizetype>(encoded->size())) : QByteArray();
    const auto send = [&](QString& sendError) {
        if (!encoded) {
            QLocalSocket probe;
            probe.connectToServer(name_);
            if (!probe.waitForConnected(1000))
                return Sent::NoServer;
            sendError = u"Too many or too long URLs for the running Marlobe: at most %1 URLs in %2 bytes."_s
                            .arg(instance::kMaxURLs)
                            .arg(instance::kMaxMessageBytes);
            return Sent::Failed;
        }
        return Send(message, sendError, answerMs);
    };

    if (!platform::InstanceSocketIsUsers(name_.toStdString())) {
        error = u"%1 belongs to another user."_s.arg(name_);
        return Outcome::Alone;
    }
    // Two starts at once: the lock lets one of them find no server, take the name and listen before the
    // other looks. A lock that a killed program left is stale and taken over.
    QLockFile lock(LockPath(name_));
    const bool locked = lock.tryLock(10000);
    switch (send(error)) {
    case Sent::Taken:
        return Outcome::HandedOver;
    case Sent::Failed:
        return Outcome::NotTaken;
    case Sent::NoServer:
        break;
    }
    // No program answers on the name: a socket file there was left by one that was killed.
    if (locked)
        QLocalServer::removeServer(name_);
    if (Listen(error))
        return Outcome::First;
    // Another start listens now after all: hand it the URLs.
    QString sendError;
    switch (send(sendError)) {
    case Sent::Taken:
        return Outcome::HandedOver;
    case Sent::Failed:
        error = sendError;
        return Outcome::NotTaken;
    case Sent::NoServer:
        break;
    }
    error = u"Cannot listen on %1: %2"_s.arg(name_, error);
    return Outcome::Alone;
}

void TOneInstance::Take(QLocalSocket* socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* silence = new QTimer(socket);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, socket, &QLocalSocket::abort);
    silence->start(kReceiveMs);
    struct Received
    {
        QByteArray bytes;
        bool done = false;
    };
    const auto received = std::make_shared<Received>();
    const auto read = [this, socket, received, silence] {
        if (received->done)
            return;
        received->bytes += socket->readAll();
        const instance::TReadResult result = instance::ReadMessage(
            std::string_view(received->bytes.constData(), static_cast<std::size_t>(received->bytes.size())));
        if (result.state == instance::ReadState::Incomplete)
            return;
        received->done = true;
        silence->stop();
        if (result.state == instance::ReadState::Invalid) {
            socket->abort();
            return;
        }
        socket->write(instance::kAck.data(), static_cast<qint64>(instance::kAck.size()));
        socket->disconnectFromServer();
        QStringList urls;
        for (const std::string& url : result.urls)
            urls.push_back(QString::fromStdString(url));
        Q_EMIT Reached(urls);
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    if (socket->bytesAvailable() > 0)
        read();
}
