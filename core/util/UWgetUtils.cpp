/*
 * Works on paths as plain text, without looking at the file system.
 */
#include "core/util/UWgetUtils.h"

#include <cctype>

std::string ExcludeTrailingBackslashes(std::string_view path)
{
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

std::string ApplicationTitleFromPath(std::string_view programPath)
{
    const auto slash = programPath.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    // A dot in front belongs to the name: ".tool" stays whole, while "a.b.exe" loses its last part
    // and gives "a.b".
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}
