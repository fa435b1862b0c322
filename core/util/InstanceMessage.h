#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message a second start of the program hands to the running one over the user's local socket: the
// URLs of its command line. It is a line that names the format and its version, then the length of the
// rest as four bytes (most significant first), then each URL as four length bytes and its UTF-8 text.
// The receiver trusts nothing of it: anyone of the user's programs may connect.
namespace instance {

inline constexpr std::string_view kMagic = "Marlobe URLs 1\n";
// What the receiver answers once it has taken a whole, valid message.
inline constexpr std::string_view kAck = "taken\n";
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024; // the whole message, magic line included
inline constexpr std::size_t kMaxURLs = 1000;

// The message for `urls`; none when they do not fit the limits above or one of them is not UTF-8.
std::optional<std::string> EncodeMessage(const std::vector<std::string>& urls);

enum class ReadState
{
    Incomplete, // a valid beginning: wait for more bytes
    Complete,
    Invalid
};

struct TReadResult
{
    ReadState state = ReadState::Incomplete;
    std::vector<std::string> urls; // when Complete
    std::string error; // when Invalid, for the log
};

// Reads the bytes received so far. Invalid as soon as they cannot begin a valid message, so a sender of
// garbage is dropped without waiting for more; bytes after a complete message make it invalid.
TReadResult ReadMessage(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

} // namespace instance
