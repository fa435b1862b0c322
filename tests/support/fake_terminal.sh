#!/bin/sh
# A stand-in for the terminals Debian offers as x-terminal-emulator, chosen by the name this file is given
# (a copy of it, as the runner resolves links to the real file). Each takes its command as the real one
# does, as tried under Xvfb with Debian 12's packages:
#
#   - the xterm form: -T title -e program arguments... (zutty: -title)
#   - terminator -x rest; its -e takes one text (argparse: "unrecognized arguments" for more); over D-Bus
#     (without -u) a running instance gets the window and the call returns at once
#   - qterminal -e rest; no title option (-T is refused)
#   - mate-terminal -x rest, lxterminal -e rest, xfce4-terminal -x rest, konsole -e rest, tilix, kgx and
#     gnome-terminal: a running instance gets the window unless --disable-factory, --no-remote,
#     --disable-server, --separate, --new-process or --wait says otherwise; kgx always hands it on
#   - tilix -e, sakura -x, terminology -e: one text, split again as a shell would
#   - kitty --title=...: the command follows "--"
#   - weirdterm: an unknown terminal that refuses -T
#
# A window handed on runs its command a moment after the call has returned. The command runs without a
# shell in between and with nothing to type, its output in $FAKE_TERMINAL_DIR/screen-NAME; the call leaves
# $FAKE_TERMINAL_DIR/ran-NAME.
name=${0##*/}
dir=${FAKE_TERMINAL_DIR:?}
: > "$dir/ran-$name"

refuse() { echo "$name: $*" >&2; exit 2; }
# Runs "$@" as the window would, here or, handed on, later in the background.
window() {
  if [ "$handedOn" = yes ]; then
    (sleep 0.3; exec "$@" > "$dir/screen-$name" 2>&1 < /dev/null) > /dev/null 2>&1 &
    exit 0
  fi
  cd / || exit 99
  exec "$@" > "$dir/screen-$name" 2>&1 < /dev/null
}
# Runs one text as the terminal's shell would split it.
text() {
  [ $# -eq 1 ] || refuse "one command text expected"
  window /bin/sh -c "exec $1"
}

handedOn=no
case $name in
  terminator)
    handedOn=yes
    while [ $# -gt 0 ]; do
      case $1 in
        -u) handedOn=no ;;
        -T) shift ;;
        -x) shift; window "$@" ;;
        -e) [ $# -eq 2 ] || refuse "error: unrecognized arguments: $3"; shift; text "$1" ;;
        *) refuse "unknown option $1" ;;
      esac
      shift
    done ;;
  qterminal)
    [ "$1" = -e ] || refuse "invalid option -- '${1#-}'"
    shift; window "$@" ;;
  mate-terminal|lxterminal|xfce4-terminal|konsole|tilix|gnome-terminal|kgx)
    handedOn=yes
    while [ $# -gt 0 ]; do
      case $name:$1 in
        mate-terminal:--disable-factory|lxterminal:--no-remote|xfce4-terminal:--disable-server) handedOn=no ;;
        konsole:--separate|tilix:--new-process|gnome-terminal:--wait) handedOn=no ;;
        *:--title=*) ;;
        konsole:-p) shift ;;
        mate-terminal:-x|xfce4-terminal:-x|lxterminal:-e|konsole:-e|gnome-terminal:--|kgx:--) shift; window "$@" ;;
        tilix:-e) shift; text "$@" ;;
        *) refuse "unknown option $1" ;;
      esac
      shift
    done ;;
  sakura|terminology)
    case $1 in --title=*) shift ;; esac
    case $name:$1 in sakura:-x|terminology:-e) shift; text "$@" ;; esac
    refuse "unknown option $1" ;;
  kitty)
    case $1 in --title=*) shift ;; esac
    [ "$1" = -- ] || refuse "unknown option $1"
    shift; window "$@" ;;
  weirdterm)
    refuse "unknown option $1" ;;
  *)
    case $name:$1 in
      zutty:-T) refuse "unknown option -T" ;;
      zutty:-title|*:-T) shift 2 ;;
    esac
    [ "$1" = -e ] || refuse "-e expected"
    shift; window "$@" ;;
esac
refuse "no command"
