/*
 * Words the end of a download as one line, adding a reason only to failures that have one.
 */
#include "app/Notifier.h"

INotifier::~INotifier() = default;

QString JobEndedText(const QString& url, bool failed, const QString& reason)
{
    if (!failed)
        return QStringLiteral("Download finished: ") + url;
    QString text = QStringLiteral("Download failed: ") + url;
    if (!reason.isEmpty())
        text += QStringLiteral(" \u2014 ") + reason;
    return text;
}
