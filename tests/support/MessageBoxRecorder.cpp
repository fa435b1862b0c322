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
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHandler(std::move(previous_));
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
}
