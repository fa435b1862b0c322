#!/usr/bin/env bash
# Tests the installer under Wine, in the build folder's Wine prefix, on an X server of its own with a
# window manager. For each case: a silent install into a new folder whose name has a blank, as Program
# Files has; the files there are the portable zip's and the uninstaller, the console host beside
# Dravolt.exe runs a program and hands back its exit code, the Start-menu entry and the uninstall entry
# are there, both with the icon of the installed Dravolt.exe, which has its icon and version; then, when the case says so, the installed program is started, shows
# "Marlobe" and no error box, writes its settings beside itself, and ends with 0 through File > Exit;
# then the uninstall entry's own quiet command is run, after which only the case's leftovers remain and
# the Start-menu entry and the uninstall entry are gone.
#
#   packaging/windows/test-installer.sh <build folder> <setup.exe> <zip>
set -euo pipefail

build=$(cd "$1" && pwd)
setup=$2
zip=$3
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Marlobe'
cache_value() {
  sed -n "s/^$1:[^=]*=//p" "$build/CMakeCache.txt" | head -n1
}
source_dir=$(cache_value CMAKE_HOME_DIRECTORY)
version=$(cache_value CMAKE_PROJECT_VERSION)
icon_pngs=("$source_dir"/desktop/icons/marlobe-*.png)

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)
# A prefix of its own: the tests' prefix runs Qt headless, where the installed program would open no window.
export WINEPREFIX="$build/wineprefix-package" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi

work=$(mktemp -d "$WINEPREFIX/drive_c/marlobe-package-test.XXXXXX")
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  timeout 30 "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
openbox >"$work/openbox.log" 2>&1 &
wm=$!

# The zip holds one folder; its files, relative to it, are what an installation holds besides the uninstaller.
expected=$( (unzip -Z1 "$zip" | grep -v '/$' | cut -d/ -f2-; echo uninstall.exe) | sort)

windows_path() {
  "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'
}
# A string value of the uninstall entry. reg query prints in the OEM code page, which garbles a folder
# outside ASCII; an export is UTF-16, with the backslashes and quotes of the value escaped.
reg_value() {
  "$wine" reg export "$key" "$(windows_path "$work/entry.reg")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' |
    sed -n "s/^\"$1\"=\"\\(.*\\)\"\$/\\1/p" | sed 's/\\\\/\x01/g; s/\\"/"/g; s/\x01/\\/g'
}
start_menu_entries() {
  find "$WINEPREFIX/drive_c" -iname 'Marlobe.lnk' -not -path "$work/*"
}
# The icon a shell link names, as "<file>,<index>"; empty when it names none (the shell's link format,
# MS-SHLLINK: a header, an optional item list and location block, then counted strings, the icon's last).
shortcut_icon() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags, index = struct.unpack_from("<I", data, 0x14)[0], struct.unpack_from("<i", data, 0x38)[0]
at = 0x4C
if flags & 0x1:
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x2:
    at += struct.unpack_from("<I", data, at)[0]
unit = 2 if flags & 0x80 else 1
for bit in (0x4, 0x8, 0x10, 0x20, 0x40):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        text = data[at + 2 : at + 2 + unit * count].decode("utf-16-le" if unit == 2 else "cp1252", "replace")
        at += 2 + unit * count
        if bit == 0x40:
            # Wine counts the string's NUL as well.
            print(f"{text.split(chr(0))[0]},{index}")
PY
}

visible_windows() {
  xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | paste -sd'|' || true
}

run_program() {
  local dir=$1
  "$wine" "$dir/Dravolt.exe" >"$work/app.log" 2>&1 &
  app=$!
  # An error box carries the program's file name as its title; one may come before the window or just after.
  local window="" error=""
  for _ in $(seq 300); do
    error=$(xdotool search --onlyvisible --name '^Dravolt$' 2>/dev/null || true)
    [ -n "$error" ] || [ -n "$window" ] && break
    window=$(xdotool search --onlyvisible --name '^Marlobe$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && sleep 1
    sleep 0.1
  done
  [ -z "$error" ] || fail "an error box is open at the first start; open: $(visible_windows)"
  [ -n "$window" ] || { cat "$work/app.log"; fail "no window named Marlobe; open: $(visible_windows)"; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.5
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key x
  local rc=0
  timeout 30 tail --pid="$app" -f /dev/null || fail "the program is still running after File > Exit"
  wait "$app" || rc=$?
  app=
  [ "$rc" -eq 0 ] || { cat "$work/app.log"; fail "the program ended with $rc"; }
  [ -f "$dir/marlobe.ini" ] || fail "the program wrote no marlobe.ini beside itself"
}

# case name | start the program | what the uninstaller leaves in the folder
cases=(
  "started|yes|marlobe.ini"
  "never started|no|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name start leftover <<<"$entry"
  # A letter outside ASCII as well, as in a user's own folder or a translated Program Files.
  dir="$work/Program Files Jürgen $name/Marlobe"
  mkdir -p "$(dirname "$dir")"
  windir=$(windows_path "$dir")

  # /D= takes the rest of the command line, blanks and all, unquoted: cmd hands the line on as it is.
  timeout 120 "$wine" cmd /c "$(windows_path "$setup") /S /D=$windir" >/dev/null 2>&1 ||
    fail "$name: the installer failed"
  timeout 120 "$wineserver" -w
  actual=$( (cd "$dir" && find . -type f | cut -c3- | sort) || true)
  [ "$actual" = "$expected" ] || fail "$name: installed files differ from the zip's:
$(diff <(echo "$expected") <(echo "$actual"))"
  [ "$(reg_value DisplayName)" = Marlobe ] || fail "$name: no DisplayName in $key"
  [ "$(reg_value InstallLocation)" = "$windir" ] || fail "$name: InstallLocation is '$(reg_value InstallLocation)'"
  quiet=$(reg_value QuietUninstallString)
  [ "$quiet" = "\"$windir\\uninstall.exe\" /S" ] || fail "$name: QuietUninstallString is '$quiet'"
  shortcut=$(start_menu_entries | head -n1)
  [ -n "$shortcut" ] || fail "$name: no Start-menu entry"
  # Both entries show the icon of the installed program, and the program has the icon.
  [ "$(reg_value DisplayIcon)" = "$windir\\Dravolt.exe" ] || fail "$name: DisplayIcon is '$(reg_value DisplayIcon)'"
  icon=$(shortcut_icon "$shortcut")
  [ "$icon" = "$windir\\Dravolt.exe,0" ] || fail "$name: the Start-menu entry's icon is '$icon'"
  resources=$(python3 "$source_dir/tests/windows/check_resources.py" "$dir/Dravolt.exe" "$version" \
    "$source_dir/LICENSE" "${icon_pngs[@]}") || fail "$name: the installed program's resources: $resources"

  # The console host lies beside the program, where the runner looks for it, and runs from there with the
  # DLLs installed: it starts the program given and hands back its exit code.
  timeout 60 "$wine" "$dir/marlobe-console.exe" 0 cmd /c exit 7 >/dev/null 2>&1 && rc=0 || rc=$?
  [ "$rc" -eq 7 ] || fail "$name: the installed marlobe-console.exe gave $rc, not the exit code 7 of its program"

  [ "$start" = yes ] && run_program "$dir"

  # The uninstaller copies itself away and runs from there: the prefix is idle once it has ended.
  program=${quiet#\"}
  program=${program%%\"*}
  timeout 120 "$wine" "$program" "${quiet##*\" }" >/dev/null 2>&1 || fail "$name: the uninstaller failed"
  timeout 120 "$wineserver" -w
  left=$( (cd "$dir" 2>/dev/null && find . -mindepth 1 | cut -c3- | sort) || true)
  [ "$left" = "$leftover" ] || fail "$name: left behind in the folder: '${left}', expected '${leftover}'"
  if [ -z "$leftover" ] && [ -d "$dir" ]; then
    fail "$name: the empty folder is left behind"
  fi
  [ -z "$(start_menu_entries)" ] || fail "$name: the Start-menu entry is left behind"
  if "$wine" reg query "$key" >/dev/null 2>&1; then
    fail "$name: the uninstall entry is left behind"
  fi
  echo "PASS: $name: installed, $([ "$start" = yes ] && echo "started and closed, ")uninstalled"
done
