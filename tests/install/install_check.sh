#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR with the prefix /usr, checks the layout, validates the
# desktop entry and the metainfo, asks the installed program for its version without a display, and then
# runs it on an X server of its own: help opens from the installed topics, and a job runs a fake Wget
# through the installed terminal helper.
#
#   install_check.sh BUILD_DIR FAKE_WGET VERSION
set -u
build=$1 fake_wget=$2 version=$3
# shellcheck source=tests/support/x11-session.sh
source "$(dirname "$0")/../support/x11-session.sh"
require_tools desktop-file-validate appstreamcli Xvfb xdotool xterm
make_work_dir

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
usr=$root/usr
id=io.github.marlobe.Marlobe

for file in bin/Dravolt libexec/marlobe/marlobe-console share/marlobe/help/index.html \
            share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/Dravolt.1.gz \
            share/doc/marlobe/copyright share/doc/marlobe/changelog.gz; do
  [ -f "$usr/$file" ] || fail "$file is not installed"
done
[ -x "$usr/libexec/marlobe/marlobe-console" ] || fail "the helper is not executable"
[ "$(readlink "$usr/bin/marlobe")" = Dravolt ] || fail "bin/marlobe is no link to Dravolt"
[ "$(readlink "$usr/share/man/man1/marlobe.1.gz")" = Dravolt.1.gz ] || fail "no manual page for marlobe"
[ -e "$usr/bin/marlobe-console" ] && fail "the helper is still installed in bin"
[ -e "$usr/bin/help" ] && fail "the help is still installed in bin"
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "appstreamcli validate"; }
zcat "$usr/share/man/man1/Dravolt.1.gz" | grep -q '^\.SH FILES' || fail "the manual page has no FILES section"

# Without any display a program that made a window would fail; --version answers before that.
for name in Dravolt marlobe; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$usr/bin/$name" --version 2>&1) \
    || fail "$name --version ended with $?: $out"
  [ "$out" = "Dravolt (Marlobe) $version" ] || fail "$name --version printed: $out"
done

start_xvfb 1024x768x24 -noreset
unset DBUS_SESSION_BUS_ADDRESS
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config LC_ALL=C.UTF-8
mkdir -p "$HOME" "$work/wget" "$work/downloads"
# The Wget found on PATH, and xterm as the terminal whatever the machine's x-terminal-emulator is.
cp "$fake_wget" "$work/wget/wget"
ln -s "$(command -v xterm)" "$work/wget/x-terminal-emulator"
export PATH=$work/wget:$PATH FAKE_WGET_LOG=$work/wget.log FAKE_WGET_SLEEP_MS=4000

# Help is read from the installed topics when its file's access time moves (relatime moves it when it
# lies before the modification time). Probed first: a file system mounted noatime cannot tell.
topic=$usr/share/marlobe/help/index.html
touch -a -d 2000-01-01 "$topic" "$work/probe"
cat "$work/probe" >/dev/null
atime_works=0
[ "$(stat -c %X "$work/probe")" -gt 946771200 ] && atime_works=1

cd "$work/downloads" || fail "no download folder"
QT_QPA_PLATFORM=xcb "$usr/bin/marlobe" >"$work/app.log" 2>&1 &
app=$!

main=$(find_window '^Marlobe$')
[ -n "$main" ] || fail "no visible window named Marlobe"
focus_window "$main"
xdotool key --clearmodifiers F1
[ -n "$(find_window '^Marlobe Help$')" ] || fail "F1 opened no help window"
if [ "$atime_works" = 1 ]; then
  [ "$(stat -c %X "$topic")" -gt 946771200 ] || fail "help was not read from $topic"
else
  echo "note: access times do not move here; only the help window is checked"
fi

focus_window "$main"
url=http://127.0.0.1:9/installed-check
xdotool key --clearmodifiers ctrl+n
editor=$(find_window '^New item$')
[ -n "$editor" ] || fail "Ctrl+N opened no job editor"
focus_window "$editor"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$url"
xdotool key Return
sleep 0.5
focus_window "$main"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key s
box=$(find_window '^Pendrow$')
[ -n "$box" ] || fail "no command-line box appeared"
focus_window "$box"
xdotool key Escape

# While the fake Wget sleeps, the helper that runs it is the installed one.
helper=$usr/libexec/marlobe/marlobe-console
seen=0
for _ in $(seq 60); do
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$helper" ] && { seen=1; break 2; }
  done
  sleep 0.1
done
[ "$seen" = 1 ] || fail "the installed helper $helper did not run"
for _ in $(seq 100); do [ -s "$FAKE_WGET_LOG" ] && break; sleep 0.1; done
tr '\0' '\n' <"$FAKE_WGET_LOG" | grep -qx "$url" || fail "Wget did not get the job's URL: $(tr '\0' ' ' <"$FAKE_WGET_LOG")"

exit_by_file_menu "$main" "$app" 100
echo "PASS: installed under /usr in a DESTDIR, validated, found its help and helper, ran a job"
