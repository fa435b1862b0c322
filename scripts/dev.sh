#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what is missing, configures, builds, and then
# either starts the program ("run") or runs every test ("test"). Safe to run again; fast when all is there.
#
#   scripts/dev.sh run      build Dravolt and its terminal helper only, and start it
#   scripts/dev.sh test     build and run the whole test suite
#
# Environment: MARLOBE_BUILD_DIR (default build), MARLOBE_SANITIZE (e.g. address,undefined),
# MARLOBE_WERROR (ON makes warnings errors), MARLOBE_BUILD_TYPE (default RelWithDebInfo), MARLOBE_TEST_REGEX
# (when set, "test" runs only the tests whose names match it).
set -euo pipefail

mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
build=${MARLOBE_BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac

# wget: the real Wget some tests run; util-linux: setpriv, with which a test drops root; desktop-file-utils
# and appstream: the validators of the installed desktop entry and metainfo; librsvg2-bin: rsvg-convert,
# which renders the icons; dbus: the private bus of the notification test; python3-pyftpdlib: the FTP
# server of tests/core/wget-output/capture.py; openbox, at-spi2-core, python3-pyatspi and
# gir1.2-atspi-2.0: the desktop, accessibility bus and probe of the tests that read the program as a screen
# reader does.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev wget
          xvfb xauth xdotool xterm x11-utils clang-format python3 util-linux
          desktop-file-utils appstream librsvg2-bin dbus
          python3-pyftpdlib openbox at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages "${packages[@]}"

cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE="${MARLOBE_BUILD_TYPE:-RelWithDebInfo}" \
  -DMARLOBE_WERROR="${MARLOBE_WERROR:-OFF}" \
  -DMARLOBE_SANITIZE="${MARLOBE_SANITIZE:-}" >/dev/null
if [ "$mode" = run ]; then
  # The program and the terminal helper it runs Wget through; the help topics come with the program.
  cmake --build "$build" --target Dravolt marlobe-console
  exec "$build/app/Dravolt"
fi
cmake --build "$build"

jobs=$(nproc 2>/dev/null || echo 2)
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
if [ -n "${MARLOBE_TEST_REGEX:-}" ]; then
  ctest_cmd+=(-R "$MARLOBE_TEST_REGEX")
fi
# Tests that need a real X server get one when none is there; the rest run on the offscreen platform.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "${ctest_cmd[@]}"
fi
exec "${ctest_cmd[@]}"
