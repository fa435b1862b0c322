#pragma once
// The record the Windows stand-in programs keep of their command line: every argument, argv[0] included, in
// UTF-8 and each followed by a NUL byte, so that the tests compare exactly what the system split.

#include <cstdio>
#include <string>

#include <windows.h>

namespace argvrecord {

// With the NUL, which the record keeps; empty when the text does not convert.
inline std::string Utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Writes the record and closes the file; false when any part of it failed.
inline bool WriteAndClose(std::FILE* out, int argc, wchar_t** argv)
{
    bool ok = true;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = Utf8(argv[i]);
        ok = !arg.empty() && std::fwrite(arg.data(), 1, arg.size(), out) == arg.size() && ok;
    }
    return std::fclose(out) == 0 && ok;
}

} // namespace argvrecord
