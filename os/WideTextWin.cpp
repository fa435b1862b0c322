/*
 * Converts between UTF-8 and UTF-16 by calling the system's converter twice, once to measure the
 * result and once to fill a string of exactly that size.
 */
#include "os/WideText.h"

#include <climits>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

std::optional<std::wstring> Utf8ToWide(std::string_view utf8)
{
    // The system call fails on a length of 0, so without this an empty text would come back as
    // invalid.
    if (utf8.empty())
        return std::wstring();
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int size = static_cast<int>(utf8.size());
    // The length is passed explicitly, so no terminating null is counted: the two bytes C3 A9 give
    // n = 1.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n) != n)
        return std::nullopt;
    return wide;
}

std::wstring WidePath(std::string_view utf8)
{
    return Utf8ToWide(utf8).value_or(std::wstring());
}

std::string WideToUtf8(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

} // namespace platform
