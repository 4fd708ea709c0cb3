#!/usr/bin/env bash
# Makes the Debian package from the build tree, unpacks it into a scratch root with dpkg -x and
# runs the installed batch tool from there, in a clean environment: its version (which must
# find the installed engine) and a load of the sample table.
# Arguments: the build folder, the source folder, ON when the window is part of the build.
set -euo pipefail
build=$1
source=$2
window=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
}
deb=$(ls "$work"/pkg/mirotab_*.deb)

# Dependencies are declared: the shared libraries the programs and the engine link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
needed=(libc6 libstdc++6 libsqlite3-0 libsodium23)
if [ "$window" = ON ]; then needed+=(libqt6widgets6); fi
for package in "${needed[@]}"; do
  grep -q "\b$package\b" <<<"$depends" || fail "$package is not among the dependencies"
done

root=$work/root
dpkg -x "$deb" "$root"
files=(usr/bin/mirotab-cli usr/lib/libociemu.so usr/share/doc/mirotab/README.md
  usr/share/doc/mirotab/docs/engine.md)
if [ "$window" = ON ]; then
  files+=(usr/bin/mirotab usr/share/applications/mirotab.desktop
    usr/share/icons/hicolor/scalable/apps/mirotab.svg)
fi
for f in "${files[@]}"; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
readelf -d "$root/usr/bin/mirotab-cli" | grep -q 'R.*PATH.*\$ORIGIN/\.\./lib' ||
  fail "mirotab-cli has no run path to ../lib"

# A clean environment: no library or data folder of the build tree can be found by accident.
home=$work/home
mkdir -p "$home"
run() {
  (cd "$work" && env -i HOME="$home" PATH=/usr/bin:/bin MIROTAB_INI="$work/mirotab.INI" "$@")
}
cli=$root/usr/bin/mirotab-cli

version=$(run "$cli" --version)
echo "$version"
grep -q "^mirotab-cli [0-9]" <<<"$version" || fail "no version"
grep -q "^OCI library: $root/usr/lib/libociemu.so, version " <<<"$version" ||
  fail "the installed engine was not found"

run "$cli" load "$source/samples/CLIENTS.DBF" -c "demo/demo@$work/demo.db" --create \
  >"$work/load.out" 2>&1 || {
  cat "$work/load.out" >&2
  fail "load"
}
rows=$(run "$cli" sql -c "demo/demo@$work/demo.db" "SELECT COUNT(*) N FROM CLIENTS")
[ "$rows" = "$(printf 'N\n35')" ] || fail "the table holds $rows"
echo "Installed and loaded from $root"
