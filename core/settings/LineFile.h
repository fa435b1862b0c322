#pragma once

#include "os/Runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The line break that new lines get: "\r\n" on Windows, "\n" elsewhere.
inline const std::string_view& kPlatformLineBreak = platform::kLineBreak;

// True when both texts are equal with ASCII letters compared without case; other bytes must match exactly.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// One line of a file as it lies in the bytes: its text and the break that ended it ("\r\n", "\r", "\n",
// or empty for a last line that has none). Both views point into the bytes that were split.
struct TLineSpan
{
    std::string_view Text;
    std::string_view Break;
};

// Splits at CR, LF or CR LF, each one break. A last line without a break is a line; bytes that end in a
// break give no empty line after it, and no bytes give no lines. Every other byte, NUL included, stays in
// its line.
std::vector<TLineSpan> SplitLines(std::string_view bytes);

// A file as a list of lines, read and written whole.
class TLineList final
{
public:
    // Replaces the lines with those of the file; EFileError("Cannot open file <path>") when it is missing
    // or cannot be read, and the lines are then left as they were.
    void LoadFromFile(const std::string& path);
    // Writes each line followed by the platform's line break, replacing the file atomically (see
    // ReplaceFileContents); EFileError("Cannot create file <path>") on failure, the old file whole.
    void SaveToFile(const std::string& path, std::optional<unsigned> newFileMode = std::nullopt) const;

    // The index of the first line equal to `line` as a whole, ASCII letters without case; -1 if none.
    int IndexOf(std::string_view line) const;
    // Inserts before `index` (Count() appends); std::out_of_range outside 0..Count().
    void Insert(int index, std::string line);
    // std::out_of_range outside 0..Count()-1.
    void Delete(int index);

    std::vector<std::string>& Lines() { return lines_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    int Count() const;

private:
    std::vector<std::string> lines_;
};
