/*
 * Installs its own handlers for blocking and non-blocking message boxes and keeps the previous
 * ones for the destructor to restore. A blocking box takes the oldest queued answer; a
 * non-blocking one is answered at once or held until AnswerHeld or a withdrawal removes it. One
 * mutex covers the logs and queues, and callbacks run outside it, so that they may call the
 * recorder again.
 */
#include "tests/support/MessageBoxRecorder.h"

#include <algorithm>
#include <utility>

TMessageBoxRecorder::TMessageBoxRecorder()
{
    previous_ = SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
        std::function<void(const TMessageBoxRequest&)> action;
        int answer = mb::IdOk;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // Taken before the action runs, so an answer that the action queues serves the next
            // box, not this one.
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            // Copied so that it can run without the lock, even if OnShow replaces it meanwhile:
            // the mutex is not recursive, and an action calling Count() would deadlock.
            action = onShow_;
        }
        if (action)
            action(request);
        return answer;
    });
    previousAsync_ = SetAsyncMessageBoxHandler([this](const TMessageBoxRequest& request, std::function<void(int)> done,
                                                   std::shared_ptr<TBoxWithdrawal> withdrawal) {
        {
            const std::lock_guard lock(mutex_);
            asyncRequests_.push_back(request);
            if (hold_)
                held_.push_back({std::exchange(done, nullptr), withdrawal});
        }
        // Holding the box emptied `done`, so this tells the two cases apart without reading hold_
        // again outside the lock.
        if (done) {
            done(mb::IdOk);
            return;
        }
        // A held box taken back is no longer held; the recorder may be gone by then.
        if (withdrawal != nullptr)
            withdrawal->OnWithdraw([this, alive = std::weak_ptr<char>(alive_), box = withdrawal.get()] {
                // The weak pointer expires with the recorder, and is tested before mutex_, which
                // is a member too.
                if (alive.expired())
                    return;
                const std::lock_guard lock(mutex_);
                const auto it = std::find_if(
                    held_.begin(), held_.end(), [box](const Held& held) { return held.withdrawal.get() == box; });
                // A box that AnswerHeld already took is not found, and so does not count as
                // withdrawn.
                if (it != held_.end()) {
                    ++withdrawn_;
                    held_.erase(it);
                }
            });
    });
}

TMessageBoxRecorder::~TMessageBoxRecorder()
{
    // Each recorder puts back what it found, so nested ones must end in reverse order.
    SetMessageBoxHandler(std::move(previous_));
    SetAsyncMessageBoxHandler(std::move(previousAsync_));
}

void TMessageBoxRecorder::HoldAsync(bool hold)
{
    const std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::size_t TMessageBoxRecorder::AsyncCount() const
{
    const std::lock_guard lock(mutex_);
    return asyncRequests_.size();
}

std::vector<TMessageBoxRequest> TMessageBoxRecorder::AsyncRequests() const
{
    const std::lock_guard lock(mutex_);
    return asyncRequests_;
}

std::size_t TMessageBoxRecorder::HeldCount() const
{
    const std::lock_guard lock(mutex_);
    return held_.size();
}

bool TMessageBoxRecorder::AnswerHeld()
{
    std::function<void(int)> done;
    {
        const std::lock_guard lock(mutex_);
        if (held_.empty())
            return false;
        // Off the queue before the call, which is made unlocked because it may open another box
        // and re-enter the handler.
        done = std::move(held_.front().done);
        held_.pop_front();
    }
    done(mb::IdOk);
    return true;
}

std::size_t TMessageBoxRecorder::WithdrawnCount() const
{
    const std::lock_guard lock(mutex_);
    return withdrawn_;
}

void TMessageBoxRecorder::QueueAnswer(int answer)
{
    const std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void TMessageBoxRecorder::OnShow(std::function<void(const TMessageBoxRequest&)> action)
{
    const std::lock_guard lock(mutex_);
    onShow_ = std::move(action);
}

std::vector<TMessageBoxRequest> TMessageBoxRecorder::Requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TMessageBoxRecorder::Count() const
{
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

TMessageBoxRequest TMessageBoxRecorder::Last() const
{
    const std::lock_guard lock(mutex_);
    return requests_.empty() ? TMessageBoxRequest {} : requests_.back();
}

void TMessageBoxRecorder::Clear()
{
    const std::lock_guard lock(mutex_);
    // Held boxes, the withdrawn count, the hold flag and the action stay: afterwards AsyncCount()
    // can be 0 while HeldCount() is still 1.
    requests_.clear();
    answers_.clear();
    asyncRequests_.clear();
}
