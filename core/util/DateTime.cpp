#include "core/util/DateTime.h"

#include "core/util/Errors.h"

#include "os/Runtime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <utility>

namespace dt {

namespace {

constexpr std::int64_t kMSecsPerDay = 86'400'000;
// Days from 1970-01-01 (the civil-day origin below) to 1899-12-30 (day zero).
constexpr std::int64_t kDayZeroFromEpoch = -25'569;
// Numbers are read digit by digit; anything past this is out of every range and stays there.
constexpr int kNumberCap = 1'000'000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

TDate CivilFromDays(std::int64_t z)
{
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// A value as a signed day and the milliseconds of its time, rounded to the nearest millisecond so that an
// encoded 9:05 reads back as 9:05. Before day zero the day counts towards zero and the fraction's magnitude
// is the time, so the split works on the magnitude and puts the sign back on the day.
struct Split
{
    std::int64_t day = 0;
    std::int64_t msec = 0;
};

Split SplitValue(TDateTime value)
{
    const bool negative = value < 0;
    const auto total = static_cast<std::int64_t>(std::llround(std::fabs(value) * static_cast<double>(kMSecsPerDay)));
    const std::int64_t day = total / kMSecsPerDay;
    return {negative ? -day : day, total % kMSecsPerDay};
}

// A day plus a time of day in the same convention.
TDateTime Combine(TDateTime date, TDateTime time)
{
    return date < 0 ? date - time : date + time;
}

int CurrentCentury()
{
    return DecodeDate(Now()).Year / 100 * 100;
}

std::string Pad(int value, int width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// Reads text left to right; every Scan* that fails leaves the position where it found nothing to read.
class Scanner
{
public:
    explicit Scanner(std::string_view text)
        : text_(text)
    {
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Pos() const { return pos_; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(text_[pos_]))
            ++pos_;
    }

    std::optional<int> Number(bool skipBlanks)
    {
        if (skipBlanks)
            SkipBlanks();
        if (AtEnd() || !IsDigit(text_[pos_]))
            return std::nullopt;
        int value = 0;
        while (!AtEnd() && IsDigit(text_[pos_])) {
            if (value < kNumberCap)
                value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        return value;
    }

    bool Char(char c, bool skipBlanks)
    {
        if (skipBlanks)
            SkipBlanks();
        if (AtEnd() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    // Case-insensitive for ASCII letters; other bytes compare as they are.
    bool Word(std::string_view word)
    {
        if (word.empty())
            return false;
        SkipBlanks();
        if (text_.size() - pos_ < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (Lower(text_[pos_ + i]) != Lower(word[i]))
                return false;
        }
        pos_ += word.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The date edit's reading: exactly three numbers in the short date order, the date separator between them.
std::optional<TDateTime> ReadEditDate(std::string_view text, const TFormatSettings& fs)
{
    text = Trim(text);
    Scanner s(text);
    // The digit counts matter: the layout has one or two for day and month and up to four for the year.
    std::size_t start = s.Pos();
    const auto n1 = s.Number(false);
    const std::size_t len1 = s.Pos() - start;
    if (!n1 || !s.Char(fs.DateSeparator, false))
        return std::nullopt;
    start = s.Pos();
    const auto n2 = s.Number(false);
    const std::size_t len2 = s.Pos() - start;
    if (!n2 || !s.Char(fs.DateSeparator, false))
        return std::nullopt;
    start = s.Pos();
    const auto n3 = s.Number(false);
    const std::size_t len3 = s.Pos() - start;
    if (!n3 || !s.AtEnd())
        return std::nullopt;

    int year = 0;
    int month = 0;
    int day = 0;
    std::size_t yearLen = 0;
    std::size_t monthLen = 0;
    std::size_t dayLen = 0;
    switch (OrderOf(fs)) {
    case DateOrder::DMY:
        day = *n1, month = *n2, year = *n3;
        dayLen = len1, monthLen = len2, yearLen = len3;
        break;
    case DateOrder::MDY:
        month = *n1, day = *n2, year = *n3;
        monthLen = len1, dayLen = len2, yearLen = len3;
        break;
    case DateOrder::YMD:
        year = *n1, month = *n2, day = *n3;
        yearLen = len1, monthLen = len2, dayLen = len3;
        break;
    }
    if (dayLen > 2 || monthLen > 2 || yearLen > 4)
        return std::nullopt;
    if (year < 100)
        year += CurrentCentury();
    return TryEncodeDate(year, month, day);
}

// The scheduler's date: two or three numbers in the short date order, one date separator allowed after.
std::optional<TDateTime> ScanDate(Scanner& s, const TFormatSettings& fs)
{
    const auto n1 = s.Number(true);
    if (!n1 || !s.Char(fs.DateSeparator, true))
        return std::nullopt;
    const auto n2 = s.Number(true);
    if (!n2)
        return std::nullopt;
    const DateOrder order = OrderOf(fs);
    int year = 0;
    int month = 0;
    int day = 0;
    // A separator after the second number announces the year, so a two-number date takes no separator after.
    if (s.Char(fs.DateSeparator, true)) {
        const auto n3 = s.Number(true);
        if (!n3)
            return std::nullopt;
        switch (order) {
        case DateOrder::DMY:
            day = *n1, month = *n2, year = *n3;
            break;
        case DateOrder::MDY:
            month = *n1, day = *n2, year = *n3;
            break;
        case DateOrder::YMD:
            year = *n1, month = *n2, day = *n3;
            break;
        }
        if (year < 100)
            year += CurrentCentury();
        s.Char(fs.DateSeparator, true);
    } else {
        year = DecodeDate(Now()).Year;
        if (order == DateOrder::DMY)
            day = *n1, month = *n2;
        else
            month = *n1, day = *n2;
    }
    return TryEncodeDate(year, month, day);
}

// Returns 0 for an AM marker, 12 for PM, nothing without one.
std::optional<int> ScanMarker(Scanner& s, const TFormatSettings& fs)
{
    if (s.Word(fs.TimeAMString))
        return 0;
    if (s.Word(fs.TimePMString))
        return 12;
    return std::nullopt;
}

std::optional<TDateTime> ScanTime(Scanner& s, const TFormatSettings& fs)
{
    std::optional<int> base = ScanMarker(s, fs);
    auto hour = s.Number(true);
    if (!hour)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    if (s.Char(fs.TimeSeparator, true)) {
        const auto m = s.Number(true);
        if (!m)
            return std::nullopt;
        minute = *m;
        if (s.Char(fs.TimeSeparator, true)) {
            const auto sec = s.Number(true);
            if (!sec)
                return std::nullopt;
            second = *sec;
        }
    }
    if (!base)
        base = ScanMarker(s, fs);
    int h = *hour;
    if (base) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + *base;
    }
    return TryEncodeTime(h, minute, second, 0);
}

std::mutex clockMutex;
std::function<TDateTime()> currentClock;

TDateTime SystemNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = platform::LocalTime(t);
    const TDateTime date = TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
    // A leap second (tm_sec 60) is folded into the last regular second.
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    const TDateTime time
        = TryEncodeTime(local.tm_hour, local.tm_min, sec, static_cast<int>(ms < 0 ? 0 : ms)).value_or(0);
    return Combine(date, time);
}

} // namespace

TFormatSettings MakeFormatSettings(
    std::string_view shortDateFormat, char dateSeparator, char timeSeparator, std::string am, std::string pm)
{
    TFormatSettings fs;
    fs.DateSeparator = dateSeparator;
    fs.TimeSeparator = timeSeparator;
    fs.TimeAMString = std::move(am);
    fs.TimePMString = std::move(pm);

    // Numeric means one run each of d, m and y (one or two d or m, up to four y) and ASCII punctuation or
    // blanks between them. A textual month ("MMM"), a weekday, literal text or a missing part cannot be laid
    // out as three numbers, so such a format falls back to day-month-year with the given separator.
    std::string lower;
    lower.reserve(shortDateFormat.size());
    bool numeric = true;
    int runs[3] = {0, 0, 0}; // d, m, y
    for (std::size_t i = 0; i < shortDateFormat.size() && numeric;) {
        const char c = Lower(shortDateFormat[i]);
        std::size_t j = i;
        while (j < shortDateFormat.size() && Lower(shortDateFormat[j]) == c)
            ++j;
        const std::size_t len = j - i;
        const auto uc = static_cast<unsigned char>(c);
        if (c == 'd' || c == 'm' || c == 'y') {
            const int k = c == 'd' ? 0 : c == 'm' ? 1 : 2;
            numeric = ++runs[k] == 1 && len <= (c == 'y' ? 4U : 2U);
        } else if (IsAsciiLetter(c) || uc >= 0x80 || uc < 0x20 || uc == 0x7F) {
            numeric = false;
        }
        lower.append(len, c);
        i = j;
    }
    numeric = numeric && runs[0] == 1 && runs[1] == 1 && runs[2] == 1;

    if (numeric)
        fs.ShortDateFormat = lower;
    else
        fs.ShortDateFormat = std::string("dd") + dateSeparator + "mm" + dateSeparator + "yyyy";
    return fs;
}

DateOrder OrderOf(const TFormatSettings& fs)
{
    for (const char c : fs.ShortDateFormat) {
        switch (Lower(c)) {
        case 'd':
            return DateOrder::DMY;
        case 'm':
            return DateOrder::MDY;
        case 'y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kDayZeroFromEpoch);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return std::nullopt;
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
}

TDate DecodeDate(TDateTime value)
{
    return CivilFromDays(SplitValue(value).day + kDayZeroFromEpoch);
}

TTimeOfDay DecodeTime(TDateTime value)
{
    const std::int64_t ms = SplitValue(value).msec;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
        static_cast<int>(ms % 1000)};
}

void SetClock(std::function<TDateTime()> newClock)
{
    const std::lock_guard lock(clockMutex);
    currentClock = std::move(newClock);
}

TDateTime Now()
{
    std::function<TDateTime()> current;
    {
        const std::lock_guard lock(clockMutex);
        current = currentClock;
    }
    // Called outside the lock so that a clock may itself take time from elsewhere.
    return current ? current() : SystemNow();
}

TDateTime Today()
{
    return std::trunc(Now());
}

std::optional<TDateTime> TryStrToTime(std::string_view text, const TFormatSettings& fs)
{
    Scanner s(Trim(text));
    const auto hour = s.Number(false);
    if (!hour || !s.Char(fs.TimeSeparator, false))
        return std::nullopt;
    const auto minute = s.Number(false);
    if (!minute || !s.AtEnd())
        return std::nullopt;
    return TryEncodeTime(*hour, *minute, 0, 0);
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs)
{
    if (const auto value = TryStrToTime(text, fs))
        return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid time");
}

std::string TimeCheckMessage(std::string_view text)
{
    return std::string(text) + " is not a valid time";
}

std::string DateToEditText(TDateTime value, const TFormatSettings& fs)
{
    if (std::trunc(value) == 0)
        return {};
    const TDate d = DecodeDate(value);
    const std::string day = Pad(d.Day, 2);
    const std::string month = Pad(d.Month, 2);
    const std::string year = Pad(d.Year, 4);
    const char sep = fs.DateSeparator;
    switch (OrderOf(fs)) {
    case DateOrder::MDY:
        return month + sep + day + sep + year;
    case DateOrder::YMD:
        return year + sep + month + sep + day;
    case DateOrder::DMY:
        break;
    }
    return day + sep + month + sep + year;
}

std::optional<TDateTime> TryEditTextToDate(std::string_view text, const TFormatSettings& fs)
{
    return ReadEditDate(text, fs);
}

TDateTime EditTextToDate(std::string_view text, const TFormatSettings& fs)
{
    return ReadEditDate(text, fs).value_or(0);
}

bool IsEditDate(std::string_view text, const TFormatSettings& fs)
{
    return ReadEditDate(text, fs).has_value();
}

std::string FormatHHMM(TDateTime value, const TFormatSettings& fs)
{
    const TTimeOfDay t = DecodeTime(value);
    return Pad(t.Hour, 2) + fs.TimeSeparator + Pad(t.Minute, 2);
}

// Follows the user's regional settings passed in: their date order, date and time separators and AM/PM
// markers, never the machine's.
std::optional<TDateTime> TryStrToDateTime(std::string_view text, const TFormatSettings& fs)
{
    Scanner s(text);
    const auto date = ScanDate(s, fs);
    if (!date)
        return std::nullopt;
    s.SkipBlanks();
    if (s.AtEnd())
        return date;
    const auto time = ScanTime(s, fs);
    if (!time)
        return std::nullopt;
    return Combine(*date, *time);
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs)
{
    if (const auto value = TryStrToDateTime(text, fs))
        return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
}

} // namespace dt
