#pragma once

#include <QString>

#include <memory>

// Tells the desktop about something that happened while the user looked elsewhere, where the desktop
// offers a way. Notifying never fails and never waits: without a way nothing happens.
class INotifier
{
public:
    INotifier() = default;
    virtual ~INotifier();
    INotifier(const INotifier&) = delete;
    INotifier& operator=(const INotifier&) = delete;

    virtual void Notify(const QString& summary, const QString& body) = 0;
};

// The desktop's notification service where the build has Qt D-Bus (not on Windows); else nothing.
std::unique_ptr<INotifier> MakeDesktopNotifier();

// What a notification says when a job has ended: "Download finished: URL — what was saved", or "Download
// failed: URL — reason" (without the dash when there is no detail).
QString JobEndedText(const QString& url, bool failed, const QString& detail);
