#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user session. The first start listens on the session's local socket; a later
// start connects to it, hands over the URLs of its command line, waits for the answer and ends. A socket
// file that a killed program left is taken over.
class TOneInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOneInstance)

public:
    enum class Outcome
    {
        First, // this program listens: it is the instance
        HandedOver, // the running one took the URLs
        NotTaken, // a running one was reached but did not take them: `error` says why
        Alone // there is no running one, and this one cannot listen: `error` says why
    };

    // `name`: the socket's name, platform::InstanceSocketName() in the program.
    explicit TOneInstance(QString name, QObject* parent = nullptr);
    ~TOneInstance() override;

    // Hands `urls` (possibly none) to the running program, or becomes the instance when there is none.
    // Waits at most `answerMs` for the running one's answer.
    Outcome Claim(const QStringList& urls, QString& error, int answerMs = 5000);

Q_SIGNALS:
    // A later start reached this one, with its URLs in their order.
    void Reached(const QStringList& urls);

private:
    enum class Sent
    {
        NoServer,
        Taken,
        Failed
    };
    Sent Send(const QByteArray& message, QString& error, int answerMs);
    bool Listen(QString& error);
    void Take(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
};
