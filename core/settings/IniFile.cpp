#include "core/settings/IniFile.h"

#include "core/settings/IniDocument.h"
#include "core/util/Errors.h"

#include <mutex>
#include <stdexcept>

namespace {

// Two writes from this program must not both read the old file and lose one change.
std::mutex& WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::string IniRead(const std::string& file, std::string_view section, std::string_view key, std::string_view def)
{
    TIniDocument document;
    if (document.Load(file) != TReadStatus::Ok) {
        return std::string(def);
    }
    return document.Read(section, key, def);
}

void IniWrite(const std::string& file, std::string_view section, std::string_view key, std::string_view value,
    std::optional<unsigned> newFileMode)
{
    const std::string errorMessage = "Unable to write to " + file;
    const std::lock_guard lock(WriteMutex());
    TIniDocument document;
    int error = 0;
    // A file that exists but cannot be read is not replaced by one holding only the new entry.
    if (document.Load(file, &error) == TReadStatus::Failed) {
        throw EFileError(errorMessage + " (" + OsErrorText(error) + ")");
    }
    try {
        document.Write(section, key, value);
    } catch (const std::invalid_argument& refused) {
        throw EFileError(errorMessage + " (" + refused.what() + ")");
    }
    document.Save(file, errorMessage, newFileMode);
}

void IniDelete(const std::string& file, std::string_view section, std::string_view key)
{
    const std::lock_guard lock(WriteMutex());
    TIniDocument document;
    if (document.Load(file) != TReadStatus::Ok || !document.Delete(section, key)) {
        return;
    }
    try {
        document.Save(file, "Unable to write to " + file);
    } catch (const EFileError&) {
        // Deleting is best effort, as with the profile functions: the old file stays as it was.
    }
}
