#include "platform/TerminalCommand.h"

#include <array>

namespace platform {

namespace {

enum class Title
{
    Separate, // the option, then the title as an argument of its own
    Joined, // the option and the title in one argument ("--title=" + title)
    None // the terminal cannot be given one
};

// How one terminal is told to run a program with its arguments, each kept whole, in a window of a process
// of its own that ends when the program ends.
struct Form
{
    std::string_view name; // the base name the terminal's link resolves to
    std::string_view program; // the program beside it to start instead, or empty for the terminal itself
    std::string_view before; // an option that keeps the window in a process of its own, or empty
    std::string_view titleOption; // with Title::Joined the title is joined to its last word
    Title title;
    std::string_view run; // what precedes the program and its arguments
    // The command goes as one text, quoted as for a POSIX shell: the terminal splits it again, with a
    // shell or with GLib's shell rules, which read such quotes alike.
    bool oneText = false;
};

// The terminals Debian ships as an x-terminal-emulator alternative whose xterm form (-T title -e program
// arguments...) falls short. Debian's Perl wrappers pass the old `-e` form on and hand the window to a
// running instance, so the real program beside them is started. The xterm form serves the rest:
// xterm, uxterm, lxterm, koi8rxterm, urxvt, Eterm, alacritty, cool-retro-term, foot, footclient, mlterm,
// pterm, st, termit, xiterm+thai and txiterm.
constexpr std::array kForms {
    // GTK's single instance: --wait makes the launcher stay until the program ends.
    Form {"gnome-terminal", {}, {}, "--title=", Title::Joined, "--wait --"},
    Form {"gnome-terminal.wrapper", "gnome-terminal", {}, "--title=", Title::Joined, "--wait --"},
    Form {"konsole", {}, "--separate", "-p tabtitle=", Title::Joined, "-e"},
    Form {"xfce4-terminal", {}, "--disable-server", "--title=", Title::Joined, "-x"},
    Form {"xfce4-terminal.wrapper", "xfce4-terminal", "--disable-server", "--title=", Title::Joined, "-x"},
    Form {"mate-terminal", {}, "--disable-factory", "--title=", Title::Joined, "-x"},
    Form {"mate-terminal.wrapper", "mate-terminal", "--disable-factory", "--title=", Title::Joined, "-x"},
    // Its -e takes one command string; -x takes the rest. -u keeps it off D-Bus, through which it would
    // hand the window to a running instance.
    Form {"terminator", {}, "-u", "-T", Title::Separate, "-x"},
    // No title option; -e takes the rest.
    Form {"qterminal", {}, {}, {}, Title::None, "-e"},
    Form {"lxterminal", {}, "--no-remote", "--title=", Title::Joined, "-e"},
    // Its -x joins and splits again what follows; -e takes one text. --new-process: GTK's single instance
    // would hand the window to a running one.
    Form {"tilix", {}, "--new-process", "--title=", Title::Joined, "-e", true},
    Form {"tilix.wrapper", "tilix", "--new-process", "--title=", Title::Joined, "-e", true},
    // It joins and splits again what follows -e, and -x takes one text.
    Form {"sakura", {}, {}, "--title=", Title::Joined, "-x", true},
    Form {"kitty", {}, {}, "--title=", Title::Joined, "--"},
    // It hands -e to a shell.
    Form {"terminology", {}, {}, "--title=", Title::Joined, "-e", true},
    Form {"zutty", {}, {}, "-title", Title::Separate, "-e"},
    Form {"kgx", {}, {}, "--title=", Title::Joined, "--"},
};

constexpr Form kXterm {{}, {}, {}, "-T", Title::Separate, "-e"};

// The words of `text`, split at blanks; the table's options hold no other blank.
void AppendWords(std::vector<std::string>& argv, std::string_view text)
{
    while (!text.empty()) {
        const auto blank = text.find(' ');
        argv.emplace_back(text.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        text.remove_prefix(blank + 1);
    }
}

std::string ShellQuoted(const std::vector<std::string>& command)
{
    std::string text;
    for (const std::string& arg : command) {
        if (!text.empty())
            text += ' ';
        text += '\'';
        for (const char c : arg) {
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        text += '\'';
    }
    return text;
}

const Form& FormOf(std::string_view name)
{
    for (const Form& form : kForms)
        if (form.name == name)
            return form;
    return kXterm;
}

} // namespace

std::vector<std::string> TerminalCommand(
    std::string_view resolvedTerminalPath, const std::vector<std::string>& command, std::string_view title)
{
    const auto slash = resolvedTerminalPath.rfind('/');
    const std::string_view name
        = slash == std::string_view::npos ? resolvedTerminalPath : resolvedTerminalPath.substr(slash + 1);
    const std::string_view folder
        = slash == std::string_view::npos ? std::string_view() : resolvedTerminalPath.substr(0, slash + 1);
    const Form& form = FormOf(name);

    std::vector<std::string> argv;
    if (form.program.empty())
        argv.emplace_back(resolvedTerminalPath);
    else
        argv.push_back(std::string(folder) + std::string(form.program));
    AppendWords(argv, form.before);
    // A title is one argument of its own or joined to its option, so that no title is taken for an option.
    if (!title.empty()) {
        switch (form.title) {
        case Title::Separate:
            AppendWords(argv, form.titleOption);
            argv.emplace_back(title);
            break;
        case Title::Joined:
            AppendWords(argv, form.titleOption);
            argv.back() += title;
            break;
        case Title::None:
            break;
        }
    }
    AppendWords(argv, form.run);
    if (form.oneText)
        argv.push_back(ShellQuoted(command));
    else
        argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace platform
