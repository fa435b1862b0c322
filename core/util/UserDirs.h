#pragma once

#include <string>
#include <string_view>

// The folder that a user-dirs.dirs text (the file xdg-user-dirs-update writes in $XDG_CONFIG_HOME) gives
// for `key`, e.g. "XDG_DOWNLOAD_DIR"; empty when the text does not name one. Read as the shell reads the
// file when xdg-user-dir sources it: the last assignment wins, "$HOME" at the start stands for `home`,
// a backslash keeps the next character; a value that is neither absolute nor below $HOME is ignored, as
// the desktop libraries ignore it. Trailing slashes are taken off.
std::string UserDirFromText(std::string_view text, std::string_view key, std::string_view home);
