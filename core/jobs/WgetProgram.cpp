/*
 * Builds the Wget program's path as text for either platform; "/" is stripped to nothing and gives
 * "/wget".
 */
#include "core/jobs/WgetProgram.h"

#include "core/util/UWgetUtils.h"

std::string WgetProgramPathWindows(std::string_view wgetDir)
{
    return ExcludeTrailingBackslashes(wgetDir) + "\\wget.exe";
}

std::string WgetProgramPathPosix(std::string_view wgetDir)
{
    while (!wgetDir.empty() && wgetDir.back() == '/')
        wgetDir.remove_suffix(1);
    return std::string(wgetDir) + "/wget";
}
