#include "os/DropFormats.h"

#include "os/WideText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

std::uint16_t ClipboardFormatNumber(std::string_view name)
{
    return static_cast<std::uint16_t>(::RegisterClipboardFormatW(Utf8ToWide(name).value_or(std::wstring()).c_str()));
}

std::string_view ExtensionDelimiters()
{
    return "\\:";
}

std::optional<std::string> ReadDroppedFilePrefix(const std::string& fileName, std::size_t limit, TFilePrefixReader)
{
    // A name that does not convert names no file.
    const std::optional<std::wstring> wide = Utf8ToWide(fileName);
    if (!wide || wide->empty())
        return std::nullopt;
    const std::filesystem::path path(*wide);
    // Named pipes and devices do not lie among the files that Explorer drops.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string prefix(limit, '\0');
    in.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    if (in.bad())
        return std::nullopt;
    prefix.resize(static_cast<std::size_t>(in.gcount()));
    return prefix;
}

} // namespace platform
