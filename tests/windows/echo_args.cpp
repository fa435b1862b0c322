// A console program for the process runner's tests: writes all its arguments, argv[0] included, in UTF-8
// and each followed by a NUL byte, to the file named by its first argument, and exits with the number in
// its second (0 without one). Ends with 125 when it cannot write the file. It takes its arguments as
// UTF-16 (wmain), so that text outside the ANSI code page arrives as it was sent.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0'); // with the NUL, which the file keeps
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 125;
    std::FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr)
        return 125;
    bool ok = true;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = Utf8(argv[i]);
        ok = !arg.empty() && std::fwrite(arg.data(), 1, arg.size(), out) == arg.size() && ok;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        return 125;
    return argc > 2 ? _wtoi(argv[2]) : 0;
}
