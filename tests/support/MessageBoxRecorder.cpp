#include "tests/support/MessageBoxRecorder.h"

#include <utility>

MessageBoxRecorder::MessageBoxRecorder()
{
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        std::function<void(const MessageBoxRequest&)> action;
        int answer = mb::IdOk;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            action = onShow_;
        }
        if (action)
            action(request);
        return answer;
    });
    previousAsync_ = SetAsyncMessageBoxHandler([this](const MessageBoxRequest& request, std::function<void(int)> done) {
        {
            const std::lock_guard lock(mutex_);
            asyncRequests_.push_back(request);
            if (hold_) {
                held_.push_back(std::move(done));
                return;
            }
        }
        done(mb::IdOk);
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHandler(std::move(previous_));
    SetAsyncMessageBoxHandler(std::move(previousAsync_));
}

void MessageBoxRecorder::HoldAsync(bool hold)
{
    const std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::size_t MessageBoxRecorder::AsyncCount() const
{
    const std::lock_guard lock(mutex_);
    return asyncRequests_.size();
}

std::vector<MessageBoxRequest> MessageBoxRecorder::AsyncRequests() const
{
    const std::lock_guard lock(mutex_);
    return asyncRequests_;
}

std::size_t MessageBoxRecorder::HeldCount() const
{
    const std::lock_guard lock(mutex_);
    return held_.size();
}

bool MessageBoxRecorder::AnswerHeld()
{
    std::function<void(int)> done;
    {
        const std::lock_guard lock(mutex_);
        if (held_.empty())
            return false;
        done = std::move(held_.front());
        held_.pop_front();
    }
    done(mb::IdOk);
    return true;
}

void MessageBoxRecorder::QueueAnswer(int answer)
{
    const std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void MessageBoxRecorder::OnShow(std::function<void(const MessageBoxRequest&)> action)
{
    const std::lock_guard lock(mutex_);
    onShow_ = std::move(action);
}

std::vector<MessageBoxRequest> MessageBoxRecorder::Requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t MessageBoxRecorder::Count() const
{
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

MessageBoxRequest MessageBoxRecorder::Last() const
{
    const std::lock_guard lock(mutex_);
    return requests_.empty() ? MessageBoxRequest {} : requests_.back();
}

void MessageBoxRecorder::Clear()
{
    const std::lock_guard lock(mutex_);
    requests_.clear();
    answers_.clear();
    asyncRequests_.clear();
}
