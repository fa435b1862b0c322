/*
 * Answers HTTP requests on the loopback address from bodies held in memory. Accept ties each
 * socket to Read, which waits for a complete head, records its first line and chooses the answer.
 * Respond sends an answer in one go and StartSlowBody sends a body in timed pieces; both end in
 * Finish, since a connection carries one request. The work hangs on Qt signals, so the server's
 * thread must run its event loop for a client to get an answer.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A request head larger than this is not one that Wget sends; it is refused rather than buffered.
constexpr qint64 kMaxHeadSize = 64 * 1024;

// A code without a case of its own keeps "Bad Request", which is how 400 gets its reason.
QByteArray StatusLine(const QByteArray& version, int code)
{
    const char* reason = "Bad Request";
    switch (code) {
    case 200:
        reason = "OK";
        break;
    case 206:
        reason = "Partial Content";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 501:
        reason = "Not Implemented";
        break;
    case 505:
        reason = "HTTP Version Not Supported";
        break;
    default:
        break;
    }
    return version + ' ' + QByteArray::number(code) + ' ' + reason + "\r\n";
}

// The blank line must stay the last two bytes, because Read inserts the Content-Range field just
// before it. A HEAD request gets the same length as GET would.
QByteArray Head(const QByteArray& version, int code, qsizetype length)
{
    return StatusLine(version, code) + "Content-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

// The first byte that a "Range: bytes=N-" header of the request asks for; 0 without one.
qsizetype RangeStart(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray field = line.trimmed();
        // Only an open range counts: "bytes=500-" is taken, "bytes=0-99" is passed over.
        if (!field.toLower().startsWith("range: bytes=") || !field.endsWith('-'))
            continue;
        bool ok = false;
        // 13 is the length of "range: bytes=", and 14 adds the closing dash: "Range: bytes=500-"
        // has 17 characters, which leaves the three of "500". A number that does not parse gives
        // 0.
        const qsizetype from = field.mid(13, field.size() - 14).toLongLong(&ok);
        return ok && from > 0 ? from : 0;
    }
    return 0;
}

// Where the head ends, counting its blank line, or -1 while it is incomplete.
qsizetype HeadEnd(const QByteArray& data)
{
    // Takes whichever blank line comes first, with or without carriage returns, so bytes after the
    // head cannot move its end.
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    if (crlf != -1 && (lf == -1 || crlf < lf))
        return crlf + 4;
    return lf == -1 ? -1 : lf + 2;
}

} // namespace

TLoopbackHttpServer::TLoopbackHttpServer(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &TLoopbackHttpServer::Accept);
}

TLoopbackHttpServer::~TLoopbackHttpServer()
{
    server_->close();
    // Connections still open are cut, with their timers, before anything of ours is gone.
    for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>()) {
        // Cutting the signals first keeps abort from reaching Read or deleteLater. The sockets are
        // children of the server and their timers children of the sockets, so they go with the
        // delete below.
        socket->disconnect();
        socket->abort();
    }
    delete server_;
}

bool TLoopbackHttpServer::Listen()
{
    // Port 0 lets the system pick a free port, so Port and Url are of use only after this has
    // succeeded.
    return server_->listen(QHostAddress::LocalHost, 0);
}

QString TLoopbackHttpServer::ErrorString() const
{
    return server_->errorString();
}

quint16 TLoopbackHttpServer::Port() const
{
    return server_->serverPort();
}

QString TLoopbackHttpServer::Url(const QString& path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker.
    return u"http://127.0.0.1:%1%2"_s.arg(Port()).arg(path);
}

void TLoopbackHttpServer::Serve(const QByteArray& path, const QByteArray& body)
{
    // The path needs its leading slash, since Read refuses a request target without one. Serving a
    // path again replaces its body.
    files_.insert(path, body);
}

void TLoopbackHttpServer::ServeSlowly(
    const QByteArray& path, const QByteArray& body, int pieces, std::chrono::milliseconds pause)
{
    // There is one slow path at a time: a second call replaces the first. Read looks here before
    // files_, so it wins over a plain body at the same path.
    slowPath_ = path;
    slowBody_ = body;
    slowPieces_ = std::max(1, pieces);
    slowPause_ = pause;
}

void TLoopbackHttpServer::Accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        // Deleting the socket takes its timer along, so a client that leaves halfway ends the slow
        // sending too.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TLoopbackHttpServer::Read(QTcpSocket* socket)
{
    // Peeking leaves the bytes in the socket, so a head that arrives in parts is seen from its
    // start at the next readyRead.
    const QByteArray data = socket->peek(kMaxHeadSize);
    const qsizetype end = HeadEnd(data);
    if (end == -1 && data.size() < kMaxHeadSize)
        return;
    // One request per connection: whatever follows the head is not read.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (end == -1) {
        Respond(socket, Head("HTTP/1.1", 400, 0));
        return;
    }
    const QByteArray head = socket->read(end);
    const QByteArray line = head.left(head.indexOf('\n')).trimmed();
    // Recorded before any check, so requests refused below are in the list as well.
    requests_.append(line);

    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[1].startsWith('/')) {
        Respond(socket, Head("HTTP/1.1", 400, 0));
        return;
    }
    const QByteArray& method = parts[0];
    const QByteArray& path = parts[1];
    const QByteArray& version = parts[2];
    if (version != "HTTP/1.0" && version != "HTTP/1.1") {
        Respond(socket, Head("HTTP/1.1", 505, 0));
        return;
    }
    const bool get = method == "GET";
    if (!get && method != "HEAD") {
        Respond(socket, Head(version, 501, 0));
        return;
    }

    if (!slowPath_.isEmpty() && path == slowPath_) {
        // A download continued with -c asks for the rest only.
        const qsizetype from = RangeStart(head);
        // For a body of 1000 bytes and a start of 400 the answer is 206 with "bytes 400-999/1000"
        // and a length of 600. A start at or past the end gets the whole body with 200.
        if (from > 0 && from < slowBody_.size()) {
            const QByteArray range = "Content-Range: bytes " + QByteArray::number(from) + '-'
                + QByteArray::number(slowBody_.size() - 1) + '/' + QByteArray::number(slowBody_.size()) + "\r\n";
            QByteArray partial = Head(version, 206, slowBody_.size() - from);
            partial.insert(partial.size() - 2, range);
            socket->write(partial);
        } else {
            socket->write(Head(version, 200, slowBody_.size()));
        }
        // StartSlowBody divides by the number of pieces, which would be 0 for an empty body.
        if (get && !slowBody_.isEmpty())
            StartSlowBody(socket, from < slowBody_.size() ? from : 0);
        else
            Finish(socket);
        return;
    }
    const auto file = files_.constFind(path);
    if (file == files_.cend()) {
        const QByteArray body = "not found\n";
        Respond(socket, Head(version, 404, body.size()) + (get ? body : QByteArray()));
        return;
    }
    Respond(socket, Head(version, 200, file->size()) + (get ? *file : QByteArray()));
}

void TLoopbackHttpServer::Respond(QTcpSocket* socket, const QByteArray& response)
{
    socket->write(response);
    Finish(socket);
}

void TLoopbackHttpServer::StartSlowBody(QTcpSocket* socket, qsizetype start)
{
    // Holds its own body, so a later ServeSlowly does not change a download under way.
    const QByteArray body = slowBody_.mid(start);
    // No more pieces than bytes, so none is empty.
    const int pieces = static_cast<int>(std::min<qsizetype>(slowPieces_, body.size()));
    auto* timer = new QTimer(socket);
    timer->setInterval(slowPause_);
    // The connection below stores a copy of the lambda; the shared counter lets the direct call
    // and the timer's calls go on from each other.
    auto next = std::make_shared<int>(0);
    const auto sendPiece = [this, socket, timer, body, pieces, next] {
        const int piece = (*next)++;
        // Rounding down spreads the remainder without gap or overlap: 10 bytes in 3 pieces go out
        // as 0 to 3, 3 to 6 and 6 to 10.
        const qsizetype from = body.size() * piece / pieces;
        const qsizetype to = body.size() * (piece + 1) / pieces;
        socket->write(body.mid(from, to - from));
        socket->flush();
        if (piece + 1 == pieces) {
            timer->stop();
            Finish(socket);
        }
        Q_EMIT SlowPieceSent(piece + 1, pieces);
    };
    connect(timer, &QTimer::timeout, this, sendPiece);
    // The first piece goes out at once, so pauses fall only between pieces: 5 pieces take 4
    // pauses.
    sendPiece();
    if (pieces > 1)
        timer->start();
}

void TLoopbackHttpServer::Finish(QTcpSocket* socket)
{
    // Closes once everything written has gone out.
    socket->disconnectFromHost();
}
