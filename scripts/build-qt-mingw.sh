#!/usr/bin/env bash
# Cross-builds Qt 6.4.2's qtbase (Core, Gui, Widgets, Network, Test, Xml, the windows, offscreen and
# minimal platforms and the windowsvista style) for 64-bit Windows with Debian 12's MinGW-w64 (posix
# threads), from Debian's own qt6-base source package, and installs it into WORKDIR/qt6-mingw. Host tools
# (moc, rcc, uic) come from Debian's qt6-base-dev-tools of the same version. Slow: about 10 minutes on 15
# cores, an hour or more on 2. scripts/windows-build.sh runs it only when it is given no Qt for MinGW.
#
#   scripts/build-qt-mingw.sh WORKDIR
set -euo pipefail
work=${1:?usage: $0 WORKDIR}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
cd "$work"

# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Source packages come from the same Debian archive: its first entry copied as a deb-src entry, once.
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/; then
  sed -n '1,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' \
    | $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  $sudo apt-get update -qq
fi
[ -f qt6-base_6.4.2+dfsg.orig.tar.xz ] || apt-get source --download-only qt6-base >/dev/null
[ -d qtbase-everywhere-src-6.4.2 ] || tar xf qt6-base_6.4.2+dfsg.orig.tar.xz

cat > mingw.cmake <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC

# The Debian source has no wintab.h (tablet events off); 6.4's windows plugin needs OpenGL on to compile.
cmake -G Ninja -S qtbase-everywhere-src-6.4.2 -B build \
  -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$work/qt6-mingw" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_icu=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_opengl=ON -DFEATURE_opengl_desktop=ON -DFEATURE_opengles2=OFF -DFEATURE_opengl_dynamic=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF >/dev/null
cmake --build build --parallel "${MARLOBE_BUILD_JOBS:-$(nproc)}"
cmake --install build >/dev/null
echo "Qt for MinGW installed in $work/qt6-mingw"
