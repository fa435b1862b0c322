#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

// Where the C run times of Windows and POSIX differ in name or in the convention of a text file.
namespace platform {

// The line break that new lines get: "\r\n" on Windows, "\n" elsewhere.
extern const std::string_view kLineBreak;

// The C run time's text for an errno value ("No space left on device"), safe on any thread.
std::string ErrnoText(int error);

// The broken-down local time of `t`, safe on any thread.
std::tm LocalTime(std::time_t t);

// Runs `body` on a new thread that nobody joins and that frees itself when `body` returns. Throws
// std::system_error when the system has no thread to give; `body` must not throw.
void StartDetachedThread(std::function<void()> body);

} // namespace platform
