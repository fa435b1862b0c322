#include "core/droptarget/DropURLTarget.h"

#include "core/util/AtomicFile.h"

#include "os/DropFormats.h"

#include <algorithm>
#include <array>

namespace {
std::uint16_t urlFormat = 0;
std::uint16_t fileContentsFormat = 0;

// A shortcut's URL follows "=" at position 24 at the latest and is cut at 250 characters, so far less
// than this decides; the bound keeps a huge or endless file from being read whole.
constexpr std::size_t kShortcutPrefix = 64 * 1024;
constexpr std::size_t kMaxShortcutURL = 250;
constexpr std::string_view kShortcutHeader = "[InternetShortcut]";

// Releases a delivered medium on every way out of the fetch.
class MediumGuard
{
public:
    explicit MediumGuard(TMedium& medium)
        : medium_(medium)
    {
    }
    ~MediumGuard() { ReleaseMedium(medium_); }
    MediumGuard(const MediumGuard&) = delete;
    MediumGuard& operator=(const MediumGuard&) = delete;

private:
    TMedium& medium_;
};

// The length in bytes of the first maxChars characters of a UTF-8 text: a cut never splits a character,
// which would leave the URL field a replacement character. A byte that is not a continuation byte starts
// a character; in text that is not UTF-8, a byte from 0x80 to 0xBF goes with the one before it.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U;
        if (!continuation && chars++ == maxChars)
            return i;
    }
    return text.size();
}

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The index of the first character of the line after the one starting at `from`, and the end of that line.
std::pair<std::size_t, std::size_t> LineAt(std::string_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    std::size_t next = end;
    if (next < text.size())
        next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2u : 1u;
    return {end, next};
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

TFormatEtc ContentFormat(std::uint16_t cf, std::int32_t index)
{
    return TFormatEtc {cf, false, ole::DVASPECT_CONTENT, index, ole::TYMED_HGLOBAL};
}
} // namespace

void ReleaseMedium(TMedium& medium)
{
    auto release = std::move(medium.onRelease);
    medium.onRelease = nullptr;
    medium.bytes.clear();
    medium.fileNames.clear();
    if (release)
        release();
}

std::uint16_t UniformResourceLocatorFormat()
{
    return urlFormat;
}

std::uint16_t FileContentsFormat()
{
    return fileContentsFormat;
}

TDropEffect DropEffectFor(const TDragTypes& allowed, TKeyState keys)
{
    const auto effectOf = [](TDragType type) {
        switch (type) {
        case TDragType::dtCopy:
            return TDropEffect::deCopy;
        case TDragType::dtMove:
            return TDropEffect::deMove;
        case TDragType::dtLink:
            return TDropEffect::deLink;
        }
        return TDropEffect::deNone;
    };
    std::optional<TDragType> wanted;
    if (keys.ctrl && keys.shift)
        wanted = TDragType::dtLink;
    else if (keys.ctrl)
        wanted = TDragType::dtCopy;
    else if (keys.shift)
        wanted = TDragType::dtMove;
    if (wanted && allowed.contains(*wanted))
        return effectOf(*wanted);
    for (const TDragType type : {TDragType::dtCopy, TDragType::dtMove, TDragType::dtLink})
        if (allowed.contains(type))
            return effectOf(type);
    return TDropEffect::deNone;
}

TDragType DragTypeOf(TDropEffect effect)
{
    switch (effect) {
    case TDropEffect::deMove:
        return TDragType::dtMove;
    case TDropEffect::deLink:
        return TDragType::dtLink;
    case TDropEffect::deNone:
    case TDropEffect::deCopy:
        break;
    }
    return TDragType::dtCopy;
}

TDropTarget::~TDropTarget() = default;

void TDropTarget::EndDrag()
{
    ClearData();
    data_.reset();
}

TDropEffect TDropTarget::DragEnter(std::unique_ptr<IDropDataObject> data, TKeyState keys)
{
    if (dropping_)
        return TDropEffect::deNone;
    ClearData();
    data_ = std::move(data);
    if (data_ == nullptr || !HasFormat(*data_)) {
        data_.reset();
        return TDropEffect::deNone;
    }
    if (GetDataOnEnter && !FetchData(*data_))
        return TDropEffect::deNone;
    return DropEffectFor(Dragtypes, keys);
}

TDropEffect TDropTarget::DragOver(TKeyState keys)
{
    if (dropping_ || data_ == nullptr)
        return TDropEffect::deNone;
    return DropEffectFor(Dragtypes, keys);
}

void TDropTarget::DragLeave()
{
    if (!dropping_)
        EndDrag();
}

TDropEffect TDropTarget::Drop(TKeyState keys)
{
    if (dropping_)
        return TDropEffect::deNone;
    struct EndOnExit
    {
        TDropTarget& target;
        ~EndOnExit()
        {
            target.dropping_ = false;
            target.EndDrag();
        }
    } end {*this};
    if (data_ == nullptr)
        return TDropEffect::deNone;
    if (!GetDataOnEnter && !FetchData(*data_) && !DropWithoutData)
        return TDropEffect::deNone;
    const TDropEffect effect = DropEffectFor(Dragtypes, keys);
    if (effect != TDropEffect::deNone && OnDrop) {
        dropping_ = true;
        OnDrop(DragTypeOf(effect));
    }
    return effect;
}

TDropURLTarget::TDropURLTarget()
    : URLFormatEtc(ContentFormat(UniformResourceLocatorFormat(), -1))
    , FileContentsFormatEtc(ContentFormat(FileContentsFormat(), 0))
{
    Dragtypes = {TDragType::dtLink};
    DropWithoutData = true;
}

bool TDropURLTarget::HasURLFormat(IDropDataObject& data)
{
    std::vector<TFormatEtc> formats;
    if (!data.EnumFormats(formats))
        return false;
    const std::array<std::uint16_t, 4> accepted
        = {URLFormatEtc.cfFormat, FileContentsFormatEtc.cfFormat, ole::CF_HDROP, ole::CF_TEXT};
    return std::any_of(formats.begin(), formats.end(), [&](const TFormatEtc& f) {
        return !f.hasTargetDevice && f.aspect == ole::DVASPECT_CONTENT && (f.tymed & ole::TYMED_HGLOBAL) != 0
            && std::find(accepted.begin(), accepted.end(), f.cfFormat) != accepted.end();
    });
}

bool TDropURLTarget::FetchURL(IDropDataObject& data)
{
    ClearURL();
    enum class Source
    {
        URL,
        Text,
        FileContents,
        FileDrop
    };
    const std::pair<TFormatEtc, Source> sources[] = {
        {URLFormatEtc, Source::URL},
        {ContentFormat(ole::CF_TEXT, -1), Source::Text},
        {FileContentsFormatEtc, Source::FileContents},
        {ContentFormat(ole::CF_HDROP, -1), Source::FileDrop},
    };
    for (const auto& [format, source] : sources) {
        std::optional<TMedium> medium = data.GetData(format);
        if (!medium)
            continue;
        const MediumGuard release(*medium);
        if (medium->tymed != ole::TYMED_HGLOBAL)
            return false;
        switch (source) {
        case Source::URL:
        case Source::Text:
            // Taken over rather than copied: the text may be megabytes long.
            medium->bytes.resize(UpToNul(medium->bytes).size());
            DroppedURL = std::move(medium->bytes);
            return true;
        case Source::FileContents: {
            // The contents of a shortcut being dragged out of a browser. A text that is not a shortcut
            // by the file rule gives no URL, but the fetch still succeeds: the drop opens the editor
            // with an empty URL field.
            std::string url;
            if (ParseInternetShortcut(medium->bytes, url))
                DroppedURL = std::move(url);
            return true;
        }
        case Source::FileDrop: {
            // Only the first file counts; it must be a shortcut.
            if (medium->fileNames.empty())
                return false;
            const std::string& first = medium->fileNames.front();
            std::string ext = ExtractFileExt(first);
            std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
            if (ext != ".url")
                return false;
            return ReadInternetShortcut(first, DroppedURL);
        }
        }
    }
    return false;
}

bool ParseInternetShortcut(std::string_view text, std::string& url)
{
    text = UpToNul(text);
    if (text.substr(0, kShortcutHeader.size()) != kShortcutHeader)
        return false;
    const auto [end1, start2] = LineAt(text, 0);
    const auto [end2, start3] = LineAt(text, start2);
    // The first "=" of the two lines, counted on the text as it stands, line ends included.
    const std::size_t eq = text.substr(0, start3).find('=');
    if (eq == std::string_view::npos || (eq + 1 != 23 && eq + 1 != 24))
        return false;
    const std::size_t lineEnd = eq < end1 ? end1 : end2;
    const std::string_view rest = text.substr(eq + 1, lineEnd - eq - 1);
    url.assign(rest.substr(0, Utf8PrefixLength(rest, kMaxShortcutURL)));
    return true;
}

namespace {
std::optional<std::string> ReadFileByBytes(const std::string& fileName, std::size_t limit)
{
    // The reader opens nothing but a regular file, so a named pipe or a device is never waited for.
    std::string prefix;
    if (ReadFileContents(fileName, prefix, nullptr, limit) != TReadStatus::Ok)
        return std::nullopt;
    return prefix;
}
} // namespace

std::optional<std::string> ReadFilePrefix(const std::string& fileName, std::size_t limit)
{
    return platform::ReadDroppedFilePrefix(fileName, limit, &ReadFileByBytes);
}

bool ReadInternetShortcut(const std::string& fileName, std::string& url)
{
    const std::optional<std::string> prefix = ReadFilePrefix(fileName, kShortcutPrefix);
    return prefix && ParseInternetShortcut(*prefix, url);
}

std::string ExtractFileExt(std::string_view fileName)
{
    const std::string delimiters = std::string(platform::ExtensionDelimiters()) + '.';
    const std::size_t at = fileName.find_last_of(delimiters);
    if (at == std::string_view::npos || fileName[at] != '.')
        return {};
    return std::string(fileName.substr(at));
}

void RegisterDropFormats()
{
    urlFormat = platform::ClipboardFormatNumber("UniformResourceLocator");
    fileContentsFormat = platform::ClipboardFormatNumber("FileContents");
}
