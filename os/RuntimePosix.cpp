#include "os/Runtime.h"

#include <cstring>
#include <thread>
#include <utility>

namespace platform {

constinit const std::string_view kLineBreak = "\n";

namespace {
// strerror is not safe with several threads at once; both strerror_r flavours are handled.
[[maybe_unused]] std::string PickErrorText(int result, const char* buffer)
{
    return result == 0 ? std::string(buffer) : std::string("unknown error");
}
[[maybe_unused]] std::string PickErrorText(const char* text, const char*)
{
    return text;
}
} // namespace

std::string ErrnoText(int error)
{
    char buffer[256] = {};
    return PickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::tm LocalTime(std::time_t t)
{
    std::tm local {};
    localtime_r(&t, &local);
    return local;
}

void StartDetachedThread(std::function<void()> body)
{
    std::thread(std::move(body)).detach();
}

} // namespace platform
