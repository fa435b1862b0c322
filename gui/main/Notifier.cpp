/*
 * Puts a job's outcome, its URL and, if not empty, the detail into one text.
 */
#include "gui/main/Notifier.h"

using namespace Qt::StringLiterals;

INotifier::~INotifier() = default;

QString JobEndedText(const QString& url, bool failed, const QString& detail)
{
    QString text = (failed ? u"Download failed: "_s : u"Download finished: "_s) + url;
    if (!detail.isEmpty())
        text += u" \u2014 "_s + detail;
    return text;
}
