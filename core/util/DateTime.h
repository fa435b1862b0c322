#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// TDate-time values: days since 30 December 1899 in the whole part, the time of day as the fraction.
// Day zero is the value 0. Every conversion takes the user's regional settings explicitly.
namespace dt {

using TDateTime = double;

struct TFormatSettings
{
    std::string ShortDateFormat = "dd/mm/yyyy"; // letters d, m, y in the user's order
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// Settings from a locale's pieces. A short date format without the three letters d, m and y in a numeric
// layout falls back to day-month-year with the given separator.
TFormatSettings MakeFormatSettings(
    std::string_view shortDateFormat, char dateSeparator, char timeSeparator, std::string am, std::string pm);

enum class DateOrder
{
    DMY,
    MDY,
    YMD
};
// Decided by the first of the letters d, m and y in the short date format.
DateOrder OrderOf(const TFormatSettings& fs);

struct TDate
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    friend bool operator==(const TDate&, const TDate&) = default;
};
struct TTimeOfDay
{
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
    friend bool operator==(const TTimeOfDay&, const TTimeOfDay&) = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
TDate DecodeDate(TDateTime value);
TTimeOfDay DecodeTime(TDateTime value);

// The clock: "now" in local time. Tests set their own; an empty function puts the system clock back.
void SetClock(std::function<TDateTime()> clock);
TDateTime Now();
TDateTime Today(); // Now() without its time of day

// Text to time of day, as the job editor's time check reads it: blanks around, the hours, the time
// separator and the minutes, nothing else; hours 0 to 23, minutes 0 to 59.
std::optional<TDateTime> TryStrToTime(std::string_view text, const TFormatSettings& fs);
// The same, throwing EConvertError "'%s' is not a valid time".
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs);
// The time check's own message: "%s is not a valid time".
std::string TimeCheckMessage(std::string_view text);

// The date edit's layout: two-digit day and month, four-digit year, in the order of the short date
// format, with the date separator. Day zero gives the empty text.
std::string DateToEditText(TDateTime value, const TFormatSettings& fs);
// Reads the date edit's text; an empty or invalid text reads as day zero.
TDateTime EditTextToDate(std::string_view text, const TFormatSettings& fs);
// Whether a text is a date in the date edit's reading.
bool IsEditDate(std::string_view text, const TFormatSettings& fs);
// The date edit's reading without the day-zero stand-in: nothing for an empty or invalid text.
std::optional<TDateTime> TryEditTextToDate(std::string_view text, const TFormatSettings& fs);

// "hh:mm": two-digit 24-hour hour, the time separator, two-digit minutes.
std::string FormatHHMM(TDateTime value, const TFormatSettings& fs);

// Text to date and time as the scheduler reads a Time cell: blanks skipped where a number, separator or
// marker may begin; two or three numbers of the date in the short date order (a year below 100 in the
// current century, with two numbers the current year), one date separator allowed after it; then
// optionally a time of hours[:minutes[:seconds]] with an AM or PM marker before or after it (1 to 12
// with a marker); text after a valid time is ignored; a date alone is midnight.
std::optional<TDateTime> TryStrToDateTime(std::string_view text, const TFormatSettings& fs);
// The same, throwing EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs);

} // namespace dt
