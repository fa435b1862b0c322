#pragma once

#include "core/util/DateTime.h"

#include <QLocale>

// The user's regional settings for the date and time conversions, read from a locale: its short date order
// and separator, its time separator and its AM/PM markers. A short date format that is not three numbers
// falls back to day-month-year.
dt::TFormatSettings FormatSettingsFromLocale(const QLocale& locale);
