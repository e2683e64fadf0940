#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs in bin/, the data tree
# in share/tarvo/, a desktop entry that desktop-file-validate accepts, the
# icon at each size of the hicolor theme. The installed demo, started from
# another folder, finds share/tarvo/Demo, saves a screenshot that is not
# black where the command line said (relative to where it was started), and
# caches the light map in $XDG_CACHE_HOME/tarvo/ because it may not write
# into the installed tree; --benchmark with the installed recording writes
# its frame times into the folder it was started from.
# Usage: install_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
fail() { echo "install: $*" >&2; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ] || [ ! -f "$build/icons/tarvo-demo-256.png" ]; then
  echo "install: skipped, no generated data or icons in $build"
  exit 77
fi
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"
out=$build/e2e/install
rm -rf "$out"
prefix="$out/pre fix"
mkdir -p "$out"
cmake --install "$build" --prefix "$prefix" >"$out/install.log" || fail "cmake --install failed: $(cat "$out/install.log")"

for file in bin/tarvo-demo bin/imgconv bin/kgeoinfo share/tarvo/Demo/lighting.shd share/tarvo/Demo/ufoPath.pth \
    share/tarvo/Demo/flythrough.dem share/tarvo/Models/Room/Map.kgeo share/tarvo/Textures/Fonts/Future.font \
    share/applications/tarvo-demo.desktop share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/tarvo-demo.png; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for program in tarvo-demo imgconv kgeoinfo; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# Nothing a run leaves in the build's data tree is installed.
leftovers=$(find "$prefix/share/tarvo" \( -name lightMap.dds -o -name '*.log' -o -name '*.csv' -o -name assets.stamp \
  -o -name '.~*' \) -print)
[ -z "$leftovers" ] || fail "run leftovers installed: $leftovers"
desktop-file-validate "$prefix/share/applications/tarvo-demo.desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=tarvo-demo' "$prefix/share/applications/tarvo-demo.desktop" || fail "the desktop entry starts something else"
grep -qx 'Icon=tarvo-demo' "$prefix/share/applications/tarvo-demo.desktop" || fail "the desktop entry names another icon"
for size in 16 32 48 256; do
  got=$("$prefix/bin/imgconv" --info "$prefix/share/icons/hicolor/${size}x$size/apps/tarvo-demo.png")
  echo "$got" | grep -q "\"width\":$size,\"height\":$size" || fail "the ${size}px icon is $got"
done

# A short recording among the installed data (the first 60 frames of the
# flythrough), for a benchmark run from elsewhere.
head -c $((60 * 24)) "$prefix/share/tarvo/Demo/flythrough.dem" >"$prefix/share/tarvo/Demo/short.dem"

# The installed tree as a system installs it: not writable by the user who
# runs the program. As root that user is nobody (root writes anywhere).
home="$out/home"
mkdir -p "$home/elsewhere"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  chmod 755 "$out" "$build/e2e" "$build"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod -R a-w "$prefix/share/tarvo"
fi
trap 'chmod -R u+w "$prefix" 2>/dev/null || true; tarvo_xvfb_stop || true' EXIT
status=0
(cd "$home/elsewhere" && env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/cache" \
  timeout 900 "${run_as[@]}" "$prefix/bin/tarvo-demo" --no-dialogs --frames 5 --screenshot shot.png) \
  >"$out/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed demo ended with $status: $(cat "$out/run.log")"
shot="$home/elsewhere/shot.png"
[ -s "$shot" ] || fail "no screenshot where it was asked for: $(cat "$out/run.log")"
mean=$(convert "$shot" -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.03) }' || fail "the screenshot is black (mean $mean)"
[ -s "$home/cache/tarvo/lightMap.dds" ] || fail "no light map in \$XDG_CACHE_HOME/tarvo: $(cat "$out/run.log")"
[ ! -e "$prefix/share/tarvo/Demo/lightMap.dds" ] || fail "the light map was written into the installed tree"
grep -q "cached in $home/cache/tarvo/lightMap.dds" "$out/run.log" || fail "the run does not say where the map went"

# --benchmark with the installed recording: found in the data folder, its
# frame times written where the user started it (the data folder is not
# writable).
status=0
(cd "$home/elsewhere" && env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/cache" \
  timeout 900 "${run_as[@]}" "$prefix/bin/tarvo-demo" --benchmark short.dem) >"$out/bench.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "--benchmark short.dem from elsewhere ended with $status: $(cat "$out/bench.log")"
[ "$(wc -l <"$home/elsewhere/short.dem.csv")" -ge 60 ] || fail "no frame times in the starting folder: $(cat "$out/bench.log")"
echo "install: ok (screenshot mean $mean)"
