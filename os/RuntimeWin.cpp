#include "os/Runtime.h"

#include "os/WideText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>
#include <wchar.h>

#include <process.h>
#include <windows.h>

namespace platform {

constinit const std::string_view kLineBreak = "\r\n";

std::string ErrnoText(int error)
{
    // strerror is not safe with several threads at once; the wide form keeps a localised text whole.
    wchar_t buffer[256] = {};
    return _wcserror_s(buffer, sizeof buffer / sizeof buffer[0], error) == 0 ? WideToUtf8(buffer)
                                                                             : std::string("unknown error");
}

std::tm LocalTime(std::time_t t)
{
    std::tm local {};
    localtime_s(&local, &t);
    return local;
}

namespace {
unsigned __stdcall RunDetached(void* parameter)
{
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    try {
        (*body)();
    } catch (...) {
        // As std::thread does with an exception that leaves its thread.
        std::terminate();
    }
    return 0;
}
} // namespace

void StartDetachedThread(std::function<void()> body)
{
    // The C run time's own thread, not std::thread: MinGW's winpthreads reuses the record of a thread that
    // is detached just as it ends, and the next thread made then starts with another's argument, or none.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, RunDetached, owned.get(), 0, nullptr);
    if (handle == 0)
        throw std::system_error(std::error_code(errno, std::generic_category()));
    owned.release();
    // Closing the handle leaves the thread running; the system frees it when the thread ends.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace platform
