#include "settings/IniFile.h"

#include "settings/LineFile.h"
#include "util/AtomicFile.h"
#include "util/Errors.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace {

// What the profile functions return at most with the usual 1024-byte buffer.
constexpr std::size_t kMaxValueLength = 1023;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Two writes from this program must not both read the old file and lose one change.
std::mutex& WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view Trim(std::string_view s) noexcept
{
    s = TrimLeft(s);
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The trimmed section name when the line is a header; a "[" without a "]" is no header.
std::optional<std::string_view> SectionName(std::string_view line) noexcept
{
    line = TrimLeft(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

struct TEntry
{
    std::string_view Key; // trimmed
    std::string_view RawValue; // everything after the first "="
};

// Only meaningful for a line that is not a section header.
std::optional<TEntry> EntryOf(std::string_view line) noexcept
{
    const std::string_view rest = TrimLeft(line);
    if (!rest.empty() && rest.front() == ';') {
        return std::nullopt;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return TEntry {Trim(line.substr(0, equals)), line.substr(equals + 1)};
}

std::string CleanValue(std::string_view raw)
{
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kMaxValueLength));
}

struct TLookup
{
    std::size_t Header = kNone; // the first matching section's header line
    std::size_t Entry = kNone; // the key's first entry in it
    std::size_t LastEntry = kNone; // the section's last entry line of any key
};

TLookup Find(const std::vector<TLineSpan>& lines, std::string_view section, std::string_view key)
{
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    TLookup found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].Text);
        if (name && SameTextIgnoringAsciiCase(*name, wantedSection)) {
            found.Header = i;
            break;
        }
    }
    if (found.Header == kNone) {
        return found;
    }
    for (std::size_t i = found.Header + 1; i < lines.size() && !SectionName(lines[i].Text); ++i) {
        if (const auto entry = EntryOf(lines[i].Text)) {
            found.LastEntry = i;
            if (found.Entry == kNone && SameTextIgnoringAsciiCase(entry->Key, wantedKey)) {
                found.Entry = i;
            }
        }
    }
    return found;
}

// A line that gets a new line after it needs a break even when it was the unbroken last one.
std::string_view BreakBeforeNewLine(const TLineSpan& line) noexcept
{
    return line.Break.empty() ? kPlatformLineBreak : line.Break;
}

} // namespace

std::string IniRead(const std::string& file, std::string_view section, std::string_view key, std::string_view def)
{
    std::string bytes;
    if (ReadFileContents(file, bytes) != TReadStatus::Ok) {
        return std::string(def);
    }
    const std::vector<TLineSpan> lines = SplitLines(bytes);
    const TLookup found = Find(lines, section, key);
    if (found.Entry == kNone) {
        return std::string(def);
    }
    return CleanValue(EntryOf(lines[found.Entry].Text)->RawValue);
}

// The file is rebuilt from the spans of the old bytes, so every line not touched keeps its text and its
// own break, mixed endings included; only added lines use the platform's break.
void IniWrite(const std::string& file, std::string_view section, std::string_view key, std::string_view value,
    std::optional<unsigned> newFileMode)
{
    const std::string errorMessage = "Unable to write to " + file;
    const std::lock_guard lock(WriteMutex());

    std::string bytes;
    // A file that exists but cannot be read is not replaced by one holding only the new entry.
    if (ReadFileContents(file, bytes) == TReadStatus::Failed) {
        throw EFileError(errorMessage);
    }
    const std::vector<TLineSpan> lines = SplitLines(bytes);
    const TLookup found = Find(lines, section, key);

    std::string entryLine;
    entryLine.reserve(key.size() + 1 + value.size());
    entryLine.append(key).append("=").append(value);

    std::string out;
    out.reserve(bytes.size() + entryLine.size() + section.size() + 8);
    if (found.Entry != kNone) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.append(i == found.Entry ? std::string_view(entryLine) : lines[i].Text).append(lines[i].Break);
        }
    } else if (found.Header != kNone) {
        const std::size_t after = found.LastEntry != kNone ? found.LastEntry : found.Header;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.append(lines[i].Text);
            if (i == after) {
                out.append(BreakBeforeNewLine(lines[i])).append(entryLine).append(kPlatformLineBreak);
            } else {
                out.append(lines[i].Break);
            }
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.append(lines[i].Text).append(i + 1 == lines.size() ? BreakBeforeNewLine(lines[i]) : lines[i].Break);
        }
        out.append("[").append(section).append("]").append(kPlatformLineBreak);
        out.append(entryLine).append(kPlatformLineBreak);
    }
    ReplaceFileContents(file, out, errorMessage, newFileMode);
}

void IniDelete(const std::string& file, std::string_view section, std::string_view key)
{
    const std::lock_guard lock(WriteMutex());
    std::string bytes;
    if (ReadFileContents(file, bytes) != TReadStatus::Ok) {
        return;
    }
    const std::vector<TLineSpan> lines = SplitLines(bytes);
    const TLookup found = Find(lines, section, key);
    if (found.Entry == kNone) {
        return;
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == found.Entry) {
            continue;
        }
        out.append(lines[i].Text);
        // A lone CR would join the LF of an empty line that follows the removed one into one break and
        // lose that line; it becomes CR LF, which keeps both.
        const std::size_t next = found.Entry + 1;
        const bool joinsNext = i + 1 == found.Entry && lines[i].Break == "\r" && next < lines.size()
            && lines[next].Text.empty() && lines[next].Break.starts_with('\n');
        out.append(joinsNext ? std::string_view("\r\n") : lines[i].Break);
    }
    try {
        ReplaceFileContents(file, out, "Unable to write to " + file);
    } catch (const EFileError&) {
        // Deleting is best effort, as with the profile functions: the old file stays as it was.
    }
}
