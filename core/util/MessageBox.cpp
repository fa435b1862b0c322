/*
 * Passes message boxes on to two replaceable handlers, one whose return value is the answer and
 * one that delivers the answer through a callback. With no handler installed, both ways answer
 * mb::IdOk at once. TBoxWithdrawal joins a caller that wants its box back with the handler that
 * shows it: whichever of Withdraw and OnWithdraw comes second runs the closing action.
 */
#include "core/util/MessageBox.h"

#include "core/util/LockedSlot.h"

#include <utility>

namespace {
TLockedSlot<MessageBoxHandler>& HandlerSlot()
{
    // A local static is built at the first call, so a handler can be installed even while the
    // globals of other files are being constructed.
    static TLockedSlot<MessageBoxHandler> slot;
    return slot;
}
TLockedSlot<AsyncMessageBoxHandler>& AsyncHandlerSlot()
{
    static TLockedSlot<AsyncMessageBoxHandler> slot;
    return slot;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return HandlerSlot().Exchange(std::move(handler));
}

int ShowMessage(std::string_view caption, std::string_view text, unsigned flags)
{
    const MessageBoxHandler handler = HandlerSlot().Get();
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
    return AsyncHandlerSlot().Exchange(std::move(handler));
}

void ShowMessageBoxAsync(
    std::string_view text, unsigned flags, std::function<void(int)> done, std::shared_ptr<TBoxWithdrawal> withdrawal)
{
    if (withdrawal != nullptr && withdrawal->Withdrawn())
        return;
    const AsyncMessageBoxHandler handler = AsyncHandlerSlot().Get();
    if (!handler) {
        done(mb::IdOk);
        return;
    }
    handler(TMessageBoxRequest {"Pendrow", std::string(text), flags | mb::Ok}, std::move(done), std::move(withdrawal));
}

void TBoxWithdrawal::Withdraw()
{
    std::function<void()> take;
    {
        const std::lock_guard lock(mutex_);
        if (withdrawn_)
            return;
        withdrawn_ = true;
        // Moved out under the lock and called after it, so the action may itself call Withdrawn
        // without locking the mutex twice.
        take.swap(take_);
    }
    if (take)
        take();
}

bool TBoxWithdrawal::Withdrawn() const
{
    const std::lock_guard lock(mutex_);
    return withdrawn_;
}

void TBoxWithdrawal::OnWithdraw(std::function<void()> take)
{
    {
        const std::lock_guard lock(mutex_);
        if (!withdrawn_) {
            take_ = std::move(take);
            return;
        }
    }
    take();
}
