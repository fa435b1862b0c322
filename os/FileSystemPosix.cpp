#include "os/FileSystem.h"

#include "os/Runtime.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// The largest piece handed to one read or write call, as on Windows, which takes an int.
constexpr std::size_t kChunk = std::size_t {1} << 30;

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

// The names between the slashes, empty ones left out.
std::deque<std::string> NamesOf(std::string_view path)
{
    std::deque<std::string> names;
    while (!path.empty()) {
        const auto end = std::min(path.find('/'), path.size());
        if (end > 0) {
            names.emplace_back(path.substr(0, end));
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return names;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!path.empty() && !path.ends_with('/')) {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

} // namespace

std::string_view FolderDelimiters()
{
    return "/";
}

TResolvedPath ResolveLinks(const std::string& path)
{
    // `done` holds no link: each of its names was looked at, so ".." after it means what it says.
    std::string done = path.starts_with('/') ? "/" : "";
    std::deque<std::string> pending = NamesOf(path);
    int hops = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        const std::string next = Joined(done, name);
        struct stat link = {};
        if (name == "." || name == ".." || ::lstat(next.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            done = next;
            continue;
        }
        // As many hops as the system itself follows before it gives up.
        if (++hops > 40) {
            return {next, ELOOP};
        }
        struct stat folder = {};
        if (::stat(done.empty() ? "." : done.c_str(), &folder) != 0) {
            done = next;
            continue;
        }
        const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
        if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            return {next, kLinkNotFollowed};
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            done = next;
            continue;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.starts_with('/')) {
            done.assign(1, '/');
        }
        std::deque<std::string> names = NamesOf(target);
        pending.insert(pending.begin(), names.begin(), names.end());
    }
    return {done, 0};
}

TTargetStatus CheckReplaceTarget(
    const std::string& target, std::optional<unsigned> newFileMode, unsigned dropModeBits, TReplacePlan& plan)
{
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        return TTargetStatus::Failed;
    }
    // rename() would put a plain file in place of a device, a FIFO or a socket, and may replace an empty
    // folder: none of them is the file that was meant.
    if (exists && !S_ISREG(existing.st_mode)) {
        return TTargetStatus::NotRegular;
    }
    // The rename needs only the folder's write permission; a file the user made read-only stays so.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return TTargetStatus::Failed;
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
    plan.Exists = exists;
    plan.Owner = exists ? existing.st_uid : 0;
    plan.Group = exists ? existing.st_gid : 0;
    plan.Mode = finalMode;
    return TTargetStatus::Ok;
}

int OpenNewExclusive(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fd;
    }
    // flock, not fcntl: its lock belongs to this descriptor, so closing another one of this process for
    // the same file keeps it. Where the file system has no locks the remover cannot lock either and leaves
    // the file alone.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // Between the create and the lock a remover may have locked and removed the new file.
    struct stat opened = {};
    struct stat named = {};
    if (rc == 0
        && (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

bool ApplyPlan(int fd, const TReplacePlan& plan)
{
    if (plan.Exists) {
        // Keeps the owner when we may (root editing a user's file); failing that the file is ours.
        const auto owner = static_cast<uid_t>(plan.Owner);
        const auto group = static_cast<gid_t>(plan.Group);
        if (owner != ::geteuid() || group != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, owner, group);
        }
    }
    // After fchown, which may clear set-id bits.
    return ::fchmod(fd, static_cast<mode_t>(plan.Mode)) == 0;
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

void RemoveUnlessHeld(const std::string& path)
{
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) {
        // The writer gives its temporary the target's mode before the rename, which may lack read access.
        fd = ::open(path.c_str(), O_WRONLY | flags);
    }
    if (fd < 0) {
        return;
    }
    struct stat opened = {};
    struct stat named = {};
    // Holding the lock, the name is still the file that was locked: a writer renames only while it holds
    // the lock itself.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
        && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

std::optional<std::string> ReplaceByRename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return ErrnoText(errno != 0 ? errno : EIO);
    }
    return std::nullopt;
}

void SyncFolder(const std::string& folder)
{
    // The rename itself reaches the disk only with the folder.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void ListFolder(const std::string& folder, const std::function<void(const char* name)>& visit)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        visit(entry->d_name);
    }
    ::closedir(dir);
}

TOpenedFile OpenRegularForReading(const std::string& path)
{
    TOpenedFile result;
    const TResolvedPath resolved = ResolveLinks(path);
    if (resolved.Error != 0) {
        result.Error = resolved.Error;
        return result;
    }
    struct stat info = {};
    if (::stat(resolved.Path.c_str(), &info) != 0) {
        result.Error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.Status = TOpenStatus::NotRegular;
        return result;
    }
    int fd;
    do {
        // Never waits, whatever turns out to be there; a regular file reads the same either way. A link put
        // there meanwhile is not followed.
        fd = ::open(resolved.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.Error = errno;
        return result;
    }
    // Something else may have been put there in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CloseFile(fd);
        result.Status = TOpenStatus::NotRegular;
        return result;
    }
    result.Status = TOpenStatus::Opened;
    result.Fd = fd;
    result.Size = static_cast<std::size_t>(info.st_size);
    return result;
}

} // namespace platform
