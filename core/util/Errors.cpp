/*
 * Words an error number, answering platform::kLinkNotFollowed here and leaving every other value
 * to platform::ErrnoText.
 */
#include "core/util/Errors.h"

#include "os/FileSystem.h"
#include "os/Runtime.h"

std::string OsErrorText(int error)
{
    if (error == platform::kLinkNotFollowed) {
        return "it leads through a link owned by another user in a shared folder";
    }
    return platform::ErrnoText(error);
}
