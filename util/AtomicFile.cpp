#include "util/AtomicFile.h"

#include "util/Errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// A link to a file is followed so the link itself survives; a dangling one is replaced like a file.
std::string ResolveTarget(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
#endif
}

} // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& errorMessage,
    std::optional<unsigned> newFileMode)
{
    if (path.empty()) {
        throw EFileError(errorMessage);
    }
    const std::string target = ResolveTarget(path);

#ifdef _WIN32
    // Windows keeps no POSIX mode: the new file takes the folder's inherited access rights.
    (void)newFileMode;
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw EFileError(errorMessage);
    }
#else
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // rename() may replace an empty folder on some systems; a folder is never the file that was meant.
    if (exists && S_ISDIR(existing.st_mode)) {
        throw EFileError(errorMessage);
    }
    mode_t finalMode = 0;
    if (exists) {
        finalMode = existing.st_mode & 07777;
    } else if (newFileMode) {
        finalMode = static_cast<mode_t>(*newFileMode & 07777U);
    } else {
        finalMode = static_cast<mode_t>(0666 & ~CurrentUmask());
    }
#endif

    std::string temporary;
    int fd = -1;
    for (std::uint64_t attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target, attempt);
        fd = OpenNewExclusive(temporary);
        if (fd < 0 && errno != EEXIST) {
            throw EFileError(errorMessage);
        }
    }
    if (fd < 0) {
        throw EFileError(errorMessage);
    }

    bool ok = WriteAll(fd, bytes) && FlushToDisk(fd);
#ifndef _WIN32
    if (ok && exists) {
        // Keeps the owner when we may (root editing a user's file); failing that the file is ours.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
    }
    // After fchown, which may clear set-id bits.
    ok = ok && ::fchmod(fd, finalMode) == 0;
#endif
    ok = CloseFile(fd) == 0 && ok;

#ifdef _WIN32
    ok = ok
        && ::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
#endif
    if (!ok) {
        RemoveFile(temporary);
        throw EFileError(errorMessage);
    }

#ifndef _WIN32
    // The rename itself reaches the disk only with the folder; the data is safe already, so failure is ignored.
    const std::string folder = FolderOf(target);
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
#endif
}

TReadStatus ReadFileContents(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? TReadStatus::Missing : TReadStatus::Failed;
    }
    std::array<char, 65536> buffer {};
    for (;;) {
        const long long got = ReadSome(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            CloseFile(fd);
            bytes.clear();
            return TReadStatus::Failed;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    CloseFile(fd);
    return TReadStatus::Ok;
}
