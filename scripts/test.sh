#!/usr/bin/env bash
# Builds everything and runs every test, in the default build and under
# AddressSanitizer + UndefinedBehaviorSanitizer; then the threaded tests under
# ThreadSanitizer (only their executables are built there); and node-oracledb
# against the engine (tests/thirdparty).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

echo "== third-party OCI programs against the engine"
bash tests/thirdparty/node_oracledb.sh build/default/bin/libociemu.so

echo "== tsan build (threaded tests)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan tests"
ctest --preset tsan -j "$jobs"
