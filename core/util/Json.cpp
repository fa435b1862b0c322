/*
 * Reads a JSON document into a tree of TValue and writes single JSON strings and numbers. Parse
 * runs a TParser once over the text: Document calls Value, which hands objects and arrays to
 * Container, and that calls Value again for what they hold. The methods share one position in the
 * text and one error, of which the first failure is kept. Numbers stay as their text in the tree
 * until AsInt or AsDouble converts them. Reading and writing use the same UTF-8 check, which
 * refuses bad bytes in the parser but replaces them in AppendString.
 */
#include "core/util/Json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace json {

namespace {

// The length of the UTF-8 sequence at `s[i]`, or 0 when none starts there, with its code point.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& code)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t least = 0;
    // C0 and C1 could begin only overlong forms, and F5 upwards only code points above U+10FFFF,
    // so none of them is taken as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0U) != 0x80)
            return 0;
        code = (code << 6U) | (byte(i + k) & 0x3FU);
    }
    // The ranges of the lead bytes still let some wrong sequences through: ED A0 80 decodes to the
    // surrogate D800 and is refused here.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which Escape has made sure of. U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0U | (code >> 6U));
        out += static_cast<char>(0x80U | (code & 0x3FU));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0U | (code >> 12U));
        out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (code & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (code >> 18U));
        out += static_cast<char>(0x80U | ((code >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (code & 0x3FU));
    }
}

// A recursive descent parser for one document. A method that returns false has already recorded
// the reason, so its callers just pass the false on. The text and the error must outlive the
// parser, which only refers to them.
class TParser
{
public:
    TParser(std::string_view s, TParseError& error)
        : s_(s)
        , error_(error)
    {
    }

    std::optional<TValue> Document()
    {
        TValue value;
        SkipBlanks();
        if (!Value(value, 0))
            return std::nullopt;
        SkipBlanks();
        if (pos_ != s_.size())
            return Fail("text after the end of the document");
        return value;
    }

private:
    // Takes the offset from pos_ at the moment of the call, so a method must fail before it moves
    // past the offending place. Its result converts to the empty optional that Document returns.
    std::nullopt_t Fail(std::string reason)
    {
        if (!failed_) {
            error_.reason = std::move(reason);
            error_.offset = pos_;
            failed_ = true;
        }
        return std::nullopt;
    }
    bool Failed(std::string reason)
    {
        Fail(std::move(reason));
        return false;
    }

    void SkipBlanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool Literal(std::string_view word)
    {
        // A text that stops inside the word, such as "tr", is reported as ending early, while
        // "trx" is an unknown word.
        if (s_.substr(pos_, word.size()) != word)
            return Failed(pos_ + word.size() > s_.size() && word.starts_with(s_.substr(pos_))
                    ? "the document ends early"
                    : "an unknown word");
        pos_ += word.size();
        return true;
    }

    // Expects a freshly made value: the arms for false and null leave the fields they do not set
    // at their defaults. Depth is the number of containers around this value.
    bool Value(TValue& value, int depth)
    {
        if (pos_ >= s_.size())
            return Failed("the document ends early");
        switch (s_[pos_]) {
        case '{':
            value.kind = TValue::Kind::Object;
            return Container(value, depth, '}');
        case '[':
            value.kind = TValue::Kind::Array;
            return Container(value, depth, ']');
        case '"':
            value.kind = TValue::Kind::String;
            return String(value.text);
        case 't':
            value.kind = TValue::Kind::Bool;
            value.boolean = true;
            return Literal("true");
        case 'f':
            value.kind = TValue::Kind::Bool;
            return Literal("false");
        case 'n':
            return Literal("null");
        // Any other character lands here too; Number refuses what cannot begin a number.
        default:
            value.kind = TValue::Kind::Number;
            return Number(value.text);
        }
    }

    bool Container(TValue& value, int depth, char close)
    {
        // The outermost container has depth 0, so kMaxDepth of them may be nested. This bounds the
        // recursion, and with it the stack a hostile or broken document can use.
        if (depth >= kMaxDepth)
            return Failed("nested too deep");
        ++pos_;
        SkipBlanks();
        // An empty container is accepted only here, before the loop. After a comma another element
        // must follow, so "[1,]" fails on the bracket and "{"a":1,}" on the brace.
        if (pos_ < s_.size() && s_[pos_] == close) {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (close == '}') {
                if (pos_ >= s_.size())
                    return Failed("the document ends early");
                if (s_[pos_] != '"')
                    return Failed("a key that is not a string");
                std::string key;
                if (!String(key))
                    return false;
                for (const TValue::Member& m : value.members)
                    if (m.first == key)
                        return Failed("the key \"" + key + "\" twice in one object");
                SkipBlanks();
                if (pos_ >= s_.size())
                    return Failed("the document ends early");
                if (s_[pos_] != ':')
                    return Failed("no colon after a key");
                ++pos_;
                SkipBlanks();
                // The member is added first and its value parsed in place. The reference stays
                // good because the recursion adds only to the containers inside that value, not to
                // this one.
                value.members.push_back(TValue::Member {std::move(key), TValue()});
                if (!Value(value.members.back().second, depth + 1))
                    return false;
            } else {
                value.items.emplace_back();
                if (!Value(value.items.back(), depth + 1))
                    return false;
            }
            SkipBlanks();
            if (pos_ >= s_.size())
                return Failed("the document ends early");
            if (s_[pos_] == close) {
                ++pos_;
                return true;
            }
            if (s_[pos_] != ',')
                return Failed(close == '}' ? "no comma or brace after a member" : "no comma or bracket after an item");
            ++pos_;
        }
    }

    // Starts at the first digit after the "u" and, on success, leaves pos_ after the fourth.
    bool Hex4(std::uint32_t& unit)
    {
        if (pos_ + 4 > s_.size())
            return Failed("the document ends early");
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[pos_++];
            unit <<= 4U;
            if (c >= '0' && c <= '9')
                unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return Failed("a \\u escape without four hexadecimal digits");
        }
        return true;
    }

    bool Escape(std::string& out)
    {
        if (pos_ >= s_.size())
            return Failed("the document ends early");
        const char c = s_[pos_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            // Steps back so that the reported offset is that of the unknown letter.
            --pos_;
            return Failed("an unknown escape");
        }
        std::uint32_t unit = 0;
        if (!Hex4(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return Failed("a low surrogate without a high one");
        // Code points above U+FFFF are written as two escapes, high surrogate first. Neither half
        // may stand alone, as it has no UTF-8 form.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pos_ + 2 > s_.size())
                return Failed("the document ends early");
            if (s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                return Failed("a high surrogate without a low one");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!Hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return Failed("a high surrogate without a low one");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
            // U+1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10U) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        return true;
    }

    // Reads a value or a key, starting on its opening quote and ending after the closing one. It
    // appends to `out`, which the callers pass in empty, and may leave a part there on failure.
    bool String(std::string& out)
    {
        ++pos_; // the opening quote
        for (;;) {
            if (pos_ >= s_.size())
                return Failed("the document ends early");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!Escape(out))
                    return false;
                continue;
            }
            // Line breaks and tabs within a string must be written as escapes; a raw one is
            // refused.
            if (c < 0x20)
                return Failed("a control character in a string");
            std::uint32_t code = 0;
            const std::size_t length = DecodeUtf8(s_, pos_, code);
            // With fewer than four bytes left, a possible lead byte is taken for a sequence cut
            // off by the end of the text.
            if (length == 0)
                return Failed(pos_ + 4 > s_.size() && c >= 0xC2 && c <= 0xF4 ? "the document ends early"
                                                                             : "bytes that are not UTF-8");
            out.append(s_.substr(pos_, length));
            pos_ += length;
        }
    }

    // Checks the form only and keeps the characters as written, so a large integer is not rounded
    // on its way through a double.
    bool Number(std::string& out)
    {
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
                ++pos_;
            return pos_ - from;
        };
        if (pos_ < s_.size() && s_[pos_] == '-')
            ++pos_;
        if (pos_ >= s_.size())
            return Failed("the document ends early");
        // A leading zero stands alone: for "012" the number ends after the 0, and the caller then
        // refuses the 1 as it expects a comma, a closing sign or the end.
        if (s_[pos_] == '0')
            ++pos_;
        else if (digits() == 0)
            return Failed("an unexpected character");
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (digits() == 0)
                return Failed(
                    pos_ >= s_.size() ? "the document ends early" : "a number without digits after its point");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                ++pos_;
            if (digits() == 0)
                return Failed(
                    pos_ >= s_.size() ? "the document ends early" : "a number without digits in its exponent");
        }
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    std::string_view s_;
    TParseError& error_;
    // The next character to read; it is never moved beyond s_.size(), which keeps the calls of
    // substr within range.
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace

// The pointer leads into this value and lasts only as long as its member list is unchanged. In a
// parsed object the keys are unique, so the first match is the only one.
const TValue* TValue::Find(std::string_view key) const
{
    for (const Member& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

// Gives nothing for a number with a point or an exponent, even a whole one such as "1.0" or "1e3",
// because the conversion must use up the whole text. A number outside 64 bits gives nothing
// either.
std::optional<std::int64_t> TValue::AsInt() const
{
    if (kind != Kind::Number)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Independent of the locale's decimal separator; a number too large for a double, such as "1e999",
// gives nothing.
std::optional<double> TValue::AsDouble() const
{
    if (kind != Kind::Number)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The error is written only when the result is empty; after a success it still holds what the
// caller had in it.
std::optional<TValue> Parse(std::string_view document, TParseError& error)
{
    return TParser(document, error).Document();
}

void AppendString(std::string& out, std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4U];
            out += kHex[c & 15U];
            ++i;
        } else {
            std::uint32_t code = 0;
            const std::size_t length = DecodeUtf8(utf8, i, code);
            if (length == 0) {
                // U+FFFD stands in for one bad byte, and reading resumes at the next: C3 28
                // becomes U+FFFD and an opening parenthesis.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(utf8.substr(i, length));
                i += length;
            }
        }
    }
    out += '"';
}

// Writes the shortest text that reads back as the same double, so 0.1 stays "0.1" and 1.0 becomes
// "1".
void AppendDouble(std::string& out, double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // JSON has no form for infinity or NaN, which to_chars would write as words, so they become
    // null.
    if (ec != std::errc() || !std::isfinite(value)) {
        out += "null";
        return;
    }
    out.append(buffer, end);
}

void AppendInt(std::string& out, std::int64_t value)
{
    // The longest value, the lowest 64-bit integer, takes 20 characters with its sign, so the
    // buffer always suffices.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

} // namespace json
