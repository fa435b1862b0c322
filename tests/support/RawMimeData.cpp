/*
 * Serves the stored parts by format name and counts the reads in retrieveData, from which Reads
 * and ReadAgain draw their results.
 */
#include "tests/support/RawMimeData.h"

using namespace Qt::StringLiterals;

TRawMimeData::TRawMimeData(QList<std::pair<QString, QByteArray>> parts, bool freshCopies)
    : parts_(std::move(parts))
    , freshCopies_(freshCopies)
{
}

QStringList TRawMimeData::formats() const
{
    QStringList out;
    for (const auto& part : parts_)
        out << part.first;
    return out;
}

int TRawMimeData::Reads() const
{
    int n = 0;
    for (const int r : reads_)
        n += r;
    return n;
}

QString TRawMimeData::ReadAgain() const
{
    QStringList out;
    for (auto it = reads_.begin(); it != reads_.end(); ++it)
        if (it.value() > 1)
            out << u"%1 read %2 times"_s.arg(it.key()).arg(it.value());
    return out.join(u", "_s);
}

QVariant TRawMimeData::retrieveData(const QString& format, QMetaType /*type*/) const
{
    for (const auto& [name, data] : parts_)
        if (name == format) {
            // The first part of that name wins; formats() lists a later duplicate, but its bytes
            // are not returned.
            ++reads_[name];
            bytesRead_ += data.size();
            // Building from pointer and size copies the bytes, while returning `data` only shares
            // its buffer.
            return freshCopies_ ? QByteArray(data.constData(), data.size()) : data;
        }
    return {};
}
