// The files the Windows build writes: atomic replacement through MoveFileEx in a folder with a blank and
// letters outside ASCII in its name (one outside every ANSI code page), byte-exact reading, CR LF for new
// lines, and no temporary file left behind; dropped files read by their UTF-8 names.

#include "core/droptarget/DropURLTarget.h"
#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/LineFile.h"
#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"
#include "os/FileSystem.h"
#include "tests/windows/WinCheck.h"

#include <string>
#include <vector>

#include <windows.h>

using wincheck::Check;
using wincheck::CheckEqual;
using wincheck::Exists;
using wincheck::Wide;

namespace {

std::string Folder()
{
    return wincheck::OwnFolder() + "\\files test \u00fc\u4e0b\u8f7d";
}

// Everything in the folder, so that a temporary file left over shows.
std::vector<std::string> Entries()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(Folder() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = wincheck::Utf8(found.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void EmptyFolder()
{
    CreateDirectoryW(Wide(Folder()).c_str(), nullptr);
    for (const std::string& name : Entries()) {
        const std::wstring path = Wide(Folder() + "\\" + name);
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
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
    CreateDirectoryW(Wide(path).c_str(), nullptr);
    bool threw = false;
    try {
        ReplaceFileContents(path, "x", "cannot write the folder");
    } catch (const EFileError& e) {
        threw = std::string(e.what()) == "cannot write the folder (" + path + " is not a regular file)";
    }
    Check(threw, "a folder is not replaced, with the caller's message and the reason");
    std::string bytes = "stale";
    Check(ReadFileContents(path, bytes) == TReadStatus::NotRegular, "a folder reads as no regular file");
    Check(Exists(path), "and stays");
    RemoveDirectoryW(Wide(path).c_str());
    CheckEqual(Entries(), {"data file.bin"}, "no temporary file is left after a failure");
}

// A file another program holds open without sharing its deletion cannot be replaced: the system's reason
// follows the caller's message, without its full stop or line break, and both files stay as they were.
void LockedFileIsLeftWhole()
{
    const std::string path = Folder() + "\\locked.txt";
    ReplaceFileContents(path, "old", "cannot write");
    const HANDLE held
        = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(held != INVALID_HANDLE_VALUE, "the file is held open");
    std::string message;
    try {
        ReplaceFileContents(path, "new", "cannot write");
    } catch (const EFileError& e) {
        message = e.what();
    }
    CloseHandle(held);
    const std::string prefix = "cannot write (";
    Check(message.size() > prefix.size() + 1 && message.starts_with(prefix) && message.ends_with(")"),
        "the replacement fails with the caller's message and a reason: " + message);
    const char last = message.size() > 1 ? message[message.size() - 2] : ' ';
    Check(last != '.' && last != '\n' && last != '\r', "the reason has no full stop or line break: " + message);
    CheckEqual(Read(path), "old", "the old file is whole");
    for (const std::string& name : Entries())
        Check(!name.ends_with(".tmp"), "no temporary file is left: " + name);
    DeleteFileW(Wide(path).c_str());
}

// Dropped names come in UTF-8, which the code-page names of the file reader are not.
void DroppedFileByUtf8Name()
{
    const std::wstring wide = L"\u00e9t\u00e9 \u4e2d.url";
    const std::wstring widePath = Wide(Folder()) + L"\\" + wide;
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "the shortcut is made under its wide name");
    const std::string text = "[InternetShortcut]\r\nURL=http://h/utf8\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);

    const std::string utf8Path = Folder() + "\\\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.url";
    CheckEqual(ReadFilePrefix(utf8Path, 5).value_or("none"), "[Inte", "its first bytes read by the UTF-8 name");
    std::string url;
    Check(ReadInternetShortcut(utf8Path, url), "the shortcut reads");
    CheckEqual(url, "http://h/utf8", "with its URL");
    Check(!ReadFilePrefix(Folder() + "\\\xFF.url", 5), "a name that is no UTF-8 gives nothing, and throws nothing");
    Check(!ReadFilePrefix(Folder(), 5), "a folder gives nothing");
    DeleteFileW(widePath.c_str());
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

// The first start beside a Wget that has no wget.ini yet: the file reads as empty, and Save creates it
// without the "[General]" line that the controls read it under.
void MissingWgetIniReadsAsEmpty()
{
    const std::string ini = Folder() + "\\wget.ini";
    DeleteFileW(Wide(ini).c_str());
    TIniDocument document(TIniRules::Wget);
    int error = -1;
    Check(document.Load(ini, &error) == TReadStatus::Missing, "a missing wget.ini is missing");
    CheckEqual(static_cast<long long>(document.LineCount()), 0, "and reads as empty");
    CheckEqual(document.Read("General", "use_proxy", "none"), "none", "so every key reads its default");
    document.InsertLine(0, "[General]");
    document.Write("General", "use_proxy", "On");
    document.Write("General", "http_proxy", "http://proxy:3128/");
    document.EraseLines(document.FindSection("General"), document.FindSection("General") + 1);
    document.Save(ini, "Unable to write to " + ini, 0600);
    CheckEqual(Read(ini), "use_proxy=On\r\nhttp_proxy=http://proxy:3128/\r\n", "Save creates it, header left out");
    RemoveStaleTemporaries(ini);
    Check(Exists(ini), "removing stale temporaries keeps the file");

    // A temporary file that a killed save left is removed at the next start; other names stay.
    const std::string stale = Folder() + "\\.wget.ini.0123456789abcdef00.tmp";
    const std::string other = Folder() + "\\.wget.ini.notours.tmp";
    ReplaceFileContents(stale, "passwd=secret", "cannot write");
    ReplaceFileContents(other, "x", "cannot write");
    RemoveStaleTemporaries(ini);
    Check(!Exists(stale), "a stale temporary file is removed");
    Check(Exists(other), "another file is not");
    DeleteFileW(Wide(other).c_str());
    DeleteFileW(Wide(ini).c_str());
}

std::string HeldTemporary()
{
    return Folder() + "\\.held \u00e9.ini.0123456789abcdef00.tmp";
}

std::string HolderReady()
{
    return Folder() + "\\held.ready";
}

// The other instance of TemporaryOfASaveUnderWayStays: makes its temporary file as a save does, says so
// by making the ready file, and holds it until it is ended.
int HoldTemporary()
{
    if (platform::OpenNewExclusive(HeldTemporary()) < 0)
        return 1;
    const HANDLE made = CreateFileW(Wide(HolderReady()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(made);
    Sleep(120000);
    return 0;
}

// A second instance that starts while another one saves leaves that save's temporary file alone; once
// its writer is gone, the file is a leftover and goes.
void TemporaryOfASaveUnderWayStays()
{
    const std::string ini = Folder() + "\\held \u00e9.ini";
    const std::string temporary = HeldTemporary();
    const std::string ready = HolderReady();
    ReplaceFileContents(ini, "k=v\r\n", "cannot write");
    // The paths are the other instance's own: its arguments arrive in the ANSI code page.
    std::wstring command = Wide("\"" + wincheck::OwnPath() + "\" hold");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        Check(false, "the other instance starts");
        return;
    }
    for (int i = 0; i < 400 && !Exists(ready) && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i)
        Sleep(50);
    Check(Exists(ready), "the other instance holds its temporary file");
    RemoveStaleTemporaries(ini);
    Check(Exists(temporary), "a temporary file that another process holds stays");
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RemoveStaleTemporaries(ini);
    Check(!Exists(temporary), "once its writer is gone it is removed");
    CheckEqual(Read(ini), "k=v\r\n", "and the file is untouched");
    DeleteFileW(Wide(ready).c_str());
    DeleteFileW(Wide(ini).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "hold")
        return HoldTemporary();
    EmptyFolder();
    try {
        ReplaceAndRead();
        RefusesAFolder();
        LockedFileIsLeftWhole();
        DroppedFileByUtf8Name();
        NewLinesEndInCrLf();
        MissingWgetIniReadsAsEmpty();
        TemporaryOfASaveUnderWayStays();
    } catch (const std::exception& e) {
        Check(false, std::string("unexpected exception: ") + e.what());
    }
    EmptyFolder();
    RemoveDirectoryW(Wide(Folder()).c_str());
    return wincheck::Summary();
}
