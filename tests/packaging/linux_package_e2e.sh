#!/usr/bin/env bash
# The Linux tarball (scripts/build-linux-package.sh): it holds the program
# in Tarvo/Demo beside its data, the tools, the icon and a README, and no
# leftovers of a run. Unpacked into a folder whose name has spaces and
# non-ASCII letters and started from another folder, the program finds its
# data beside itself, writes its light map there and saves a screenshot
# that is not black; the packed tools work from there too.
# Usage: linux_package_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
fail() { echo "linux_package: $*" >&2; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ]; then
  echo "linux_package: skipped, no generated data in $build"
  exit 77
fi
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"
out=$build/e2e/linux_package
rm -rf "$out"
mkdir -p "$out"
# The build as ctest's caller made it: rebuilding it here would rewrite
# files that the tests running beside this one read.
"$source_dir/scripts/build-linux-package.sh" --no-build "$build" "$out" >"$out/pack.log" 2>&1 ||
  fail "packing failed: $(cat "$out/pack.log")"
tarball=$out/Tarvo-linux-x64.tar.gz
[ -s "$tarball" ] || fail "no $tarball"

listing=$(tar -tzf "$tarball")
for entry in Tarvo/Demo/tarvo-demo Tarvo/Demo/lighting.shd Tarvo/Demo/flythrough.dem Tarvo/Models/Room/Map.kgeo \
    Tarvo/Textures/floor.dds Tarvo/tools/imgconv Tarvo/tools/kgeoinfo Tarvo/README.txt Tarvo/tarvo-demo.png; do
  echo "$listing" | grep -qx "$entry" || fail "$entry is not in the tarball"
done
if echo "$listing" | grep -E 'lightMap\.dds|\.log$|\.csv$|assets\.stamp|/\.~'; then
  fail "the tarball holds leftovers of a run"
fi

place="$out/Dossier d'essai – ファイル"
mkdir -p "$place" "$out/elsewhere"
tar -xzf "$tarball" -C "$place"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_CACHE_HOME="$out/home/cache"
status=0
(cd "$out/elsewhere" && timeout 900 "$place/Tarvo/Demo/tarvo-demo" --no-dialogs --frames 5 --screenshot shot.png) \
  >"$out/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the unpacked demo ended with $status: $(cat "$out/run.log")"
shot=$out/elsewhere/shot.png
[ -s "$shot" ] || fail "no screenshot in the folder it was started from"
mean=$(convert "$shot" -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.03) }' || fail "the screenshot is black (mean $mean)"
[ -s "$place/Tarvo/Demo/lightMap.dds" ] || fail "the light map was not cached beside the program"
info=$("$place/Tarvo/tools/imgconv" --info "$place/Tarvo/tarvo-demo.png")
echo "$info" | grep -q '"width":256,"height":256' || fail "the icon is $info"
"$place/Tarvo/tools/kgeoinfo" "$place/Tarvo/Models/Room/Map.kgeo" >/dev/null || fail "kgeoinfo does not read the room"
echo "linux_package: ok (screenshot mean $mean)"
