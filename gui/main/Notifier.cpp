#include "gui/main/Notifier.h"

using namespace Qt::StringLiterals;

INotifier::~INotifier() = default;

QString JobEndedText(const QString& url, bool failed, const QString& reason)
{
    if (!failed)
        return u"Download finished: "_s + url;
    QString text = u"Download failed: "_s + url;
    if (!reason.isEmpty())
        text += u" \u2014 "_s + reason;
    return text;
}
