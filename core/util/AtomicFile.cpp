#include "core/util/AtomicFile.h"

#include "core/util/Errors.h"

#include "os/FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const long long written = platform::WriteSome(fd, bytes.data(), bytes.size());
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
    const auto pos = path.find_last_of(platform::FolderDelimiters());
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

[[noreturn]] void Fail(const std::string& errorMessage, const std::string& reason)
{
    throw EFileError(errorMessage + " (" + reason + ")");
}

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
    const platform::TResolvedPath resolved = platform::ResolveLinks(path);
    if (resolved.Error != 0) {
        Fail(errorMessage, OsErrorText(resolved.Error));
    }
    const std::string& target = resolved.Path;
    platform::TReplacePlan plan;
    switch (platform::CheckReplaceTarget(target, newFileMode, dropModeBits, plan)) {
    case platform::TTargetStatus::Ok:
        break;
    case platform::TTargetStatus::NotRegular:
        Fail(errorMessage, target + " is not a regular file");
    case platform::TTargetStatus::Failed:
        Fail(errorMessage, OsErrorText(errno));
    }

    std::string temporary;
    int fd = -1;
    for (std::uint64_t attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target, attempt);
        fd = platform::OpenNewExclusive(temporary);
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
    const bool ok = step(WriteAll(fd, bytes)) && step(platform::FlushToDisk(fd)) && step(platform::ApplyPlan(fd, plan));

    // The file stays open, and so locked, until it has its final name: a second instance that starts
    // meanwhile takes it for a killed save's leftover otherwise.
    const std::optional<std::string> reason
        = ok ? platform::ReplaceByRename(temporary, target) : std::optional(OsErrorText(error));
    if (reason) {
        platform::RemoveFile(temporary);
        platform::CloseFile(fd);
        Fail(errorMessage, *reason);
    }
    // The bytes reached the disk before the rename; a failing close cannot take them back.
    platform::CloseFile(fd);
    platform::SyncFolder(FolderOf(target));
}

void RemoveStaleTemporaries(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    const platform::TResolvedPath resolved = platform::ResolveLinks(path);
    if (resolved.Error != 0) {
        return;
    }
    const std::string folder = FolderOf(resolved.Path);
    const std::string name = resolved.Path.substr(folder.size());
    platform::ListFolder(folder, [&](const char* entry) {
        // Another instance's save in progress holds its temporary file.
        if (IsTemporaryNameOf(entry, name)) {
            platform::RemoveUnlessHeld(folder + entry);
        }
    });
}

TReadStatus ReadFileContents(const std::string& path, std::string& bytes, int* osError, std::size_t limit)
{
    bytes.clear();
    int unused = 0;
    int& error = osError != nullptr ? *osError : unused;
    error = 0;
    const platform::TOpenedFile file = platform::OpenRegularForReading(path);
    if (file.Status == platform::TOpenStatus::NotRegular) {
        return TReadStatus::NotRegular;
    }
    if (file.Status == platform::TOpenStatus::Failed) {
        error = file.Error;
        return file.Error == ENOENT || file.Error == ENOTDIR ? TReadStatus::Missing : TReadStatus::Failed;
    }
    const int fd = file.Fd;
    // Read straight into the result: a large file then takes one read call, not thousands of small ones.
    bytes.resize(std::min(file.Size, limit - 1) + 1);
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == bytes.size()) {
            bytes.resize(std::min(bytes.size() * 2 + 65536, limit));
        }
        const long long got = platform::ReadSome(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            platform::CloseFile(fd);
            bytes.clear();
            error = code;
            return TReadStatus::Failed;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    platform::CloseFile(fd);
    bytes.resize(filled);
    return TReadStatus::Ok;
}
