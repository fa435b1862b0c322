/*
 * Copies the bytes unchecked, so invalid UTF-8 passes through as well.
 */
#include "platform/CodePage.h"

namespace platform {

std::string SystemCodePageToUtf8(std::string_view bytes)
{
    return std::string(bytes);
}

} // namespace platform
