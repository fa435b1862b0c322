/*
 * Reads and writes whole files as bytes, and changes environment variables for a scope. A file
 * that cannot be opened for reading yields a text in place of its content, while a failed write is
 * logged and returns false.
 */
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(path) + ": " + file.errorString().toUtf8() + '>';
    return file.readAll();
}

std::optional<QByteArray> ExistingFileBytes(const QString& path)
{
    // exists() follows links, so a link to a missing target counts as absent there; isSymLink()
    // still finds it, and the result is then FileBytes' failure text, not nothing.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return std::nullopt;
    return FileBytes(path);
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> permissions)
{
    QFile file(path);
    // QFile buffers its writes, so a full disk may show only at flush().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        qWarning().noquote() << "cannot write" << path << ':' << file.errorString();
        return false;
    }
    file.close();
    // Comes after the writing, since permissions without write access, set first, could make the
    // open fail.
    if (permissions && !file.setPermissions(*permissions)) {
        qWarning().noquote() << "cannot set the permissions of" << path << ':' << file.errorString();
        return false;
    }
    return true;
}

bool WriteExecutable(const QString& path, const QByteArray& bytes)
{
    return WriteFileBytes(path, bytes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {
void SetEnvironment(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}
} // namespace

// Keeps the pointer `name`, not a copy, so the text must outlive the object, as a literal does.
// Presence is asked separately because qgetenv gives an empty array for an unset variable as well
// as for an empty one.
TScopedEnvironment::TScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
    : name_(name)
    , before_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
{
    SetEnvironment(name_, value);
}

TScopedEnvironment::~TScopedEnvironment()
{
    SetEnvironment(name_, before_);
}
