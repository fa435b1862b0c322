/*
 * Turns the byte stream of Wget's console output into a TDownloadProgress. Feed gathers bytes
 * until a line ends, EndLine hands the text to a LineReader, and that tries the known line forms
 * in turn and writes what it finds into the parser's progress. The helpers in front parse by
 * consuming: they take a view by reference and shrink it past what they read, so what is left
 * tells the caller whether the rest fits. Finish has to follow the last Feed, or a final line
 * without a break stays unread.
 */
#include "core/jobs/WgetOutput.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Longer than any line Wget prints for a path the system accepts; a longer one is dropped whole.
constexpr std::size_t kMaxLine = 8192;

// Three bytes in UTF-8, which is why Unquote measures the quotes with size() and does not cut one
// character.
constexpr std::string_view kOpenQuote = "\xE2\x80\x98"; // ‘
constexpr std::string_view kCloseQuote = "\xE2\x80\x99"; // ’

// Plain ASCII, whatever the locale; unlike std::isdigit it is also defined for a negative char,
// which the bytes of a UTF-8 name can be.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strips blanks only, not tabs; the result points into the caller's text.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// Wget quotes a name with C's escapes for what the locale cannot print ("caf\351.txt"), a backslash
// and the closing quote: undone, the name is the file's own bytes again.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[i + 1];
        if (IsOctal(next)) {
            int value = 0;
            std::size_t digits = 0;
            // At most three octal digits form one byte: "\351" gives 3*64 + 5*8 + 1 = 233, and a
            // fourth digit is ordinary text.
            while (digits < 3 && i + 1 + digits < s.size() && IsOctal(s[i + 1 + digits]))
                value = value * 8 + (s[i + 1 + digits++] - '0');
            // Three digits can reach 511 ("\777"); the mask keeps the low eight bits.
            out += char(value & 0xFF);
            // `i` still stands on the backslash, so this moves it to the last digit and the loop's
            // own step passes that.
            i += digits;
            continue;
        }
        // The two strings run in parallel: the letter's place in kFrom is the place of its
        // character in kTo, so both must be changed together.
        static constexpr std::string_view kFrom = "abfnrtv\\'\"?";
        static constexpr std::string_view kTo = "\a\b\f\n\r\t\v\\'\"?";
        if (const std::size_t at = kFrom.find(next); at != std::string_view::npos) {
            out += kTo[at];
            ++i;
        } else {
            // For an unknown escape only the backslash is added here; the next round adds the
            // character after it, so "\q" comes out unchanged.
            out += s[i];
        }
    }
    return out;
}

// A name as Wget quotes it, in either locale's quotes; a name without them stays as it is.
std::string Unquote(std::string_view s)
{
    // The size test keeps the length given to substr from wrapping below zero.
    if (s.size() >= kOpenQuote.size() + kCloseQuote.size() && s.starts_with(kOpenQuote) && s.ends_with(kCloseQuote))
        return Unescape(s.substr(kOpenQuote.size(), s.size() - kOpenQuote.size() - kCloseQuote.size()));
    // A lone ' would match as both the opening and the closing quote, hence at least two
    // characters; the opening one may also be a backtick.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '`') && s.back() == '\'')
        return Unescape(s.substr(1, s.size() - 2));
    return std::string(s);
}

// Reads the digits at the front of `s` and takes them off; empty when there are none or too many.
std::optional<std::int64_t> TakeWhole(std::string_view& s)
{
    std::int64_t value = 0;
    std::size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        // Tested before the multiplication: up to this limit value * 10 + 9 still fits, so the
        // signed arithmetic cannot overflow. On this return `s` has not been touched.
        if (value > (INT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    if (i == 0)
        return std::nullopt;
    s.remove_prefix(i);
    return value;
}

// A decimal figure at the front of `s` ("24.67", "0,5" in a locale with a decimal comma), taken off.
std::optional<double> TakeFigure(std::string_view& s)
{
    // Works on a copy, so that a failure leaves the caller's `s` whole.
    std::string_view rest = s;
    const std::optional<std::int64_t> whole = TakeWhole(rest);
    if (!whole)
        return std::nullopt;
    double value = double(*whole);
    // The separator is taken only when a digit follows it; "12." yields 12 and leaves the "." for
    // the caller to judge.
    if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == ',') && IsDigit(rest[1])) {
        rest.remove_prefix(1);
        // The weight of the next decimal: "24.67" becomes 24 + 6 * 0.1 + 7 * 0.01.
        double scale = 0.1;
        while (!rest.empty() && IsDigit(rest.front())) {
            value += (rest.front() - '0') * scale;
            scale /= 10;
            rest.remove_prefix(1);
        }
    }
    s = rest;
    return value;
}

// The power of 1024 that Wget's unit letter stands for, or -1.
int UnitPower(char c)
{
    // Capital letters only. A missing unit is not handled here: callers take it as power 0 before
    // they ask.
    switch (c) {
    case 'K':
        return 1;
    case 'M':
        return 2;
    case 'G':
        return 3;
    case 'T':
        return 4;
    default:
        return -1;
    }
}

// Rounds to whole bytes: 24.67 with power 1 is 25262.08, so 25262.
std::int64_t Bytes(double figure, int power)
{
    const double bytes = std::round(figure * std::pow(1024.0, power));
    // Converting a double outside the range of int64_t is undefined, so figures from just under
    // 2^63 on become INT64_MAX.
    return bytes >= 9.2e18 ? INT64_MAX : std::int64_t(bytes);
}

// "24.67K", "100.00K", "12": a byte count in Wget's units of 1024.
std::optional<std::int64_t> ReadAmount(std::string_view s)
{
    const std::optional<double> figure = TakeFigure(s);
    if (!figure)
        return std::nullopt;
    int power = 0;
    // `power` is assigned inside the test; an unknown letter gives -1, fails it and falls to the
    // return below, which refuses text that is left over.
    if (s.size() == 1 && (power = UnitPower(s[0])) > 0)
        return Bytes(*figure, power);
    return s.empty() ? std::optional<std::int64_t>(Bytes(*figure, 0)) : std::nullopt;
}

// "1h 2m", "1m2s", "3.4s", "2d 5h": a span of time, whole seconds; empty when not one.
std::optional<std::int64_t> ReadSpan(std::string_view s)
{
    // Adds up figure and unit pairs, with or without blanks between them: "1m2s" is 60 + 2 = 62,
    // "2d 5h" is 172800 + 18000 = 190800, and "3.4s" rounds to 3.
    double seconds = 0;
    bool any = false;
    while (!(s = Trim(s)).empty()) {
        const std::optional<double> figure = TakeFigure(s);
        // A figure without a unit is no span, so a bare "5" is refused.
        if (!figure || s.empty())
            return std::nullopt;
        constexpr std::string_view units = "smhd";
        // Seconds for the unit at the same place in `units`.
        constexpr double scale[] = {1, 60, 3600, 86400};
        const std::size_t unit = units.find(s.front());
        if (unit == std::string_view::npos)
            return std::nullopt;
        seconds += *figure * scale[unit];
        any = true;
        s.remove_prefix(1);
    }
    // Text of blanks alone is no span, and llround has no defined result for a sum beyond 64 bits.
    if (!any || seconds >= 9.2e18)
        return std::nullopt;
    return std::int64_t(std::llround(seconds));
}

// Splits at runs of blanks; the words are views into `s`, so its text must outlive them.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    while (!(s = Trim(s)).empty()) {
        const std::size_t end = s.find(' ');
        words.push_back(s.substr(0, end));
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    }
    return words;
}

// The text between `prefix` and `suffix`, when the line has that shape.
std::optional<std::string_view> Between(std::string_view line, std::string_view prefix, std::string_view suffix)
{
    // The size test stops prefix and suffix from sharing characters: "File already there; not
    // retrieving." starts and ends as asked, but with one blank serving both. An empty suffix
    // makes this a plain test of the prefix.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) || line.size() < prefix.size() + suffix.size())
        return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

// Decides whether Version() grows. A field added to TDownloadProgress must be added to this list
// too, or a change in it alone goes unnoticed.
bool SameProgress(const TDownloadProgress& a, const TDownloadProgress& b)
{
    const auto fields = [](const TDownloadProgress& p) {
        return std::tie(p.file, p.size, p.type, p.received, p.percent, p.speed, p.secondsLeft, p.savedFile, p.savedSize,
            p.filesSaved, p.alreadyThere, p.error, p.finished, p.filesDownloaded);
    };
    return fields(a) == fields(b);
}

// Takes in one line of Wget's output; what it does not know leaves `p` as it was.
class LineReader final
{
public:
    // Keeps only the reference; EndLine makes a new reader for one line, so whatever must last
    // between lines belongs in the progress.
    explicit LineReader(TDownloadProgress& progress)
        : p_(progress)
    {
    }

    // The first form that fits takes the line, and the later ones are not tried.
    void Read(std::string_view line)
    {
        // The line that opens a new URL, such as "--2024-01-02 10:11:12--  URL": dashes in front,
        // and dashes with two blanks after the time.
        if (line.starts_with("--") && line.find("--  ") != std::string_view::npos && line.size() > 4)
            return NewFile();
        if (line.starts_with("FINISHED --")) {
            p_.finished = true;
            return;
        }
        if (const auto rest = Between(line, "Saving to: ", "")) {
            p_.file = Unquote(Trim(*rest));
            return;
        }
        if (const auto name = Between(line, "File ", " already there; not retrieving.")) {
            // Nothing was fetched, so filesSaved does not grow.
            p_.file = p_.savedFile = Unquote(*name);
            p_.alreadyThere = true;
            return;
        }
        // "-c" on a file that is whole: Wget names none, the one of its URL is there.
        if (Trim(line) == "The file is already fully retrieved; nothing to do.") {
            p_.alreadyThere = true;
            return;
        }
        // Stops at the first reader that returns true. ReadSaved stands before ReadFailure so that
        // a saved name holding "unable to resolve host address" is not taken for an error.
        if (ReadLength(line) || ReadSaved(line) || ReadFailure(line) || ReadSummary(line) || ReadFtp(line))
            return;
        if (!ReadBar(line))
            ReadDots(line);
    }

private:
    // Resets what describes the file under way. The saved file, the counts, the error and
    // `finished` stay, since they tell of the whole run.
    void NewFile()
    {
        p_.file.clear();
        p_.size.reset();
        p_.type.clear();
        p_.received = 0;
        p_.percent.reset();
        p_.speed.reset();
        p_.secondsLeft.reset();
    }

    // "Length: 102400 (100K) [text/html]", "Length: 102400 (100K), 72400 (71K) remaining [...]",
    // "Length: unspecified [text/html]", "Length: 102400 (100K) (unauthoritative)".
    bool ReadLength(std::string_view line)
    {
        const auto rest = Between(line, "Length: ", "");
        if (!rest)
            return false;
        std::string_view text = *rest;
        const bool unspecified = text.starts_with("unspecified");
        // Without a number TakeWhole leaves `text` alone; otherwise `text` now starts after the
        // length.
        const std::optional<std::int64_t> size = unspecified ? std::nullopt : TakeWhole(text);
        if (!unspecified && !size)
            return false;
        // "unspecified" empties the size on purpose, so that an earlier length does not linger.
        p_.size = size;
        p_.type.clear();
        if (text.ends_with(']')) {
            const std::size_t open = text.rfind(" [");
            // The 3 counts the " [" and the closing "]": in " (100K) [text/html]", 19 characters
            // with " [" at 7, that leaves the 9 of "text/html".
            if (open != std::string_view::npos)
                p_.type = text.substr(open + 2, text.size() - open - 3);
        }
        return true;
    }

    // "2024-01-02 10:11:12 (57.1 KB/s) - ‘name’ saved [102400/102400]" or "... saved [24]".
    bool ReadSaved(std::string_view line)
    {
        // The first ") - " closes the rate, which stands before the name, and the last " saved ["
        // comes after it; so a name may hold either text and is still read whole.
        const std::size_t dash = line.find(") - ");
        const std::size_t saved = line.rfind(" saved [");
        if (dash == std::string_view::npos || saved == std::string_view::npos || saved < dash || !line.ends_with(']'))
            return false;
        // " saved [" is 8 characters, and the ninth taken off is the final "]".
        std::string_view count = line.substr(saved + 8, line.size() - saved - 9);
        const std::optional<std::int64_t> bytes = TakeWhole(count);
        // For "102400/102400" the first number is the size and "/102400" is left; any other
        // remainder means a different kind of line.
        if (!bytes || !(count.empty() || count.starts_with('/')))
            return false;
        p_.savedFile = Unquote(line.substr(dash + 4, saved - dash - 4));
        p_.savedSize = bytes;
        p_.received = *bytes;
        ++p_.filesSaved;
        // The flag speaks of the last file only, and this one was really fetched.
        p_.alreadyThere = false;
        p_.secondsLeft = 0;
        // Searches backwards from the rate's ")" for its "(". A rate that cannot be read leaves
        // the last speed in place.
        if (const std::size_t open = line.rfind('(', dash); open != std::string_view::npos)
            if (const std::optional<double> rate = ReadRate(line.substr(open + 1, dash - open - 1)))
                p_.speed = rate;
        return true;
    }

    // "57.1 KB/s", "80.0 B/s".
    static std::optional<double> ReadRate(std::string_view s)
    {
        // "57.1 KB/s" gives 57.1, then the blank goes, then "B/s", and the "K" left over makes it
        // 57.1 * 1024 = 58470.4.
        const std::optional<double> figure = TakeFigure(s);
        s = Trim(s);
        if (!figure || !s.ends_with("B/s"))
            return std::nullopt;
        s.remove_suffix(3);
        // No letter means plain bytes; more than one is not a unit.
        const int power = s.empty() ? 0 : s.size() == 1 ? UnitPower(s[0]) : -1;
        if (power < 0)
            return std::nullopt;
        return *figure * std::pow(1024.0, power);
    }

    // A later reason replaces an earlier one; no line clears it.
    bool ReadFailure(std::string_view line)
    {
        // "2024-01-02 10:11:12 ERROR 404: Not Found."
        if (const std::size_t at = line.find("ERROR "); at != std::string_view::npos && line.ends_with('.')) {
            // Skips "ERROR " and drops the final period, which leaves "404: Not Found" and in the
            // end "404 Not Found".
            std::string_view rest = line.substr(at + 6, line.size() - at - 7);
            const std::optional<std::int64_t> code = TakeWhole(rest);
            // Without a number and ": " the line is not settled yet, and the tests below still get
            // it.
            if (code && rest.starts_with(": ")) {
                p_.error = std::to_string(*code) + ' ' + std::string(rest.substr(2));
                return true;
            }
        }
        if (line.find("unable to resolve host address") != std::string_view::npos) {
            p_.error = "Unable to resolve host address";
            return true;
        }
        // "Connecting to h:80... failed: Connection refused."
        if (const std::size_t at = line.find("failed: "); at != std::string_view::npos && line.ends_with('.')) {
            const std::string_view reason = line.substr(at + 8, line.size() - at - 9);
            if (!reason.empty()) {
                p_.error = reason;
                return true;
            }
        }
        // "2024-01-02 10:11:12 (465 MB/s) - Connection closed at byte 40000. Giving up."
        if (const std::size_t at = line.find(") - Connection closed at byte "); at != std::string_view::npos) {
            // The text runs from after ") - " to the next period, here "Connection closed at byte
            // 40000", or to the end of the line when there is none.
            const std::size_t end = line.find('.', at);
            p_.error = line.substr(at + 4, end == std::string_view::npos ? std::string_view::npos : end - at - 4);
            return true;
        }
        return false;
    }

    // "Downloaded: 3 files, 116 in 0.09s (1.31 KB/s)"
    bool ReadSummary(std::string_view line)
    {
        auto rest = Between(line, "Downloaded: ", "");
        if (!rest)
            return false;
        // Consumes the number inside `rest`, so the test for " file" below looks at what follows
        // it.
        const std::optional<std::int64_t> files = TakeWhole(*rest);
        // The upper bound makes the cast to int lossless.
        if (!files || !rest->starts_with(" file") || *files > INT32_MAX)
            return false;
        p_.filesDownloaded = int(*files);
        p_.finished = true;
        return true;
    }

    // "           => ‘file.bin’", "==> RETR file.bin ... done.", "No such file ‘none.bin’."
    bool ReadFtp(std::string_view line)
    {
        // Wget indents this line, hence the Trim.
        if (const auto name = Between(Trim(line), "=> ", "")) {
            p_.file = Unquote(*name);
            return true;
        }
        if (const std::size_t at = line.find("==> RETR "); at != std::string_view::npos) {
            // The name after "=>" is the local one, so the name in the RETR command only fills in
            // when none is known.
            if (p_.file.empty()) {
                const std::string_view rest = line.substr(at + 9);
                p_.file = rest.substr(0, rest.find(" ..."));
            }
            return true;
        }
        if (line.starts_with("No such file ") || line.starts_with("No such directory ")) {
            // The period ends Wget's sentence and is not kept in the reason.
            if (line.ends_with('.'))
                line.remove_suffix(1);
            p_.error = line;
            return true;
        }
        return false;
    }

    // "name   41%[=======>       ]  41.33K  59.0KB/s    eta 1s", "name  [ <=>  ] 100.00K  166KB/s  in 0.6s".
    bool ReadBar(std::string_view line)
    {
        // Searched from the right, because the file's name in front may hold brackets of its own.
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos)
            return false;
        std::size_t open = close;
        // Walks left over the characters a bar is drawn with; the first other one must be the
        // opening bracket, or this is no bar.
        while (open > 0 && std::string_view("=>+< -").find(line[open - 1]) != std::string_view::npos)
            --open;
        if (open == 0 || line[open - 1] != '[')
            return false;
        --open;
        // After the bar come the amount, the rate and, if present, "eta" or "in" with a span.
        const std::vector<std::string_view> words = Words(line.substr(close + 1));
        if (words.size() < 2 || !words[1].ends_with("B/s"))
            return false;
        const std::optional<std::int64_t> received = ReadAmount(words[0]);
        if (!received)
            return false;

        std::optional<int> percent;
        if (open >= 2 && line[open - 1] == '%') {
            std::size_t start = open - 1;
            // Takes three digits at most, enough for 100.
            while (start > 0 && IsDigit(line[start - 1]) && open - 1 - start < 3)
                --start;
            std::string_view digits = line.substr(start, open - 1 - start);
            if (const std::optional<std::int64_t> value = TakeWhole(digits))
                percent = int(std::min<std::int64_t>(*value, 100));
        }
        std::optional<double> speed;
        {
            // Without "B/s", "59.0KB/s" is "59.0K", which gives 59 * 1024 = 60416. For "--.-KB/s"
            // there is no figure, and the speed stays empty.
            std::string_view rate = words[1];
            rate.remove_suffix(3);
            std::string_view figure = rate;
            if (const std::optional<double> value = TakeFigure(figure)) {
                const int power = figure.empty() ? 0 : figure.size() == 1 ? UnitPower(figure[0]) : -1;
                if (power >= 0)
                    speed = *value * std::pow(1024.0, power);
            }
        }
        std::optional<std::int64_t> left;
        if (words.size() >= 3) {
            std::string span;
            // Words split a span such as "1m 2s", so its parts are joined again for ReadSpan.
            for (std::size_t i = 3; i < words.size(); ++i)
                span.append(words[i]).push_back(' ');
            // "eta" is followed by the time left, "in" by the time the whole file took, so after
            // "in" nothing is left.
            if (words[2] == "eta")
                left = ReadSpan(span);
            else if (words[2] == "in" && ReadSpan(span))
                left = 0;
        }
        // Written only once the line has passed as a bar, so a line refused above reaches ReadDots
        // with the progress unchanged.
        p_.received = *received;
        if (percent)
            p_.percent = percent;
        // Speed and time left are replaced even when empty, since an old figure would no longer be
        // true; the percentage is kept when the bar shows none.
        p_.speed = speed;
        p_.secondsLeft = left;
        return true;
    }

    // "    50K .......... .......... ..........100% 47.6K 0s", "   100K      100% 0.00 =4.5s"; a dot is
    // 1K in Wget's default style, and a comma one that a continued download had already.
    void ReadDots(std::string_view line)
    {
        std::string_view rest = Trim(line);
        const std::optional<std::int64_t> kilobytes = TakeWhole(rest);
        // After the "K" must come a blank or the end, which rules out words such as "50KB".
        if (!kilobytes || !rest.starts_with('K') || (rest.size() > 1 && rest[1] != ' '))
            return;
        rest.remove_prefix(1);
        std::int64_t dots = 0;
        while (!rest.empty() && (rest.front() == '.' || rest.front() == ',' || rest.front() == ' ')) {
            // Adds 1 for a dot or a comma and 0 for a blank.
            dots += rest.front() != ' ';
            rest.remove_prefix(1);
        }
        std::optional<int> percent;
        std::optional<double> speed;
        std::optional<std::int64_t> left;
        // What follows the dots is optional but ordered: percentage, rate, time. `i` moves past
        // the ones that are recognised.
        const std::vector<std::string_view> words = Words(rest);
        std::size_t i = 0;
        if (i < words.size() && words[i].ends_with('%')) {
            std::string_view digits = words[i].substr(0, words[i].size() - 1);
            const std::optional<std::int64_t> value = TakeWhole(digits);
            // Digits must fill the word up to "%", so "4.5%" refuses the line.
            if (!value || !digits.empty())
                return;
            percent = int(std::min<std::int64_t>(*value, 100));
            ++i;
        }
        if (i < words.size()) {
            // Rates carry no "B/s" here: "47.6K" is 48742.4 bytes per second, and "0.00" has no
            // unit at all.
            std::string_view figure = words[i];
            const std::optional<double> value = TakeFigure(figure);
            const int power = figure.empty() ? 0 : figure.size() == 1 ? UnitPower(figure[0]) : -1;
            if (!value || power < 0)
                return;
            speed = *value * std::pow(1024.0, power);
            ++i;
        }
        if (i < words.size()) {
            // "=4.5s" is the time the finished file took: it is read only to check its form, then
            // the time left becomes 0.
            const bool done = words[i].starts_with('=');
            left = ReadSpan(done ? words[i].substr(1) : words[i]);
            if (!left)
                return;
            if (done)
                left = 0;
            ++i;
        }
        // Words left over mean some other text that happened to start with a number and "K". The
        // bound keeps the sum below within 64 bits, as kMaxLine limits the dots.
        if (i != words.size() || *kilobytes > INT64_MAX / 2048)
            return;
        // The number at the front is what came before this row, so "50K" with 30 dots is (50 + 30)
        // * 1024 = 81920 bytes.
        p_.received = *kilobytes * 1024 + dots * 1024;
        if (percent)
            p_.percent = percent;
        if (speed)
            p_.speed = speed;
        if (left)
            p_.secondsLeft = left;
    }

    TDownloadProgress& p_;
};

} // namespace

void TWgetOutputParser::Feed(std::string_view bytes)
{
    for (const char c : bytes) {
        // "\r\n" ends the line at the "\r" and then an empty one at the "\n", which EndLine passes
        // over.
        if (c == '\n' || c == '\r') {
            EndLine();
        } else if (line_.size() < kMaxLine) {
            line_.push_back(c);
        } else {
            // From here on the bytes are dropped, so memory stays bounded however long the line
            // grows.
            overlong_ = true;
        }
    }
}

// With no text pending this changes nothing, so it may be called more than once.
void TWgetOutputParser::Finish()
{
    EndLine();
}

void TWgetOutputParser::EndLine()
{
    if (!overlong_ && !line_.empty()) {
        // A full copy to compare with afterwards: a line that repeats known figures then leaves
        // the version as it was.
        const TDownloadProgress before = progress_;
        LineReader(progress_).Read(line_);
        if (!SameProgress(before, progress_))
            ++version_;
    }
    // Both are reset for a dropped line too, or the one after it would be dropped as well.
    line_.clear();
    overlong_ = false;
}
