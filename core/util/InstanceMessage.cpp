/*
 * Packs a list of URLs into one framed byte string and unpacks such a string from as much of it as
 * has arrived. Both directions share the length helpers, the UTF-8 check and the limits, so
 * whatever EncodeMessage returns, ReadMessage accepts. ReadMessage keeps nothing between calls:
 * the caller passes all bytes received so far, from the first one, and they are parsed anew each
 * time.
 */
#include "core/util/InstanceMessage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace instance {
namespace {
constexpr std::size_t kLengthBytes = 4;

void PutLength(std::string& out, std::size_t length)
{
    // Both uses check the length against kMaxMessageBytes first, so the narrowing loses nothing. A
    // length of 258 is written as the bytes 0, 0, 1, 2.
    const auto value = static_cast<std::uint32_t>(length);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
}

// The caller makes sure that at least kLengthBytes bytes are there; none are checked here.
std::size_t GetLength(std::string_view bytes)
{
    std::size_t value = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

TReadResult Invalid(std::string error)
{
    TReadResult result;
    result.state = ReadState::Invalid;
    result.error = std::move(error);
    return result;
}
} // namespace

bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80U) {
            ++i;
            continue;
        }
        if (lead >= 0xC2U && lead <= 0xDFU) {
            extra = 1;
            code = lead & 0x1FU;
        } else if (lead >= 0xE0U && lead <= 0xEFU) {
            extra = 2;
            code = lead & 0x0FU;
        } else if (lead >= 0xF0U && lead <= 0xF4U) {
            extra = 3;
            code = lead & 0x07U;
        } else {
            return false;
        }
        // Compares with what is left, lead byte included, so a sequence cut off by the end of the
        // text is refused before its bytes are read.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0U) != 0x80U)
                return false;
            code = (code << 6) | (next & 0x3FU);
        }
        // The bytes E0 80 80 decode to 0, below the least value of a three-byte form, and are
        // refused as overlong.
        const std::uint32_t least = extra == 1 ? 0x80U : extra == 2 ? 0x800U : 0x10000U;
        if (code < least || code > 0x10FFFFU || (code >= 0xD800U && code <= 0xDFFFU))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> EncodeMessage(const std::vector<std::string>& urls)
{
    if (urls.size() > kMaxURLs)
        return std::nullopt;
    std::string body;
    for (const std::string& url : urls) {
        if (!IsUtf8(url) || url.size() > kMaxMessageBytes)
            return std::nullopt;
        PutLength(body, url.size());
        body += url;
    }
    if (kMagic.size() + kLengthBytes + body.size() > kMaxMessageBytes)
        return std::nullopt;
    std::string message(kMagic);
    PutLength(message, body.size());
    return message + body;
}

TReadResult ReadMessage(std::string_view bytes)
{
    // Only the part that has arrived is compared, so a right but short beginning stays Incomplete
    // while a first wrong byte is Invalid at once.
    const std::size_t magicPart = std::min(bytes.size(), kMagic.size());
    if (bytes.substr(0, magicPart) != kMagic.substr(0, magicPart))
        return Invalid("not a message of this program or of this version");
    if (bytes.size() < kMagic.size() + kLengthBytes)
        return {};
    const std::size_t bodyLength = GetLength(bytes.substr(kMagic.size()));
    // Judged from the announced length alone, before the body is awaited.
    if (bodyLength > kMaxMessageBytes - kMagic.size() - kLengthBytes)
        return Invalid("longer than " + std::to_string(kMaxMessageBytes) + " bytes");
    const std::string_view rest = bytes.substr(kMagic.size() + kLengthBytes);
    if (rest.size() > bodyLength)
        return Invalid("bytes after the end of the message");
    // What has arrived of the body is checked already, so that a wrong one ends the connection at once.
    TReadResult result;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (result.urls.size() == kMaxURLs)
            return Invalid("more than " + std::to_string(kMaxURLs) + " URLs");
        if (rest.size() - at < kLengthBytes) {
            // One to three bytes left of the announced body can never hold a length; otherwise the
            // rest of the length is still on its way.
            if (bodyLength - at < kLengthBytes)
                return Invalid("a cut length");
            return {};
        }
        const std::size_t length = GetLength(rest.substr(at));
        at += kLengthBytes;
        // Here `at` is at most rest.size(), which is at most bodyLength, so the subtraction cannot
        // wrap.
        if (length > bodyLength - at)
            return Invalid("a URL longer than the message");
        if (rest.size() - at < length)
            return {};
        std::string_view url = rest.substr(at, length);
        if (!IsUtf8(url))
            return Invalid("a URL that is not UTF-8");
        result.urls.emplace_back(url);
        at += length;
    }
    // Reached when the bytes end exactly between two URLs; the list is emptied because it counts
    // only when Complete.
    if (rest.size() < bodyLength) {
        result.urls.clear();
        return result;
    }
    result.state = ReadState::Complete;
    return result;
}

} // namespace instance
