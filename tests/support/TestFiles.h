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

// Sets (or, given nothing, unsets) an environment variable for its lifetime, then puts back what was
// there, an unset variable staying unset.
class TScopedEnvironment final
{
public:
    TScopedEnvironment(const char* name, const std::optional<QByteArray>& value);
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> before_;
};
