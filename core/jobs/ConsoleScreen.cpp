#include "core/jobs/ConsoleScreen.h"

#include <algorithm>

namespace {

// Finished rows compared to find how far the buffer scrolled: enough to tell Wget's lines apart, few enough
// to keep a full buffer of thousands of rows cheap.
constexpr std::size_t kCompareRows = 8;

} // namespace

std::size_t TConsoleScreen::Scrolled(const std::vector<Row>& rows) const
{
    // The smallest shift under which the finished rows still stand where they were; shifting them all out
    // always fits, for a buffer scrolled further than it showed or cleared.
    for (std::size_t shift = 0; shift < finished_; ++shift) {
        bool fits = true;
        for (std::size_t i = std::max(shift, finished_ - std::min(finished_, kCompareRows)); i < finished_ && fits; ++i)
            fits = i - shift < rows.size() && rows[i - shift] == previous_[i];
        if (fits)
            return shift;
    }
    return finished_;
}

std::string TConsoleScreen::Update(const std::vector<std::string>& rawRows, std::size_t cursorRow)
{
    std::vector<Row> rows;
    const std::size_t count = std::min(rawRows.size(), cursorRow + 1);
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& raw = rawRows[i];
        const std::size_t end = raw.find_last_not_of(' ');
        Row row;
        row.text = end == std::string::npos ? std::string() : raw.substr(0, end + 1);
        row.full = !raw.empty() && raw.back() != ' ';
        rows.push_back(std::move(row));
    }

    finished_ = std::min(finished_ - Scrolled(rows), rows.size());
    // The cursor's line begins after the last row that did not run on into the next.
    std::size_t start = rows.empty() ? 0 : rows.size() - 1;
    while (start > finished_ && rows[start - 1].full)
        --start;

    std::string out;
    std::string line;
    for (std::size_t i = finished_; i < start; ++i) {
        line += rows[i].text;
        if (!rows[i].full) {
            out += line;
            out += '\n';
            line.clear();
            pending_.clear();
        }
    }
    finished_ = start;

    std::string current;
    for (std::size_t i = start; i < rows.size(); ++i)
        current += rows[i].text;
    if (current != pending_) {
        if (!current.empty()) {
            out += current;
            out += '\r';
        }
        pending_ = std::move(current);
    }
    previous_ = std::move(rows);
    return out;
}
