/*
 * Turns a value into one argument of a command line and cuts such a line back into arguments. Both
 * directions turn on counting the backslashes directly before a quote: QuoteArgument doubles them,
 * SplitCommandLine halves them again. Elsewhere a backslash stands for itself, so ordinary paths
 * pass through unchanged.
 */
#include "core/util/ArgvQuote.h"

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::string QuoteArgument(std::string_view value)
{
    if (value.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(value);

    std::string out;
    out.reserve(value.size() + 8);
    out += '"';
    std::size_t backslashes = 0;
    for (const char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before an inner quote becomes three: two for the backslash itself and
            // one to escape the quote.
            out.append(2 * backslashes + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // For "my dir\" the final backslash is written twice; a single one would make the closing
    // quote a literal character.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    if (n == 0)
        return args;

    // The program path: no escapes.
    std::string first;
    if (line[0] == '"') {
        i = 1;
        while (i < n && line[i] != '"')
            first += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(line[i]))
            first += line[i++];
    }
    args.push_back(std::move(first));

    while (i < n && IsBlank(line[i]))
        ++i;
    if (i >= n)
        return args;

    std::string current;
    std::size_t backslashes = 0;
    int quotes = 0; // quotes seen in the current quoted run; odd means inside quotes
    while (i < n) {
        const char c = line[i];
        if (IsBlank(c) && quotes == 0) {
            args.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < n && IsBlank(line[i]))
                ++i;
            if (i >= n)
                return args;
            continue;
        }
        if (c == '\\') {
            current += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c == '"') {
            // The backslashes are already in current, so half are taken off here. Of three, one
            // goes, and the last of the remaining two is overwritten by the quote, leaving one
            // backslash and a quote.
            current.resize(current.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.back() = '"';
            }
            backslashes = 0;
            ++i;
            // Consecutive quotes: a third one in a row stands for a literal quote and ends the quoted run.
            while (i < n && line[i] == '"') {
                if (++quotes == 3) {
                    current += '"';
                    quotes = 0;
                }
                ++i;
            }
            // An opening and a closing quote end the run, so a blank after them ends the argument,
            // even an empty one.
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        current += c;
        backslashes = 0;
        ++i;
    }
    args.push_back(std::move(current));
    return args;
}
