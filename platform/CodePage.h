#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text that another program handed over in the system's 8-bit encoding, in UTF-8 like every text of the
// program. Windows: the ANSI code page (what GetACP names), as the ANSI clipboard formats carry it; bytes
// that the code page does not define become U+FFFD. Elsewhere the system's 8-bit encoding is UTF-8, and
// the bytes stay as they are.
std::string SystemCodePageToUtf8(std::string_view bytes);

} // namespace platform
