/*
 * Cuts file bytes into lines and keeps them as a list that is loaded, edited by index and saved
 * whole. LoadFromFile passes the bytes through SplitLines and keeps only each line's text, so the
 * breaks the file had are dropped and SaveToFile ends each line with the platform's own. A file
 * with other breaks, or none at its end, therefore changes on a load and save even when no line
 * was edited.
 */
#include "core/settings/LineFile.h"

#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr char AsciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<TLineSpan> SplitLines(std::string_view bytes)
{
    std::vector<TLineSpan> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // A CR takes a following LF into the same break: "a\r\nb" gives "a" with a two-byte break,
        // then "b". The bound is tested first, so a CR as the last byte is a break of one.
        const std::size_t breakLength = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        lines.push_back({bytes.substr(start, i - start), bytes.substr(i, breakLength)});
        i += breakLength;
        start = i;
    }
    if (start < bytes.size()) {
        lines.push_back({bytes.substr(start), {}});
    }
    return lines;
}

void TLineList::LoadFromFile(const std::string& path)
{
    std::string bytes;
    if (ReadFileContents(path, bytes) != TReadStatus::Ok) {
        throw EFileError("Cannot open file " + path);
    }
    std::vector<std::string> lines;
    for (const TLineSpan& span : SplitLines(bytes)) {
        lines.emplace_back(span.Text);
    }
    // Reached only once the whole file is read and its texts copied out of the local bytes, so an
    // exception before this leaves the old list in place.
    lines_ = std::move(lines);
}

void TLineList::SaveToFile(const std::string& path, std::optional<unsigned> newFileMode) const
{
    std::string bytes;
    std::size_t size = 0;
    for (const std::string& line : lines_) {
        size += line.size() + kPlatformLineBreak.size();
    }
    bytes.reserve(size);
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += kPlatformLineBreak;
    }
    ReplaceFileContents(path, bytes, "Cannot create file " + path, newFileMode);
}

int TLineList::IndexOf(std::string_view line) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (SameTextIgnoringAsciiCase(lines_[i], line)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TLineList::Insert(int index, std::string line)
{
    // With three lines, index 3 passes and appends, while 4 throws before an invalid iterator is
    // formed.
    if (index < 0 || index > Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    lines_.insert(lines_.begin() + index, std::move(line));
}

void TLineList::Delete(int index)
{
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    lines_.erase(lines_.begin() + index);
}

int TLineList::Count() const
{
    return static_cast<int>(lines_.size());
}
