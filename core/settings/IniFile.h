#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reading and writing one value of an INI file the way the Windows profile functions do. Every call
// opens the file, does its work on a TIniDocument with the profile rules and closes it; nothing is cached
// between calls. Code that touches several keys uses one TIniDocument instead, and writes the file once.
//
// A section starts at a line that is "[name]" after leading blanks (text after "]" is ignored) and runs
// to the next one. An entry is a line "key=value" inside a section that is not a comment (";" first);
// the key is trimmed of blanks and tabs, the value too and then loses one pair of enclosing quotes, '…'
// or "…", and is cut to 1023 bytes. Names match without ASCII case and without surrounding blanks; when
// a section or a key appears twice, the first one counts.

// The value, or `def` when the file, the section or the key is missing or the file cannot be read.
std::string IniRead(const std::string& file, std::string_view section, std::string_view key, std::string_view def);

// Sets the entry to the line "key=value", both exactly as given: an existing entry is replaced where it
// stands, a new one goes after the last entry of the section (right after the header when it has
// none), and a missing section is appended at the end with its header. A missing file is created with
// `newFileMode` (see ReplaceFileContents). Every other byte of the file stays as it was, each line
// keeping its own line break; the lines this adds end in the platform's break, and a last line that
// had none gets one when a line is put after it. The file is replaced atomically; on failure, the old
// file is left whole and EFileError("Unable to write to <file> (<reason>)") is thrown; a value with a line
// break is refused that way too, before anything is written.
void IniWrite(const std::string& file, std::string_view section, std::string_view key, std::string_view value,
    std::optional<unsigned> newFileMode = std::nullopt);

// Removes the first entry of the key from the first matching section, line break included; the other
// lines stay as they were, except that a lone CR before the removed line becomes CR LF when an empty
// LF line follows it, so that the two breaks do not join into one. Nothing happens when the file, the
// section or the key is missing, and a failed save is ignored.
void IniDelete(const std::string& file, std::string_view section, std::string_view key);
