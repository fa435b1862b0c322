/*
 * Goes through UTF-16, because the system's converters have it on one side of every conversion;
 * WideToUtf8 does the second half.
 */
#include "platform/CodePage.h"

#include "os/WideText.h"

#include <climits>

#include <windows.h>

namespace platform {

std::string SystemCodePageToUtf8(std::string_view bytes)
{
    // The system call takes an int length; longer text gives an empty string.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(bytes.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wideSize);
    return WideToUtf8(wide);
}

} // namespace platform
