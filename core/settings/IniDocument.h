#pragma once

#include "core/util/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which reader a file is written for, and so how its entries are matched.
enum class TIniRules
{
    // The Windows profile functions: the first of duplicated sections and keys counts, key names match
    // without ASCII case, a value loses one pair of enclosing quotes and is read cut to 1023 bytes.
    Profile,
    // GNU Wget's settings file, which Wget reads: the last of duplicated keys counts, key names match as
    // Wget matches them (ASCII case, "_" and "-" ignored), "#" starts a comment, a value is the text
    // after "=" without surrounding blanks, never cut and with its quotes.
    Wget
};

// An INI file held in memory: the bytes are split into lines once, keys are read, written and deleted
// in the lines, and the whole is written back with one atomic replacement. Every line keeps its own
// text and break; lines that are added end in the platform's break.
//
// A section starts at a line that is "[name]" after leading blanks (text after "]" is ignored) and runs
// to the next one. An entry is a line "key=value" inside a section that is not a comment. Section names
// match without ASCII case and surrounding blanks; of duplicated sections the first counts.
class TIniDocument final
{
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit TIniDocument(TIniRules rules = TIniRules::Profile);

    TIniRules Rules() const { return rules_; }

    // Replaces the lines with the file's. Anything but Ok leaves the document empty; `osError` gets the
    // reason of a failure.
    TReadStatus Load(const std::string& path, int* osError = nullptr);
    void Parse(std::string_view bytes);
    std::string Bytes() const;
    // One atomic replacement of the file with Bytes(); see ReplaceFileContents.
    void Save(const std::string& path, const std::string& errorMessage,
        std::optional<unsigned> newFileMode = std::nullopt, unsigned dropModeBits = 0) const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string Read(std::string_view section, std::string_view key, std::string_view def) const;
    // Sets the entry to the line "key=value", both exactly as given: the entry that counts is replaced
    // where it stands, a new one goes after the last entry of the section (right after the header when
    // it has none), and a missing section is appended at the end with its header. Under Wget's rules an
    // entry that already reads as `value` is left as the user wrote it.
    // std::invalid_argument for a value with a line break (or, for Wget, a NUL byte): it would add lines.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // Removes the entry that counts, break included; false when there was none. A lone CR before the
    // removed line becomes CR LF when an empty LF line follows it, so that the two breaks do not join.
    bool Delete(std::string_view section, std::string_view key);

    // The lines as they stand, for whole-line work.
    std::size_t LineCount() const { return lines_.size(); }
    const std::string& Line(std::size_t index) const { return lines_[index].Text; }
    // Before `index` (LineCount() appends); the new line ends in the platform's break, and an unbroken
    // line before it gets one.
    void InsertLine(std::size_t index, std::string text);
    // Lines [from, to).
    void EraseLines(std::size_t from, std::size_t to);
    // The first line that this parser takes for the header of `section`, or npos.
    std::size_t FindSection(std::string_view section) const;

private:
    enum class TBreak : std::uint8_t
    {
        None,
        Lf,
        Cr,
        CrLf
    };
    struct TLine
    {
        std::string Text;
        TBreak Break = TBreak::None;
    };
    struct TLookup
    {
        std::size_t Header = npos;
        std::size_t Entry = npos; // the entry that counts
        std::size_t LastEntry = npos; // the section's last entry line of any key
    };

    TLookup Find(std::string_view section, std::string_view key) const;
    std::string CleanValue(std::string_view raw) const;
    bool KeysMatch(std::string_view a, std::string_view b) const;
    bool IsComment(std::string_view line) const;
    void GiveBreak(std::size_t index);

    TIniRules rules_;
    std::vector<TLine> lines_;
};
