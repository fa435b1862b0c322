# shellcheck shell=bash
# A desktop session for the tests that read the program as a screen reader does: an X server with openbox,
# a private session bus and the accessibility bus on it, and tests/support/atspi_probe.py to read the
# accessibility tree and the focus events from outside. Sourced after x11-session.sh, at the very top of a
# test script, which it runs again inside a session bus of its own:
#
#   source "$(dirname "$0")/../support/x11-session.sh"
#   source "$(dirname "$0")/../support/atspi-session.sh" "$@"
#   start_program_on_atspi_desktop "$program"     # or, step by step:
#   make_work_dir atspi_cleanup
#   start_atspi_desktop 1280x1024x24
#   QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 & app=$!
#   probe tree Dravolt --wait "^  frame 'Marlobe'"
#
# The programs started in the session find the bus by DBUS_SESSION_BUS_ADDRESS and expose their objects
# since QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set. The test is skipped (77) only when a package is missing;
# a bus that does not come up fails it.

atspi_probe_script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi_probe.py"
atspi_bus_launcher=/usr/libexec/at-spi-bus-launcher

# The packages first: a skip names the one that is missing.
require_tools Xvfb xdotool openbox dbus-run-session dbus-send python3
[ -x "$atspi_bus_launcher" ] || { echo "SKIP: at-spi2-core is not installed (no $atspi_bus_launcher)"; exit 77; }
# Debian's pyatspi is a package of the system's Python, which may not be the first python3 on the PATH.
atspi_python=
for candidate in python3 /usr/bin/python3; do
  "$candidate" -c 'import pyatspi' 2>/dev/null && { atspi_python=$candidate; break; }
done
[ -n "$atspi_python" ] || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

# Once: the whole script again inside a private session bus, which ends with it.
if [ -z "${MARLOBE_ATSPI_SESSION:-}" ]; then
  export MARLOBE_ATSPI_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
unset QT_ACCESSIBILITY_OFF 2>/dev/null || true

# Ends the session's openbox; given to make_work_dir. The bus launcher, started by the session bus on the
# first question for it, ends with that bus.
atspi_cleanup() {
  [ -n "${openbox_pid:-}" ] && kill "$openbox_pid" 2>/dev/null
  return 0
}

# Starts the X server (see start_xvfb) with openbox on it, then the accessibility bus (asking the session
# bus for its address starts it), and fails the test unless the bus answers within ten seconds.
start_atspi_desktop() {
  start_xvfb "$1" || fail "Xvfb did not start"
  # shellcheck disable=SC2154 # $work is made by make_work_dir
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  local address=
  for _ in $(seq 100); do
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress 2>/dev/null) && [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || fail "the accessibility bus did not come up"
  echo "accessibility bus at $address"
  # The window manager owns the screen before any window of the test is mapped.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# Runs atspi_probe.py with the arguments; its output is on stdout, its exit code is the function's.
probe() {
  "$atspi_python" "$atspi_probe_script" "$@"
}

# Presses Tab (or the key given as the third argument) until the focus event after the key reports an
# object whose line (see `probe focus`) matches the pattern; at most as many times as the second argument
# says. Starts from $last_focus, the last focus report the caller saw, and leaves the last one there.
# Fails the test when the focus never gets there. Needs $app_name, the application's name.
tab_to() {
  local pattern=$1 times=$2 key=${3:-Tab}
  for _ in $(seq "$times"); do
    [ -n "${MARLOBE_ATSPI_TRACE:-}" ] && echo "focus: ${last_focus:-}"
    [[ "${last_focus:-}" =~ $pattern ]] && return 0
    # shellcheck disable=SC2154 # set by the test script
    last_focus=$(probe focus "$app_name" --after "xdotool key --clearmodifiers $key" --timeout 3)
  done
  fail "the focus did not reach $pattern by $key (last: ${last_focus:-})"
}

# Waits up to 40 seconds for the application's tree to hold an object matching the pattern and prints the
# tree; each try is a probe of its own, since a registry that was slow to answer a busy machine's first
# question leaves the probe's view of the desktop empty. Fails the test with the last tree otherwise.
wait_for_tree() {
  local pattern=$1 tree=
  for _ in 1 2 3 4; do
    tree=$(probe tree "$app_name" --wait "$pattern" --timeout 20) && { echo "$tree"; return 0; }
  done
  fail "$tree"
}

# The usual start of a test: the desktop, then the program, waited for until its main window is on the
# bus. Sets $work, $app, $app_name and $tree (the program's tree at that moment).
start_program_on_atspi_desktop() {
  local program=$1
  make_work_dir atspi_cleanup
  start_atspi_desktop 1280x1024x24
  mkdir -p "$HOME"
  app_name=$(basename "$program")
  QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
  # shellcheck disable=SC2034 # ended by end_session of x11-session.sh
  app=$!
  tree=$(wait_for_tree "^  frame 'Marlobe'") || fail "$tree"
}
