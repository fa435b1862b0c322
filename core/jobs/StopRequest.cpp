/*
 * Lets one thread end a program that another one runs: whichever of Stop and Registration comes
 * second runs the callback. It runs under the mutex, which is not recursive, so it must not call
 * into this request.
 */
#include "core/jobs/StopRequest.h"

#include <utility>

void TStopRequest::Stop()
{
    const std::lock_guard lock(mutex_);
    if (requested_)
        return;
    requested_ = true;
    if (end_)
        end_();
}

bool TStopRequest::Requested() const
{
    const std::lock_guard lock(mutex_);
    return requested_;
}

void TStopRequest::ConfirmEnded()
{
    const std::lock_guard lock(mutex_);
    // Stays false when no stop was asked for.
    ended_ = requested_;
}

bool TStopRequest::Ended() const
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

TStopRequest::Registration::Registration(TStopRequest* request, std::function<void()> end)
    : request_(request)
{
    if (request_ == nullptr)
        return;
    const std::lock_guard lock(request_->mutex_);
    request_->end_ = std::move(end);
    if (request_->requested_)
        request_->end_();
}

TStopRequest::Registration::~Registration()
{
    if (request_ == nullptr)
        return;
    const std::lock_guard lock(request_->mutex_);
    request_->end_ = nullptr;
}
