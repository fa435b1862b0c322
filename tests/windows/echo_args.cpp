// A console program for the process runner's tests: writes all its arguments, argv[0] included, in UTF-8
// and each followed by a NUL byte, to the file named by its first argument, and exits with the number in
// its second (0 without one). Ends with 125 when it cannot write the file. It takes its arguments as
// UTF-16 (wmain), so that text outside the ANSI code page arrives as it was sent.

#include "ArgvRecord.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 125;
    std::FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr)
        return 125;
    if (!argvrecord::WriteAndClose(out, argc, argv))
        return 125;
    return argc > 2 ? _wtoi(argv[2]) : 0;
}
