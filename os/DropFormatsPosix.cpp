/*
 * Numbers format names by their place in a list that lasts as long as the process, and leaves
 * reading a dropped file to the caller's function.
 */
#include "os/DropFormats.h"

#include <mutex>
#include <vector>

namespace platform {

std::uint16_t ClipboardFormatNumber(std::string_view name)
{
    static std::mutex namesMutex;
    static std::vector<std::string> names;
    const std::lock_guard lock(namesMutex);
    std::size_t index = 0;
    while (index < names.size() && names[index] != name) {
        ++index;
    }
    if (index == names.size()) {
        // Names are only appended, under the same lock as the search, since position makes the
        // number: the third distinct name stays 0xC102.
        names.emplace_back(name);
    }
    return static_cast<std::uint16_t>(0xC100 + index);
}

std::string_view ExtensionDelimiters()
{
    return "\\:/";
}

std::optional<std::string> ReadDroppedFilePrefix(
    const std::string& fileName, std::size_t limit, TFilePrefixReader readByBytes)
{
    return readByBytes(fileName, limit);
}

} // namespace platform
