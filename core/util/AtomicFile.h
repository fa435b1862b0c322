#pragma once

#include "core/util/Errors.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Replaces the whole contents of `path` with `bytes` so that a reader sees either the old file or the
// new one, never a part: the bytes go to a temporary file in the same folder, which is flushed to disk
// and then renamed over the target. An existing file keeps its permission bits; a new one gets
// `newFileMode` as it is (the umask does not narrow it), or what a plain create would give (0666 less
// the umask) when none is passed.
// A target that is a symbolic link to a file replaces the file it points to and keeps the link.
// A link that points nowhere yet is followed too: the file it names is created. A link that another user
// planted in a shared folder is not followed (see platform::ResolveLinks), and nothing is written.
// `dropModeBits` are taken off the mode the file ends with, an existing file's included (077 keeps a file
// that holds passwords away from group and others).
// Only a regular file is replaced: anything else at the target (a device, a FIFO, a socket, a folder) and
// a file the user may not write are left alone. On any failure the temporary file is removed, the old
// file is left whole and EFileError is thrown with `errorMessage` and the reason in brackets after it:
// "Unable to write to x (No space left on device)".
void ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& errorMessage,
    std::optional<unsigned> newFileMode = std::nullopt, unsigned dropModeBits = 0);

// Removes what a replacement of `path` that was killed half-way left beside the file it writes; the
// temporary file of a replacement under way, in this process or another, stays.
void RemoveStaleTemporaries(const std::string& path);

enum class TReadStatus
{
    Ok,
    Missing, // the file, or a folder on its path, does not exist
    NotRegular, // something else than a regular file is there (a folder, a device, a FIFO); not opened
    Failed // it exists but cannot be opened or read (no permission, an I/O error)
};

// Reads the whole file as it is, byte for byte, or its first `limit` bytes; links are followed as for
// ReplaceFileContents (a refused one fails with platform::kLinkNotFollowed). `bytes` is cleared unless the
// status is Ok; `osError`, when given, gets the errno of a failure (0 otherwise). A device or a FIFO is
// never opened, so reading one can neither block nor have an effect on it.
TReadStatus ReadFileContents(const std::string& path, std::string& bytes, int* osError = nullptr,
    std::size_t limit = static_cast<std::size_t>(-1));
