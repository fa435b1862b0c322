#pragma once

#include "core/util/MessageBox.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Answers every message box of the program while it lives, records what was asked, and puts the previous
// handler back at the end, so that no test ever waits on a real box.
class TMessageBoxRecorder final
{
public:
    TMessageBoxRecorder();
    ~TMessageBoxRecorder();
    TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
    TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order; without one a box answers OK.
    void QueueAnswer(int answer);
    // Runs while the box is "open", for tests that act in the middle of a box.
    void OnShow(std::function<void(const TMessageBoxRequest&)> action);

    // Boxes that do not block: answered OK at once, unless held; held ones wait for AnswerHeld.
    void HoldAsync(bool hold);
    std::size_t AsyncCount() const;
    std::vector<TMessageBoxRequest> AsyncRequests() const;
    std::size_t HeldCount() const;
    // Closes the oldest held box; false when none is held.
    bool AnswerHeld();
    // Held boxes that their caller took back.
    std::size_t WithdrawnCount() const;

    std::vector<TMessageBoxRequest> Requests() const;
    std::size_t Count() const;
    TMessageBoxRequest Last() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<TMessageBoxRequest> requests_;
    std::deque<int> answers_;
    std::function<void(const TMessageBoxRequest&)> onShow_;
    MessageBoxHandler previous_;
    AsyncMessageBoxHandler previousAsync_;
    std::vector<TMessageBoxRequest> asyncRequests_;
    struct Held
    {
        std::function<void(int)> done;
        std::shared_ptr<TBoxWithdrawal> withdrawal;
    };
    std::deque<Held> held_;
    std::size_t withdrawn_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    bool hold_ = false;
};
