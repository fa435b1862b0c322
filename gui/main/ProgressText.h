#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// How the job list writes what Wget told of a download, in the locale's number format.

// A length in Wget's 1024 units: "512 B", "1.5 KB", "27.0 MB", "2.0 GB".
QString SizeText(std::int64_t bytes, const QLocale& locale);
// A rate in the same units per second: "1.2 MB/s".
QString SpeedText(double bytesPerSecond, const QLocale& locale);
// A time left in its two largest units: "45 s", "2 min 3 s", "1 h 5 min", "3 d 4 h".
QString LeftText(std::int64_t seconds, const QLocale& locale);
// A percent as the bar shows it: "45 %".
QString PercentText(int percent, const QLocale& locale);
