#include "gui/main/CommandLineAnswer.h"

#include <cstdio>
#include <string_view>

namespace {
constexpr std::string_view kUsage
    = "Usage: Dravolt [--help | --version] [--] [URL...]\n"
      "Marlobe keeps a list of download jobs and runs GNU Wget for each of them.\n"
      "Each URL opens the job editor with it, one after the other; OK adds the job.\n"
      "One Marlobe runs in a session: a second start hands its URLs to the running one,\n"
      "brings its window to the front and exits. Without a URL it only brings the window to the front.\n"
      "\n"
      "  --help     print this text and exit\n"
      "  --version  print the version and exit\n"
      "  --         every argument after it is a URL, even one that begins with \"-\"\n"
      "\n"
      "Help > Help in the program opens its help; see also Dravolt(1).\n";

// An option is an argument that begins with "-" and is more than that: a lone "-" is an argument.
bool IsOption(std::string_view argument)
{
    return argument.size() > 1 && argument[0] == '-';
}
} // namespace

std::optional<TCommandLineAnswer> CommandLineAnswer(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] == nullptr ? std::string_view() : std::string_view(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--version")
            return TCommandLineAnswer {"Dravolt (Marlobe) " MARLOBE_VERSION "\n", 0};
        if (argument == "--help")
            return TCommandLineAnswer {std::string(kUsage), 0};
        if (IsOption(argument))
            return TCommandLineAnswer {
                "Dravolt: unknown option '" + std::string(argument) + "'\nTry 'Dravolt --help' for more information.\n",
                2};
    }
    return std::nullopt;
}

std::vector<std::string> CommandLineURLs(const std::vector<std::string>& arguments)
{
    std::vector<std::string> urls;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if ((options && IsOption(argument)) || argument.empty())
            continue;
        urls.push_back(argument);
    }
    return urls;
}

int PrintCommandLineAnswer(const TCommandLineAnswer& answer)
{
    // A full disk or a closed pipe is a failure, as for any program whose output is its work.
    std::FILE* stream = answer.exitCode == 0 ? stdout : stderr;
    const bool written = std::fwrite(answer.text.data(), 1, answer.text.size(), stream) == answer.text.size();
    const bool flushed = std::fflush(stream) == 0;
    // An error stays one, whether or not its text could be written.
    if (answer.exitCode != 0)
        return answer.exitCode;
    return flushed && written ? 0 : 1;
}
