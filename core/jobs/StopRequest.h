#pragma once

#include <functional>
#include <mutex>
#include <string_view>

// Why a stopped job failed.
inline constexpr std::string_view kStoppedReason = "stopped by the user";

// A request to end one job's program. The UI thread asks once; the runner, on the worker's thread, says
// what ends its program while it runs. The ending runs where the request is made, at once, or where it is
// registered when the request came first; it must be short (a signal, a write).
class TStopRequest final
{
public:
    TStopRequest() = default;
    TStopRequest(const TStopRequest&) = delete;
    TStopRequest& operator=(const TStopRequest&) = delete;

    // Asks for the stop; later calls change nothing.
    void Stop();
    bool Requested() const;

    // The runner's word that its program ended because of the stop, not on its own: a program that failed
    // by itself a moment before the stop keeps its own reason.
    void ConfirmEnded();
    bool Ended() const;

    // What ends the program, from now until the registration goes; run at once when the stop came first.
    // The registration's end waits for an ending that is running, so that what it uses may go after it.
    class Registration final
    {
    public:
        Registration(TStopRequest* request, std::function<void()> end);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        TStopRequest* request_;
    };

private:
    mutable std::mutex mutex_;
    bool requested_ = false;
    bool ended_ = false;
    std::function<void()> end_;
};
