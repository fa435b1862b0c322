// Feeds arbitrary bytes to the reader of Wget's output, once whole and once in pieces whose sizes the
// first byte picks: both must end in the same state, within the bounds that the fields promise.

#include "core/jobs/WgetOutput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

auto Fields(const TDownloadProgress& p)
{
    return std::tie(p.file, p.size, p.type, p.received, p.percent, p.speed, p.secondsLeft, p.savedFile, p.savedSize,
        p.filesSaved, p.alreadyThere, p.error, p.finished, p.filesDownloaded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = std::size_t(data[0] % 16) + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TWgetOutputParser whole;
    whole.Feed(bytes);
    whole.Finish();

    TWgetOutputParser pieces;
    std::uint64_t version = pieces.Version();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pieces.Feed(bytes.substr(at, piece));
        Check(pieces.Version() >= version);
        version = pieces.Version();
    }
    pieces.Finish();

    const TDownloadProgress& p = whole.Progress();
    Check(Fields(p) == Fields(pieces.Progress()));
    Check(!p.percent || (*p.percent >= 0 && *p.percent <= 100));
    Check(p.received >= 0 && p.filesSaved >= 0);
    Check(!p.size || *p.size >= 0);
    Check(!p.secondsLeft || *p.secondsLeft >= 0);
    Check(!p.speed || *p.speed >= 0);
    return 0;
}
