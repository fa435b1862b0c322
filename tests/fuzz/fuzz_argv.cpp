// Splits arbitrary bytes as a command line, and checks that quoting gives the values back: the input is cut
// into one to six values at each \x01, empty values are dropped (an empty value quotes to nothing), and
// "prog" followed by the quoted values must split into "prog" and exactly those values. The arguments that
// the input itself splits into, after the program path, must come back the same way.

#include "core/util/ArgvQuote.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

constexpr std::size_t kMaxValues = 6;

std::vector<std::string> ValuesOf(std::string_view input)
{
    std::vector<std::string> values;
    while (values.size() < kMaxValues - 1) {
        const std::size_t cut = input.find('\x01');
        if (cut == std::string_view::npos) {
            break;
        }
        values.emplace_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    values.emplace_back(input);
    std::erase_if(values, [](const std::string& v) { return v.empty(); });
    return values;
}

void CheckQuotedValuesSplitBack(const std::vector<std::string>& values)
{
    std::string line = "prog";
    for (const std::string& value : values) {
        line += ' ';
        line += QuoteArgument(value);
    }
    std::vector<std::string> args = SplitCommandLine(line);
    Check(!args.empty() && args.front() == "prog");
    args.erase(args.begin());
    Check(args == values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> args = SplitCommandLine(input);
    Check(args.empty() == input.empty());
    if (!args.empty()) {
        args.erase(args.begin());
        std::erase_if(args, [](const std::string& v) { return v.empty(); });
        CheckQuotedValuesSplitBack(args);
    }

    CheckQuotedValuesSplitBack(ValuesOf(input));
    return 0;
}
