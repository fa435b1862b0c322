#!/usr/bin/env bash
# Makes the Windows packages from a configured and built MinGW build folder, then tests the installer
# under Wine (packaging/windows/test-installer.sh):
#   <build>/package/Marlobe-<version>-win64.zip        unzip anywhere and run Dravolt.exe
#   <build>/package/Marlobe-<version>-win64-setup.exe  installs into Program Files, with a Start-menu
#                                                      entry and an uninstaller
# Both hold the same flat folder: Dravolt.exe, marlobe-console.exe (which runs each job's Wget in its
# console and reads what it shows), the Qt and MinGW run-time DLLs they load, the platform and
# style plugins, qt.conf, help/ and the licences. Installs what is missing on Debian 12 first.
#
#   scripts/windows-package.sh <build folder>
#
# Everything is taken from the build folder's CMake cache: the sources, the version, the Qt folder
# (MARLOBE_QT_MINGW, else Qt6_DIR), objdump and the compiler, which finds the MinGW run-time DLLs.
# Environment: MARLOBE_PACKAGE_TEST (OFF skips the installer test).
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 <configured and built MinGW build folder>" >&2; exit 2; }
build=$(cd "$1" && pwd)
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "no CMake cache in $build" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS

packages=(nsis zip unzip xvfb openbox xdotool wine64 binutils-mingw-w64-x86-64 python3)
# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages "${packages[@]}"

cache_value() {
  sed -n "s/^$1:[^=]*=//p" "$cache" | head -n1
}

source_dir=$(cache_value CMAKE_HOME_DIRECTORY)
version=$(cache_value CMAKE_PROJECT_VERSION)
objdump=$(cache_value CMAKE_OBJDUMP)
strip=$(cache_value CMAKE_STRIP)
qt=$(cache_value MARLOBE_QT_MINGW)
if [ -z "$qt" ]; then
  qt_cmake=$(cache_value Qt6_DIR)
  [ -n "$qt_cmake" ] && qt=$(cd "$qt_cmake/../../.." && pwd)
fi
[ -n "$qt" ] && [ -f "$qt/bin/Qt6Core.dll" ] || { echo "no Qt for Windows found from $cache" >&2; exit 1; }
# The compiler is no cache entry when the toolchain file sets it; CMake records it here.
cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n1)
[ -x "$cxx" ] && [ -x "$objdump" ] && [ -x "$strip" ] ||
  { echo "no MinGW compiler, objdump or strip recorded in $build" >&2; exit 1; }

cmake --build "$build" --target Dravolt marlobe-console >/dev/null
exe="$build/app/Dravolt.exe"
host="$build/app/marlobe-console.exe"

name="Marlobe-$version-win64"
out="$build/package"
stage="$out/$name"
rm -rf "$out"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/help" "$stage/licenses"

cp "$exe" "$host" "$stage/"
# The windows platform, and the style Qt picks on Windows Vista and later; no other plugin is used.
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$source_dir"/help/topics/*.html "$stage/help/"

# The DLLs these files import, and theirs in turn, from Qt's bin folder or the compiler's libraries;
# names found in neither are the system's own.
resolve_dll() {
  if [ -f "$qt/bin/$1" ]; then
    echo "$qt/bin/$1"
    return
  fi
  local path
  path=$("$cxx" -print-file-name="$1")
  [ "$path" != "$1" ] && [ -f "$path" ] && realpath "$path"
  return 0
}
queue=("$stage/Dravolt.exe" "$stage/marlobe-console.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll")
declare -A runtime=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -n "${runtime[$dll]:-}" ] && continue
    path=$(resolve_dll "$dll")
    runtime[$dll]=${path:-system}
    if [ -n "$path" ]; then
      cp "$path" "$stage/$dll"
      queue+=("$stage/$dll")
    fi
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# Without their debug information and symbol tables the binaries are a third of their size; the code
# is the same.
find "$stage" -name '*.exe' -o -name '*.dll' | while read -r f; do "$strip" --strip-unneeded "$f"; done

# Plugins beside the program; nothing looked up in a Qt folder of the machine or a parent folder.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$stage/qt.conf"

# Text files for Windows, with CR LF line ends.
crlf() {
  sed -e 's/\r*$/\r/' "$1" >"$2"
}
crlf "$top/packaging/windows/README.txt" "$stage/README.txt"
crlf "$source_dir/LICENSE" "$stage/LICENSE.txt"
crlf "$top/packaging/windows/Qt-source.txt" "$stage/licenses/Qt-source.txt"
crlf "$top/packaging/windows/MinGW-runtime.txt" "$stage/licenses/MinGW-runtime.txt"
crlf /usr/share/common-licenses/LGPL-3 "$stage/licenses/LGPL-3.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/licenses/GPL-3.txt"
# The copyright files of the Debian packages the run-time DLLs come from: the GCC run-time library
# exception and the licences of winpthreads.
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  path=${runtime[$dll]:-}
  [ -n "$path" ] && [ "$path" != system ] || continue
  package=$(dpkg-query -S "$path" | head -n1 | cut -d: -f1)
  crlf "/usr/share/doc/$package/copyright" "$stage/licenses/$package-copyright.txt"
done

(cd "$out" && zip -q -r -9 -X "$name.zip" "$name")

# The installer's file lists: every staged file in, and exactly these out again, deepest folder first.
{
  (cd "$stage" && find . -type d | sort) | while read -r dir; do
    rel=${dir#.}
    echo "SetOutPath \"\$INSTDIR${rel//\//\\}\""
    find "$stage/$dir" -maxdepth 1 -type f | sort | while read -r f; do echo "File \"$f\""; done
  done
} >"$out/install-files.nsh"
{
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    rel=${f#./}
    echo "Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    rel=${d#./}
    echo "RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
} >"$out/uninstall-files.nsh"
makensis -V2 -NOCD -DVERSION="$version" -DOUTFILE="$out/$name-setup.exe" \
  -DINSTALL_FILES="$out/install-files.nsh" -DUNINSTALL_FILES="$out/uninstall-files.nsh" \
  "$top/packaging/windows/marlobe.nsi"

echo "Made $out/$name.zip ($(du -k "$out/$name.zip" | cut -f1) KB)"
echo "Made $out/$name-setup.exe ($(du -k "$out/$name-setup.exe" | cut -f1) KB)"
echo "Packages made in $((SECONDS - started)) s"

if [ "${MARLOBE_PACKAGE_TEST:-ON}" != OFF ]; then
  "$top/packaging/windows/test-installer.sh" "$build" "$out/$name-setup.exe" "$out/$name.zip"
  echo "Packages made and tested in $((SECONDS - started)) s"
fi
