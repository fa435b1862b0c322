#include "gui/main/LocaleFormat.h"

#include <QChar>
#include <QString>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// The first character of a Qt format that can stand between numbers: no letter, no blank, no quote and no
// invisible direction mark. Anything outside ASCII does not fit the settings' single byte.
char FirstSeparator(const QString& format, char fallback)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\''_L1) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetter() || c.isSpace() || c.category() == QChar::Other_Format)
            continue;
        return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : fallback;
    }
    return fallback;
}

// Qt's date letters d, M and y become d, m and y. Quoted text and every other letter become 'x', which the
// settings read as not numeric; direction marks are dropped, as they carry no layout.
std::string DateLetters(const QString& format)
{
    std::string out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\''_L1) {
            quoted = !quoted;
            out += 'x';
        } else if (c.category() == QChar::Other_Format) {
            continue;
        } else if (!quoted && (c == 'd'_L1 || c == 'M'_L1 || c == 'y'_L1)) {
            out += static_cast<char>(c.toLower().unicode());
        } else if (quoted || c.isLetter() || c.unicode() >= 0x80) {
            out += 'x';
        } else {
            out += static_cast<char>(c.unicode());
        }
    }
    return out;
}

} // namespace

dt::TFormatSettings FormatSettingsFromLocale(const QLocale& locale)
{
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    return dt::MakeFormatSettings(DateLetters(date), FirstSeparator(date, '/'), FirstSeparator(time, ':'),
        locale.amText().toStdString(), locale.pmText().toStdString());
}
