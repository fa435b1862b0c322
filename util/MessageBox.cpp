#include "util/MessageBox.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}
MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler h;
    return h;
}
AsyncMessageBoxHandler& asyncHandlerSlot()
{
    static AsyncMessageBoxHandler h;
    return h;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    const std::lock_guard lock(handlerMutex());
    return std::exchange(handlerSlot(), std::move(handler));
}

int ShowMessage(std::string_view caption, std::string_view text, unsigned flags)
{
    MessageBoxHandler handler;
    {
        const std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (!handler)
        return mb::IdOk;
    return handler(MessageBoxRequest {std::string(caption), std::string(text), flags});
}

int ShowMessageBox(std::string_view text, unsigned flags)
{
    return ShowMessage("Pendrow", text, flags | mb::Ok);
}

AsyncMessageBoxHandler SetAsyncMessageBoxHandler(AsyncMessageBoxHandler handler)
{
    const std::lock_guard lock(handlerMutex());
    return std::exchange(asyncHandlerSlot(), std::move(handler));
}

void ShowMessageBoxAsync(std::string_view text, unsigned flags, std::function<void(int)> done)
{
    AsyncMessageBoxHandler handler;
    {
        const std::lock_guard lock(handlerMutex());
        handler = asyncHandlerSlot();
    }
    if (!handler) {
        done(mb::IdOk);
        return;
    }
    handler(MessageBoxRequest {"Pendrow", std::string(text), flags | mb::Ok}, std::move(done));
}
