#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the batch tool and lists
# the structure of the sample table.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset default >/dev/null
cmake --build --preset default --target mirotab-cli -j "$(nproc)" >/dev/null
build/default/bin/mirotab-cli structure samples/CLIENTS.DBF
