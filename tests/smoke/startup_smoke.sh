#!/usr/bin/env bash
# Starts the program on an X server of its own, finds the "Marlobe" window, closes it through
# File > Exit with the keyboard, and expects the program to end by itself with exit code 0.
set -u
program=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$HOME"

QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Marlobe$' | head -n1)
if [ -z "$window" ]; then
  echo "FAIL: no visible window named Marlobe"; cat "$work/app.log"; exit 1
fi
echo "found window $window named $(xdotool getwindowname "$window")"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
xdotool key --window "$window" --clearmodifiers alt+f
sleep 0.5
xdotool key x

for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  echo "FAIL: the program is still running after File > Exit"; exit 1
fi
wait "$app"; rc=$?
app=
cat "$work/app.log"
[ "$rc" -eq 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
echo "PASS: started, showed Marlobe and ended with 0"
