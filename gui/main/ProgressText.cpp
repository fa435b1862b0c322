/*
 * Turns sizes, rates, times and percents into short texts, with the digits written by the given
 * locale. SpeedText leaves the choice of unit to SizeText.
 */
#include "gui/main/ProgressText.h"

#include <array>
#include <cstdlib>

using namespace Qt::StringLiterals;

QString SizeText(std::int64_t bytes, const QLocale& locale)
{
    if (bytes < 1024)
        return locale.toString(static_cast<qlonglong>(bytes)) + u" B"_s;
    static const std::array<QString, 4> units {u" KB"_s, u" MB"_s, u" GB"_s, u" TB"_s};
    double value = static_cast<double>(bytes) / 1024;
    // The index stops at the last unit, so 2048 TB stays in TB. 1,572,864 bytes are 1536 KB, then
    // 1.5 MB.
    std::size_t unit = 0;
    // Rounded as it is shown: 1023.96 KB reads "1.0 MB", not "1,024.0 KB".
    while (unit + 1 < units.size() && value >= 1023.95) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', 1) + units[unit];
}

QString SpeedText(double bytesPerSecond, const QLocale& locale)
{
    // Adding a half before the cast rounds to whole bytes: 1023.5 becomes 1024 and reads "1.0
    // KB/s".
    return SizeText(static_cast<std::int64_t>(bytesPerSecond + 0.5), locale) + u"/s"_s;
}

QString LeftText(std::int64_t seconds, const QLocale& locale)
{
    struct Unit
    {
        std::int64_t seconds;
        QString name;
    };
    static const std::array<Unit, 4> units {
        Unit {86400, u"d"_s}, Unit {3600, u"h"_s}, Unit {60, u"min"_s}, Unit {1, u"s"_s}};
    if (seconds < 0)
        seconds = 0;
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
        if (seconds < units[i].seconds)
            continue;
        const std::int64_t major = seconds / units[i].seconds;
        // The remainder is cut, not rounded: 3725 s gives 1 h, then 125 / 60 = 2 min, and the last
        // 5 s are dropped.
        const std::int64_t minor = seconds % units[i].seconds / units[i + 1].seconds;
        return locale.toString(static_cast<qlonglong>(major)) + u' ' + units[i].name + u' '
            + locale.toString(static_cast<qlonglong>(minor)) + u' ' + units[i + 1].name;
    }
    return locale.toString(static_cast<qlonglong>(seconds)) + u" s"_s;
}

QString PercentText(int percent, const QLocale& locale)
{
    return locale.toString(percent) + u" %"_s;
}
