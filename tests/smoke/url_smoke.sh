#!/usr/bin/env bash
# Starts the program with a URL on an X server of its own under a window manager, and reads the job
# editor's URL field (select all, copy, the clipboard) when the editor opens by itself. Then a second start
# hands over another URL, exits 0, and the running program's editor shows that one. File > Exit ends it.
set -u
program=$1
probe=$2
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb openbox xdotool xprop
stop_wm() { [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null; }
make_work_dir stop_wm
start_xvfb 1024x768x24 || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
# Windows mapped before the window manager manages the screen may stay unmanaged.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
mkdir -p "$HOME"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

# The URL field of the editor that is open, through the clipboard; the window manager closes the editor,
# which is its Cancel (Escape does nothing there).
editor_url() {
  local editor
  editor=$(find_window '^New item$')
  [ -n "$editor" ] || fail "no job editor opened"
  focus_window "$editor"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  "$probe"
  focus_window "$editor"
  xdotool key --clearmodifiers alt+F4 # the window manager closes it: Cancel
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name '^New item$' 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "the job editor did not close"
}

# As a shell would hand it over: blanks, quotes and a command substitution stay text.
# shellcheck disable=SC2016 # the substitution is to stay text
first='http://127.0.0.1:9/a dir/file "x".iso?a=1&b=$(touch nothing)'
"$program" "$first" >"$work/app.log" 2>&1 &
app=$!
got=$(editor_url)
[ "$got" = "$first" ] || fail "the editor showed '$got' for '$first'"
echo "the editor opened with $got"

second='ftp://example.org/pub/second.tar.gz'
start=$SECONDS
timeout 20 "$program" "$second" >"$work/second.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || { cat "$work/second.log"; fail "the second start ended with $rc"; }
[ $((SECONDS - start)) -le 5 ] || fail "the second start took $((SECONDS - start)) s"
got=$(editor_url)
[ "$got" = "$second" ] || fail "the editor showed '$got' for the handed-over '$second'"
echo "the running program's editor opened with $got"

main=$(find_window '^Marlobe$')
[ -n "$main" ] || fail "no visible window named Marlobe"
exit_by_file_menu "$main" "$app" 100
echo "PASS: the command line's URL and a handed-over one opened the editor"
