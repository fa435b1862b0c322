#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Turns successive snapshots of a console's screen buffer into the stream a terminal would have carried:
// every line that the cursor has left ends with "\n", the line the cursor is on (a bar being redrawn) ends
// with "\r" each time it changed. A row filled to its last column continues on the next one, as the console
// wrapped it. When the buffer is full the console scrolls it up; that shows as the finished rows standing
// higher than before, and they are not given again.
class TConsoleScreen final
{
public:
    // `rows` are the buffer's rows from the top down to at least the cursor's row, in UTF-8, each as wide as
    // the buffer (padded with blanks); rows below the cursor's are ignored. Gives what is new since the
    // snapshot before.
    std::string Update(const std::vector<std::string>& rows, std::size_t cursorRow);

private:
    struct Row
    {
        std::string text; // without the padding
        bool full = false; // reaches the last column: the line goes on in the next row

        bool operator==(const Row&) const = default;
    };

    std::size_t Scrolled(const std::vector<Row>& rows) const;

    std::vector<Row> previous_;
    std::size_t finished_ = 0; // rows of previous_ already given as finished lines
    std::string pending_; // the cursor's line as last given with "\r"
};
