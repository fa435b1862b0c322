#include "util/Errors.h"

#include <cstring>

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

std::string OsErrorText(int error)
{
    char buffer[256] = {};
#ifdef _WIN32
    return PickErrorText(strerror_s(buffer, sizeof buffer, error), buffer);
#else
    return PickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}
