#pragma once

#include <string>
#include <string_view>
#include <vector>

// The accept and reject lists of a job record: the entries joined with "," and no blank; no entries give
// the empty text. An entry holding a comma comes back from SplitEntries as two.
std::string JoinEntries(const std::vector<std::string>& entries);

// Splits at every comma: the part before each comma is an entry, also when it is empty; what follows the
// last comma is an entry only when it is not empty.
std::vector<std::string> SplitEntries(std::string_view joined);
