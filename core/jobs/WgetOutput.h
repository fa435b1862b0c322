#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What Wget's own output has told of a download so far. A field that Wget has not printed stays empty.
struct TDownloadProgress
{
    // The file being fetched, or the last one: its name as "Saving to:" prints it, bytes as they came.
    std::string file;
    std::optional<std::int64_t> size; // its length from "Length:"; empty when unspecified or not yet printed
    std::string type; // its content type from "Length:", as printed ("text/html"), or empty
    std::int64_t received = 0; // bytes of it so far
    std::optional<int> percent; // 0 to 100, when its length is known
    std::optional<double> speed; // bytes per second, Wget's latest figure
    std::optional<std::int64_t> secondsLeft; // Wget's latest estimate for the file

    // What has ended.
    std::string savedFile; // the last file that Wget saved, or found already there and left
    std::optional<std::int64_t> savedSize; // its length, from "saved [n/m]" or "saved [n]"
    int filesSaved = 0; // files saved so far: more than one for a recursive download
    bool alreadyThere = false; // the last file was "already there; not retrieving."
    // Wget's own reason for the last failure it printed: "404 Not Found", "Connection refused",
    // "Unable to resolve host address"; empty when it printed none.
    std::string error;
    bool finished = false; // Wget printed its closing "FINISHED" line or its "Downloaded:" summary
    std::optional<int> filesDownloaded; // "Downloaded: N files"
};

// Reads Wget's console output as it comes, in pieces of any size: lines end with "\n", the bar's redraws
// with "\r". Lines it does not know change nothing. Never throws on any input.
class TWgetOutputParser final
{
public:
    void Feed(std::string_view bytes);
    // The output has ended: a line cut short is read as it stands.
    void Finish();

    const TDownloadProgress& Progress() const { return progress_; }
    // Grows whenever Progress() changes, so that a reader can tell a new state from one it has seen.
    std::uint64_t Version() const { return version_; }

private:
    // Reads the line so far, unless it grew too long to be one that Wget prints, and starts the next.
    void EndLine();

    TDownloadProgress progress_;
    std::uint64_t version_ = 0;
    std::string line_; // the line read so far, bounded
    bool overlong_ = false; // the line so far was longer than the bound: it is dropped whole
};
