#include "gui/main/CommandLineAnswer.h"

#include <cstdio>
#include <string_view>

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] == nullptr ? std::string_view() : std::string_view(argv[i]);
        if (argument == "--version")
            return std::string("Dravolt (Marlobe) " MARLOBE_VERSION "\n");
        if (argument == "--help")
            return std::string("Usage: Dravolt [--help | --version]\n"
                               "Marlobe keeps a list of download jobs and runs GNU Wget for each of them.\n"
                               "Any other argument is ignored.\n"
                               "\n"
                               "  --help     print this text and exit\n"
                               "  --version  print the version and exit\n"
                               "\n"
                               "Help > Help in the program opens its help; see also Dravolt(1).\n");
    }
    return std::nullopt;
}

int PrintCommandLineAnswer(const std::string& answer)
{
    // A full disk or a closed pipe is a failure, as for any program whose output is its work.
    const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}
