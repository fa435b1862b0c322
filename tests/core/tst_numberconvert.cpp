/*
 * Checks the conversion of text to a 32-bit integer in its two forms, one that returns an optional
 * and one that takes a default. A single table of texts and expected results drives both, so they
 * can't drift apart unnoticed. An empty optional in the table marks a text that must be refused as
 * a whole. A second, smaller table varies the default instead of the text.
 */
#include "core/util/NumberConvert.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// Lets the optional be a table column and be fetched again by its type.
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

class TestNumberConvert final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversion_data();
    void conversion();
    void defaultIsReturnedUnchanged_data();
    void defaultIsReturnedUnchanged();
};

void TestNumberConvert::conversion_data()
{
    using Result = std::optional<std::int32_t>;
    const Result fails = std::nullopt;
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();

    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Result>("expected");

    // Decimal forms.
    QTest::newRow("zero") << QByteArray("0") << Result(0);
    QTest::newRow("plain") << QByteArray("42") << Result(42);
    QTest::newRow("leading zeros") << QByteArray("007") << Result(7);
    // Length alone is no overflow: leading zeros add nothing to the value.
    QTest::newRow("many leading zeros") << QByteArray("000000000000000000001") << Result(1);
    QTest::newRow("leading blanks") << QByteArray("  42") << Result(42);
    QTest::newRow("plus") << QByteArray("+5") << Result(5);
    QTest::newRow("minus") << QByteArray("-5") << Result(-5);
    QTest::newRow("minus zero") << QByteArray("-0") << Result(0);
    QTest::newRow("blanks before the sign") << QByteArray("   -12") << Result(-12);

    // The 32-bit limits, one either side.
    QTest::newRow("largest") << QByteArray("2147483647") << Result(max);
    QTest::newRow("one above largest") << QByteArray("2147483648") << fails;
    // The magnitude 2147483648 is refused when positive but valid here, so the sign must be taken
    // into account before the range is judged.
    QTest::newRow("smallest") << QByteArray("-2147483648") << Result(min);
    QTest::newRow("one below smallest") << QByteArray("-2147483649") << fails;
    QTest::newRow("plus largest") << QByteArray("+2147483647") << Result(max);
    QTest::newRow("plus one above largest") << QByteArray("+2147483648") << fails;
    // Too long even for a 64-bit accumulator, which must not wrap round to a value that seems to
    // fit.
    QTest::newRow("far above 64 bits") << QByteArray("99999999999999999999999") << fails;

    // Hexadecimal: "$" or "0x", 32-bit patterns up to $FFFFFFFF.
    QTest::newRow("dollar") << QByteArray("$1F") << Result(31);
    QTest::newRow("dollar lower case") << QByteArray("$ff") << Result(255);
    QTest::newRow("0x") << QByteArray("0x1f") << Result(31);
    QTest::newRow("0X") << QByteArray("0X1F") << Result(31);
    QTest::newRow("hex with leading zeros") << QByteArray("$00000000000A") << Result(10);
    QTest::newRow("hex largest positive") << QByteArray("$7FFFFFFF") << Result(max);
    // Hex digits give the bit pattern, not a magnitude: $80000000 has only the sign bit set and
    // reads as -2147483648, although the same number in decimal is refused.
    QTest::newRow("hex sign bit") << QByteArray("$80000000") << Result(min);
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << Result(-1);
    QTest::newRow("hex above 32 bits") << QByteArray("$100000000") << fails;
    QTest::newRow("minus hex") << QByteArray("-$10") << Result(-16);
    // The minus applies to the value of the pattern: $FFFFFFFF is -1, and its negation is 1.
    QTest::newRow("minus hex all ones") << QByteArray("-$FFFFFFFF") << Result(1);
    // The smallest value has no positive counterpart in 32 bits, so its negation wraps to itself
    // and is not a failure.
    QTest::newRow("minus hex sign bit") << QByteArray("-$80000000") << Result(min);
    QTest::newRow("plus 0x") << QByteArray("+0x10") << Result(16);
    QTest::newRow("blanks before hex") << QByteArray("  $A") << Result(10);

    // Texts that do not convert completely.
    QTest::newRow("empty") << QByteArray("") << fails;
    QTest::newRow("blanks only") << QByteArray("   ") << fails;
    // Blanks are accepted only in front; one after the digits fails the whole text.
    QTest::newRow("trailing blank") << QByteArray("42 ") << fails;
    QTest::newRow("inner blank") << QByteArray("1 2") << fails;
    QTest::newRow("blank after sign") << QByteArray("- 5") << fails;
    QTest::newRow("minus alone") << QByteArray("-") << fails;
    QTest::newRow("plus alone") << QByteArray("+") << fails;
    QTest::newRow("two signs") << QByteArray("--5") << fails;
    QTest::newRow("trailing letter") << QByteArray("12x") << fails;
    QTest::newRow("letters") << QByteArray("abc") << fails;
    QTest::newRow("decimal point") << QByteArray("1.5") << fails;
    QTest::newRow("grouping") << QByteArray("1,000") << fails;
    // A tab doesn't count as a leading blank.
    QTest::newRow("leading tab") << QByteArray("\t5") << fails;
    QTest::newRow("dollar alone") << QByteArray("$") << fails;
    QTest::newRow("0x alone") << QByteArray("0x") << fails;
    QTest::newRow("hex without prefix") << QByteArray("1F") << fails;
    QTest::newRow("not a hex digit") << QByteArray("$1G") << fails;
    QTest::newRow("sign after dollar") << QByteArray("$-1") << fails;
    QTest::newRow("blank after dollar") << QByteArray("$ 1") << fails;
    // An octal escape takes at most three digits, so this is "1", NUL, "2". The length of 3
    // carries all of it; a reader that stopped at the NUL would wrongly return 1.
    QTest::newRow("embedded nul") << QByteArray("1\0002", 3) << fails;
}

void TestNumberConvert::conversion()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<std::int32_t>, expected);
    // Built from pointer and size so that an embedded NUL stays in the view. The view borrows the
    // bytes of text, which lives to the end of the function.
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));

    const std::optional<std::int32_t> result = TryStrToInt(view);
    // Compared first because a mismatch leaves the function here, so the result is dereferenced
    // below only when it holds a value.
    QCOMPARE(result.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*result, *expected);

    // The defaulting form agrees, with a default that no row converts to.
    constexpr std::int32_t def = -777;
    QCOMPARE(StrToIntDef(view, def), expected.value_or(def));
    // Zero is also a value that some rows convert to, so here a failure and a true 0 look the same
    // to the caller.
    QCOMPARE(StrToIntDef(view, 0), expected.value_or(0));
}

void TestNumberConvert::defaultIsReturnedUnchanged_data()
{
    QTest::addColumn<std::int32_t>("def");
    QTest::newRow("zero") << std::int32_t {0};
    QTest::newRow("negative") << std::int32_t {-1};
    // The limits are ordinary defaults too: neither may be taken as a mark for "no value".
    QTest::newRow("largest") << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("smallest") << std::numeric_limits<std::int32_t>::min();
}

void TestNumberConvert::defaultIsReturnedUnchanged()
{
    QFETCH(std::int32_t, def);
    // One text with wrong characters and one with none: both ways of failing must hand back the
    // default.
    QCOMPARE(StrToIntDef("nope", def), def);
    QCOMPARE(StrToIntDef("", def), def);
    // A text that converts ignores the default.
    QCOMPARE(StrToIntDef("12", def), 12);
}

QTEST_GUILESS_MAIN(TestNumberConvert)
#include "tst_numberconvert.moc"
