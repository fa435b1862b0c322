#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz and runs each one for a while on a copy of its
# seed corpus (tests/fuzz/corpus/<name without fuzz_>), so the checked-in seeds never change, with the
# dictionary tests/fuzz/<name without fuzz_>.dict when there is one.
#
#   scripts/fuzz.sh [seconds]     seconds per target, default 30
#
# Exits non-zero when a target crashes; the crashing input is kept in build-fuzz/artifacts-<target>/.
set -euo pipefail

seconds=${1:-30}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"

# shellcheck source=scripts/install-packages.sh
source "$top/scripts/install-packages.sh"
install_missing_packages cmake ninja-build clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARLOBE_FUZZ=ON -DMARLOBE_GUI=OFF >/dev/null

# Every linked fuzz_* program, by its path in the build folder.
mapfile -t programs < <(ninja -C "$build" -t targets all \
  | sed -n 's/^\(\([^:]*\/\)\{0,1\}fuzz_[A-Za-z0-9_]*\): CXX_EXECUTABLE_LINKER.*/\1/p' | sort -u)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no fuzz_* targets: is the compiler clang?" >&2
  exit 1
fi
ninja -C "$build" "${programs[@]}"

# The targets write their files here; a tmpfs keeps fsync cheap when there is one.
work_tmp=$(mktemp -d "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/marlobe-fuzz.XXXXXX")
trap 'rm -rf "$work_tmp"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for program in "${programs[@]}"; do
  target=$(basename "$program")
  exe="$build/$program"
  seeds="$top/tests/fuzz/corpus/${target#fuzz_}"
  corpus="$build/corpus-$target"
  artifacts="$build/artifacts-$target/"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  [ -d "$seeds" ] && cp -R "$seeds"/. "$corpus"/
  dict=()
  [ -f "$top/tests/fuzz/${target#fuzz_}.dict" ] && dict=(-dict="$top/tests/fuzz/${target#fuzz_}.dict")
  echo "== $target: $seconds s"
  if ! TMPDIR="$work_tmp" "$exe" -max_total_time="$seconds" -artifact_prefix="$artifacts" "${dict[@]}" "$corpus"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashed: ${failed[*]} (inputs in $build/artifacts-*/)" >&2
  exit 1
fi
echo "fuzzing: ${#programs[@]} target(s), no crash"
