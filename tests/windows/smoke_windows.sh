#!/usr/bin/env bash
# The Windows program under Wine on an X server of its own with a window manager, at a first start: a
# fresh folder holds Dravolt.exe with the DLLs and plugins it needs beside it, and wget_recorder as
# wget.exe (the Wget folder of a new installation is the program's folder). The test finds the "Marlobe"
# window and no error box, finds marlobe.ini beside the program, makes a job in the job editor, starts it,
# answers the command-line box, expects the stand-in's arguments exactly as the job gives them and a console
# window of its own, and ends the program through File > Exit, expecting exit code 0. Keys only, as a user
# would press them. Then the same with GNU Wget itself (smoke_realwget.sh), when its wget.exe is given.
#
#   smoke_windows.sh WINE DRAVOLT_EXE RECORDER_EXE QT_DIR WINE_PREFIX [UI_PROBE_DLL REAL_WGET_EXE]
#
# QT_DIR holds bin/ (the Qt and MinGW DLLs) and plugins/. The prefix is made on first use and kept.
set -u
wine=$1
program=$2
recorder=$3
qt=$4
prefix=$5
# The part with the real Wget.
probe=${6:-}
real_wget=${7:-}
realwget_part="$(cd "$(dirname "$0")" && pwd)/smoke_realwget.sh"
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb openbox xdotool
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)

# What runs in the prefix, and the window manager, go before the X server.
stop_desktop() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
}
make_work_dir stop_desktop

# A folder with a blank in its name, so that the program path reaches CreateProcess quoted, and a letter
# outside ASCII, which the program reads in UTF-16 and keeps in UTF-8.
folder="$work/Mar löbe"
mkdir -p "$folder/platforms" "$folder/styles"
cp "$program" "$folder/"
# The console host, as the packages place it: every job runs through it, so the stand-in's arguments and
# the real Wget's results below also show that it hands on the line and the exit code unchanged.
cp "$(dirname "$program")/marlobe-console.exe" "$folder/"
cp -r "$(dirname "$program")/help" "$folder/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
  cp "$qt/bin/$dll.dll" "$folder/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
cp "$recorder" "$folder/wget.exe"

start_xvfb 1280x1024x24 -noreset || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
wm=$!

# Only the DLLs beside the program count, as on a machine without Qt.
unset WINEPATH
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi

# Wget starts in the program's current directory, which is the work folder here.
cd "$work" || fail "no work folder"
"$wine" "$folder/Dravolt.exe" >"$work/app.log" 2>&1 &
app=$!

window=$(find_window '^Marlobe$' 90 2>/dev/null)
[ -n "$window" ] || fail "no visible window named Marlobe"
echo "found window $window named $(xdotool getwindowname "$window")"
sleep 1
# An error box is captioned with the application's title.
if xdotool search --onlyvisible --name '^Dravolt$' >/dev/null 2>&1; then
  fail "an error box is open at start-up"
fi
# A first start writes the settings file beside the program at once, with the program's folder as the
# Wget folder; reading Wget's settings file does not make one.
[ -f "$folder/marlobe.ini" ] || fail "no marlobe.ini beside the program"
grep -q '^\[TfrmOptions\]' "$folder/marlobe.ini" || fail "marlobe.ini has no TfrmOptions section"
wine_folder=$(grep -a '^dedtWgetDir_Text=' "$folder/marlobe.ini" | cut -d= -f2- | tr -d '\r')
case "$wine_folder" in
  *'\Mar löbe\') ;;
  *) fail "the Wget folder in marlobe.ini is '$wine_folder', not the program's folder" ;;
esac
[ ! -e "$folder/wget.ini" ] || fail "reading Wget's settings made a wget.ini"

# File > New item (Ctrl+N): the editor opens in its URL field with the text selected.
url='http://example.invalid/a b.txt'
focus_window "$window"
xdotool key --clearmodifiers ctrl+n
editor=$(find_window '^New item$' 30 2>/dev/null)
[ -n "$editor" ] || fail "the job editor did not open"
focus_window "$editor"
xdotool type --delay 30 "$url"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^New item$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^New item$' >/dev/null 2>&1 && fail "the job editor did not close"

# File > Start downloads now: the command-line box comes first, and no Wget runs while it is open.
focus_window "$window"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key s
box=$(find_window '^Pendrow$' 30 2>/dev/null)
[ -n "$box" ] || fail "no command-line box"
sleep 0.5
[ ! -e "$folder/wget-argv.txt" ] || fail "Wget ran before the command-line box was answered"
focus_window "$box"
xdotool key Return
# The stand-in writes its console file last.
for _ in $(seq 300); do [ -s "$folder/wget-console.txt" ] && break; sleep 0.1; done
[ -s "$folder/wget-console.txt" ] || fail "the Wget stand-in did not run"

# The arguments as the system split the command line: the program path, then the arguments of a job with
# the editor's defaults (no tries limit, no overwriting; the cache and, with no wget.ini, Wget's own
# proxy default left alone; the output folder) and the URL with its blank as one argument.
# A first start gives new jobs the user's Downloads folder.
out_folder=$(grep -a '^dedtOutput_Text=' "$folder/marlobe.ini" | cut -d= -f2- | tr -d '\r')
case "$out_folder" in
  *'\Downloads') ;;
  *) fail "the output folder of a first start is '$out_folder', not the Downloads folder" ;;
esac
mapfile -d '' argv <"$folder/wget-argv.txt"
expected=("${wine_folder}wget.exe" -t 0 -nc -P "$out_folder" "$url")
if [ "${argv[*]}" != "${expected[*]}" ] || [ "${#argv[@]}" -ne "${#expected[@]}" ]; then
  printf 'recorded: [%s]\n' "${argv[@]}"
  fail "the Wget stand-in got other arguments"
fi
echo "recorded arguments: ${argv[*]}"
# Wget runs in a console window of its own, shown.
console=$(cat "$folder/wget-console.txt")
[ "$console" = visible ] || fail "the Wget stand-in had no console window shown ($console)"
xdotool search --onlyvisible --name '^Dravolt$' >/dev/null 2>&1 && fail "an error box is open"

# File > Exit: the program ends by itself with code 0.
sleep 1
exit_by_file_menu "$window" "$app" 200
echo "PASS: first start, a job run through the command-line box, and a clean end"

# The real GNU Wget in the stand-in's place, with a web server and a proxy on the loopback.
# shellcheck source=tests/windows/smoke_realwget.sh
source "$realwget_part"
