/*
 * Checks the date and time helpers in dt: packing into a double and back, the replaceable clock,
 * building format settings, and parsing and printing text. A value counts days from 30 December
 * 1899 in its whole part and holds the time of day as a fraction. The helpers at the top build
 * such values and locale-like settings for both data tables and test bodies. A data slot fills a
 * table, and the test slot of the same name runs once per row. The clock is shared by the whole
 * process, so tests whose result hangs on the current date hold a FixedClock while they run.
 */
#include "core/util/DateTime.h"
#include "core/util/Errors.h"

#include <QDateTime>
#include <QTest>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The three layouts the program meets most: month first (en_US), day first (de_DE) and year first (ISO).
dt::TFormatSettings settings(const QString& tag)
{
    if (tag == "en_US"_L1)
        return dt::MakeFormatSettings("M/d/yy", '/', ':', "AM", "PM");
    if (tag == "de_DE"_L1)
        return dt::MakeFormatSettings("dd.MM.yyyy", '.', ':', "AM", "PM");
    if (tag == "iso"_L1)
        return dt::MakeFormatSettings("yyyy-MM-dd", '-', ':', "AM", "PM");
    if (tag == "en_GB"_L1)
        return dt::MakeFormatSettings("dd/MM/yyyy", '/', ':', "AM", "PM");
    if (tag == "fi_FI"_L1) // the same separator for date and time
        return dt::MakeFormatSettings("d.M.yyyy", '.', '.', "ap.", "ip.");
    qFatal("unknown settings tag");
}

// Gives the whole-number value of a day. An impossible date stops the program, because QVERIFY can
// only leave a function that returns void, and this helper is also used while data tables are
// built.
dt::TDateTime date(int y, int m, int d)
{
    const auto v = dt::TryEncodeDate(y, m, d);
    if (!v)
        qFatal("test date does not exist");
    return *v;
}

// Gives a fraction from 0 up to but not including 1, so it can be added to a date without changing
// the day. That holds from day zero on: before it, -1 + 0.25 is -0.75, which reads as 30 December
// 18:00, while 29 December 6:00 is -1.25.
dt::TDateTime time(int h, int m, int s = 0, int ms = 0)
{
    const auto v = dt::TryEncodeTime(h, m, s, ms);
    if (!v)
        qFatal("test time does not exist");
    return *v;
}

// Sets a fixed clock for one test and puts the system clock back afterwards.
class FixedClock final
{
public:
    explicit FixedClock(dt::TDateTime now)
    {
        dt::SetClock([now] { return now; });
    }
    // Goes back to the system clock, not to a clock set earlier, so these guards must not be
    // nested.
    ~FixedClock() { dt::SetClock({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

dt::TDateTime fromQt(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return date(d.year(), d.month(), d.day()) + time(tm.hour(), tm.minute(), tm.second(), tm.msec());
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which supply rows for the
// slot without the suffix, and reserved names such as cleanup. Renaming only one of a pair leaves
// its QFETCH calls without columns.
class TestDateTime final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void encodeDate_data();
    void encodeDate();
    void invalidDates_data();
    void invalidDates();
    void daysInMonth_data();
    void daysInMonth();
    void encodeTime_data();
    void encodeTime();
    void invalidTimes_data();
    void invalidTimes();
    void decodeBeforeDayZero();
    void decodeRoundsToTheMillisecond();

    void fixedClock();
    void fixedClockSeenFromAnotherThread();
    void systemClockIsLocalTime();

    void makeFormatSettings_data();
    void makeFormatSettings();

    void tryStrToTime_data();
    void tryStrToTime();
    void strToTimeMessages();

    void dateToEditText_data();
    void dateToEditText();
    void editTextToDate_data();
    void editTextToDate();
    void editTextRoundTrip_data();
    void editTextRoundTrip();

    void formatHHMM_data();
    void formatHHMM();

    void tryStrToDateTime_data();
    void tryStrToDateTime();
    void strToDateTimeMessage();
};

// Qt Test calls this after each test function and each data row, even when a failed check left the
// test early, so a changed clock cannot leak into the next one.
void TestDateTime::cleanup()
{
    dt::SetClock({});
}

void TestDateTime::encodeDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("value");
    QTest::newRow("day zero") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("day one") << 1899 << 12 << 31 << 1.0;
    QTest::newRow("the day before day zero") << 1899 << 12 << 29 << -1.0;
    // Day 1 is 31 December 1899, so 1 January 1900 is 2, 1 February is 33 and 28 February is 60.
    // With no 29 February, 1 March is 61; a count that had one would give 62.
    QTest::newRow("1900 is no leap year") << 1900 << 3 << 1 << 61.0;
    QTest::newRow("2000 is a leap year") << 2000 << 2 << 29 << 36585.0;
    QTest::newRow("2024-02-29") << 2024 << 2 << 29 << 45351.0;
    QTest::newRow("2026-12-22") << 2026 << 12 << 22 << 46378.0;
    QTest::newRow("first year") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("last day") << 9999 << 12 << 31 << 2958465.0;
}

void TestDateTime::encodeDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, value);
    const auto encoded = dt::TryEncodeDate(year, month, day);
    QVERIFY(encoded);
    // QCOMPARE on doubles allows a relative error of about 1e-12. At 2958465 that is some 0.000003
    // of a day, so neighbouring days stay apart, while an expected 0.0 must match exactly.
    QCOMPARE(*encoded, value);
    QCOMPARE(dt::DecodeDate(value), (dt::TDate {year, month, day}));
    QCOMPARE(dt::DecodeTime(value), dt::TTimeOfDay {});
}

void TestDateTime::invalidDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    // 2023 is not divisible by 4; 1900 is, but also by 100 and not by 400, so neither has a 29
    // February.
    QTest::newRow("29 Feb of a common year") << 2023 << 2 << 29;
    QTest::newRow("29 Feb 1900") << 1900 << 2 << 29;
    QTest::newRow("31 April") << 2026 << 4 << 31;
    QTest::newRow("day 0") << 2026 << 1 << 0;
    QTest::newRow("month 0") << 2026 << 0 << 1;
    QTest::newRow("month 13") << 2026 << 13 << 1;
    QTest::newRow("year 0") << 0 << 1 << 1;
    QTest::newRow("year 10000") << 10000 << 1 << 1;
}

void TestDateTime::invalidDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QVERIFY(!dt::TryEncodeDate(year, month, day));
}

void TestDateTime::daysInMonth_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<int>("days");
    QTest::newRow("January") << 2026 << 1 << false << 31;
    QTest::newRow("April") << 2026 << 4 << false << 30;
    QTest::newRow("December") << 2026 << 12 << false << 31;
    QTest::newRow("February, common") << 2026 << 2 << false << 28;
    QTest::newRow("February, by four") << 2028 << 2 << true << 29;
    // Being divisible by 100 takes the leap day away and being divisible by 400 gives it back:
    // 2100 has 28 days, 2400 has 29.
    QTest::newRow("February, by 100") << 2100 << 2 << false << 28;
    QTest::newRow("February, by 400") << 2400 << 2 << true << 29;
    QTest::newRow("no month 13") << 2026 << 13 << false << 0;
}

void TestDateTime::daysInMonth()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, leap);
    QFETCH(int, days);
    QCOMPARE(dt::IsLeapYear(year), leap);
    QCOMPARE(dt::DaysInMonth(year, month), days);
}

void TestDateTime::encodeTime_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("msec");
    QTest::newRow("midnight") << 0 << 0 << 0 << 0;
    QTest::newRow("9:05") << 9 << 5 << 0 << 0;
    QTest::newRow("noon") << 12 << 0 << 0 << 0;
    QTest::newRow("with seconds") << 14 << 30 << 45 << 0;
    QTest::newRow("last millisecond") << 23 << 59 << 59 << 999;
}

void TestDateTime::encodeTime()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    const auto t = dt::TryEncodeTime(hour, minute, second, msec);
    QVERIFY(t);
    // Each part is its share of a day: 9:05 is 9/24 + 5/1440, about 0.378472. The allowed 1e-12 of
    // a day is under 0.1 microseconds, enough for rounding in the sum and far below a millisecond.
    const double expected = hour / 24.0 + minute / 1440.0 + second / 86400.0 + msec / 86400000.0;
    QVERIFY(std::fabs(*t - expected) < 1e-12);
    const dt::TTimeOfDay tod {hour, minute, second, msec};
    QCOMPARE(dt::DecodeTime(*t), tod);
    // The time keeps on a date, which does not move.
    QCOMPARE(dt::DecodeTime(date(2026, 12, 22) + *t), tod);
    // Near 46378 a double steps by about 7e-12 of a day, some 0.6 microseconds, so the sum may be
    // slightly off; decoding rounds to the millisecond and still finds 23:59:59.999 on the same
    // day.
    QCOMPARE(dt::DecodeDate(date(2026, 12, 22) + *t), (dt::TDate {2026, 12, 22}));
}

void TestDateTime::invalidTimes_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("msec");
    // The upper limits are exclusive: 24:00 is not a way to write the end of a day, and second 60
    // is not taken as a leap second.
    QTest::newRow("hour 24") << 24 << 0 << 0 << 0;
    QTest::newRow("minute 60") << 12 << 60 << 0 << 0;
    QTest::newRow("second 60") << 12 << 0 << 60 << 0;
    QTest::newRow("msec 1000") << 12 << 0 << 0 << 1000;
    QTest::newRow("negative hour") << -1 << 0 << 0 << 0;
    QTest::newRow("negative minute") << 0 << -1 << 0 << 0;
}

void TestDateTime::invalidTimes()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    QVERIFY(!dt::TryEncodeTime(hour, minute, second, msec));
}

void TestDateTime::decodeBeforeDayZero()
{
    // Before day zero the whole part is still the day and the fraction's size the time: -1.25 is
    // 29 December 1899, 6:00.
    QCOMPARE(dt::DecodeDate(-1.25), (dt::TDate {1899, 12, 29}));
    QCOMPARE(dt::DecodeTime(-1.25), (dt::TTimeOfDay {6, 0, 0, 0}));
    // Truncation towards zero leaves 0 as the whole part, so the day is day zero itself; rounding
    // down would land on 29 December.
    QCOMPARE(dt::DecodeDate(-0.5), (dt::TDate {1899, 12, 30}));
    QCOMPARE(dt::DecodeTime(-0.5), (dt::TTimeOfDay {12, 0, 0, 0}));
}

void TestDateTime::decodeRoundsToTheMillisecond()
{
    // The sum of the parts falls a hair short of 9:05 and would truncate to 9:04:59.999.
    const double nineOFive = 9.0 / 24 + 5.0 / 1440;
    // Rounding to the nearest millisecond has to come before the split into hours and minutes;
    // otherwise each field would be cut down from the short sum.
    QCOMPARE(dt::DecodeTime(nineOFive), (dt::TTimeOfDay {9, 5, 0, 0}));
    // Half a millisecond before midnight carries into the next day.
    const double almostMidnight = 46378.0 + (86400000.0 - 0.4) / 86400000.0;
    // The time part is 86399999.6 milliseconds, which rounds to 86400000, a full day. Both
    // decoders must see that carry: if only the time did, the result would be 22 December 0:00, a
    // day too early.
    QCOMPARE(dt::DecodeDate(almostMidnight), (dt::TDate {2026, 12, 23}));
    QCOMPARE(dt::DecodeTime(almostMidnight), dt::TTimeOfDay {});
}

void TestDateTime::fixedClock()
{
    const dt::TDateTime now = date(2026, 12, 22) + time(14, 30, 15, 250);
    FixedClock clock(now);
    QCOMPARE(dt::Now(), now);
    QCOMPARE(dt::Today(), date(2026, 12, 22));
}

void TestDateTime::fixedClockSeenFromAnotherThread()
{
    const dt::TDateTime now = date(2030, 1, 2) + time(3, 4);
    FixedClock clock(now);
    std::atomic<double> seen {0};
    // The clock holds for all threads; one kept per thread would give the worker the system time.
    // Joining before the load makes sure the worker has written its reading.
    std::thread worker([&seen] { seen = dt::Now(); });
    worker.join();
    QCOMPARE(seen.load(), now);
}

void TestDateTime::systemClockIsLocalTime()
{
    // An empty clock puts the system clock back; its reading lies between two readings of Qt's local time.
    dt::SetClock([] { return 1.0; });
    // If this left the old clock in place, Now would still give 1.0, which is 31 December 1899,
    // and miss the range below.
    dt::SetClock({});
    const dt::TDateTime before = fromQt(QDateTime::currentDateTime());
    const dt::TDateTime now = dt::Now();
    const dt::TDateTime after = fromQt(QDateTime::currentDateTime());
    // Qt's readings stop at whole milliseconds while Now may carry a finer fraction, so it can lie
    // a little past the second reading. One millisecond of slack on each side covers that and
    // rounding in the sums.
    const double oneMsec = 1.0 / 86400000.0;
    QVERIFY2(now >= before - oneMsec && now <= after + oneMsec,
        qPrintable(u"%1 not in [%2, %3]"_s.arg(now, 0, 'f', 9).arg(before, 0, 'f', 9).arg(after, 0, 'f', 9)));
    QCOMPARE(dt::Today(), std::trunc(now));
}

void TestDateTime::makeFormatSettings_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("order");
    const int dmy = static_cast<int>(dt::DateOrder::DMY);
    const int mdy = static_cast<int>(dt::DateOrder::MDY);
    const int ymd = static_cast<int>(dt::DateOrder::YMD);
    // An accepted layout keeps its order and its letter counts and only turns to lower case:
    // M/d/yy gives m/d/yy.
    QTest::newRow("month first") << "M/d/yy"
                                 << "/"
                                 << "m/d/yy" << mdy;
    QTest::newRow("day first") << "dd.MM.yyyy"
                               << "."
                               << "dd.mm.yyyy" << dmy;
    QTest::newRow("year first") << "yyyy-MM-dd"
                                << "-"
                                << "yyyy-mm-dd" << ymd;
    QTest::newRow("blanks and a trailing dot") << "yy. M. d."
                                               << "."
                                               << "yy. m. d." << ymd;
    QTest::newRow("capitals") << "DD/MM/YYYY"
                              << "/"
                              << "dd/mm/yyyy" << dmy;
    // From here on the layout is refused, and the result is dd, mm and yyyy joined by the given
    // separator. The order is lost as well: a format that starts with the month still ends up day
    // first.
    QTest::newRow("textual month") << "d MMM yyyy"
                                   << "/"
                                   << "dd/mm/yyyy" << dmy;
    QTest::newRow("textual month first falls back to day first") << "MMMM d, yyyy"
                                                                 << "-"
                                                                 << "dd-mm-yyyy" << dmy;
    QTest::newRow("weekday") << "ddd dd/MM/yyyy"
                             << "/"
                             << "dd/mm/yyyy" << dmy;
    QTest::newRow("no day") << "MM/yyyy"
                            << "."
                            << "dd.mm.yyyy" << dmy;
    QTest::newRow("no year") << "M/d"
                             << "/"
                             << "dd/mm/yyyy" << dmy;
    QTest::newRow("other letters") << "yyyy-MM-dd 'r'"
                                   << "-"
                                   << "dd-mm-yyyy" << dmy;
    QTest::newRow("a part twice") << "yyyy/MM/dd/yy"
                                  << "/"
                                  << "dd/mm/yyyy" << dmy;
    QTest::newRow("five-letter year") << "dd/MM/yyyyy"
                                      << "/"
                                      << "dd/mm/yyyy" << dmy;
    QTest::newRow("empty") << ""
                           << "/"
                           << "dd/mm/yyyy" << dmy;
}

void TestDateTime::makeFormatSettings()
{
    QFETCH(QString, format);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QFETCH(int, order);
    const char sep = separator.toLatin1().at(0);
    const dt::TFormatSettings fs = dt::MakeFormatSettings(format.toStdString(), sep, '.', "vorm.", "nachm.");
    QCOMPARE(QString::fromStdString(fs.ShortDateFormat), expected);
    QCOMPARE(static_cast<int>(dt::OrderOf(fs)), order);
    QCOMPARE(fs.DateSeparator, sep);
    QCOMPARE(fs.TimeSeparator, '.');
    QCOMPARE(fs.TimeAMString, std::string("vorm."));
    QCOMPARE(fs.TimePMString, std::string("nachm."));
}

void TestDateTime::tryStrToTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::newRow("blank before") << " 9:05"
                                  << ":" << true << 9 << 5;
    QTest::newRow("blanks around") << " 9:05 "
                                   << ":" << true << 9 << 5;
    QTest::newRow("tab around") << "\t9:05\t"
                                << ":" << true << 9 << 5;
    QTest::newRow("last minute") << "23:59"
                                 << ":" << true << 23 << 59;
    // Midnight is a valid result of 0.0, so success has to be read from the optional and not from
    // the value.
    QTest::newRow("midnight") << "0:00"
                              << ":" << true << 0 << 0;
    QTest::newRow("one-digit hour") << "7:05"
                                    << ":" << true << 7 << 5;
    QTest::newRow("one-digit minutes") << "9:5"
                                       << ":" << true << 9 << 5;
    // The number of digits is not limited, only the value: 009 is 9 and 0005 is 5. Date fields in
    // edit text are stricter.
    QTest::newRow("leading zeros") << "009:0005"
                                   << ":" << true << 9 << 5;
    QTest::newRow("dot separator") << "9.05"
                                   << "." << true << 9 << 5;
    QTest::newRow("hour 24") << "24:00"
                             << ":" << false << 0 << 0;
    QTest::newRow("minute 60") << "12:60"
                               << ":" << false << 0 << 0;
    QTest::newRow("empty") << ""
                           << ":" << false << 0 << 0;
    QTest::newRow("blanks only") << "   "
                                 << ":" << false << 0 << 0;
    QTest::newRow("no hours") << ":30"
                              << ":" << false << 0 << 0;
    QTest::newRow("no minutes") << "9:"
                                << ":" << false << 0 << 0;
    QTest::newRow("hours only") << "9"
                                << ":" << false << 0 << 0;
    // Just hours and minutes are accepted here; seconds and AM or PM markers are read by
    // TryStrToDateTime.
    QTest::newRow("seconds") << "09:30:00"
                             << ":" << false << 0 << 0;
    QTest::newRow("blank before separator") << "9 :05"
                                            << ":" << false << 0 << 0;
    QTest::newRow("blank after separator") << "9: 05"
                                           << ":" << false << 0 << 0;
    QTest::newRow("other separator") << "9.05"
                                     << ":" << false << 0 << 0;
    QTest::newRow("marker") << "9:05 PM"
                            << ":" << false << 0 << 0;
    QTest::newRow("sign") << "-1:05"
                          << ":" << false << 0 << 0;
    // The number does not fit in 32 bits, so it must be refused and not wrap round to some valid
    // hour.
    QTest::newRow("huge hour") << "99999999999:00"
                               << ":" << false << 0 << 0;
}

void TestDateTime::tryStrToTime()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, valid);
    QFETCH(int, hour);
    QFETCH(int, minute);
    dt::TFormatSettings fs;
    fs.TimeSeparator = separator.toLatin1().at(0);
    const auto t = dt::TryStrToTime(text.toStdString(), fs);
    QCOMPARE(t.has_value(), valid);
    if (valid) {
        QCOMPARE(dt::DecodeTime(*t), (dt::TTimeOfDay {hour, minute, 0, 0}));
        // The throwing form must agree with the optional one on every row, both in its value and
        // in when it fails.
        QCOMPARE(dt::StrToTime(text.toStdString(), fs), *t);
    } else {
        QVERIFY_THROWS_EXCEPTION(EConvertError, dt::StrToTime(text.toStdString(), fs));
    }
}

void TestDateTime::strToTimeMessages()
{
    const dt::TFormatSettings fs;
    try {
        dt::StrToTime("25:00", fs);
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(std::string(e.what()), std::string("'25:00' is not a valid time"));
    }
    // Unlike the exception text, this message has no quotes; the text is simply put in front, so
    // an empty one leaves a leading blank.
    QCOMPARE(dt::TimeCheckMessage("25:00"), std::string("25:00 is not a valid time"));
    QCOMPARE(dt::TimeCheckMessage(""), std::string(" is not a valid time"));
}

void TestDateTime::dateToEditText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double dec22 = date(2026, 12, 22);
    const double mar5 = date(2026, 3, 5);
    // Order and separator come from the settings, but widths do not: M/d/yy still prints a
    // two-digit day and month and a four-digit year.
    QTest::newRow("en_US") << "en_US" << dec22 << "12/22/2026";
    QTest::newRow("de_DE") << "de_DE" << dec22 << "22.12.2026";
    QTest::newRow("iso") << "iso" << dec22 << "2026-12-22";
    QTest::newRow("en_GB") << "en_GB" << dec22 << "22/12/2026";
    QTest::newRow("en_US padded") << "en_US" << mar5 << "03/05/2026";
    QTest::newRow("de_DE padded") << "de_DE" << mar5 << "05.03.2026";
    QTest::newRow("iso padded") << "iso" << mar5 << "2026-03-05";
    QTest::newRow("time is dropped") << "de_DE" << dec22 + time(23, 59) << "22.12.2026";
    QTest::newRow("four-digit year") << "de_DE" << date(987, 6, 1) << "01.06.0987";
    QTest::newRow("first year") << "iso" << date(1, 1, 1) << "0001-01-01";
    QTest::newRow("before day zero") << "de_DE" << -1.25 << "29.12.1899";
    QTest::newRow("day one") << "de_DE" << 1.0 << "31.12.1899";
    // Day zero stands for no date, and the whole part decides: 0.5 and -0.5 both truncate to 0 and
    // give empty text, while -1.25 above keeps its day, 29 December.
    QTest::newRow("day zero") << "de_DE" << 0.0 << "";
    QTest::newRow("day zero with a time") << "en_US" << 0.5 << "";
    QTest::newRow("day zero before midnight") << "iso" << -0.5 << "";
}

void TestDateTime::dateToEditText()
{
    QFETCH(QString, settings);
    QFETCH(double, value);
    QFETCH(QString, text);
    // QFETCH has declared a local variable called settings that hides the helper function, so the
    // function is reached through the leading colons.
    QCOMPARE(QString::fromStdString(dt::DateToEditText(value, ::settings(settings))), text);
}

void TestDateTime::editTextToDate_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("nowYear");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // 0 when invalid
    const double dec22 = date(2026, 12, 22);
    QTest::newRow("en_US") << "en_US" << 2026 << "12/22/2026" << dec22;
    QTest::newRow("de_DE") << "de_DE" << 2026 << "22.12.2026" << dec22;
    QTest::newRow("iso") << "iso" << 2026 << "2026-12-22" << dec22;
    QTest::newRow("one-digit day and month") << "en_US" << 2026 << "3/5/2026" << date(2026, 3, 5);
    QTest::newRow("blanks around") << "de_DE" << 2026 << "  22.12.2026 " << dec22;
    // A year below 100 gets the century of the fixed clock: 26 becomes 2026 when the clock says
    // 2026, and 2126 when it says 2105.
    QTest::newRow("two-digit year") << "de_DE" << 2026 << "22.12.26" << dec22;
    QTest::newRow("two-digit year, next century") << "de_DE" << 2105 << "22.12.26" << date(2126, 12, 22);
    QTest::newRow("one-digit year") << "iso" << 2026 << "7-12-22" << date(2007, 12, 22);
    // The value counts, not the number of digits: 0026 is 26 and moves to 2026, while 987 in the
    // next row is above 99 and stays as it is.
    QTest::newRow("year below 100 in four digits") << "de_DE" << 2026 << "22.12.0026" << dec22;
    QTest::newRow("three-digit year") << "de_DE" << 2026 << "01.06.987" << date(987, 6, 1);
    QTest::newRow("29 Feb of a leap year") << "en_US" << 2026 << "02/29/2024" << date(2024, 2, 29);
    QTest::newRow("29 Feb of a common year") << "en_US" << 2026 << "02/29/2025" << 0.0;
    QTest::newRow("day-first text in month-first settings") << "en_US" << 2026 << "22/12/2026" << 0.0;
    QTest::newRow("31 April") << "de_DE" << 2026 << "31.04.2026" << 0.0;
    QTest::newRow("wrong separator") << "de_DE" << 2026 << "22/12/2026" << 0.0;
    QTest::newRow("no year") << "de_DE" << 2026 << "22.12" << 0.0;
    QTest::newRow("no year, trailing separator") << "de_DE" << 2026 << "22.12." << 0.0;
    // Apart from blanks, edit text must end with the year, so a closing separator is refused here
    // although TryStrToDateTime takes one after a full date.
    QTest::newRow("trailing separator") << "de_DE" << 2026 << "22.12.2026." << 0.0;
    QTest::newRow("blank inside") << "de_DE" << 2026 << "22 .12.2026" << 0.0;
    // A day may have two digits and a year four, and further ones are refused even when they are
    // leading zeros.
    QTest::newRow("three-digit day") << "de_DE" << 2026 << "022.12.2026" << 0.0;
    QTest::newRow("five-digit year") << "de_DE" << 2026 << "22.12.02026" << 0.0;
    QTest::newRow("time after") << "de_DE" << 2026 << "22.12.2026 09:05" << 0.0;
    QTest::newRow("letters") << "de_DE" << 2026 << "heute" << 0.0;
    QTest::newRow("empty") << "de_DE" << 2026 << "" << 0.0;
    QTest::newRow("blanks only") << "de_DE" << 2026 << "   " << 0.0;
}

void TestDateTime::editTextToDate()
{
    QFETCH(QString, settings);
    QFETCH(int, nowYear);
    QFETCH(QString, text);
    QFETCH(double, value);
    FixedClock clock(date(nowYear, 6, 15) + time(10, 0));
    const dt::TFormatSettings fs = ::settings(settings);
    const std::string s = text.toStdString();
    // The three functions report failure differently, as 0, false and an empty optional, and must
    // agree. Since 0 doubles as the failure mark in the table, no row can expect 30 December 1899
    // as a valid date.
    QCOMPARE(dt::EditTextToDate(s, fs), value);
    QCOMPARE(dt::IsEditDate(s, fs), value != 0.0);
    QCOMPARE(dt::TryEditTextToDate(s, fs).has_value(), value != 0.0);
}

void TestDateTime::editTextRoundTrip_data()
{
    QTest::addColumn<QString>("settings");
    for (const char* tag : {"en_US", "de_DE", "iso", "en_GB", "fi_FI"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestDateTime::editTextRoundTrip()
{
    QFETCH(QString, settings);
    const dt::TFormatSettings fs = ::settings(settings);
    // Years below 100 read as the current century, so they are left out.
    for (const double v :
        {date(2026, 12, 22), date(2024, 2, 29), date(100, 3, 1), date(9999, 12, 31), date(2026, 1, 9)}) {
        // The year printed in four digits is what lets these values survive: 1 March of year 100
        // is written with 0100, which reads back as 100.
        const std::string text = dt::DateToEditText(v, fs);
        QVERIFY2(dt::IsEditDate(text, fs), text.c_str());
        QCOMPARE(dt::EditTextToDate(text, fs), v);
    }
}

void TestDateTime::formatHHMM_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("9:05") << time(9, 5) << ":"
                          << "09:05";
    QTest::newRow("9:05 with a dot") << time(9, 5) << "."
                                     << "09.05";
    // This sum lies just under 9:05, so the value has to be rounded to the millisecond before the
    // minutes are taken; cutting it straight down would give 09:04.
    QTest::newRow("9:05 summed from its parts") << 9.0 / 24 + 5.0 / 1440 << ":"
                                                << "09:05";
    QTest::newRow("midnight") << 0.0 << ":"
                              << "00:00";
    // After that rounding the seconds are cut, not rounded, or 23:59:59.999 would move on to
    // midnight.
    QTest::newRow("seconds are dropped") << time(23, 59, 59, 999) << ":"
                                         << "23:59";
    QTest::newRow("on a date") << date(2026, 12, 22) + time(14, 30) << ":"
                               << "14:30";
    QTest::newRow("before day zero") << -1.25 << ":"
                                     << "06:00";
}

void TestDateTime::formatHHMM()
{
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    dt::TFormatSettings fs;
    fs.TimeSeparator = separator.toLatin1().at(0);
    QCOMPARE(QString::fromStdString(dt::FormatHHMM(value, fs)), text);
}

void TestDateTime::tryStrToDateTime_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    const double dec22 = date(2026, 12, 22);
    const auto at = [dec22](int h, int m, int s = 0) { return dec22 + time(h, m, s); };

    QTest::newRow("date alone is midnight") << "en_GB"
                                            << "22/12/2026" << true << dec22;
    QTest::newRow("blanks after the date") << "en_GB"
                                           << "22/12/2026   " << true << dec22;
    // Two numbers are read as day and month in the order of the settings, with the year taken from
    // the clock, which the test sets to 2026.
    QTest::newRow("two numbers take the current year") << "en_GB"
                                                       << "22/12" << true << dec22;
    QTest::newRow("two numbers, month first") << "en_US"
                                              << "12/22" << true << dec22;
    QTest::newRow("two numbers, year first") << "iso"
                                             << "12-22" << true << dec22;
    QTest::newRow("two-digit year") << "en_GB"
                                    << "22/12/26" << true << dec22;
    QTest::newRow("month first") << "en_US"
                                 << "12/22/2026 9:05 PM" << true << at(21, 5);
    QTest::newRow("year first") << "iso"
                                << "2026-12-22 09:05" << true << at(9, 5);
    QTest::newRow("time") << "en_GB"
                          << "22/12/2026 09:05" << true << at(9, 5);
    QTest::newRow("time cell with two blanks") << "en_GB"
                                               << "22/12/2026  9:05" << true << at(9, 5);
    QTest::newRow("hours only") << "en_GB"
                                << "22/12/2026 9" << true << at(9, 0);
    QTest::newRow("seconds") << "en_GB"
                             << "22/12/2026 09:05:30" << true << at(9, 5, 30);
    // The marker may stand before or after the time, with or without a blank, and in upper or
    // lower case; PM adds 12 hours, so 9:05 becomes 21:05.
    QTest::newRow("PM after") << "en_GB"
                              << "22/12/2026 9:05 PM" << true << at(21, 5);
    QTest::newRow("PM before") << "en_GB"
                               << "22/12/2026 PM 9:05" << true << at(21, 5);
    QTest::newRow("AM before, no blank") << "en_GB"
                                         << "22/12/2026 AM9:05" << true << at(9, 5);
    QTest::newRow("marker in lower case, no blank") << "en_GB"
                                                    << "22/12/2026 9:05pm" << true << at(21, 5);
    // Hour 12 is the exception: with AM it becomes 0, and with PM it stays 12 instead of growing
    // to 24.
    QTest::newRow("12 AM is midnight") << "en_GB"
                                       << "22/12/2026 12:30 AM" << true << at(0, 30);
    QTest::newRow("12 PM is noon") << "en_GB"
                                   << "22/12/2026 12:30 PM" << true << at(12, 30);
    QTest::newRow("locale's own markers") << "fi_FI"
                                          << "22.12.2026 9.05 ip." << true << at(21, 5);
    // With one dot for both, the separator cannot tell date from time: the date has to end after
    // its third number, and 9, 05 and 30 are the time.
    QTest::newRow("same separator for date and time") << "fi_FI"
                                                      << "22.12.2026 9.05.30" << true << at(9, 5, 30);
    // A separator is allowed after the third number. After the second it announces a year, so
    // 22/12/ is refused further down.
    QTest::newRow("trailing date separator") << "en_GB"
                                             << "22/12/2026/" << true << dec22;
    QTest::newRow("trailing date separator and time") << "en_GB"
                                                      << "22/12/2026/ 9:05" << true << at(9, 5);
    // Text behind a complete time is ignored, while text in place of a time is refused, as the row
    // with soon shows.
    QTest::newRow("text after the time") << "en_GB"
                                         << "22/12/2026 09:05 extra" << true << at(9, 5);
    // Blanks around separators are accepted here, unlike in TryStrToTime, which refuses 9 :05.
    QTest::newRow("blanks everywhere") << "en_GB"
                                       << " 22 / 12 / 2026  9 : 05 " << true << at(9, 5);
    // The date is -1, and the time has to be taken away from it: -1 - 0.25 is -1.25, while adding
    // would give -0.75, which is 18:00 on the next day.
    QTest::newRow("before day zero") << "en_GB"
                                     << "29/12/1899 06:00" << true << -1.25;

    QTest::newRow("empty") << "en_GB"
                           << "" << false << 0.0;
    QTest::newRow("blanks only") << "en_GB"
                                 << "   " << false << 0.0;
    QTest::newRow("blank date part") << "en_GB"
                                     << "  09:05" << false << 0.0;
    QTest::newRow("31 February") << "en_GB"
                                 << "31/02/2026" << false << 0.0;
    QTest::newRow("month 13") << "en_US"
                              << "13/01/2026" << false << 0.0;
    QTest::newRow("hour 25") << "en_GB"
                             << "22/12/2026 25:00" << false << 0.0;
    QTest::newRow("minute 61") << "en_GB"
                               << "22/12/2026 10:61" << false << 0.0;
    QTest::newRow("second 60") << "en_GB"
                               << "22/12/2026 10:00:60" << false << 0.0;
    // With a marker the hour must lie between 1 and 12.
    QTest::newRow("13 PM") << "en_GB"
                           << "22/12/2026 13:00 PM" << false << 0.0;
    QTest::newRow("0 AM") << "en_GB"
                          << "22/12/2026 0:30 AM" << false << 0.0;
    QTest::newRow("text instead of a time") << "en_GB"
                                            << "22/12/2026 soon" << false << 0.0;
    QTest::newRow("marker without hours") << "en_GB"
                                          << "22/12/2026 PM" << false << 0.0;
    QTest::newRow("separator without minutes") << "en_GB"
                                               << "22/12/2026 9:" << false << 0.0;
    QTest::newRow("separator without seconds") << "en_GB"
                                               << "22/12/2026 9:05:" << false << 0.0;
    // P is not read as PM but as text behind the time, so the result stays at 9:05 in the morning.
    QTest::newRow("single letter is no marker") << "en_GB"
                                                << "22/12/2026 9:05 P" << true << at(9, 5);
    QTest::newRow("wrong date separator") << "en_GB"
                                          << "22-12-2026" << false << 0.0;
    QTest::newRow("one number") << "en_GB"
                                << "22" << false << 0.0;
    QTest::newRow("separator after two numbers wants the year") << "en_GB"
                                                                << "22/12/" << false << 0.0;
    QTest::newRow("text before") << "en_GB"
                                 << "on 22/12/2026" << false << 0.0;
}

void TestDateTime::tryStrToDateTime()
{
    QFETCH(QString, settings);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // Supplies the year for rows with two numbers and the century for two-digit years, so it has
    // to be set before parsing.
    FixedClock clock(date(2026, 6, 15) + time(10, 0));
    const dt::TFormatSettings fs = ::settings(settings);
    const auto result = dt::TryStrToDateTime(text.toStdString(), fs);
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        // The decoded fields must match to the millisecond. Comparing the doubles would be looser:
        // at 46378 the relative tolerance of QCOMPARE is about 4 milliseconds.
        QCOMPARE(dt::DecodeDate(*result), dt::DecodeDate(value));
        QCOMPARE(dt::DecodeTime(*result), dt::DecodeTime(value));
        QCOMPARE(dt::StrToDateTime(text.toStdString(), fs), *result);
    } else {
        QVERIFY_THROWS_EXCEPTION(EConvertError, dt::StrToDateTime(text.toStdString(), fs));
    }
}

void TestDateTime::strToDateTimeMessage()
{
    try {
        dt::StrToDateTime("31/02/2026 9:05", dt::TFormatSettings {});
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        // The whole input is quoted, time included, even though it is the date that does not
        // exist.
        QCOMPARE(std::string(e.what()), std::string("'31/02/2026 9:05' is not a valid date and time"));
    }
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
