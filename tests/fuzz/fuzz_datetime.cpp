// Reads arbitrary text as a time, as a date edit's text and as a scheduler's date and time. The first byte
// picks the regional settings; the rest is the text. Besides the sanitizers it checks that a time read
// back from its "hh:mm" form is the same value, that the date edit's three readings agree and a date it
// reads comes back from its own text, and that a date and time lies in the calendar's range and its date
// and time of day come back the same way.
//
// The clock is fixed, so that two-digit years and dates without a year do not depend on the day of the run.

#include "core/util/DateTime.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

const dt::TFormatSettings& SettingsFor(std::uint8_t selector)
{
    static const dt::TFormatSettings variants[] = {
        dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"),
        dt::MakeFormatSettings("m/d/yyyy", '/', ':', "am", "pm"),
        dt::MakeFormatSettings("yyyy-mm-dd", '-', ':', "vorm.", "nachm."),
        dt::MakeFormatSettings("dd.mm.yyyy", '.', '.', "", ""),
    };
    return variants[selector % (sizeof variants / sizeof variants[0])];
}

void CheckTime(std::string_view text, const dt::TFormatSettings& fs)
{
    const auto time = dt::TryStrToTime(text, fs);
    if (!time) {
        return;
    }
    Check(*time >= 0 && *time < 1);
    const auto again = dt::TryStrToTime(dt::FormatHHMM(*time, fs), fs);
    Check(again.has_value() && *again == *time);
}

void CheckEditDate(std::string_view text, const dt::TFormatSettings& fs)
{
    const auto date = dt::TryEditTextToDate(text, fs);
    Check(dt::IsEditDate(text, fs) == date.has_value());
    Check(dt::EditTextToDate(text, fs) == date.value_or(0));
    if (!date) {
        return;
    }
    Check(std::trunc(*date) == *date);
    // Day zero is the edit's empty text, which reads as no date.
    if (*date != 0) {
        const auto again = dt::TryEditTextToDate(dt::DateToEditText(*date, fs), fs);
        Check(again.has_value() && *again == *date);
    }
}

void CheckDateTime(std::string_view text, const dt::TFormatSettings& fs)
{
    const auto value = dt::TryStrToDateTime(text, fs);
    if (!value) {
        return;
    }
    const dt::TDate date = dt::DecodeDate(*value);
    Check(date.Year >= 1 && date.Year <= 9999);
    Check(dt::TryEncodeDate(date.Year, date.Month, date.Day) == std::trunc(*value));

    const dt::TTimeOfDay time = dt::DecodeTime(*value);
    Check(time.MSec == 0);
    const auto timeOnly = dt::TryEncodeTime(time.Hour, time.Minute, time.Second, 0);
    Check(timeOnly.has_value());
    // Before day zero the time of day counts away from zero, like the day.
    const double day = std::trunc(*value);
    Check((day < 0 ? day - *timeOnly : day + *timeOnly) == *value);

    if (day != 0) {
        const auto again = dt::TryEditTextToDate(dt::DateToEditText(day, fs), fs);
        Check(again.has_value() && *again == day);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // 15 June 2024, 10:30.
    static const dt::TDateTime fixedNow = *dt::TryEncodeDate(2024, 6, 15) + *dt::TryEncodeTime(10, 30, 0, 0);
    dt::SetClock([] { return fixedNow; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const dt::TFormatSettings& fs = SettingsFor(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    CheckTime(text, fs);
    CheckEditDate(text, fs);
    CheckDateTime(text, fs);
    return 0;
}
