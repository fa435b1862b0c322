#!/usr/bin/env bash
# Cross-builds the core, the platform layer and the Windows tests with MinGW-w64 in build-mingw and runs
# the tests under Wine. Installs what is missing on Debian 12 first; safe to run again.
#
#   scripts/windows-core.sh
#
# Environment: MARLOBE_WERROR (ON makes warnings errors), MARLOBE_BUILD_TYPE (default RelWithDebInfo).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-mingw"

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64)
# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages "${packages[@]}"

# Debian's wine64 package installs the loader as wine64 (under /usr/lib/wine when not on PATH).
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
fi
if [ -z "$wine" ]; then
  echo "no wine64 or wine found" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DCMAKE_BUILD_TYPE="${MARLOBE_BUILD_TYPE:-RelWithDebInfo}" \
  -DMARLOBE_WERROR="${MARLOBE_WERROR:-OFF}" \
  -DMARLOBE_GUI=OFF >/dev/null
cmake --build "$build"

# A prefix of its own, made once; without Mono and Gecko, which it would offer to download. Without a
# display the new consoles of the process runner stay headless instead of opening windows on the desktop.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi

status=0
ctest --test-dir "$build" --output-on-failure || status=$?
# The prefix's server lingers a few seconds after the last program; it is gone when this script ends.
"$wineserver" -w || true
exit "$status"
