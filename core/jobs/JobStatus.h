#pragma once

#include <cstdint>
#include <string_view>

// Status words of a job row, compared as whole, case-sensitive texts.
namespace status {
inline constexpr std::string_view Initialized = "Initialized";
inline constexpr std::string_view Running = "Running";
inline constexpr std::string_view Done = "Done";
inline constexpr std::string_view Failed = "Failed";
} // namespace status

// Identity of a job row that never repeats within a run: workers address their row by it, and a change
// for a row that is gone is dropped instead of landing on another row.
using JobId = std::uint64_t;
