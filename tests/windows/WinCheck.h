/*
 * Counts the outcomes of checks in two program-wide counters and turns them into an exit code. The
 * CheckEqual overloads go through detail::CheckSame, which builds the got/expected text with Shown
 * only on a mismatch, and end in Check, which counts and prints. The caller's source_location is a
 * defaulted argument that is passed down, so a failure names the test's line and not one in here.
 * A test's main returns Summary() last, since the counts are read at that moment. The counters
 * have no lock, so checks belong on one thread.
 */
#pragma once

// The Windows tests' own checks: there is no Qt Test for MinGW. A failed check prints where and what;
// Summary prints "N passed, M failed" and gives the program's exit code. The tests reach the system by
// its wide functions, converting on their own, so that they do not lean on the program's conversion.

#include <cstdio>
#include <iterator>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace wincheck {

// A local static in an inline function is one object for the whole program, even when several
// source files include this header.
inline int& Passed()
{
    static int n = 0;
    return n;
}

inline int& Failed()
{
    static int n = 0;
    return n;
}

// Printable form of arbitrary bytes: control bytes, quotes and backslashes as escapes.
inline std::string Shown(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        // Plain char may be signed: the byte C3 would then be negative, fall below 0x20 and be
        // escaped, though it belongs to a UTF-8 letter.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string Shown(const std::vector<std::string>& list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : ", ") + Shown(list[i]);
    return out + "]";
}

inline std::string Shown(long long n)
{
    return std::to_string(n);
}

inline bool Check(bool ok, std::string_view what, const std::source_location where = std::source_location::current())
{
    if (ok) {
        ++Passed();
    } else {
        ++Failed();
        std::printf("FAIL %s:%u: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
            static_cast<int>(what.size()), what.data());
    }
    return ok;
}

namespace detail {
// The Shown overloads must stand above this template: for std types and long long,
// argument-dependent lookup would not find later ones in wincheck.
template <typename T>
bool CheckSame(const T& got, const T& expected, std::string_view what, const std::source_location& where)
{
    if (got == expected)
        return Check(true, what, where);
    return Check(
        false, std::string(what) + "\n    got      " + Shown(got) + "\n    expected " + Shown(expected), where);
}
} // namespace detail

inline bool CheckEqual(std::string_view got, std::string_view expected, std::string_view what,
    const std::source_location where = std::source_location::current())
{
    return detail::CheckSame(got, expected, what, where);
}

inline bool CheckEqual(long long got, long long expected, std::string_view what,
    const std::source_location where = std::source_location::current())
{
    return detail::CheckSame(got, expected, what, where);
}

inline bool CheckEqual(const std::vector<std::string>& got, const std::vector<std::string>& expected,
    std::string_view what, const std::source_location where = std::source_location::current())
{
    return detail::CheckSame(got, expected, what, where);
}

inline std::wstring Wide(std::string_view utf8)
{
    // The length is passed, so n counts no NUL: the two bytes C3 A9 give n = 1. Empty text gives 0
    // and an empty result. With flags 0, bytes that are not UTF-8 become U+FFFD instead of
    // failing.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string Utf8(std::wstring_view wide)
{
    const int n
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The running program's path, in UTF-8.
inline std::string OwnPath()
{
    wchar_t buffer[32768] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return Utf8(std::wstring_view(buffer, n));
}

inline std::string OwnFolder()
{
    const std::string path = OwnPath();
    // Without the trailing backslash: "C:\t\x.exe" gives "C:\t". Callers add their own before a
    // name.
    return path.substr(0, path.find_last_of('\\'));
}

inline bool Exists(const std::string& path)
{
    // True for folders as well as files.
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline int Summary()
{
    std::printf("%d passed, %d failed\n", Passed(), Failed());
    std::fflush(stdout);
    // A run that made no check at all also counts as failed.
    return Failed() == 0 && Passed() > 0 ? 0 : 1;
}

} // namespace wincheck
