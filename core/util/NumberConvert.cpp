#include "core/util/NumberConvert.h"

namespace {
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the digits that make up the whole of text; nullopt when a character is not a digit of the base
// or the magnitude passes limit.
std::optional<std::uint64_t> ReadMagnitude(std::string_view text, unsigned base, std::uint64_t limit)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * base + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return std::nullopt;
    }
    return value;
}
} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(pos);

    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(text.front() == '$' ? 1 : 2);
        const auto magnitude = ReadMagnitude(text, 16, 0xFFFFFFFFu);
        if (!magnitude)
            return std::nullopt;
        // Unsigned arithmetic wraps, which is exactly the 32-bit negation of the pattern.
        std::uint32_t pattern = static_cast<std::uint32_t>(*magnitude);
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    // The negative range reaches one further than the positive one.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    const auto magnitude = ReadMagnitude(text, 10, limit);
    if (!magnitude)
        return std::nullopt;
    const auto signedMagnitude = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def)
{
    return TryStrToInt(text).value_or(def);
}
