#!/usr/bin/env bash
# Runs a GUI test program as a desktop session with a screen reader would: on an X server, with a private
# session bus and the accessibility bus on it, Qt's bridge on. The program's arguments follow it.
# Skipped (77) where at-spi2-core, D-Bus or Xvfb is missing.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-run-session dbus-send xvfb-run; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }

if [ -z "${MARLOBE_A11Y_SESSION:-}" ]; then
  export MARLOBE_A11Y_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

# Asking for its address starts the accessibility bus; Qt connects to it only when it is there at start.
address=
for _ in $(seq 100); do
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null) && [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "FAIL: the accessibility bus did not come up"; exit 1; }

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
