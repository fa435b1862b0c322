#include "platform/TerminalCommand.h"

namespace platform {

std::vector<std::string> TerminalCommand(std::string_view resolvedTerminalPath, const std::vector<std::string>& command)
{
    const auto slash = resolvedTerminalPath.rfind('/');
    const std::string_view name
        = slash == std::string_view::npos ? resolvedTerminalPath : resolvedTerminalPath.substr(slash + 1);
    const std::string folder(
        slash == std::string_view::npos ? std::string_view() : resolvedTerminalPath.substr(0, slash + 1));

    std::vector<std::string> argv;
    if (name == "gnome-terminal" || name == "gnome-terminal.wrapper")
        argv = {folder + "gnome-terminal", "--wait", "--"};
    else if (name == "konsole")
        argv = {std::string(resolvedTerminalPath), "--separate", "-e"};
    else if (name == "xfce4-terminal" || name == "xfce4-terminal.wrapper")
        argv = {folder + "xfce4-terminal", "--disable-server", "-x"};
    else
        argv = {std::string(resolvedTerminalPath), "-e"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace platform
