// The files the Windows build writes: atomic replacement through MoveFileEx in a folder with a blank in
// its name, byte-exact reading, CR LF for new lines, and no temporary file left behind.

#include "settings/IniFile.h"
#include "settings/LineFile.h"
#include "tests/windows/WinCheck.h"
#include "util/AtomicFile.h"
#include "util/Errors.h"

#include <string>
#include <vector>

#include <windows.h>

using wincheck::Check;
using wincheck::CheckEqual;

namespace {

std::string Folder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of('\\')) + "\\files test";
}

// Everything in the folder, so that a temporary file left over shows.
std::vector<std::string> Entries()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((Folder() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void EmptyFolder()
{
    CreateDirectoryA(Folder().c_str(), nullptr);
    for (const std::string& name : Entries()) {
        const std::string path = Folder() + "\\" + name;
        if (!DeleteFileA(path.c_str()))
            RemoveDirectoryA(path.c_str());
    }
}

std::string Read(const std::string& path)
{
    std::string bytes;
    Check(ReadFileContents(path, bytes) == TReadStatus::Ok, "read " + path);
    return bytes;
}

void ReplaceAndRead()
{
    const std::string path = Folder() + "\\data file.bin";
    const std::string binary("a\r\nb\nc\rd\0e\x1A"
                             "f",
        11);
    ReplaceFileContents(path, binary, "cannot write");
    CheckEqual(Read(path), binary, "a new file holds the bytes as they are");
    ReplaceFileContents(path, "second", "cannot write");
    CheckEqual(Read(path), "second", "an existing file is replaced");
    ReplaceFileContents(path, "", "cannot write");
    CheckEqual(Read(path), "", "and may become empty");
    CheckEqual(Entries(), {"data file.bin"}, "no temporary file is left");

    std::string bytes = "stale";
    Check(ReadFileContents(Folder() + "\\missing.bin", bytes) == TReadStatus::Missing, "a missing file is missing");
    CheckEqual(bytes, "", "and leaves no bytes");
    Check(ReadFileContents(Folder() + "\\no folder\\x.bin", bytes) == TReadStatus::Missing,
        "so is a file in a missing folder");
}

void RefusesAFolder()
{
    const std::string path = Folder() + "\\a folder";
    CreateDirectoryA(path.c_str(), nullptr);
    bool threw = false;
    try {
        ReplaceFileContents(path, "x", "cannot write the folder");
    } catch (const EFileError& e) {
        threw = std::string(e.what()) == "cannot write the folder";
    }
    Check(threw, "a folder is not replaced, with the caller's message");
    Check(GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES, "and stays");
    RemoveDirectoryA(path.c_str());
    CheckEqual(Entries(), {"data file.bin"}, "no temporary file is left after a failure");
}

void NewLinesEndInCrLf()
{
    const std::string ini = Folder() + "\\wget.ini";
    IniWrite(ini, "Options", "tries", "0");
    IniWrite(ini, "Options", "dir", "C:\\Downloads\\");
    CheckEqual(Read(ini), "[Options]\r\ntries=0\r\ndir=C:\\Downloads\\\r\n", "new lines end in CR LF");
    CheckEqual(IniRead(ini, "options", "DIR", "none"), "C:\\Downloads\\", "and read back");

    const std::string text = Folder() + "\\list.txt";
    ReplaceFileContents(text, "one\ntwo\r\nthree", "cannot write");
    TLineList list;
    list.LoadFromFile(text);
    CheckEqual(list.Lines(), {"one", "two", "three"}, "lines split at every break");
    list.SaveToFile(text);
    CheckEqual(Read(text), "one\r\ntwo\r\nthree\r\n", "and are saved with CR LF");
}

} // namespace

int main()
{
    EmptyFolder();
    try {
        ReplaceAndRead();
        RefusesAFolder();
        NewLinesEndInCrLf();
    } catch (const std::exception& e) {
        Check(false, std::string("unexpected exception: ") + e.what());
    }
    EmptyFolder();
    RemoveDirectoryA(Folder().c_str());
    return wincheck::Summary();
}
