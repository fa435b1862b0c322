#!/usr/bin/env bash
# Help opened from each modal dialog of the real program, by the keyboard alone, read through AT-SPI: the
# help window is a window with its title, holds the focus, stands above the dialog, takes keys while the
# dialog is open, and Escape closes it and leaves the dialog open.
set -u
program=$1
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
# shellcheck source=tests/support/atspi-session.sh
source "$(dirname "$0")/../support/atspi-session.sh" "$@"
start_program_on_atspi_desktop "$program"
main=$(find_window '^Marlobe$')
[ -n "$main" ] || fail "no visible window named Marlobe"

# The X windows in the window manager's stacking order, bottom first.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g' | while read -r id; do printf '%d\n' "$id"; done
}

# dialog title, the keys that open it from the main window
check_help_over() {
  local title=$1 keys=$2 dialog help
  focus_window "$main"
  last_focus=$(probe focus "$app_name" --after "xdotool key --clearmodifiers --delay 300 $keys" --timeout 20)
  dialog=$(find_window "^$title\$" 10)
  [ -n "$dialog" ] || fail "$title: the dialog did not open"
  tab_to $'^push-button\tHelp\t' 60
  # The screen reader's report of the focus after the click names an object of the help window.
  last_focus=$(probe focus "$app_name" --after "xdotool key --clearmodifiers space" --timeout 20)
  [[ "$last_focus" =~ $'\t'(frame|dialog)$'\tMarlobe Help'$ ]] || fail "$title: the focus is not in the help: $last_focus"
  help=$(find_window '^Marlobe Help$' 10)
  [ -n "$help" ] || fail "$title: no help window"

  tree=$(probe tree "$app_name" --wait "^  (frame|dialog) 'Marlobe Help' \[active," --timeout 20) \
    || fail "$title: the help window is not an active window-role object:"$'\n'"$tree"
  # Above the dialog, and the active window of the window manager.
  [ "$(stacking | grep -n -x "$help" | cut -d: -f1)" -gt "$(stacking | grep -n -x "$dialog" | cut -d: -f1)" ] \
    || fail "$title: the help window is below the dialog"
  [ "$(xdotool getactivewindow)" = "$help" ] || fail "$title: the help window is not the active window"

  # Keys reach it while the dialog is open: Tab goes round Back and the topic list; Escape closes it.
  tab_to $'^list\tTopics\t(frame|dialog)\tMarlobe Help$' 60
  # Another topic, so that Back has somewhere to go.
  xdotool key --clearmodifiers Home
  tab_to $'^push-button\tBack\t(frame|dialog)\tMarlobe Help$' 60
  xdotool key --clearmodifiers Escape
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name '^Marlobe Help$' 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -z "$(xdotool search --onlyvisible --name '^Marlobe Help$' 2>/dev/null)" ] || fail "$title: Escape left the help open"
  [ -n "$(find_window "^$title\$" 2)" ] || fail "$title: Escape in the help closed the dialog too"
  focus_window "$dialog"
  xdotool key --clearmodifiers Escape
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] && break
    sleep 0.1
  done
  echo "help over $title: a window above it, focused, keys reach it, Escape closes it"
}

check_help_over 'Options' 'alt+o p'
check_help_over 'New item' 'ctrl+n'
echo "PASS: help is usable over each dialog"
