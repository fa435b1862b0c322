/*
 * Reads a log of NUL-ended arguments back into a list, telling a broken log from an empty one.
 */
#include "tests/support/FakeWgetLog.h"

#include <QFile>

std::optional<QStringList> ReadFakeWgetLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (data.isEmpty())
        return QStringList();
    if (!data.endsWith('\0'))
        return std::nullopt;
    // Without this, split would add an empty argument at the end; empty arguments that were logged
    // are kept.
    data.chop(1);
    QStringList args;
    for (const QByteArray& arg : data.split('\0'))
        args << QString::fromUtf8(arg);
    return args;
}
