#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// What a job's Wget has written, as a terminal shows it: a "\r" that is not part of a line end redraws the
// line being drawn, escape sequences and other control bytes show nothing, and bytes that are not UTF-8
// show as U+FFFD. Only the last lines are kept, so that a long run cannot fill the memory.
class TOutputLog final
{
public:
    static constexpr std::size_t kMaxLines = 5000;
    // A line longer than this is cut: Wget writes none, but a program may write no line end at all.
    static constexpr std::size_t kMaxLineBytes = 16 * 1024;

    explicit TOutputLog(std::size_t maxLines = kMaxLines);

    // Takes the next bytes; a UTF-8 sequence may be split across calls.
    void Append(std::string_view bytes);

    // The complete lines kept, oldest first, without their line ends.
    const std::deque<std::string>& Lines() const { return lines_; }
    // The line being drawn, empty until something is drawn on it.
    const std::string& Current() const { return current_; }
    // How many lines have been completed since the start, those no longer kept included.
    std::uint64_t Completed() const { return completed_; }
    // The kept lines and the line being drawn, each complete line ended by "\n".
    std::string Text() const;
    bool Empty() const { return completed_ == 0 && current_.empty(); }

private:
    void EndLine();
    void Put(std::string_view character);
    void PutByte(unsigned char byte);
    void FlushInvalid();

    std::size_t maxLines_;
    std::deque<std::string> lines_;
    std::string current_;
    std::uint64_t completed_ = 0;
    bool redraw_ = false; // a "\r" came: what is drawn next starts the line again
    enum class Escape
    {
        None,
        Start, // after ESC
        Csi, // in ESC [ ... up to its final byte
        Osc // in ESC ] ... up to BEL or ESC \.
    };
    Escape escape_ = Escape::None;
    std::string sequence_; // a UTF-8 sequence begun and not yet complete
    std::size_t sequenceLength_ = 0;
};
