#pragma once

#include "util/MessageBox.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Answers every message box of the program while it lives, records what was asked, and puts the previous
// handler back at the end, so that no test ever waits on a real box.
class MessageBoxRecorder final
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order; without one a box answers OK.
    void QueueAnswer(int answer);
    // Runs while the box is "open", for tests that act in the middle of a box.
    void OnShow(std::function<void(const MessageBoxRequest&)> action);

    std::vector<MessageBoxRequest> Requests() const;
    std::size_t Count() const;
    MessageBoxRequest Last() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<MessageBoxRequest> requests_;
    std::deque<int> answers_;
    std::function<void(const MessageBoxRequest&)> onShow_;
    MessageBoxHandler previous_;
};
