// Reads arbitrary text as a whole number and compares the result with a reading by std::from_chars: a
// text of another shape than blanks, a sign, a prefix and digits must not convert at all. Besides that,
// the first four bytes make a 32-bit value whose decimal text must read back as the value, and whose
// hexadecimal pattern, written in the form that the fifth byte picks, must read back as the value or,
// after a minus sign, as its negation.

#include "core/util/NumberConvert.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool AllOf(std::string_view s, bool (*digit)(char))
{
    for (const char c : s) {
        if (!digit(c)) {
            return false;
        }
    }
    return !s.empty();
}

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The reading that the text should give, from the standard library.
std::optional<std::int32_t> Expected(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(text.front() == '$' ? 1 : 2);
        if (!AllOf(text, IsHex)) {
            return std::nullopt;
        }
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 16);
        if (ec != std::errc() || magnitude > 0xFFFFFFFFU) {
            return std::nullopt;
        }
        auto pattern = static_cast<std::uint32_t>(magnitude);
        if (negative) {
            pattern = 0U - pattern;
        }
        return static_cast<std::int32_t>(pattern);
    }
    if (!AllOf(text, IsDecimal)) {
        return std::nullopt;
    }
    const std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::string Hex(std::uint32_t pattern, bool upper)
{
    char buffer[16] = {};
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, pattern, 16);
    Check(ec == std::errc());
    std::string digits(buffer, end);
    if (upper) {
        for (char& c : digits) {
            if (c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    return digits;
}

void CheckValueReadsBack(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t pattern = 0;
    if (size < sizeof pattern) {
        return;
    }
    std::memcpy(&pattern, data, sizeof pattern);
    const auto value = static_cast<std::int32_t>(pattern);
    const std::uint8_t form = size > sizeof pattern ? data[sizeof pattern] : 0;

    Check(TryStrToInt(std::to_string(value)) == value);
    Check(StrToIntDef(std::to_string(value), value == 0 ? 1 : 0) == value);

    static constexpr std::string_view prefixes[] = {"$", "0x", "0X"};
    const std::string blanks(form >> 5U, ' ');
    const std::string zeros((form >> 2U) & 3U, '0');
    const std::string hex = std::string(prefixes[(form & 3U) % 3U]) + zeros + Hex(pattern, (form & 16U) != 0);
    Check(TryStrToInt(blanks + hex) == value);
    Check(TryStrToInt(blanks + "+" + hex) == value);
    Check(TryStrToInt(blanks + "-" + hex) == static_cast<std::int32_t>(0U - pattern));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::int32_t> got = TryStrToInt(text);
    Check(StrToIntDef(text, 17) == got.value_or(17));
    Check(got == Expected(text));

    CheckValueReadsBack(data, size);
    return 0;
}
