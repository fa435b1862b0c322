#include "util/AtomicFile.h"

#include "util/Errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The largest piece handed to one read or write call; both may do less, and Windows takes an int.
constexpr std::size_t kChunk = std::size_t {1} << 30;

#ifdef _WIN32
int OpenForReading(const std::string& path)
{
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int OpenNewExclusive(const std::string& path)
{
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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
    ::DeleteFileA(path.c_str());
}
#else
int OpenForReading(const std::string& path)
{
    int fd;
    do {
        // Never waits, whatever turns out to be there; a regular file reads the same either way.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
int OpenNewExclusive(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
long long ReadSome(int fd, char* buffer, std::size_t size)
{
    return ::read(fd, buffer, std::min(size, kChunk));
}
long long WriteSome(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, std::min(size, kChunk));
}
bool FlushToDisk(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}
int CloseFile(int fd)
{
    // Linux frees the descriptor even when close reports EINTR, so it must not be closed again.
    const int rc = ::close(fd);
    return rc != 0 && errno == EINTR ? 0 : rc;
}
void RemoveFile(const std::string& path)
{
    ::unlink(path.c_str());
}

// What a plain create would leave off the mode. umask() can only be read by setting it, so Linux's own
// report comes first; the fallback sets 077 for the moment, which can only make a file another thread
// creates meanwhile stricter, never looser.
mode_t CurrentUmask()
{
#ifdef __linux__
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        std::array<char, 256> line {};
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line.data(), static_cast<int>(line.size()), status)) {
            found = std::sscanf(line.data(), "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return static_cast<mode_t>(mask & 0777U);
        }
    }
#endif
    static std::mutex umaskMutex;
    const std::lock_guard lock(umaskMutex);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask & 0777;
}
#endif

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const long long written = WriteSome(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The folder part of a path with its last separator, empty when the path names a file in the current folder.
std::string FolderOf(const std::string& path)
{
#ifdef _WIN32
    const auto pos = path.find_last_of("/\\:");
#else
    const auto pos = path.find_last_of('/');
#endif
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// A name next to the target that no other writer will pick; the target's own name is shortened so the
// result stays within the usual 255-byte limit of a name.
std::string TemporaryNameFor(const std::string& target, std::uint64_t attempt)
{
    static std::mutex generatorMutex;
    static std::mt19937_64 generator {std::random_device {}()};
    std::uint64_t random;
    {
        const std::lock_guard lock(generatorMutex);
        random = generator();
    }
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(folder.size(), 100);
    std::array<char, 40> suffix {};
    std::snprintf(suffix.data(), suffix.size(), ".%016llx%02llx.tmp", static_cast<unsigned long long>(random),
        static_cast<unsigned long long>(attempt & 0xff));
    return folder + "." + name + suffix.data();
}

// The name a replacement writes: links are followed, also one that points nowhere yet, so that the link
// itself survives and the file it names is what changes.
std::string ResolveTarget(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    std::string current = path;
    // As many hops as the system itself follows before it gives up with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info = {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            return current;
        }
        target.resize(static_cast<std::size_t>(length));
        current = target.starts_with('/') ? target : FolderOf(current) + target;
    }
    return current;
#endif
}

[[noreturn]] void Fail(const std::string& errorMessage, const std::string& reason)
{
    throw EFileError(errorMessage + " (" + reason + ")");
}

#ifdef _WIN32
std::string WindowsErrorText(DWORD error)
{
    char* text = nullptr;
    const DWORD length
        = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
        result.pop_back();
    }
    return result;
}
#endif

// The temporary names TemporaryNameFor gives for a target of this name: "." name "." 18 hex digits ".tmp".
bool IsTemporaryNameOf(const std::string& candidate, const std::string& name)
{
    const std::string prefix = "." + name.substr(0, 100) + ".";
    constexpr std::size_t kDigits = 18;
    if (candidate.size() != prefix.size() + kDigits + 4 || !candidate.starts_with(prefix)
        || !candidate.ends_with(".tmp")) {
        return false;
    }
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end() - 4,
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& errorMessage,
    std::optional<unsigned> newFileMode, unsigned dropModeBits)
{
    if (path.empty()) {
        Fail(errorMessage, OsErrorText(ENOENT));
    }
    const std::string target = ResolveTarget(path);
    const std::string notRegular = target + " is not a regular file";

#ifdef _WIN32
    // Windows keeps no POSIX mode: the new file takes the folder's inherited access rights.
    (void)newFileMode;
    (void)dropModeBits;
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail(errorMessage, notRegular);
    }
#else
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        Fail(errorMessage, OsErrorText(errno));
    }
    // rename() would put a plain file in place of a device, a FIFO or a socket, and may replace an empty
    // folder: none of them is the file that was meant.
    if (exists && !S_ISREG(existing.st_mode)) {
        Fail(errorMessage, notRegular);
    }
    // The rename needs only the folder's write permission; a file the user made read-only stays so.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        Fail(errorMessage, OsErrorText(errno));
    }
    mode_t finalMode = 0;
    if (exists) {
        finalMode = existing.st_mode & 07777;
    } else if (newFileMode) {
        finalMode = static_cast<mode_t>(*newFileMode & 07777U);
    } else {
        finalMode = static_cast<mode_t>(0666 & ~CurrentUmask());
    }
    finalMode &= static_cast<mode_t>(~dropModeBits & 07777U);
#endif

    std::string temporary;
    int fd = -1;
    for (std::uint64_t attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target, attempt);
        fd = OpenNewExclusive(temporary);
        if (fd < 0 && errno != EEXIST) {
            Fail(errorMessage, OsErrorText(errno));
        }
    }
    if (fd < 0) {
        Fail(errorMessage, OsErrorText(EEXIST));
    }

    int error = 0;
    const auto step = [&error](bool ok) {
        if (!ok && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        return ok;
    };
    errno = 0;
    bool ok = step(WriteAll(fd, bytes)) && step(FlushToDisk(fd));
#ifndef _WIN32
    if (ok && exists) {
        // Keeps the owner when we may (root editing a user's file); failing that the file is ours.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
    }
    // After fchown, which may clear set-id bits.
    ok = ok && step(::fchmod(fd, finalMode) == 0);
#endif
    ok = step(CloseFile(fd) == 0) && ok;

#ifdef _WIN32
    std::string windowsReason;
    if (ok
        && ::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        windowsReason = WindowsErrorText(::GetLastError());
        ok = false;
    }
    if (!ok) {
        RemoveFile(temporary);
        Fail(errorMessage, windowsReason.empty() ? OsErrorText(error) : windowsReason);
    }
#else
    ok = ok && step(::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        RemoveFile(temporary);
        Fail(errorMessage, OsErrorText(error));
    }

    // The rename itself reaches the disk only with the folder; the data is safe already, so failure is ignored.
    const std::string folder = FolderOf(target);
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
#endif
}

void RemoveStaleTemporaries(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(folder.size());
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (IsTemporaryNameOf(found.cFileName, name)) {
            RemoveFile(folder + found.cFileName);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
#else
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryNameOf(entry->d_name, name)) {
            RemoveFile(folder + entry->d_name);
        }
    }
    ::closedir(dir);
#endif
}

TReadStatus ReadFileContents(const std::string& path, std::string& bytes, int* osError, std::size_t limit)
{
    bytes.clear();
    int unused = 0;
    int& error = osError != nullptr ? *osError : unused;
    error = 0;
    const auto failed = [&error](int code) {
        error = code;
        return code == ENOENT || code == ENOTDIR ? TReadStatus::Missing : TReadStatus::Failed;
    };
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return TReadStatus::NotRegular;
    }
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return failed(errno);
    }
    std::size_t expected = 0;
#else
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device may act on it.
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) {
        return failed(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return TReadStatus::NotRegular;
    }
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return failed(errno);
    }
    // Something else may have been put there in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CloseFile(fd);
        return TReadStatus::NotRegular;
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
#endif
    // Read straight into the result: a large file then takes one read call, not thousands of small ones.
    bytes.resize(std::min(expected, limit - 1) + 1);
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == bytes.size()) {
            bytes.resize(std::min(bytes.size() * 2 + 65536, limit));
        }
        const long long got = ReadSome(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            CloseFile(fd);
            bytes.clear();
            error = code;
            return TReadStatus::Failed;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    CloseFile(fd);
    bytes.resize(filled);
    return TReadStatus::Ok;
}
