#!/usr/bin/env bash
# Builds the Debian package with CPack in build-deb (Debian's hardening flags, stripped binaries), checks
# it with lintian (errors fail, the rest is shown), installs it with dpkg, asks /usr/bin/Dravolt for its
# version, and removes it again. Packages that the installation pulled in are removed as well, so the
# machine's package list ends as it began. An already installed marlobe is left alone: the check stops.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${MARLOBE_DEB_BUILD_DIR:-$top/build-deb}
case "$build" in /*) ;; *) build="$top/$build" ;; esac

# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev dpkg-dev lintian file wget xterm

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' marlobe 2>/dev/null | grep -q "ok installed"; then
  echo "deb-check: marlobe is installed on this machine already; not replacing it" >&2
  exit 1
fi

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLOBE_TESTS=OFF \
    -DMARLOBE_WERROR="${MARLOBE_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "${MARLOBE_JOBS:-6}"
rm -f "$build"/marlobe_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/marlobe_*.deb)
echo "deb-check: built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# Errors fail; warnings and notes are shown. (As root lintian says it should not be; that line is dropped.)
lintian_status=0
lintian --fail-on error --display-level ">=info" "$deb" >"$build/lintian.log" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$build/lintian.log" || true
[ "$lintian_status" -eq 0 ] || { echo "deb-check: lintian failed with $lintian_status" >&2; exit 1; }

before=$(dpkg-query -W -f='${Package}:${Architecture}\n' | sort)
removed=0
remove() {
  [ "$removed" = 1 ] && return
  removed=1
  local after pulled
  after=$(dpkg-query -W -f='${Package}:${Architecture}\n' | sort)
  mapfile -t pulled < <(comm -13 <(echo "$before") <(echo "$after"))
  [ ${#pulled[@]} -gt 0 ] && $sudo dpkg --purge "${pulled[@]}" >/dev/null
}
trap remove EXIT

# dpkg alone when every dependency is there, as on a machine that builds the program; else apt fetches them.
if ! $sudo dpkg -i "$deb"; then
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -f
fi
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb /usr/bin/Dravolt --version)
echo "deb-check: /usr/bin/Dravolt --version: $version"
expected=$(dpkg-deb -f "$deb" Version)
[ "$version" = "Dravolt (Marlobe) $expected" ] || { echo "deb-check: expected version $expected" >&2; exit 1; }
[ "$(readlink -f /usr/bin/marlobe)" = /usr/bin/Dravolt ] || { echo "deb-check: /usr/bin/marlobe missing" >&2; exit 1; }

remove
trap - EXIT
[ ! -e /usr/bin/Dravolt ] || { echo "deb-check: /usr/bin/Dravolt is still there after removal" >&2; exit 1; }
[ "$(dpkg-query -W -f='${Package}:${Architecture}\n' | sort)" = "$before" ] \
  || { echo "deb-check: the package list differs from before" >&2; exit 1; }
echo "deb-check: installed, ran and removed $(basename "$deb")"
