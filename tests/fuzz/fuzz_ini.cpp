// Runs the INI and line-file layer on arbitrary file contents. Besides the sanitizers it checks that a
// value written with IniWrite reads back, that writing it again changes nothing, that a write adds at
// most two lines and a delete removes exactly one, and that lines survive a save and a load. The
// document under Wget's rules gives back the input byte for byte, and a value written reads back.
//
// The first three bytes of the input choose the lengths of a section, a key and a value taken from the
// bytes after them; the whole input is also the file. A fixed section and key, and the first ones the
// file holds, are written as well.

#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/LineFile.h"
#include "core/util/AtomicFile.h"
#include "core/util/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

struct TWorkFiles
{
    std::string Folder;
    std::string Ini;
    std::string Lines;
};

void RemoveWorkFiles();

// One folder per fuzzing process, removed when it exits normally.
const TWorkFiles& WorkFiles()
{
    static const TWorkFiles files = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_ini.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveWorkFiles);
        return TWorkFiles {pattern, pattern + "/t.ini", pattern + "/t.txt"};
    }();
    return files;
}

void RemoveWorkFiles()
{
    const TWorkFiles& files = WorkFiles();
    std::remove(files.Ini.c_str());
    std::remove(files.Lines.c_str());
    ::rmdir(files.Folder.c_str());
}

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void PutFile(const std::string& path, std::string_view bytes)
{
    ReplaceFileContents(path, bytes, "cannot prepare " + path);
}

std::string GetFile(const std::string& path)
{
    std::string bytes;
    Check(ReadFileContents(path, bytes) == TReadStatus::Ok);
    return bytes;
}

std::size_t LineCount(std::string_view bytes)
{
    return SplitLines(bytes).size();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool HasBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Names and values that the file format can hold as they are, so that a write must read back.
bool RoundTrips(std::string_view section, std::string_view key, std::string_view value)
{
    if (HasBreak(section) || section.find(']') != std::string_view::npos) {
        return false;
    }
    const std::string_view trimmedKey = Trimmed(key);
    if (HasBreak(key) || key.find('=') != std::string_view::npos
        || (!trimmedKey.empty() && (trimmedKey.front() == ';' || trimmedKey.front() == '['))) {
        return false;
    }
    const bool quoted
        = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return !HasBreak(value) && value.size() < 1024 && !quoted
        && (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
}

void WriteReadDelete(const std::string& ini, std::string_view input, std::string_view section, std::string_view key,
    std::string_view value)
{
    PutFile(ini, input);
    const std::size_t before = LineCount(input);
    try {
        IniWrite(ini, section, key, value);
    } catch (const EFileError&) {
        return;
    }
    const std::string written = GetFile(ini);
    if (!RoundTrips(section, key, value)) {
        IniDelete(ini, section, key);
        return;
    }
    Check(IniRead(ini, section, key, "\x01no value\x02") == value);
    const std::size_t after = LineCount(written);
    Check(after >= before && after <= before + 2);

    IniWrite(ini, section, key, value);
    Check(GetFile(ini) == written);

    IniDelete(ini, section, key);
    Check(LineCount(GetFile(ini)) + 1 == after);
}

void LoadSaveLines(const TWorkFiles& files)
{
    TLineList list;
    list.LoadFromFile(files.Ini);
    list.SaveToFile(files.Lines);
    TLineList again;
    again.LoadFromFile(files.Lines);
    Check(again.Lines() == list.Lines());
    for (int i = 0; i < list.Count() && i < 64; ++i) {
        const int found = list.IndexOf(list.Lines()[static_cast<std::size_t>(i)]);
        Check(found >= 0 && found <= i);
        Check(SameTextIgnoringAsciiCase(
            list.Lines()[static_cast<std::size_t>(found)], list.Lines()[static_cast<std::size_t>(i)]));
    }
}

// A section and a key that the file already holds, so that replacing and deleting in place get
// exercised more often than names picked from random bytes would.
bool NamesFromFile(std::string_view input, std::string_view& section, std::string_view& key)
{
    bool inSection = false;
    for (const TLineSpan& line : SplitLines(input)) {
        const std::string_view text = Trimmed(line.Text);
        const std::size_t close = text.find(']');
        if (!inSection && text.starts_with('[') && close != std::string_view::npos) {
            section = text.substr(1, close - 1);
            inSection = true;
        } else if (inSection && text.find('=') != std::string_view::npos) {
            key = text.substr(0, text.find('='));
            return true;
        }
    }
    return false;
}

bool IsWgetSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

void WgetDocument(std::string_view input, std::string_view key, std::string_view value)
{
    TIniDocument document(TIniRules::Wget);
    document.Parse(input);
    Check(document.Bytes() == input);
    (void)document.Read("General", key);
    document.InsertLine(0, "[General]");
    const std::size_t before = document.LineCount();
    try {
        document.Write("General", key, value);
    } catch (const std::invalid_argument&) {
        Check(value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos);
        Check(document.LineCount() == before);
        return;
    }
    const bool plainKey = !key.empty() && key.find_first_of("=[;#") == std::string_view::npos
        && key.find_first_of("\r\n") == std::string_view::npos && !IsWgetSpace(key.front()) && !IsWgetSpace(key.back())
        && key.find_first_not_of("_-") != std::string_view::npos;
    if (!plainKey || (!value.empty() && (IsWgetSpace(value.front()) || IsWgetSpace(value.back())))) {
        return;
    }
    Check(document.Read("General", key) == value);
    const std::size_t after = document.LineCount();
    Check(after == before || after == before + 1);
    Check(document.Delete("General", key));
    Check(document.LineCount() + 1 == after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TWorkFiles& files = WorkFiles();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string_view section = "Section";
    std::string_view key = "Key";
    std::string_view value = "Value";
    if (size >= 3) {
        std::string_view rest = input.substr(3);
        const auto take = [&rest](std::size_t length) {
            const std::string_view part = rest.substr(0, length);
            rest.remove_prefix(part.size());
            return part;
        };
        section = take(data[0] % 16U);
        key = take(data[1] % 16U);
        value = take(std::size_t {data[2]} * 5U);
    }

    WgetDocument(input, key, value);
    PutFile(files.Ini, input);
    (void)IniRead(files.Ini, section, key, "default");
    LoadSaveLines(files);

    WriteReadDelete(files.Ini, input, section, key, value);
    WriteReadDelete(files.Ini, input, "Section", "Key", "Value");
    if (NamesFromFile(input, section, key)) {
        WriteReadDelete(files.Ini, input, section, key, "Value");
    }
    return 0;
}
