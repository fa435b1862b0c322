#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers from text, read by these rules, which the stored settings files rely on: leading blanks are
// skipped, a "+" or "-" may follow, then decimal digits, or "$" (also "0x" or "0X") and hexadecimal
// digits. The text must end right after the digits.
//
// Decimal numbers must lie in the 32-bit signed range. Hexadecimal numbers are 32-bit patterns: up to
// $FFFFFFFF is accepted ("$FFFFFFFF" is -1, "$80000000" is -2147483648) and anything larger fails; a minus
// sign negates the pattern in 32-bit arithmetic, so "-$FFFFFFFF" is 1.

// The number, or nullopt when the text does not convert completely.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The number, or def when the text does not convert completely.
std::int32_t StrToIntDef(std::string_view text, std::int32_t def);
