#!/usr/bin/env bash
# Starts the program on an X server of its own, finds the "Marlobe" window, closes it through
# File > Exit with the keyboard, and expects the program to end by itself with exit code 0.
set -u
program=$1
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb xdotool
make_work_dir
start_xvfb 1024x768x24
mkdir -p "$HOME"
# The session's own socket of the running program, so that no other Marlobe of the user takes the start.
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app=$!

window=$(find_window '^Marlobe$')
[ -n "$window" ] || fail "no visible window named Marlobe"
echo "found window $window named $(xdotool getwindowname "$window")"

exit_by_file_menu "$window" "$app" 100
cat "$work/app.log"
echo "PASS: started, showed Marlobe and ended with 0"
