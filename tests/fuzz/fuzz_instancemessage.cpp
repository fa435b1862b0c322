// Reads arbitrary bytes as the message a second start hands over, and checks what the reader promises:
// every beginning of a complete message waits for more, a complete one gives URLs that are UTF-8 and
// within the limits and that encode back to the same bytes, and nothing ever exceeds the limits.

#include "core/util/InstanceMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const instance::TReadResult read = instance::ReadMessage(bytes);
    Check(read.state == instance::ReadState::Complete || read.urls.empty());
    Check((read.state == instance::ReadState::Invalid) == !read.error.empty());
    if (read.state != instance::ReadState::Complete)
        return 0;
    Check(size <= instance::kMaxMessageBytes && read.urls.size() <= instance::kMaxURLs);
    for (const std::string& url : read.urls)
        Check(instance::IsUtf8(url));
    const auto encoded = instance::EncodeMessage(read.urls);
    Check(encoded && *encoded == bytes);
    // A message arrives in pieces: its beginnings are never taken for a whole one, nor refused.
    for (std::size_t n = 0; n < size; n += 1 + n / 8)
        Check(instance::ReadMessage(bytes.substr(0, n)).state == instance::ReadState::Incomplete);
    return 0;
}
