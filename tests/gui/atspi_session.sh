#!/usr/bin/env bash
# The screen reader's road: the real program on an X server with openbox and an accessibility bus, read
# from outside through AT-SPI. Its main window must be there with the job list and the menus, and a
# dialog opened by the keyboard must report the focus in its first field.
set -u
program=$1
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
# shellcheck source=tests/support/atspi-session.sh
source "$(dirname "$0")/../support/atspi-session.sh" "$@"
start_program_on_atspi_desktop "$program"
for object in "^    table 'Download jobs'" "^    menu-bar" "^      menu-item 'File'" "^          menu-item 'New item'"; do
  grep -q "$object" <<<"$tree" || fail "no $object in the tree:"$'\n'"$tree"
done

window=$(find_window '^Marlobe$')
[ -n "$window" ] || fail "no visible window named Marlobe"
focus_window "$window"
focused=$(probe focus "$app_name" --after "xdotool key --clearmodifiers ctrl+n" --timeout 20) || fail "$focused"
[ "$focused" = $'text\tURL:\tdialog\tNew item' ] || fail "the focus event after Ctrl+N: $focused"
echo "PASS: the tree and the focus event came through the accessibility bus"
