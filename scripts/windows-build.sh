#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with MinGW-w64 and Qt for MinGW in build-mingw: the
# program Dravolt.exe, the libraries, the test programs and the benchmarks that need no X11. Then runs
# every test program under Wine (the widget tests on Qt's offscreen platform, the smoke test on the
# windows platform on an X server of its own), and makes the Windows packages when
# scripts/windows-package.sh is there. Installs what is missing on Debian 12 first; safe to run again.
#
#   scripts/windows-build.sh
#
# Qt for MinGW: the folder in MARLOBE_QT_MINGW; else the archive shared/windows/qt6.4.2-mingw-w64-
# x86_64.tar.xz beside the repository (or beside a folder above it), unpacked once into the build folder;
# else Qt built once from Debian's source by scripts/build-qt-mingw.sh into ~/.cache/marlobe (slow: about
# 10 minutes on 15 cores, an hour or more on two).
# Environment: MARLOBE_WERROR (ON makes warnings errors), MARLOBE_BUILD_TYPE (default RelWithDebInfo),
# MARLOBE_BUILD_JOBS (parallel compile jobs, default all cores), MARLOBE_WINDOWS_BUILD_DIR (default
# build-mingw), MARLOBE_TEST_REGEX (when set, only the tests whose names match it run),
# MARLOBE_REQUIRE_REAL_WGET (ON fails when GNU Wget for Windows, shared/windows/wget-1.21.3-mingw-w64-
# x86_64.exe.xz, is not found beside the repository; without it the smoke test leaves out the real Wget).
#
# Not run under Wine, because they are POSIX through and through (see tests/gui/CMakeLists.txt and
# tests/core/CMakeLists.txt): tst_realwget (GNU Wget in xterm windows), tst_realdrag (a drag between two
# X11 programs), tst_settingsfiles (setpriv, signals, links, pipes and device nodes), tst_options (the
# Linux places of the settings files and their permission bits; tst_settings_win checks the Windows
# ones), tst_processrunner (posix_spawn and the terminal helper; tst_processrunner_win checks
# CreateProcess), the Linux start-up smoke test, and the benchmarks bench_startup and bench_settings.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${MARLOBE_WINDOWS_BUILD_DIR:-$top/build-mingw}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
jobs=${MARLOBE_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}

# qt6-base-dev-tools: the host's moc, rcc and uic; xvfb, openbox, xdotool: the smoke test's desktop;
# python3: the icon of Dravolt.exe, the check of its resources and the loopback web server the smoke test's
# real GNU Wget talks to; tinyproxy: its proxy.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 qt6-base-dev-tools xz-utils
          xvfb xauth openbox xdotool x11-utils fonts-dejavu-core python3 tinyproxy)
# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages "${packages[@]}"

mkdir -p "$build"
qt=${MARLOBE_QT_MINGW:-}
name=qt6.4.2-mingw-w64-x86_64
# The archive lies in shared/windows beside the repository, or beside a folder above it when the
# repository is cloned deeper.
archive=""
for dir in "$top/.." "$top/../.." "$top/../../.."; do
  if [ -f "$dir/shared/windows/$name.tar.xz" ]; then
    archive=$(cd "$dir/shared/windows" && pwd)/$name.tar.xz
    break
  fi
done
# A Qt built here takes long, so it is kept for every later build and clone of this account.
built="${XDG_CACHE_HOME:-$HOME/.cache}/marlobe/$name"
if [ -z "$qt" ] && [ -z "$archive" ] && [ -f "$built/built" ]; then
  qt="$built/qt6-mingw"
fi
if [ -z "$qt" ]; then
  if [ -n "$archive" ]; then
    qt="$build/qt/qt6-mingw"
    if [ ! -f "$build/qt/unpacked" ]; then
      echo "Unpacking Qt for MinGW from $archive into $build/qt"
      rm -rf "$build/qt" && mkdir -p "$build/qt"
      tar -C "$build/qt" -xJf "$archive"
      touch "$build/qt/unpacked"
    fi
  else
    echo "No Qt for MinGW given (MARLOBE_QT_MINGW) and no shared/windows/$name.tar.xz beside the repository:"
    echo "building Qt from Debian's source into $built; this is slow (about 10 minutes on 15 cores, an hour"
    echo "or more on two), and done once: later builds use it"
    "$top/scripts/build-qt-mingw.sh" "$built"
    touch "$built/built"
    qt="$built/qt6-mingw"
  fi
fi
[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "no Qt 6 for MinGW in $qt" >&2; exit 1; }

# GNU Wget for Windows for the smoke test, from shared/windows beside the repository (or a folder above),
# unpacked once into the build folder. Without it the smoke test leaves out its part with the real Wget.
wget_name=wget-1.21.3-mingw-w64-x86_64.exe
real_wget=""
for dir in "$top/.." "$top/../.." "$top/../../.."; do
  if [ -f "$dir/shared/windows/$wget_name.xz" ]; then
    real_wget="$build/wget/wget.exe"
    if [ ! -f "$build/wget/unpacked" ] || [ "$dir/shared/windows/$wget_name.xz" -nt "$build/wget/unpacked" ]; then
      echo "Unpacking GNU Wget for Windows from $(cd "$dir/shared/windows" && pwd)/$wget_name.xz into $build/wget"
      rm -rf "$build/wget" && mkdir -p "$build/wget"
      xz -dc "$dir/shared/windows/$wget_name.xz" >"$build/wget/wget.exe.part"
      mv "$build/wget/wget.exe.part" "$build/wget/wget.exe"
      touch "$build/wget/unpacked"
    fi
    break
  fi
done
if [ -z "$real_wget" ]; then
  # CI has the file: there its absence is a fault, not a reason to test less.
  if [ "${MARLOBE_REQUIRE_REAL_WGET:-OFF}" = ON ]; then
    echo "no shared/windows/$wget_name.xz beside the repository, and MARLOBE_REQUIRE_REAL_WGET is ON" >&2
    exit 1
  fi
  echo "No shared/windows/$wget_name.xz beside the repository: the smoke test runs without the real Wget"
fi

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
  -DMARLOBE_QT_MINGW="$qt" -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DCMAKE_BUILD_TYPE="${MARLOBE_BUILD_TYPE:-RelWithDebInfo}" \
  -DMARLOBE_WERROR="${MARLOBE_WERROR:-OFF}" \
  -DMARLOBE_REAL_WGET="$real_wget" \
  -DMARLOBE_GUI=ON >/dev/null
cmake --build "$build" -j "$jobs"

# A prefix of its own, made once; without Mono and Gecko, which it would offer to download. Without a
# display the new consoles of the process runner stay headless instead of opening windows on the desktop;
# the smoke test brings an X server of its own.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi
# Wine hands no QT_ variable of the host to its programs; the prefix's own environment selects Qt's
# offscreen platform for every test program that runs in it. Qt still makes a hidden window for its event
# loop, which needs a display driver: Wine's null driver, since the tests have no display. Once per prefix.
if [ ! -f "$WINEPREFIX/marlobe-tests" ]; then
  "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/marlobe-tests"
fi

status=0
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
if [ -n "${MARLOBE_TEST_REGEX:-}" ]; then
  ctest_cmd+=(-R "$MARLOBE_TEST_REGEX")
fi
"${ctest_cmd[@]}" || status=$?
# The prefix's server lingers a few seconds after the last program; it is gone when this script ends.
"$wineserver" -w || true

# The Windows packages, when their script is there.
if [ "$status" -eq 0 ] && [ -f "$top/scripts/windows-package.sh" ]; then
  bash "$top/scripts/windows-package.sh" "$build" || status=$?
fi
exit "$status"
