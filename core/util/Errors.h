#pragma once

#include <stdexcept>
#include <string>

// A text that does not convert to a number, a date or a time.
class EConvertError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened, created or written.
class EFileError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's text for an errno value, "No space left on device", or for platform::kLinkNotFollowed;
// safe on any thread.
std::string OsErrorText(int error);
