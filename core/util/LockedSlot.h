#pragma once

#include <mutex>
#include <utility>

// A replaceable hook (a test's fake runner, launcher or message box) that any thread may read while
// another replaces it: readers take a copy under the lock and call it outside.
template <typename T>
class TLockedSlot final
{
public:
    T Get() const
    {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    // The hook that was there before.
    T Exchange(T value)
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(value_, std::move(value));
    }

private:
    mutable std::mutex mutex_;
    T value_ {};
};
