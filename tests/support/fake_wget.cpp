// A stand-in for Wget in tests. Tests copy it where Wget would lie (for instance as <dir>/wget) and steer
// it through its environment:
//
//   FAKE_WGET_LOG       when set, the file it writes its arguments to (argv[1] onwards, each followed by
//                       a NUL byte, nothing else), replacing the file; written before the sleep
//   FAKE_WGET_SLEEP_MS  when set, how many milliseconds it waits before it ends
//   FAKE_WGET_EXIT      its exit code (default 0)
//
// It reads no input and prints nothing; when it cannot write the log it ends with 125.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

long NumberFromEnvironment(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return fallback;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    return *end == '\0' ? number : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("FAKE_WGET_LOG"); log != nullptr && *log != '\0') {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\0';
        out.close();
        if (!out)
            return 125;
    }
    if (const long ms = NumberFromEnvironment("FAKE_WGET_SLEEP_MS", 0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return static_cast<int>(NumberFromEnvironment("FAKE_WGET_EXIT", 0));
}
