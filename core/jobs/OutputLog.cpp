/*
 * Turns raw program output into lines of text, one byte at a time. PutByte first completes or
 * breaks off a pending UTF-8 sequence, then swallows escape sequences, then handles line ends and
 * control bytes; what remains is drawn through Put. Since the state lives in members, output may
 * be cut anywhere between calls.
 */
#include "core/jobs/OutputLog.h"

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes the sequence that `lead` begins has; 0 when it begins none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could begin only overlong forms, so they count as no lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `byte` may follow the sequence begun so far: the ranges that keep out overlong forms, surrogates
// and code points past U+10FFFF.
bool Continues(const std::string& begun, unsigned char byte)
{
    if (byte < 0x80 || byte > 0xBF)
        return false;
    // Only the second byte has a narrower range: ED A0 would begin the surrogate U+D800.
    if (begun.size() != 1)
        return true;
    const auto lead = static_cast<unsigned char>(begun.front());
    if (lead == 0xE0)
        return byte >= 0xA0;
    if (lead == 0xED)
        return byte <= 0x9F;
    if (lead == 0xF0)
        return byte >= 0x90;
    if (lead == 0xF4)
        return byte <= 0x8F;
    return true;
}
} // namespace

// At least one line is kept, even when zero is asked for.
TOutputLog::TOutputLog(std::size_t maxLines)
    : maxLines_(maxLines == 0 ? 1 : maxLines)
{
}

void TOutputLog::Append(std::string_view bytes)
{
    for (const char c : bytes)
        PutByte(static_cast<unsigned char>(c));
}

void TOutputLog::PutByte(unsigned char byte)
{
    if (!sequence_.empty()) {
        if (Continues(sequence_, byte)) {
            sequence_.push_back(static_cast<char>(byte));
            if (sequence_.size() == sequenceLength_) {
                Put(sequence_);
                sequence_.clear();
            }
            return;
        }
        // The byte that broke the sequence is then handled afresh: E2 82 41 shows U+FFFD and "A".
        FlushInvalid();
    }
    switch (escape_) {
    case Escape::None:
        break;
    case Escape::Start:
        escape_ = byte == '[' ? Escape::Csi : byte == ']' ? Escape::Osc : Escape::None;
        return;
    case Escape::Csi:
        if (byte >= 0x40 && byte <= 0x7E)
            escape_ = Escape::None;
        return;
    case Escape::Osc:
        if (byte == 0x07)
            escape_ = Escape::None;
        else if (byte == 0x1B)
            escape_ = Escape::Start;
        return;
    }
    if (byte == '\n') {
        EndLine();
        return;
    }
    if (byte == '\r') {
        redraw_ = true;
        return;
    }
    if (byte == 0x1B) {
        escape_ = Escape::Start;
        return;
    }
    if (byte < 0x20 && byte != '\t')
        return;
    if (byte == 0x7F)
        return;
    const std::size_t length = SequenceLength(byte);
    if (length == 0) {
        Put(kReplacement);
    } else if (length == 1) {
        const char c = static_cast<char>(byte);
        Put(std::string_view(&c, 1));
    } else {
        sequence_.push_back(static_cast<char>(byte));
        sequenceLength_ = length;
    }
}

void TOutputLog::FlushInvalid()
{
    sequence_.clear();
    Put(kReplacement);
}

void TOutputLog::Put(std::string_view character)
{
    // The old line goes as a whole, so "abc\rX" shows "X", not "Xbc".
    if (redraw_) {
        current_.clear();
        redraw_ = false;
    }
    // A character that does not fit is dropped whole, so the cut never splits a UTF-8 sequence.
    if (current_.size() + character.size() <= kMaxLineBytes)
        current_.append(character);
}

void TOutputLog::EndLine()
{
    // A sequence cut short by the line end shows as one replacement.
    if (!sequence_.empty())
        FlushInvalid();
    // "\r\n" ends the line and keeps what it drew.
    redraw_ = false;
    // A moved-from string has unspecified content, hence the clear.
    lines_.push_back(std::move(current_));
    current_.clear();
    ++completed_;
    while (lines_.size() > maxLines_)
        lines_.pop_front();
}

std::string TOutputLog::Text() const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    // A sequence still incomplete is not shown yet.
    text += current_;
    return text;
}
