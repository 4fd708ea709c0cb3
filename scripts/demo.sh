#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the batch tool and the
# embedded engine, loads the sample table into the engine and prints the loaded table back.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

cmake --preset default >/dev/null
cmake --build --preset default --target mirotab-cli ociemu -j "$(nproc)" >/dev/null

cli="$root/build/default/bin/mirotab-cli"
table="$root/samples/CLIENTS.DBF"
connect="${MIROTAB_DEMO_CONNECT:-demo/demo@demo}"

# The tool writes its last CREATE TABLE statement to the file "1.1" in the current
# directory; keep it out of the source tree.
mkdir -p build/demo
cd build/demo

echo "== Structure of $table"
"$cli" structure "$table"

# Start from an empty table, so the demo can be run again.
"$cli" drop "$table" -c "$connect" >/dev/null 2>&1 || true

echo
echo "== Loading into $connect"
"$cli" load "$table" -c "$connect" --create --portion 10

echo
echo "== The table on the server"
"$cli" sql -c "$connect" "SELECT * FROM CLIENTS"
