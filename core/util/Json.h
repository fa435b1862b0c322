#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small strict JSON reader and the pieces of a writer, for the program's own files. The reader takes
// UTF-8 only (overlong forms, surrogates and code points past U+10FFFF are refused, in the text and in
// \u escapes alike), one value with blanks around it and nothing else, nesting at most kMaxDepth deep,
// and no key twice in one object. A failure is returned with its reason and the byte offset; nothing
// throws.
namespace json {

inline constexpr int kMaxDepth = 64;

class TValue final
{
public:
    enum class Kind
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    struct Member;

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text; // a string's UTF-8, or a number as it was written
    std::vector<TValue> items;
    std::vector<Member> members; // in the order of the document

    // The member of that key, or null when there is none (or this is no object).
    const TValue* Find(std::string_view key) const;
    // A number read as it is written: none when it is no number, has a fraction or an exponent where a
    // whole number is asked for, or is out of the type's range.
    std::optional<std::int64_t> AsInt() const;
    std::optional<double> AsDouble() const;
};

struct TValue::Member
{
    std::string first; // the key
    TValue second;
};

struct TParseError
{
    std::string reason;
    std::size_t offset = 0;
};

// The document, or none with `error` filled in.
std::optional<TValue> Parse(std::string_view document, TParseError& error);

// Appends `utf8` as a quoted JSON string: quotes, backslashes and control characters escaped, the rest
// as it is. Bytes that are no UTF-8 are written as U+FFFD, so that the output always reads back.
void AppendString(std::string& out, std::string_view utf8);
// Appends the shortest text that reads back as the same double, bit for bit; only finite values have one.
void AppendDouble(std::string& out, double value);
void AppendInt(std::string& out, std::int64_t value);

} // namespace json
