#pragma once

// Windows only. The program keeps every text in UTF-8; the system's wide functions take UTF-16, and its
// ANSI functions would read UTF-8 in the ANSI code page, which garbles every letter outside ASCII.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing for bytes that are no UTF-8, so that they never name a file that a replacement character names.
std::optional<std::wstring> Utf8ToWide(std::string_view utf8);

// A path for a wide call: bytes that are no UTF-8 give the empty path, which names no file.
std::wstring WidePath(std::string_view utf8);

// Halves of a surrogate pair without their other half become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

} // namespace platform
