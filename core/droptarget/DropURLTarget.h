#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What a drag offers, described the way OLE describes it, so that one set of rules serves the Windows
// formats and the formats of X11 and Wayland, which the widget layer translates.
namespace ole {
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;

inline constexpr std::uint32_t TYMED_HGLOBAL = 1;
inline constexpr std::uint32_t TYMED_FILE = 2;
inline constexpr std::uint32_t TYMED_ISTREAM = 4;
inline constexpr std::uint32_t TYMED_ISTORAGE = 8;

inline constexpr std::uint16_t CF_TEXT = 1;
inline constexpr std::uint16_t CF_HDROP = 15;
} // namespace ole

struct TFormatEtc
{
    std::uint16_t cfFormat = 0;
    bool hasTargetDevice = false;
    std::uint32_t aspect = ole::DVASPECT_CONTENT;
    std::int32_t index = -1;
    std::uint32_t tymed = ole::TYMED_HGLOBAL; // a set of TYMED_ bits
};

// One delivered piece of data. `tymed` is the single medium it came in; `bytes` holds a memory block,
// `fileNames` the names of a file drop. Whoever receives a medium hands it to ReleaseMedium exactly once.
struct TMedium
{
    std::uint32_t tymed = ole::TYMED_HGLOBAL;
    std::string bytes;
    std::vector<std::string> fileNames;
    std::function<void()> onRelease; // the owner's release, if it needs one
};

// Runs the medium's release once and empties it.
void ReleaseMedium(TMedium& medium);

// The data object of one drag.
class IDropDataObject
{
public:
    virtual ~IDropDataObject() = default;
    // The formats the source offers; false when they cannot be listed.
    virtual bool EnumFormats(std::vector<TFormatEtc>& out) = 0;
    // The data in the described format, or nothing when the source does not deliver it.
    virtual std::optional<TMedium> GetData(const TFormatEtc& wanted) = 0;

protected:
    IDropDataObject() = default;
    IDropDataObject(const IDropDataObject&) = default;
    IDropDataObject& operator=(const IDropDataObject&) = default;
};

// The numbers of the two registered formats. RegisterDropFormats runs once at start-up, before any drop
// target is made; until then both numbers are 0.
void RegisterDropFormats();
std::uint16_t UniformResourceLocatorFormat();
std::uint16_t FileContentsFormat();

enum class TDragType
{
    dtCopy,
    dtMove,
    dtLink
};
using TDragTypes = std::set<TDragType>;
enum class TDropEffect
{
    deNone,
    deCopy,
    deMove,
    deLink
};

struct TKeyState
{
    bool ctrl = false;
    bool shift = false;
};

// The effect a target answers: the keys choose as the Windows shell does (Ctrl copy, Shift move, both
// link, none the first allowed of copy, move, link); a choice the target does not allow gives way to the
// first it allows in that order. No allowed type gives no effect.
TDropEffect DropEffectFor(const TDragTypes& allowed, TKeyState keys);

// The drag type an effect stands for; only for effects other than deNone.
TDragType DragTypeOf(TDropEffect effect);

// A drop target: holds the data object for one drag and runs the hooks of a concrete target. Entering asks
// the target only whether a format it reads is offered; a drag refused there stays refused until it
// leaves. The data is fetched once per drag: at the drop, or on entering when GetDataOnEnter is set. A
// drag whose data cannot be fetched on entering is answered "none" for that notification only; the moves
// that follow answer from the drag types, and its drop raises OnDrop without fetching again. A fetch that
// fails at the drop drops nothing, unless DropWithoutData is set.
class TDropTarget
{
public:
    TDropTarget() = default;
    virtual ~TDropTarget();
    TDropTarget(const TDropTarget&) = delete;
    TDropTarget& operator=(const TDropTarget&) = delete;

    TDragTypes Dragtypes {TDragType::dtCopy};
    bool GetDataOnEnter = false; // fetch while entering rather than on the drop
    bool DropWithoutData = false; // a drop whose fetch fails still raises OnDrop, with no data
    std::function<void(TDragType)> OnDrop;

    TDropEffect DragEnter(std::unique_ptr<IDropDataObject> data, TKeyState keys);
    TDropEffect DragOver(TKeyState keys);
    void DragLeave();
    TDropEffect Drop(TKeyState keys);

    bool HoldsDataObject() const { return data_ != nullptr; }

protected:
    virtual bool HasFormat(IDropDataObject& data) = 0;
    virtual bool FetchData(IDropDataObject& data) = 0;
    virtual void ClearData() = 0;

private:
    void EndDrag();

    std::unique_ptr<IDropDataObject> data_;
    bool dropping_ = false; // OnDrop is running: notifications that arrive meanwhile are refused
};

// The target of the job list: takes a link, a text, an Internet shortcut's contents or a dropped
// Internet shortcut file, and turns it into one URL text. It decides a drag from the names of the offered
// formats and reads the data only at the drop: a large drag then costs the window nothing while it moves
// over the list, and a release is never lost to a long read. A drop whose data turns out unreadable opens
// the editor with an empty URL.
class TDropURLTarget final : public TDropTarget
{
public:
    TDropURLTarget();

    TFormatEtc URLFormatEtc;
    TFormatEtc FileContentsFormatEtc;
    std::string DroppedURL;

    // Whether the drag offers a format the fetch can read, in memory, for the screen and no device.
    bool HasURLFormat(IDropDataObject& data);
    // Asks for the URL format, text, the shortcut contents and the file drop, in that order, and uses the
    // first one delivered, asking for each at most once. A text counts up to its first NUL byte. Shortcut contents that
    // are no shortcut give an empty URL but still succeed; a file drop succeeds only when its first file is a shortcut
    // (".url" in any case) that reads. A delivered medium that is not a memory block ends it with false.
    bool FetchURL(IDropDataObject& data);
    void ClearURL() { DroppedURL.clear(); }

protected:
    bool HasFormat(IDropDataObject& data) override { return HasURLFormat(data); }
    bool FetchData(IDropDataObject& data) override { return FetchURL(data); }
    void ClearData() override { ClearURL(); }
};

// Reads the URL of an Internet shortcut from its text. The text ends at its first NUL byte. Only the
// first two lines count, whatever their line ends (CR LF, LF or CR). The text must begin with exactly
// "[InternetShortcut]", and its first "=" must stand at position 23 or 24 counted from 1 (after the
// header, a one- or two-character line end and "URL"). The URL is the rest of that "="'s line, at most
// 250 characters. Otherwise false, and `url` is left as it was.
bool ParseInternetShortcut(std::string_view text, std::string& url);

// The same rule over the beginning of a file; only a bounded prefix is read. A file that cannot be opened
// or read, and anything that is not a regular file (a folder, a named pipe, a device), gives false.
bool ReadInternetShortcut(const std::string& fileName, std::string& url);

// The first `limit` bytes of a regular file, or all of a shorter one; nothing for anything else, or when
// it cannot be read. Never waits for another program. On Windows the name is UTF-8; elsewhere it is the
// file's name as bytes.
std::optional<std::string> ReadFilePrefix(const std::string& fileName, std::size_t limit);

// The extension of a file name: from the last "." that stands after the last "\" and ":" (and, on POSIX,
// "/"), the "." included; empty when there is none.
std::string ExtractFileExt(std::string_view fileName);
