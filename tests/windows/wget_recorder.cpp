// A console program that stands in for wget.exe in the Windows smoke test. It records its command line as
// the system splits it (GetCommandLineW and CommandLineToArgvW), argv[0] included, into "wget-argv.txt"
// beside itself, each argument in UTF-8 and followed by a NUL byte, and exits with the number in
// "wget-exit.txt" beside itself (0 without that file). It also writes "wget-console.txt": "visible" when
// it runs in a console window of its own that is shown, else "none". Ends with 125 when it cannot record.

#include "ArgvRecord.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include <shellapi.h>

namespace {

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return 125;
    const std::wstring folder = OwnFolder();
    std::FILE* out = _wfopen((folder + L"wget-argv.txt").c_str(), L"wb");
    if (out == nullptr)
        return 125;
    bool ok = argvrecord::WriteAndClose(out, argc, argv);
    LocalFree(argv);
    const HWND console = GetConsoleWindow();
    if (std::FILE* shown = _wfopen((folder + L"wget-console.txt").c_str(), L"wb")) {
        std::fputs(console == nullptr ? "none" : IsWindowVisible(console) ? "visible" : "hidden", shown);
        ok = std::fclose(shown) == 0 && ok;
    }
    if (!ok)
        return 125;
    int code = 0;
    if (std::FILE* in = _wfopen((folder + L"wget-exit.txt").c_str(), L"rb")) {
        if (std::fscanf(in, "%d", &code) != 1)
            code = 125;
        std::fclose(in);
    }
    return code;
}
