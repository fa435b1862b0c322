#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the drop target's format logic needs of the system.
namespace platform {

// The number of the registered clipboard format of this name, the same for the same name. Windows: the
// system's (0 when it refuses); elsewhere numbers from 0xC100 up in the order the names are first asked
// for, in the range Windows gives registered formats, so that none meets a standard one.
std::uint16_t ClipboardFormatNumber(std::string_view name);

// The characters after the last of which a file's extension is looked for: "\\" and ":", and on POSIX "/".
std::string_view ExtensionDelimiters();

// Reads the first `limit` bytes of a regular file; nothing otherwise.
using TFilePrefixReader = std::optional<std::string> (*)(const std::string& fileName, std::size_t limit);

// The first `limit` bytes of a dropped file that is a regular file. Windows: the name is UTF-8, which the
// program's file reader with its code-page names is not, and the file is read here. Elsewhere the name is
// the file's name as bytes, and `readByBytes`, the program's file reader, reads it.
std::optional<std::string> ReadDroppedFilePrefix(
    const std::string& fileName, std::size_t limit, TFilePrefixReader readByBytes);

} // namespace platform
