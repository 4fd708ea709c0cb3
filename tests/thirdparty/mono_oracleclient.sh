#!/usr/bin/env bash
# Mono's System.Data.OracleClient against the engine offered as libclntsh.so
# (the provider loads it through the dynamic loader). Installs mono-runtime,
# mono-mcs and libmono-oracle4.0-cil when they are missing.
#
# Usage: tests/thirdparty/mono_oracleclient.sh [path/to/libociemu.so]
set -euo pipefail
cd "$(dirname "$0")/../.."

engine=${1:-build/default/bin/libociemu.so}
[ -f "$engine" ] || { echo "no engine at $engine (build first)" >&2; exit 1; }

packages=(mono-runtime mono-mcs libmono-oracle4.0-cil libmono-system-data4.0-cil)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/mirotab-mono-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib"
cp "$engine" "$work/lib/libclntsh.so"
mcs -nologo -out:"$work/test.exe" -r:System.Data.dll -r:System.Data.OracleClient.dll \
  tests/thirdparty/MonoOracleClient.cs
LD_LIBRARY_PATH="$work/lib" mono "$work/test.exe" "$work/test.db"
