#!/usr/bin/env bash
# node-oracledb in thick mode against the engine: the engine is offered as the
# Oracle client library (libclntsh.so) and the driver's own test program runs
# against a fresh database. Installs the npm package "oracledb" into
# build/thirdparty/node when it is missing.
#
# Usage: tests/thirdparty/node_oracledb.sh [path/to/libociemu.so]
set -euo pipefail
cd "$(dirname "$0")/../.."

engine=${1:-build/default/bin/libociemu.so}
[ -f "$engine" ] || { echo "no engine at $engine (build first)" >&2; exit 1; }
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    nodejs npm >/dev/null
fi

prefix=build/thirdparty/node
if [ ! -d "$prefix/node_modules/oracledb" ]; then
  mkdir -p "$prefix"
  npm install --prefix "$prefix" --no-audit --no-fund oracledb@6 >/dev/null
fi

work=$(mktemp -d /tmp/mirotab-node-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib"
cp "$engine" "$work/lib/libclntsh.so"
NODE_PATH="$PWD/$prefix/node_modules" node tests/thirdparty/node_oracledb.js "$work/lib" "$work/test.db"
