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
      "Qt's own options (-style, -platform, -reverse and the others) go to Qt.\n"
      "\n"
      "Help > Help in the program opens its help; see also Dravolt(1).\n";

// An option is an argument that begins with "-" and is more than that: a lone "-" is an argument.
bool IsOption(std::string_view argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

// The options that Qt takes for itself (QGuiApplication, QApplication and the X11 platform), with one
// dash or two, as Qt reads them: how many arguments after them are theirs, or -1 for none of Qt's.
int QtOptionValues(std::string_view argument)
{
    static constexpr std::string_view kWithValue[] {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session", "-display", "-geometry", "-name", "-visual",
        "-style", "-stylesheet", "-qmljsdebugger"};
    static constexpr std::string_view kAlone[] {"-reverse", "-widgetcount", "-sync", "-nograb", "-dograb"};
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    for (const std::string_view option : kAlone)
        if (argument == option)
            return 0;
    for (const std::string_view option : kWithValue) {
        if (argument == option)
            return 1;
        if (argument.starts_with(option) && argument.substr(option.size()).starts_with('='))
            return 0;
    }
    return -1;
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
        if (const int values = QtOptionValues(argument); values >= 0) {
            i += values;
            continue;
        }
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
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && IsOption(argument)) {
            if (const int values = QtOptionValues(argument); values > 0)
                i += static_cast<std::size_t>(values);
            continue;
        }
        if (!argument.empty())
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
