/*
 * Checks the message that carries a list of URLs as bytes, by running the encoder and the reader
 * against bytes built by hand. The layout is the magic, a four-byte body length, then for each URL
 * a four-byte length and its bytes. Length and Message build that layout without the encoder, so a
 * mistake shared by encoder and reader still shows up. Qt Test runs each test slot once per row of
 * the slot of the same name ending in _data, where there is one.
 */
#include "core/util/InstanceMessage.h"

#include <QTest>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

using Urls = std::vector<std::string>;
Q_DECLARE_METATYPE(Urls)
Q_DECLARE_METATYPE(instance::ReadState)

class TestInstanceMessage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void everyCutIsIncomplete();
    void read_data();
    void read();
    void encodeRefuses_data();
    void encodeRefuses();
};

namespace {
std::string Length(std::size_t n)
{
    // Most significant byte first: 258 becomes 00 00 01 02. Bits above the lowest 32 are dropped.
    return {static_cast<char>((n >> 24) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
        static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
}

// A message put together by hand, so that the reader is not checked against the writer alone.
std::string Message(const Urls& urls)
{
    std::string body;
    for (const std::string& url : urls)
        body += Length(url.size()) + url;
    // The length counts the URL prefixes too: a single URL of 10 bytes gives a body of 14.
    return std::string(instance::kMagic) + Length(body.size()) + body;
}
} // namespace

void TestInstanceMessage::roundTrip_data()
{
    QTest::addColumn<Urls>("urls");
    QTest::newRow("none") << Urls {};
    QTest::newRow("one") << Urls {"http://h/x"};
    QTest::newRow("in order, kept as given")
        << Urls {"http://h/b", "ftp://h/a", "  spaced \"quoted\" $(x) ;|", "-dash", "", "http://h/b"};
    QTest::newRow("beyond ASCII") << Urls {"http://h/\xc3\xa4\xe4\xb8\x8b\xf0\x9f\x98\x80"};
    // The explicit size of 6 keeps the NUL and the c after it; without it the string would end at
    // the NUL.
    QTest::newRow("line ends and NUL") << Urls {std::string("a\nb\r\0c", 6)};
    QTest::newRow("the most URLs") << Urls(instance::kMaxURLs, "http://h/x");
    // The largest message: one URL filling it to the byte.
    QTest::newRow("the largest") << Urls {std::string(instance::kMaxMessageBytes - instance::kMagic.size() - 8, 'u')};
}

void TestInstanceMessage::roundTrip()
{
    QFETCH(Urls, urls);
    const std::optional<std::string> encoded = instance::EncodeMessage(urls);
    QVERIFY(encoded);
    // Comparing with the hand-built bytes pins the format itself, which a mere round trip would
    // not.
    QCOMPARE(*encoded, Message(urls));
    const instance::TReadResult read = instance::ReadMessage(*encoded);
    QCOMPARE(read.state, instance::ReadState::Complete);
    QVERIFY(read.urls == urls);
}

// A message arrives in pieces: every beginning of it waits for more, and yields no URL yet.
void TestInstanceMessage::everyCutIsIncomplete()
{
    const std::string message = Message({"http://h/x", "", "\xc3\xa4"});
    // Starts with no bytes at all and stops one short of the whole. The last cut splits the
    // two-byte character, which must count as unfinished, not as bad UTF-8.
    for (std::size_t n = 0; n < message.size(); ++n) {
        const instance::TReadResult read = instance::ReadMessage(std::string_view(message).substr(0, n));
        QVERIFY2(read.state == instance::ReadState::Incomplete,
            qPrintable(u"cut at %1: %2"_s.arg(n).arg(QString::fromStdString(read.error))));
        QVERIFY(read.urls.empty());
    }
}

void TestInstanceMessage::read_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<instance::ReadState>("state");
    using instance::ReadState;
    const std::string magic(instance::kMagic);
    const std::string good = Message({"http://h/x"});
    QTest::newRow("bad magic") << "GET / HTTP/1.1\r\n"s << ReadState::Invalid;
    QTest::newRow("bad magic at once") << "X"s << ReadState::Invalid;
    QTest::newRow("another version") << "Marlobe URLs 2\n"s + Length(0) << ReadState::Invalid;
    QTest::newRow("bytes after the end") << good + "x" << ReadState::Invalid;
    QTest::newRow("oversize length") << magic + Length(instance::kMaxMessageBytes) << ReadState::Invalid;
    // Magic, four length bytes and this body come to exactly kMaxMessageBytes, so the reader has
    // to wait for the body.
    QTest::newRow("length at the limit waits")
        << magic + Length(instance::kMaxMessageBytes - magic.size() - 4) << ReadState::Incomplete;
    QTest::newRow("huge length") << magic + "\xff\xff\xff\xff"s << ReadState::Invalid;
    // The body has 8 bytes, 4 of them the prefix, which leaves 4 for a URL claiming 5.
    QTest::newRow("URL longer than the body") << magic + Length(8) + Length(5) + "abcd" << ReadState::Invalid;
    // The s suffix keeps both NULs, so the body is complete but too short for a four-byte prefix.
    QTest::newRow("body ends inside a length") << magic + Length(2) + "\0\0"s << ReadState::Invalid;
    QTest::newRow("bad UTF-8") << Message({"http://h/\xff"}) << ReadState::Invalid;
    QTest::newRow("overlong UTF-8") << Message({"\xc0\xaf"}) << ReadState::Invalid;
    QTest::newRow("surrogate in UTF-8") << Message({"\xed\xa0\x80"}) << ReadState::Invalid;
    QTest::newRow("beyond U+10FFFF") << Message({"\xf4\x90\x80\x80"}) << ReadState::Invalid;
    // The URL's length ends it after two bytes of a three-byte character, so waiting cannot
    // complete it.
    QTest::newRow("UTF-8 cut at the URL's end") << Message({"\xe4\xb8"}) << ReadState::Invalid;
    // Only 6 of the 100 body bytes are here, but the first URL is whole and already wrong.
    QTest::newRow("bad UTF-8 before the rest arrives")
        << (magic + Length(100) + Length(2) + "\xff\xff") << ReadState::Invalid;
    QTest::newRow("too many URLs") << Message(Urls(instance::kMaxURLs + 1, "")) << ReadState::Invalid;
}

void TestInstanceMessage::read()
{
    QFETCH(std::string, bytes);
    QFETCH(instance::ReadState, state);
    const instance::TReadResult read = instance::ReadMessage(bytes);
    QCOMPARE(read.state, state);
    if (state == instance::ReadState::Invalid)
        QVERIFY(!read.error.empty());
    // Holds for both states used in the rows: even the good URL before a stray trailing byte must
    // not be handed out.
    QVERIFY(read.urls.empty());
}

void TestInstanceMessage::encodeRefuses_data()
{
    QTest::addColumn<Urls>("urls");
    QTest::newRow("too many") << Urls(instance::kMaxURLs + 1, "u");
    // One byte more than the largest message in roundTrip_data, since magic and the two lengths
    // take all but 7 of the bytes left.
    QTest::newRow("too large") << Urls {std::string(instance::kMaxMessageBytes - instance::kMagic.size() - 7, 'u')};
    // The limit applies to the sum, here 1228800 bytes before any prefix.
    QTest::newRow("large together") << Urls {std::string(600 * 1024, 'u'), std::string(600 * 1024, 'v')};
    // One bad URL makes the encoder refuse the whole list, including the good one before it.
    QTest::newRow("not UTF-8") << Urls {"http://h/ok", "http://h/\xe9t\xe9"};
}

void TestInstanceMessage::encodeRefuses()
{
    QFETCH(Urls, urls);
    QVERIFY(!instance::EncodeMessage(urls));
}

QTEST_APPLESS_MAIN(TestInstanceMessage)
#include "tst_instancemessage.moc"
