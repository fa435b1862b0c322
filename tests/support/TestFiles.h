#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// The whole content of a file. A file that cannot be read gives a text that says so, with the path and
// the reason, and that no test expects: a comparison fails and shows why.
QByteArray FileBytes(const QString& path);

// Nothing when no file is at the path, its content (as FileBytes) when one is.
std::optional<QByteArray> ExistingFileBytes(const QString& path);

// Puts exactly these bytes into the file, made or emptied first, and then, when given, these permissions.
// False when any of it fails; the reason goes to the test's log. Meant for QVERIFY.
[[nodiscard]] bool WriteFileBytes(
    const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// A program of its owner's only: read, write and run.
[[nodiscard]] bool WriteExecutable(const QString& path, const QByteArray& bytes);
