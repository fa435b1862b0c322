#pragma once

#include <optional>
#include <string>
#include <string_view>

// Replaces the whole contents of `path` with `bytes` so that a reader sees either the old file or the
// new one, never a part: the bytes go to a temporary file in the same folder, which is flushed to disk
// and then renamed over the target. An existing file keeps its permission bits; a new one gets
// `newFileMode` as it is (the umask does not narrow it), or what a plain create would give (0666 less
// the umask) when none is passed.
// A target that is a symbolic link to a file replaces the file it points to and keeps the link.
// On any failure the temporary file is removed, the old file is left whole and EFileError(errorMessage)
// is thrown.
void ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& errorMessage,
    std::optional<unsigned> newFileMode = std::nullopt);

enum class TReadStatus
{
    Ok,
    Missing, // the file, or a folder on its path, does not exist
    Failed // it exists but cannot be opened or read (no permission, a folder, an I/O error)
};

// Reads the whole file as it is, byte for byte. `bytes` is cleared unless the status is Ok.
TReadStatus ReadFileContents(const std::string& path, std::string& bytes);
