/*
 * Keeps an INI file as a list of lines and answers each lookup by scanning them anew, so there is
 * no index to update when lines move. Parse fills the list, Bytes joins it again, and lines that
 * were not edited keep their text and break. Read, Write and Delete share Find, which returns line
 * positions; these hold only until the next insertion or removal. The rules given at construction
 * decide on comments, key matching, duplicates and value cleaning.
 */
#include "core/settings/IniDocument.h"

#include "core/settings/LineFile.h"

#include <stdexcept>
#include <utility>

namespace {

// What the profile functions return at most with the usual 1024-byte buffer.
constexpr std::size_t kMaxValueLength = 1023;

constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// Wget trims with the C locale's isspace; a line holds no CR or LF.
constexpr bool IsWgetSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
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

std::string_view TrimWget(std::string_view s) noexcept
{
    while (!s.empty() && IsWgetSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsWgetSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

constexpr char AsciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The trimmed section name when the line is a header; a "[" without a "]" is no header.
std::optional<std::string_view> SectionName(std::string_view line) noexcept
{
    line = TrimLeft(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    // The first "]" closes the name, so "[a]b]" is section "a".
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

// Whether two command names are one for Wget: "_" and "-" left out, letters in one case.
bool SameWgetName(std::string_view a, std::string_view b) noexcept
{
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && (a[i] == '_' || a[i] == '-')) {
            ++i;
        }
        while (j < b.size() && (b[j] == '_' || b[j] == '-')) {
            ++j;
        }
        // Separators were skipped just before, so trailing ones do not count; the names match only
        // if both have run out here. "dir_prefix" and "DirPrefix" are one name.
        if (i == a.size() || j == b.size()) {
            return i == a.size() && j == b.size();
        }
        if (AsciiLower(a[i]) != AsciiLower(b[j])) {
            return false;
        }
        ++i;
        ++j;
    }
}

// Takes a number because TBreak is private to the class. The cases follow that enum's order (None
// 0, Lf 1, Cr 2, CrLf 3) and must change with it.
std::string_view BreakText(std::uint8_t kind) noexcept
{
    switch (kind) {
    case 1:
        return "\n";
    case 2:
        return "\r";
    case 3:
        return "\r\n";
    default:
        return {};
    }
}

} // namespace

TIniDocument::TIniDocument(TIniRules rules)
    : rules_(rules)
{
}

TReadStatus TIniDocument::Load(const std::string& path, int* osError)
{
    std::string bytes;
    const TReadStatus status = ReadFileContents(path, bytes, osError);
    // Runs whatever the status, so the lines of an earlier load do not outlive a failed one.
    Parse(bytes);
    return status;
}

void TIniDocument::Parse(std::string_view bytes)
{
    // Filled aside and moved in at the end: if an allocation throws midway, the document keeps its
    // old lines.
    std::vector<TLine> lines;
    for (const TLineSpan& span : SplitLines(bytes)) {
        TBreak kind = TBreak::None;
        if (span.Break == "\n") {
            kind = TBreak::Lf;
        } else if (span.Break == "\r") {
            kind = TBreak::Cr;
        } else if (span.Break == "\r\n") {
            kind = TBreak::CrLf;
        }
        lines.push_back({std::string(span.Text), kind});
    }
    lines_ = std::move(lines);
}

std::string TIniDocument::Bytes() const
{
    std::size_t size = 0;
    for (const TLine& line : lines_) {
        // Two bytes is the longest break, so the reserved size is enough for the whole text.
        size += line.Text.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const TLine& line : lines_) {
        out.append(line.Text).append(BreakText(static_cast<std::uint8_t>(line.Break)));
    }
    return out;
}

void TIniDocument::Save(const std::string& path, const std::string& errorMessage, std::optional<unsigned> newFileMode,
    unsigned dropModeBits) const
{
    ReplaceFileContents(path, Bytes(), errorMessage, newFileMode, dropModeBits);
}

bool TIniDocument::KeysMatch(std::string_view a, std::string_view b) const
{
    if (rules_ == TIniRules::Profile) {
        return SameTextIgnoringAsciiCase(a, b);
    }
    return SameWgetName(a, b);
}

bool TIniDocument::IsComment(std::string_view line) const
{
    const std::string_view rest = TrimLeft(line);
    // Under the profile rules "#" is ordinary text, so "#a=b" is an entry with the key "#a".
    return !rest.empty() && (rest.front() == ';' || (rules_ == TIniRules::Wget && rest.front() == '#'));
}

std::string TIniDocument::CleanValue(std::string_view raw) const
{
    if (rules_ == TIniRules::Wget) {
        return std::string(TrimWget(raw));
    }
    std::string_view value = Trim(raw);
    // Two characters at least, so that a lone quote is not taken for a pair; only the outer pair
    // goes, and a second one inside it stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // Cut after the quotes are gone, so they do not count towards the limit.
    return std::string(value.substr(0, kMaxValueLength));
}

std::size_t TIniDocument::FindSection(std::string_view section) const
{
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].Text);
        if (name && SameTextIgnoringAsciiCase(*name, wanted)) {
            return i;
        }
    }
    return npos;
}

TIniDocument::TLookup TIniDocument::Find(std::string_view section, std::string_view key) const
{
    TLookup found;
    found.Header = FindSection(section);
    if (found.Header == npos) {
        return found;
    }
    const std::string_view wantedKey = rules_ == TIniRules::Wget ? TrimWget(key) : Trim(key);
    const bool lastCounts = rules_ == TIniRules::Wget;
    // The section ends at the next header of any name, or at the end of the file.
    for (std::size_t i = found.Header + 1; i < lines_.size() && !SectionName(lines_[i].Text); ++i) {
        const std::string_view line = lines_[i].Text;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || IsComment(line)) {
            continue;
        }
        // Noted before the key is compared, since Write needs the last entry of any key; comments
        // are passed over, so a new entry lands before comments that close the section.
        found.LastEntry = i;
        const std::string_view name = line.substr(0, equals);
        // With "a=1" and then "a=2", the profile rules stop at the first and read 1, while Wget's
        // rules let the later line win and read 2.
        if ((lastCounts || found.Entry == npos)
            && KeysMatch(rules_ == TIniRules::Wget ? TrimWget(name) : Trim(name), wantedKey)) {
            found.Entry = i;
        }
    }
    return found;
}

std::optional<std::string> TIniDocument::Read(std::string_view section, std::string_view key) const
{
    const TLookup found = Find(section, key);
    if (found.Entry == npos) {
        return std::nullopt;
    }
    const std::string& line = lines_[found.Entry].Text;
    // Find picks only lines that have "=", so the search cannot fail. The first one divides:
    // "a=b=c" reads as "b=c".
    return CleanValue(std::string_view(line).substr(line.find('=') + 1));
}

std::string TIniDocument::Read(std::string_view section, std::string_view key, std::string_view def) const
{
    std::optional<std::string> value = Read(section, key);
    return value ? std::move(*value) : std::string(def);
}

void TIniDocument::GiveBreak(std::size_t index)
{
    // Only a line without a break is changed, so files with foreign breaks keep them.
    if (lines_[index].Break == TBreak::None) {
        lines_[index].Break = kPlatformLineBreak == "\r\n" ? TBreak::CrLf : TBreak::Lf;
    }
}

void TIniDocument::InsertLine(std::size_t index, std::string text)
{
    if (index > lines_.size()) {
        throw std::out_of_range("line index out of range");
    }
    if (index > 0) {
        // The last line of a file may lack a break; without one, the new text would run on in the
        // same line when saved.
        GiveBreak(index - 1);
    }
    TLine line {std::move(text), TBreak::None};
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    // `index` now names the new line, which was stored without a break.
    GiveBreak(index);
}

void TIniDocument::EraseLines(std::size_t from, std::size_t to)
{
    if (from > to || to > lines_.size()) {
        throw std::out_of_range("line index out of range");
    }
    if (from == to) {
        return;
    }
    // A lone CR would join the LF of an empty line that follows the removed ones into one break and lose
    // that line; it becomes CR LF, which keeps both.
    if (from > 0 && lines_[from - 1].Break == TBreak::Cr && to < lines_.size() && lines_[to].Text.empty()
        && lines_[to].Break == TBreak::Lf) {
        lines_[from - 1].Break = TBreak::CrLf;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(to));
}

void TIniDocument::Write(std::string_view section, std::string_view key, std::string_view value)
{
    // Checked before anything is touched, so a refused value leaves the document as it was.
    if (value.find_first_of("\r\n") != std::string_view::npos
        || (rules_ == TIniRules::Wget && value.find('\0') != std::string_view::npos)) {
        throw std::invalid_argument("the value holds a line break or a NUL character");
    }
    const TLookup found = Find(section, key);
    std::string entryLine;
    entryLine.reserve(key.size() + 1 + value.size());
    entryLine.append(key).append("=").append(value);

    if (found.Entry != npos) {
        // Rewriting would lose the user's spacing: "a = 1" already reads as "1" and stays.
        if (rules_ == TIniRules::Wget && Read(section, key) == value) {
            return;
        }
        lines_[found.Entry].Text = std::move(entryLine);
    } else if (found.Header != npos) {
        InsertLine((found.LastEntry != npos ? found.LastEntry : found.Header) + 1, std::move(entryLine));
    } else {
        std::string header;
        header.append("[").append(section).append("]");
        // The header goes in first; lines_.size() is taken again for the entry, which therefore
        // lands below it.
        InsertLine(lines_.size(), std::move(header));
        InsertLine(lines_.size(), std::move(entryLine));
    }
}

bool TIniDocument::Delete(std::string_view section, std::string_view key)
{
    const TLookup found = Find(section, key);
    if (found.Entry == npos) {
        return false;
    }
    // Removes one line only. A duplicate left in the section becomes the entry that counts, so the
    // key can still be found afterwards.
    EraseLines(found.Entry, found.Entry + 1);
    return true;
}
