#include "platform/Runtime.h"

#include <cstring>

namespace platform {

constinit const std::string_view kLineBreak = "\r\n";

std::string ErrnoText(int error)
{
    // strerror is not safe with several threads at once.
    char buffer[256] = {};
    return strerror_s(buffer, sizeof buffer, error) == 0 ? std::string(buffer) : std::string("unknown error");
}

std::tm LocalTime(std::time_t t)
{
    std::tm local {};
    localtime_s(&local, &t);
    return local;
}

} // namespace platform
