/*
 * Passes the error number to platform::ErrnoText and returns its text.
 */
#include "util/Errors.h"

#include "platform/Runtime.h"

std::string OsErrorText(int error)
{
    return platform::ErrnoText(error);
}
