// Runs the drop-format logic and the Internet shortcut reader on arbitrary input. Besides the sanitizers
// it checks that every delivered medium is released and at most one is used, that a failed fetch leaves
// no URL, that the format test follows its rule, that the shortcut reader gives the same answer on the
// text, on a file of it and on the FileContents source, that a URL is a piece of one line of at most 250
// characters, and that a whole drag ends with nothing kept.
//
// The first three bytes choose: which of the four sources the fake data object delivers and whether its
// enumerator fails; the medium of each source; and how the listed formats are described. The rest is the
// payload: the text of every source and the contents of the dropped file, whose extension is ".url" or
// another one as a bit says.

#include "core/droptarget/DropURLTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

struct TWorkFiles
{
    std::string Folder;
    std::string Shortcut; // ".url"
    std::string Other; // another extension
};

void RemoveWorkFiles();

const TWorkFiles& WorkFiles()
{
    static const TWorkFiles files = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_droptarget.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveWorkFiles);
        return TWorkFiles {pattern, pattern + "/link.URL", pattern + "/link.txt"};
    }();
    return files;
}

void RemoveWorkFiles()
{
    const TWorkFiles& files = WorkFiles();
    std::remove(files.Shortcut.c_str());
    std::remove(files.Other.c_str());
    ::rmdir(files.Folder.c_str());
}

void PutFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out));
}

struct TCounters
{
    int Delivered = 0;
    int Released = 0;
    int Destroyed = 0;
};

class TFuzzData final : public IDropDataObject
{
public:
    TFuzzData(std::shared_ptr<TCounters> counters, std::uint8_t choice, std::uint8_t media, std::uint8_t described,
        std::string payload, std::string fileName)
        : counters_(std::move(counters))
        , choice_(choice)
        , media_(media)
        , described_(described)
        , payload_(std::move(payload))
        , fileName_(std::move(fileName))
    {
    }
    ~TFuzzData() override { ++counters_->Destroyed; }
    TFuzzData(const TFuzzData&) = delete;
    TFuzzData& operator=(const TFuzzData&) = delete;

    std::vector<TFormatEtc> Listed;

    bool EnumFormats(std::vector<TFormatEtc>& out) override
    {
        if ((choice_ & 1u) != 0)
            return false;
        out.clear();
        for (int i = 0; i < 4; ++i) {
            const unsigned bits = (described_ >> (2 * i)) & 3u;
            TFormatEtc f;
            f.cfFormat = Format(i);
            f.hasTargetDevice = bits == 1;
            f.aspect = bits == 2 ? 4u : ole::DVASPECT_CONTENT;
            f.index = static_cast<std::int32_t>(i) - 1;
            f.tymed = bits == 3 ? ole::TYMED_ISTREAM : Medium(i);
            out.push_back(f);
        }
        out.push_back(TFormatEtc {13, false, ole::DVASPECT_CONTENT, -1, ole::TYMED_HGLOBAL});
        Listed = out;
        return true;
    }

    std::optional<TMedium> GetData(const TFormatEtc& wanted) override
    {
        for (int i = 0; i < 4; ++i) {
            if (wanted.cfFormat != Format(i) || (choice_ & (2u << i)) == 0)
                continue;
            ++counters_->Delivered;
            auto counters = counters_;
            TMedium medium {Medium(i), payload_, {}, [counters] { ++counters->Released; }};
            if (i == 3)
                medium.fileNames = {fileName_, payload_};
            return medium;
        }
        return std::nullopt;
    }

    static std::uint16_t Format(int i)
    {
        switch (i) {
        case 0:
            return UniformResourceLocatorFormat();
        case 1:
            return ole::CF_TEXT;
        case 2:
            return FileContentsFormat();
        default:
            return ole::CF_HDROP;
        }
    }

private:
    std::uint32_t Medium(int i) const
    {
        switch ((media_ >> (2 * i)) & 3u) {
        case 0:
        case 1:
            return ole::TYMED_HGLOBAL;
        case 2:
            return ole::TYMED_FILE;
        default:
            return ole::TYMED_ISTREAM;
        }
    }

    std::shared_ptr<TCounters> counters_;
    std::uint8_t choice_;
    std::uint8_t media_;
    std::uint8_t described_;
    std::string payload_;
    std::string fileName_;
};

// The URL is one line's rest after its "=": no line end, no NUL, at most 250 characters (a UTF-8 sequence
// is one), found in the text.
void CheckURL(std::string_view text, const std::string& url)
{
    const auto startsCharacter = [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; };
    Check(std::count_if(url.begin(), url.end(), startsCharacter) <= 250);
    Check(url.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    Check(text.find(url) != std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        RegisterDropFormats();
        return true;
    }();
    (void)registered;
    if (size < 3)
        return 0;
    const std::uint8_t choice = data[0];
    const std::uint8_t media = data[1];
    const std::uint8_t described = data[2];
    const std::string payload(reinterpret_cast<const char*>(data + 3), size - 3);
    const TWorkFiles& files = WorkFiles();
    const std::string& fileName = (choice & 0x20u) != 0 ? files.Shortcut : files.Other;

    // The shortcut rule on the text and on a file of it.
    std::string parsed = "unchanged";
    const bool isShortcut = ParseInternetShortcut(payload, parsed);
    if (isShortcut)
        CheckURL(payload, parsed);
    else
        Check(parsed == "unchanged");
    PutFile(fileName, payload);
    std::string read = "unchanged";
    Check(ReadInternetShortcut(fileName, read) == isShortcut);
    Check(read == parsed);

    // The extension: empty or a suffix from a ".", with no folder or drive mark after the dot.
    const std::string ext = ExtractFileExt(payload);
    Check(ext.empty() || (ext[0] == '.' && payload.ends_with(ext)));
    Check(ext.find_first_of("\\:/", 1) == std::string::npos);

    // One fetch from the fake data object.
    auto counters = std::make_shared<TCounters>();
    auto object = std::make_unique<TFuzzData>(counters, choice, media, described, payload, fileName);
    TDropURLTarget target;
    const bool has = target.HasURLFormat(*object);
    bool expectHas = false;
    for (const TFormatEtc& f : object->Listed)
        expectHas = expectHas
            || (!f.hasTargetDevice && f.aspect == ole::DVASPECT_CONTENT && (f.tymed & ole::TYMED_HGLOBAL) != 0
                && f.cfFormat != 13);
    Check(has == expectHas);
    Check(counters->Delivered == 0);

    const bool fetched = target.FetchURL(*object);
    Check(counters->Delivered <= 1);
    Check(counters->Released == counters->Delivered);
    if (!fetched)
        Check(target.DroppedURL.empty());
    else
        Check(payload.find(target.DroppedURL) != std::string::npos);
    if (fetched && (choice & 0x0Eu) == 0x08u) {
        // FileContents alone: the shortcut's URL, or none when the text is no shortcut.
        Check(target.DroppedURL == (isShortcut ? parsed : std::string()));
    }

    // A whole drag, with the keys from the input: the URL target always links.
    const TKeyState keys {(choice & 0x40u) != 0, (choice & 0x80u) != 0};
    bool ranOnDrop = false;
    target.OnDrop = [&](TDragType type) {
        Check(type == TDragType::dtLink && !ranOnDrop);
        ranOnDrop = true;
    };
    // Entering and moving go by the listed formats: nothing is delivered before the drop.
    const int deliveredBefore = counters->Delivered;
    const TDropEffect entered = target.DragEnter(std::move(object), keys);
    Check(entered == (has ? TDropEffect::deLink : TDropEffect::deNone));
    Check(target.HoldsDataObject() == has);
    Check(target.DragOver(keys) == (has ? TDropEffect::deLink : TDropEffect::deNone));
    Check(counters->Delivered == deliveredBefore);
    const TDropEffect dropped = target.Drop(keys);
    Check(dropped == (has ? TDropEffect::deLink : TDropEffect::deNone));
    Check(ranOnDrop == has);
    Check(target.DroppedURL.empty() && !target.HoldsDataObject());
    Check(counters->Destroyed == 1);
    Check(counters->Released == counters->Delivered);
    return 0;
}
