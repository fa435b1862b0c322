#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The file operations of the atomic file replacement and the file reader. Descriptors are the C run
// time's; a failure leaves its code in errno unless a function says otherwise.
namespace platform {

// The characters that end a folder in a path: "/\\:" on Windows (the drive too), "/" elsewhere.
std::string_view FolderDelimiters();

// The error code of a path that leads through a link this program will not follow (see ResolveLinks);
// no errno value of any system has it.
constexpr int kLinkNotFollowed = -4001;

struct TResolvedPath
{
    std::string Path; // the name with no link in it, as far as the path exists
    // kLinkNotFollowed for a link on the way that was refused, ELOOP for more links in a row than the
    // system follows; Path is then what was reached.
    int Error = 0;
};

// The name a read or a replacement uses. POSIX follows symbolic links itself, in any folder of the path and
// also one that points nowhere yet, as the system would; a link in a sticky folder that everyone may write
// is followed only when it belongs to this user or to the folder's owner, the rule of Linux's
// fs.protected_symlinks: otherwise another user could aim a name there at any of our files. Windows takes
// the path as it is.
TResolvedPath ResolveLinks(const std::string& path);

// What a replacement of an existing or a new file must keep or set.
struct TReplacePlan
{
    bool Exists = false;
    unsigned long long Owner = 0;
    unsigned long long Group = 0;
    unsigned Mode = 0;
};

enum class TTargetStatus
{
    Ok,
    NotRegular, // a folder, a device, a FIFO or a socket is there
    Failed // errno says why
};

// Looks at the file a replacement is about to take the place of. POSIX: it must be a regular file the user
// may write; the plan gets its owner and mode, or for a new file `newFileMode` as it is, else 0666 less the
// umask, and `dropModeBits` taken off. Windows keeps no POSIX mode (the new file takes the folder's
// inherited access rights); only a folder is refused.
TTargetStatus CheckReplaceTarget(
    const std::string& target, std::optional<unsigned> newFileMode, unsigned dropModeBits, TReplacePlan& plan);

// Creates a file that must not exist yet, for writing, kept from child processes; -1 on failure. The file
// is locked until its descriptor is closed, so that RemoveUnlessHeld leaves it alone; should another
// process take it away before the lock holds, errno is EEXIST, as for a name in use.
int OpenNewExclusive(const std::string& path);

// Gives the written file the plan's owner (where allowed; failing that it stays ours) and mode; true on
// Windows, which has neither.
bool ApplyPlan(int fd, const TReplacePlan& plan);

// One read or write call, which may do less than asked; negative on failure.
long long ReadSome(int fd, char* buffer, std::size_t size);
long long WriteSome(int fd, const char* data, std::size_t size);

bool FlushToDisk(int fd);

// 0 or the C run time's failure; a descriptor is never left open, also when close is interrupted.
int CloseFile(int fd);

void RemoveFile(const std::string& path);

// Removes the file unless a live process holds it open through OpenNewExclusive; a file whose lock cannot
// be taken, for whatever reason, stays.
void RemoveUnlessHeld(const std::string& path);

// Puts `from` in the place of `to` in one step, `to` replaced when it exists; `from` may be open still, as
// made by OpenNewExclusive. Nothing on success, else the system's reason.
std::optional<std::string> ReplaceByRename(const std::string& from, const std::string& to);

// Makes a rename in `folder` (empty: the current one) durable where the rename itself does not; failure
// is ignored, as the data is safe already.
void SyncFolder(const std::string& folder);

// Calls `visit` with the name of every entry of `folder` (empty: the current one); nothing when it cannot
// be read.
void ListFolder(const std::string& folder, const std::function<void(const char* name)>& visit);

enum class TOpenStatus
{
    Opened,
    NotRegular, // not opened
    Failed // `Error` says why
};

struct TOpenedFile
{
    TOpenStatus Status = TOpenStatus::Failed;
    int Fd = -1;
    int Error = 0;
    std::size_t Size = 0; // what the file held when opened, where the system tells; else 0
};

// Opens a regular file for reading without ever waiting, kept from child processes; links are followed as
// ResolveLinks does (`Error` kLinkNotFollowed where it refuses). POSIX looks before it opens, as opening a
// FIFO waits for a writer and opening a device may act on it, and again after.
TOpenedFile OpenRegularForReading(const std::string& path);

} // namespace platform
