/*
 * Wraps the C runtime's descriptor calls and the Win32 path calls behind one set of file
 * functions. A descriptor from OpenNewExclusive or OpenRegularForReading serves ReadSome,
 * WriteSome and FlushToDisk until CloseFile ends it. Steps with no work here, such as ApplyPlan,
 * simply succeed. Descriptor calls leave their reason in errno, while ReplaceByRename returns it
 * as text.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>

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
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast below and the LocalFree, which accepts null.
    char* text = nullptr;
    const DWORD length
        = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", fit to stand inside a longer message.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
        result.pop_back();
    }
    return result;
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // The failure value has all bits set, so without the first test a missing path would pass as a
    // folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::string_view FolderDelimiters()
{
    return "/\\:";
}

TResolvedPath ResolveLinks(const std::string& path)
{
    return {path, false};
}

TTargetStatus CheckReplaceTarget(const std::string& target, std::optional<unsigned>, unsigned, TReplacePlan&)
{
    // A target that does not exist yet is Ok too, since IsFolder is false for it.
    return IsFolder(target) ? TTargetStatus::NotRegular : TTargetStatus::Ok;
}

int OpenNewExclusive(const std::string& path)
{
    // _O_EXCL makes the call fail when the name exists, so no existing file is overwritten;
    // _O_BINARY keeps line ends unchanged.
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool ApplyPlan(int, const TReplacePlan&)
{
    return true;
}

long long ReadSome(int fd, char* buffer, std::size_t size)
{
    // The cap of 2^30 keeps the count within int, so a larger request comes back short and the
    // caller must loop.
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
    ::DeleteFileA(path.c_str());
}

std::optional<std::string> ReplaceByRename(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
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
    // The folder must be empty or end in a delimiter, because "*" is appended directly.
    // Subfolders, "." and ".." are visited too, and each name is valid only during its visit.
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        visit(found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

TOpenedFile OpenRegularForReading(const std::string& path)
{
    TOpenedFile result;
    // Tested first, so that a folder is reported as NotRegular rather than as an open error.
    if (IsFolder(path)) {
        result.Status = TOpenStatus::NotRegular;
        return result;
    }
    result.Fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (result.Fd < 0) {
        result.Error = errno;
        return result;
    }
    result.Status = TOpenStatus::Opened;
    return result;
}

} // namespace platform
