# shellcheck shell=bash
# The pieces the tests share that drive the program on an X server of their own, as a user would with
# the keyboard. Sourced, not run:
#
#   source "$(dirname "$0")/../support/x11-session.sh"
#
# The session keeps its files in $work, its X server's process in $xvfb and the program's in $app; what
# is still running of them is ended, and $work removed, when the script exits.

# Skips the test (exit code 77) when one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Makes $work and sets the cleanup at exit. A function named as the argument runs there as well, after the
# program is ended and before the X server is, for what else the caller started on the display.
# shellcheck disable=SC2120 # the argument is for the callers that need it
make_work_dir() {
  work=$(mktemp -d)
  # A session of its own: the program's one-instance socket lives here, so that programs of other tests
  # running at the same time are not taken for this one.
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  session_cleanup_hook=${1:-}
  trap end_session EXIT
}

end_session() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${session_cleanup_hook:-}" ] && "$session_cleanup_hook"
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}

# Fails the test, with the program's output when there is any.
fail() {
  echo "FAIL: $*"
  [ -f "${work:-}/app.log" ] && cat "$work/app.log"
  exit 1
}

# Starts Xvfb with one screen of the given size (WIDTHxHEIGHTxDEPTH) and the further options, lets it
# choose a free display and exports DISPLAY. Fails when the server has named no display within ten
# seconds.
start_xvfb() {
  local screen=$1
  shift
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  [ -s "$work/display" ]
}

# The first visible window whose name matches the pattern, waiting up to the seconds given (20 unless
# told); nothing when none shows. A search fails when a window goes away while it runs (a console window
# of Wget's, say), so a failed search is tried again until the time is up.
find_window() {
  local deadline=$((SECONDS + ${2:-20})) found
  while :; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.2
  done
}

# Gives the window the keyboard: activated through the window manager where there is one, else focused
# directly.
focus_window() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" 2>/dev/null \
    || xdotool windowfocus "$1"
  sleep 0.3
}

# Closes the program through File > Exit in the window, by the keys, and fails unless the process ends by
# itself within the tenths of seconds given and with exit code 0.
exit_by_file_menu() {
  local window=$1 pid=$2 tenths=$3 rc
  focus_window "$window"
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key x
  for _ in $(seq "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program is still running after File > Exit"
  wait "$pid"
  rc=$?
  # Ended: nothing left for the cleanup to stop.
  [ "${app:-}" = "$pid" ] && app=
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}
