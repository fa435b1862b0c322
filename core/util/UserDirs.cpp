/*
 * Finds the folder assigned to a key in shell-style text. UserDirFromText goes through the text
 * line by line and gives the part after "=" to ShellWord, which resolves quotes and escapes. A
 * line that fails a check is skipped, and the last value that passes them is returned.
 */
#include "core/util/UserDirs.h"

#include <optional>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view WithoutLeadingBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The value after "=", with its quotes and escapes resolved; nullopt for what the shell would not take as
// one plain word (an unclosed quote).
std::optional<std::string> ShellWord(std::string_view text)
{
    std::string word;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        // The escaped character is consumed here whatever it is, so \" does not close the quote. A
        // backslash that ends the text has nothing to escape and is kept as a plain character.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // Inside double quotes the backslash keeps only these; before another character it stays.
            if (quote == '"' && next != '"' && next != '\\' && next != '$' && next != '`')
                word += c;
            word += next;
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // Outside quotes these end the word, and the rest of the line is not looked at: "/a b"/c #
        // x gives /a b/c.
        if (IsBlank(c) || c == '#' || c == ';')
            break;
        word += c;
    }
    if (quote != 0)
        return std::nullopt;
    return word;
}

} // namespace

std::string UserDirFromText(std::string_view text, std::string_view key, std::string_view home)
{
    std::string found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = WithoutLeadingBlanks(line);
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        if (line.empty() || line.front() != '=')
            continue; // another key that begins with this one, or not an assignment
        const std::optional<std::string> word = ShellWord(line.substr(1));
        if (!word)
            continue;
        std::string value = *word;
        const std::string_view homeWord = "$HOME";
        // The name must stop at "/" or at the end of the value: with home "/h", "$HOME/dl" becomes
        // "/h/dl", but "$HOMES/dl" is not replaced and is then skipped, as it does not begin with
        // "/".
        if (value.compare(0, homeWord.size(), homeWord) == 0
            && (value.size() == homeWord.size() || value[homeWord.size()] == '/'))
            value = std::string(home) + value.substr(homeWord.size());
        else if (value.empty() || value.front() != '/')
            continue;
        // The root folder "/" keeps its slash.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        found = value;
    }
    return found;
}
