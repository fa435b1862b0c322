/*
 * Routes message requests to two replaceable handlers, one returning the answer and one passing it
 * to a callback. Both slots share one mutex, held only while a handler is swapped or copied.
 * Without a handler the answer is mb::IdOk.
 */
#include "util/MessageBox.h"

#include <mutex>
#include <utility>

namespace {
// Function-local statics are built on first use, so handlers can be set during static
// initialisation.
std::mutex& HandlerMutex()
{
    static std::mutex m;
    return m;
}
MessageBoxHandler& HandlerSlot()
{
    static MessageBoxHandler h;
    return h;
}
AsyncMessageBoxHandler& AsyncHandlerSlot()
{
    static AsyncMessageBoxHandler h;
    return h;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    const std::lock_guard lock(HandlerMutex());
    return std::exchange(HandlerSlot(), std::move(handler));
}

int ShowMessage(std::string_view caption, std::string_view text, unsigned flags)
{
    MessageBoxHandler handler;
    {
        // Copied out so the handler runs unlocked and may itself show messages or swap handlers
        // without deadlock.
        const std::lock_guard lock(HandlerMutex());
        handler = HandlerSlot();
    }
    if (!handler)
        return mb::IdOk;
    return handler(TMessageBoxRequest {std::string(caption), std::string(text), flags});
}

int ShowMessageBox(std::string_view text, unsigned flags)
{
    return ShowMessage("Pendrow", text, flags | mb::Ok);
}

AsyncMessageBoxHandler SetAsyncMessageBoxHandler(AsyncMessageBoxHandler handler)
{
    const std::lock_guard lock(HandlerMutex());
    return std::exchange(AsyncHandlerSlot(), std::move(handler));
}

void ShowMessageBoxAsync(std::string_view text, unsigned flags, std::function<void(int)> done)
{
    AsyncMessageBoxHandler handler;
    {
        const std::lock_guard lock(HandlerMutex());
        handler = AsyncHandlerSlot();
    }
    if (!handler) {
        // Here done runs before this function returns.
        done(mb::IdOk);
        return;
    }
    handler(TMessageBoxRequest {"Pendrow", std::string(text), flags | mb::Ok}, std::move(done));
}
