#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// Message box styles and answers, numbered as the Windows message box numbers them so that callers
// read the same on every platform.
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefButton2 = 0x100;
inline constexpr unsigned ButtonMask = 0xF;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefButtonMask = 0xF00;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
} // namespace mb

struct TMessageBoxRequest
{
    std::string caption;
    std::string text;
    unsigned flags = mb::Ok;
};

// Every message box of the program goes through one handler: the widget layer installs one that shows a
// real box, tests install one that records the request and answers it.
using MessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;

// Installs the handler and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and returns the identifier of the button that closed it (IdOk without a handler).
int ShowMessage(std::string_view caption, std::string_view text, unsigned flags);

// The shared box of the downloader: caption "Pendrow", one OK button with the given icon.
int ShowMessageBox(std::string_view text, unsigned flags);

// A box that does not block may be taken back by its caller before the user answers it: it closes, or
// never shows, and its answer never comes. Taken back on the thread that shows the boxes.
class TBoxWithdrawal final
{
public:
    TBoxWithdrawal() = default;
    TBoxWithdrawal(const TBoxWithdrawal&) = delete;
    TBoxWithdrawal& operator=(const TBoxWithdrawal&) = delete;

    void Withdraw();
    bool Withdrawn() const;
    // The handler's way of taking its box back; runs at once when the box was withdrawn first.
    void OnWithdraw(std::function<void()> take);

private:
    mutable std::mutex mutex_;
    bool withdrawn_ = false;
    std::function<void()> take_;
};

// Boxes that do not block their caller: `done` runs with the answer once the box is closed. The box is
// owned by no window, so it blocks nothing else either. `withdrawal` may be empty.
using AsyncMessageBoxHandler = std::function<void(
    const TMessageBoxRequest&, std::function<void(int)> done, std::shared_ptr<TBoxWithdrawal> withdrawal)>;

AsyncMessageBoxHandler SetAsyncMessageBoxHandler(AsyncMessageBoxHandler handler);

// The shared box of the downloader, shown without blocking; without a handler it is answered OK at once.
void ShowMessageBoxAsync(std::string_view text, unsigned flags, std::function<void(int)> done,
    std::shared_ptr<TBoxWithdrawal> withdrawal = nullptr);
