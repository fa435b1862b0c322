#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Mime data that hands on its bytes untouched, as the data of a drag from another program comes; a plain
// QMimeData would rewrite a text/uri-list through QUrl. It counts the reads of each format: for another
// program's drag each read is a transfer from that program. With `freshCopies` every read hands out a new
// copy of the bytes, as such a transfer costs.
class TRawMimeData final : public QMimeData
{
public:
    explicit TRawMimeData(QList<std::pair<QString, QByteArray>> parts, bool freshCopies = false);

    QStringList formats() const override;

    int Reads() const;
    qint64 BytesRead() const { return bytesRead_; }
    // The formats read more than once, with their counts.
    QString ReadAgain() const;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    QList<std::pair<QString, QByteArray>> parts_;
    bool freshCopies_ = false;
    mutable QMap<QString, int> reads_;
    mutable qint64 bytesRead_ = 0;
};
