# shellcheck shell=bash disable=SC2154 # $wine, $folder, $work and the rest come from smoke_windows.sh
# The Windows smoke test's part with the real GNU Wget, sourced by smoke_windows.sh once the program has
# ended after its part with the stand-in. GNU Wget for Windows takes the stand-in's place as wget.exe in the
# program's folder, and the program starts again with the test's probe loaded (ui_probe.cpp), through
# which the test reads the job list and the focus. A loopback web server (Python's http.server) serves
# random files, and tinyproxy, with a configuration of the test's own, listens on another free port; Wine
# shares the host's loopback. By keys, as a user would:
#
#   a job made in the job editor ends "Done", and its file is byte for byte the server's;
#   its row shows 100 % and the file's size, read from what wget.exe printed in its console;
#   a job for a missing file ends "Failed" with Wget's own reason in the list, and the tip adds code 8's
#   meaning;
#   with the HTTP proxy typed and "Use Proxy:" ticked in the options dialog and saved, the download goes
#   through the proxy (its log holds the request), and once it is unticked and saved, it does not;
#   with "Show each download in a terminal window" unticked, a missing file fails leaving no window open,
#   and Item > Show output shows the command line and Wget's error.
#
# Expects from the caller: $wine, $folder (the program's folder, holding marlobe.ini from the first
# start), $work (the current directory, where Wget saves), $probe (ui_probe.dll), $real_wget (GNU Wget's
# wget.exe; empty or missing skips this part with a message) and the session of x11-session.sh with its
# display and window manager still running.

if [ -z "${real_wget:-}" ] || [ ! -f "$real_wget" ]; then
  echo "SKIP (the part with the real GNU Wget only): no wget.exe given; scripts/windows-build.sh unpacks"
  echo "shared/windows/wget-1.21.3-mingw-w64-x86_64.exe.xz when it lies beside the repository"
  exit 0
fi
[ -f "${probe:-}" ] || fail "no probe plugin given (ui_probe.dll)"
for tool in python3 tinyproxy; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/windows-build.sh installs it)"
done

# The servers go when the test ends, before the desktop does.
stop_servers() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  [ -n "${proxy:-}" ] && kill "$proxy" 2>/dev/null
  stop_desktop
}
# shellcheck disable=SC2034 # read by end_session of x11-session.sh
session_cleanup_hook=stop_servers

# Waits up to the seconds given for the command to succeed, checking ten times a second.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# What the probe last wrote: the focus line's field (2 the active window's title, 3 the focus widget,
# 4 its check state, 5 the open menu), or the field of job row N (2 URL, 3 status, 4 tip).
shown="$work/shown.txt"
focus_field() { awk -F'\t' -v f="$1" '$1 == "focus" { print $f }' "$shown" 2>/dev/null; }
row_field() { awk -F'\t' -v n="$1" -v f="$2" '$1 == "row" && ++i == n { print $f }' "$shown" 2>/dev/null; }
row_count() { awk -F'\t' '$1 == "row"' "$shown" 2>/dev/null | wc -l; }
focus_is() { [ "$(focus_field 3)" = "$1" ]; }
menu_is() { [ "$(focus_field 5)" = "$1" ]; }
row_count_is() { [ "$(row_count)" -eq "$1" ]; }
row_has_ended() { case "$(row_field "$1" 3)" in Done | Failed) return 0 ;; esac; return 1; }
window_gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
focus_changed_from() { [ "$(focus_field 3)" != "$1" ]; }
check_is() { [ "$(focus_field 4)" = "$1" ]; }
title_is() { [ "$(focus_field 2)" = "$1" ]; }
title_is_not() { [ "$(focus_field 2)" != "$1" ]; }

# The first visible window whose name matches, waiting up to the seconds given; fails when none shows.
await_window() {
  local found
  found=$(find_window "$1" "$2")
  [ -n "$found" ] && echo "$found"
}

# Opens the main window's menu by its Alt key and picks the entry by its letter, once the menu is open.
menu_entry() {
  focus_window "$window"
  xdotool key --clearmodifiers "alt+$1"
  wait_until 10 menu_is "$2" || fail "the menu $2 did not open"
  xdotool key "$3"
}

# Moves the keyboard focus with Tab to the named widget of the dialog, turning the dialog's pages with
# Ctrl+Tab when the widget is not on the page shown.
tab_to() {
  local before
  for _ in 1 2 3 4; do
    for _ in $(seq 15); do
      focus_is "$1" && return 0
      before=$(focus_field 3)
      xdotool key Tab
      wait_until 2 focus_changed_from "$before"
    done
    # Ctrl+Tab turns the page only from a control on it; from a button, Tab on to the next control first.
    for _ in $(seq 8); do
      before=$(focus_field 3)
      xdotool key ctrl+Tab
      wait_until 1 focus_changed_from "$before" && break
      xdotool key Tab
      wait_until 2 focus_changed_from "$before"
    done
  done
  fail "Tab does not reach $1"
}

# Presses Space on the focused check box unless it is in the state given already.
set_check() {
  [ "$(focus_field 4)" = "$1" ] && return 0
  xdotool key space
  wait_until 5 check_is "$1" || fail "the check box is not $1"
}

# Makes job number N for the URL through File > New item (Ctrl+N), typed over the selected "http://".
add_job() {
  local n=$1 url=$2 editor
  focus_window "$window"
  xdotool key --clearmodifiers ctrl+n
  editor=$(await_window '^New item$' 30)
  [ -n "$editor" ] || fail "the job editor did not open"
  focus_window "$editor"
  wait_until 10 focus_is edtURL || fail "the job editor's URL field has no focus"
  xdotool type --delay 30 "$url"
  xdotool key Return
  wait_until 10 window_gone '^New item$' || fail "the job editor did not close"
  wait_until 10 row_count_is "$n" || fail "no job row $n after the editor"
  [ "$(row_field "$n" 3)" = Initialized ] || fail "job $n reads '$(row_field "$n" 3)', not Initialized"
}

# Starts the waiting job number N through File > Start downloads now, answers the command-line box and
# waits for the job to end.
run_job() {
  local n=$1 box
  menu_entry f mnuFile s
  box=$(await_window '^Pendrow$' 30)
  [ -n "$box" ] || fail "no command-line box for job $n"
  focus_window "$box"
  xdotool key Return
  wait_until 120 row_has_ended "$n" || fail "job $n has not ended: '$(row_field "$n" 3)'"
  echo "job $n ($(row_field "$n" 2)): $(row_field "$n" 3) $(row_field "$n" 4)"
}

# Opens Options > Options and waits for its focus.
open_options() {
  menu_entry o mnuOptions p
  wait_until 30 title_is Options || fail "the options dialog did not open"
}

# Presses Save (the default button) in the options dialog, answers the box that says so and waits for
# the dialog to close.
save_options() {
  local box
  xdotool key Return
  box=$(await_window '^Pendrow$' 30)
  [ -n "$box" ] || fail "no box after Save"
  focus_window "$box"
  xdotool key Return
  wait_until 30 window_gone '^Options$' || fail "the options dialog did not close after Save"
  wait_until 10 title_is_not Options || fail "the options dialog is still active after Save"
}

# The value of a key in Wget's settings file as saved.
wget_ini_value() {
  sed -n "s/^$1 *= *//p" "$folder/wget.ini" | tr -d '\r' | tail -n1
}

# Waits for the file that a job saved, fails unless it is byte for byte the server's.
expect_served_file() {
  [ -f "$work/$1" ] || fail "Wget saved no '$1'"
  cmp -s "$work/$1" "$site/$1" || fail "'$1' differs from the server's"
}

# --- Servers ---
site="$work/site"
mkdir -p "$site"
for name in 'a b.bin' proxied.bin direct.bin; do
  head -c 300000 /dev/urandom >"$site/$name"
done
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$work/server.out" 2>"$work/server.log" &
server=$!
server_port() { sed -n 's/^Serving HTTP on .* port \([0-9][0-9]*\) .*/\1/p' "$work/server.out"; }
server_started() { [ -n "$(server_port)" ]; }
wait_until 20 server_started || fail "the web server did not start: $(cat "$work/server.log")"
port=$(server_port)

# tinyproxy cannot be told to choose a port: it takes one found free, and another when that is taken in
# between. It runs in the foreground as the test's child, logging every request.
proxy_log="$work/tinyproxy.log"
proxy_listens() { grep -q 'Starting main loop' "$proxy_log" 2>/dev/null || ! kill -0 "$proxy" 2>/dev/null; }
for _ in 1 2 3; do
  proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/tinyproxy.conf" <<EOF
Port $proxy_port
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 60
MaxClients 10
LogFile "$proxy_log"
LogLevel Info
EOF
  rm -f "$proxy_log"
  tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.out" 2>&1 &
  proxy=$!
  wait_until 20 proxy_listens
  kill -0 "$proxy" 2>/dev/null && grep -q 'Starting main loop' "$proxy_log" && break
  kill "$proxy" 2>/dev/null
  proxy=
done
[ -n "$proxy" ] || fail "tinyproxy did not start: $(cat "$work/tinyproxy.out" "$proxy_log" 2>/dev/null)"
echo "web server on port $port, tinyproxy on port $proxy_port"

# --- The program with the real Wget ---
cp "$real_wget" "$folder/wget.exe"
# The output folder cleared, as a user may: Wget saves in the program's current folder, the work folder.
sed -i 's/^dedtOutput_Text=[^\r]*/dedtOutput_Text=/' "$folder/marlobe.ini"
grep -aqE $'^dedtOutput_Text=\r?$' "$folder/marlobe.ini" || fail "could not clear the output folder in marlobe.ini"
rm -f "$folder"/wget-*.txt
# The first start kept its job beside marlobe.ini; this part starts from an empty list.
[ -f "$folder/jobs.json" ] || fail "the first start kept no jobs.json beside marlobe.ini"
grep -aq 'example.invalid' "$folder/jobs.json" || fail "jobs.json does not hold the first start's job"
rm -f "$folder/jobs.json"
mkdir -p "$folder/generic"
cp "$probe" "$folder/generic/"
# Nothing of the host's proxy settings reaches Wget: the options dialog alone decides.
unset http_proxy https_proxy ftp_proxy no_proxy all_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY NO_PROXY ALL_PROXY WGETRC
"$wine" "$folder/Dravolt.exe" -plugin "uiprobe:shown.txt" >"$work/app.log" 2>&1 &
app=$!
window=$(await_window '^Marlobe$' 90)
[ -n "$window" ] || fail "no visible window named Marlobe at the second start"
wait_until 30 test -s "$shown" || fail "the probe did not load into the program"

# A download ends "Done" with the server's bytes; the URL's blank reaches Wget inside one argument.
add_job 1 "http://127.0.0.1:$port/a b.bin"
run_job 1
[ "$(row_field 1 3)" = Done ] || fail "the download ended '$(row_field 1 3)' ($(row_field 1 4))"
expect_served_file 'a b.bin'
# What wget.exe printed in its console reached the list.
case "$(row_field 1 5)" in "100 %"*) ;; *) fail "the done job's progress reads '$(row_field 1 5)'" ;; esac
[ -n "$(row_field 1 6)" ] || fail "the done job shows no size"

# A missing file ends "Failed" with Wget's reason.
add_job 2 "http://127.0.0.1:$port/missing.bin"
run_job 2
[ "$(row_field 2 3)" = Failed ] || fail "the job for a missing file ended '$(row_field 2 3)'"
[ "$(row_field 2 5)" = "404 File not found" ] || fail "the list gives the failed job's reason as '$(row_field 2 5)'"
[ "$(row_field 2 4)" = "404 File not found | Wget exited with code 8: the server issued an error response" ] \
  || fail "the failed job's tip is '$(row_field 2 4)'"
[ ! -e "$work/missing.bin" ] || fail "Wget saved a file for the missing one"

# The proxy typed and "Use Proxy:" ticked in the options dialog, saved: the download goes through it.
open_options
tab_to ichkUseProxy
set_check checked
tab_to iedtHTTPProxy
xdotool key ctrl+a
xdotool type --delay 30 "http://127.0.0.1:$proxy_port/"
save_options
[ "$(wget_ini_value http_proxy)" = "http://127.0.0.1:$proxy_port/" ] || fail "wget.ini holds no http_proxy"
[ "$(wget_ini_value use_proxy)" = On ] || fail "wget.ini holds use_proxy = '$(wget_ini_value use_proxy)'"
add_job 3 "http://127.0.0.1:$port/proxied.bin"
run_job 3
[ "$(row_field 3 3)" = Done ] || fail "the download through the proxy ended '$(row_field 3 3)' ($(row_field 3 4))"
expect_served_file proxied.bin
grep -q "Request (file descriptor [0-9]*): GET http://127.0.0.1:$port/proxied.bin " "$proxy_log" \
  || fail "the download did not go through the proxy: $(cat "$proxy_log")"

# "Use Proxy:" unticked and saved: the next download goes past the proxy, straight to the server.
open_options
tab_to ichkUseProxy
set_check unchecked
save_options
[ "$(wget_ini_value use_proxy)" = Off ] || fail "wget.ini holds use_proxy = '$(wget_ini_value use_proxy)'"
add_job 4 "http://127.0.0.1:$port/direct.bin"
run_job 4
[ "$(row_field 4 3)" = Done ] || fail "the download past the proxy ended '$(row_field 4 3)' ($(row_field 4 4))"
expect_served_file direct.bin
grep -q 'GET /direct.bin ' "$work/server.log" || fail "the server had no request for direct.bin"
! grep -q 'direct.bin' "$proxy_log" || fail "the download went through the proxy though Use Proxy is unticked"
xdotool search --onlyvisible --name '^Dravolt$' >/dev/null 2>&1 && fail "an error box is open"

# Without a console window: "Show each download in a terminal window" unticked and saved, a missing file
# fails with no window left open, and Item > Show output shows what Wget printed.
open_options
tab_to chkShowTerminal
set_check unchecked
save_options
grep -aq '^chkShowTerminal_Checked=0' "$folder/marlobe.ini" || fail "marlobe.ini does not keep the terminal unticked"
windows_before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
add_job 5 "http://127.0.0.1:$port/hidden-missing.bin"
run_job 5
[ "$(row_field 5 3)" = Failed ] || fail "the hidden job for a missing file ended '$(row_field 5 3)'"
[ "$(row_field 5 5)" = "404 File not found" ] || fail "the hidden job's reason reads '$(row_field 5 5)'"
windows_after=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
left_open=$(comm -13 <(echo "$windows_before") <(echo "$windows_after"))
for id in $left_open; do
  fail "a window is left open after the hidden job: '$(xdotool getwindowname "$id" 2>/dev/null)'"
done
output_field() { awk -F'\t' -v f="$1" '$1 == "output" { print $f }' "$shown" 2>/dev/null; }
output_shows() { case "$(output_field 3)" in *"$1"*) return 0 ;; esac; return 1; }
focus_window "$window"
xdotool key ctrl+End
menu_entry i mnuItem u
wait_until 30 output_shows "ERROR 404" || fail "the output window does not show Wget's error: '$(output_field 3)'"
output_shows "hidden-missing.bin" || fail "the output window does not show the command line: '$(output_field 3)'"
[ "$(output_field 2)" = "http://127.0.0.1:$port/hidden-missing.bin" ] || fail "the output window is titled '$(output_field 2)'"
echo "output window: $(output_field 3 | cut -c1-200)"
xdotool key Escape

exit_by_file_menu "$window" "$app" 200
echo "PASS: with the real GNU Wget: a download, a missing file, the proxy ticked and unticked, and a job without a console"
