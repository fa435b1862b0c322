#include "os/FileSystem.h"

#include "os/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

namespace {

// The largest piece handed to one read or write call; both may do less, and Windows takes an int.
constexpr std::size_t kChunk = std::size_t {1} << 30;

std::string WindowsErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? WideToUtf8(std::wstring_view(text, length)) : std::string();
    ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
        result.pop_back();
    }
    return result.empty() ? "error " + std::to_string(error) : result;
}

// The errno value the C run time gives the system's codes that creating a file meets.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

// The byte a writer locks, far past any data, so its own writes never meet the lock.
OVERLAPPED LockPosition()
{
    OVERLAPPED at = {};
    at.Offset = 0;
    at.OffsetHigh = 0x7fffffff;
    return at;
}

// Whether `path` names the file open as `file`.
bool SameFile(HANDLE file, const std::string& path)
{
    const HANDLE named
        = ::CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a = {};
    BY_HANDLE_FILE_INFORMATION b = {};
    const bool same = ::GetFileInformationByHandle(file, &a) != 0 && ::GetFileInformationByHandle(named, &b) != 0
        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::string_view FolderDelimiters()
{
    return "/\\:";
}

TResolvedPath ResolveLinks(const std::string& path)
{
    return {path, 0};
}

TTargetStatus CheckReplaceTarget(const std::string& target, std::optional<unsigned>, unsigned, TReplacePlan&)
{
    return IsFolder(target) ? TTargetStatus::NotRegular : TTargetStatus::Ok;
}

int OpenNewExclusive(const std::string& path)
{
    // Shared for deletion, as MoveFileEx renames it while it is open; what keeps a remover away is the lock.
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    OVERLAPPED at = LockPosition();
    FILE_STANDARD_INFO standard = {};
    // Waits while a remover holds the lock; a removal it marked in between shows as a pending delete.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) == 0
        || ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) == 0
        || standard.DeletePending) {
        ::CloseHandle(file);
        errno = EEXIST;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
    }
    return fd;
}

bool ApplyPlan(int, const TReplacePlan&)
{
    return true;
}

long long ReadSome(int fd, char* buffer, std::size_t size)
{
    return ::_read(fd, buffer, static_cast<unsigned>(std::min(size, kChunk)));
}

long long WriteSome(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min(size, kChunk)));
}

bool FlushToDisk(int fd)
{
    return ::_commit(fd) == 0;
}

int CloseFile(int fd)
{
    return ::_close(fd);
}

void RemoveFile(const std::string& path)
{
    ::DeleteFileW(WidePath(path).c_str());
}

void RemoveUnlessHeld(const std::string& path)
{
    // Shared in every way, so that a writer's rename of the file goes on while it is open here.
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED at = LockPosition();
    // With the lock, the file is still the one of that name: a writer renames only while it holds the lock.
    // The removal goes through this handle, so it cannot reach another file given the name since.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0
        && SameFile(file, path)) {
        FILE_DISPOSITION_INFO dispose = {};
        dispose.DeleteFile = TRUE;
        ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    ::CloseHandle(file);
}

std::optional<std::string> ReplaceByRename(const std::string& from, const std::string& to)
{
    if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        == 0) {
        return WindowsErrorText(::GetLastError());
    }
    return std::nullopt;
}

void SyncFolder(const std::string&)
{
    // MOVEFILE_WRITE_THROUGH has put the rename on the disk already.
}

void ListFolder(const std::string& folder, const std::function<void(const char* name)>& visit)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(WidePath(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        visit(WideToUtf8(found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

TOpenedFile OpenRegularForReading(const std::string& path)
{
    TOpenedFile result;
    if (IsFolder(path)) {
        result.Status = TOpenStatus::NotRegular;
        return result;
    }
    result.Fd = ::_wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (result.Fd < 0) {
        result.Error = errno;
        return result;
    }
    result.Status = TOpenStatus::Opened;
    return result;
}

} // namespace platform
