#include "platform/TerminalCommand.h"

namespace platform {

std::vector<std::string> TerminalCommand(
    std::string_view resolvedTerminalPath, const std::vector<std::string>& command, std::string_view title)
{
    const auto slash = resolvedTerminalPath.rfind('/');
    const std::string_view name
        = slash == std::string_view::npos ? resolvedTerminalPath : resolvedTerminalPath.substr(slash + 1);
    const std::string folder(
        slash == std::string_view::npos ? std::string_view() : resolvedTerminalPath.substr(0, slash + 1));
    const std::string titled(title);

    // A title is one argument of its own or joined to its option, so that no title is taken for an option.
    std::vector<std::string> argv;
    if (name == "gnome-terminal" || name == "gnome-terminal.wrapper") {
        argv = {folder + "gnome-terminal"};
        if (!title.empty())
            argv.push_back("--title=" + titled);
        argv.insert(argv.end(), {"--wait", "--"});
    } else if (name == "konsole") {
        argv = {std::string(resolvedTerminalPath), "--separate"};
        if (!title.empty())
            argv.insert(argv.end(), {"-p", "tabtitle=" + titled});
        argv.emplace_back("-e");
    } else if (name == "xfce4-terminal" || name == "xfce4-terminal.wrapper") {
        argv = {folder + "xfce4-terminal", "--disable-server"};
        if (!title.empty())
            argv.push_back("--title=" + titled);
        argv.emplace_back("-x");
    } else {
        argv = {std::string(resolvedTerminalPath)};
        if (!title.empty())
            argv.insert(argv.end(), {"-T", titled});
        argv.emplace_back("-e");
    }
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace platform
