// Read by the check of wide calls only, never built: each call below that the check must find ends in
// "found", and the check must find nothing else here.

#include <windows.h>

void Found(const char* path, wchar_t* wide)
{
    ::CreateFileA(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr); // found
    GetFileAttributes(path); // found
    WIN32_FIND_DATAA data; // found
    const int fd = ::_open(path, 0); // found
    std::rename(path, "b"); // found
    const char* home = getenv("HOME"); // found
}

void NotFound(const char* path, wchar_t* wide, std::string s)
{
    // CreateFileA(path) in a comment, and "GetFileAttributesA(" in a text.
    ::CreateFileW(wide, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const char* shown = "MoveFileExA(a, b)"; /* FindFirstFileA(x) */
    /* A comment over lines:
       DeleteFileA(path);
    */
    WIN32_FIND_DATAW data;
    ::_open_osfhandle(0, 0);
    s.remove(0);
    GetFileAttributesW(wide);
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 1);
}
