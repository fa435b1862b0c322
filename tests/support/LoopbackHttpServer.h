#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

class QTcpServer;
class QTcpSocket;

// A small HTTP server for tests that run the real Wget. It listens on 127.0.0.1 only, on a port the
// system picks, and lives on the thread that made it: it needs that thread's event loop, which is free
// while a test waits, because Wget is another process. It answers GET and HEAD of HTTP/1.0 and 1.1 with
// the bytes set for the path (200 with Content-Length) or 404, and closes every connection after its
// response. One path can be made slow: its body goes out in pieces with pauses, so that a test sees a
// download while it runs; a "Range: bytes=N-" request of it gets the rest from byte N (206). Paths are compared as they
// arrive in the request line, undecoded.
class TLoopbackHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLoopbackHttpServer)

public:
    explicit TLoopbackHttpServer(QObject* parent = nullptr);
    ~TLoopbackHttpServer() override;

    // False when no port could be had; ErrorString() then says why.
    bool Listen();
    QString ErrorString() const;
    quint16 Port() const;
    // "http://127.0.0.1:<port>" followed by the path, which begins with "/".
    QString Url(const QString& path) const;

    void Serve(const QByteArray& path, const QByteArray& body);
    // The slow path: the body in `pieces` parts of about equal size, `pause` between two parts.
    void ServeSlowly(const QByteArray& path, const QByteArray& body, int pieces, std::chrono::milliseconds pause);

    // Request lines received so far ("GET /a HTTP/1.1"), in order.
    QList<QByteArray> Requests() const { return requests_; }

Q_SIGNALS:
    // A part of the slow body was handed to the system; `piece` counts from 1 to `pieces`.
    void SlowPieceSent(int piece, int pieces);

private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Respond(QTcpSocket* socket, const QByteArray& head);
    void StartSlowBody(QTcpSocket* socket, qsizetype start);
    static void Finish(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    QHash<QByteArray, QByteArray> files_;
    QByteArray slowPath_;
    QByteArray slowBody_;
    int slowPieces_ = 1;
    std::chrono::milliseconds slowPause_ {0};
    QList<QByteArray> requests_;
};
