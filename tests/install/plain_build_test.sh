#!/usr/bin/env bash
# A user's plain Release build (no preset): warnings are on and not errors, and the engine's
# value code compiles without warnings at the Release optimisation level.
# Argument: the source folder.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIROTAB_BUILD_GUI=OFF \
  -DMIROTAB_BUILD_TESTS=OFF -DMIROTAB_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  fail "configure"
}
commands=$work/compile_commands.json
grep -q -- '-Wall' "$commands" || fail "warnings are off"
if grep -q -- '-Werror' "$commands"; then fail "warnings are errors in a plain build"; fi

object=ociemu/CMakeFiles/ociemu_server.dir/server/Values.cpp.o
cmake --build "$work" --target "$object" >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  fail "Values.cpp does not compile"
}
if grep -q 'warning:' "$work/build.log"; then
  cat "$work/build.log" >&2
  fail "Values.cpp compiles with warnings"
fi
echo "plain Release build: warnings on, not fatal; Values.cpp clean"
