#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The arguments the fake Wget logged (each followed by a NUL), or nothing when the log is missing or not
// NUL-terminated. An empty log is a run without arguments.
std::optional<QStringList> ReadFakeWgetLog(const QString& path);
