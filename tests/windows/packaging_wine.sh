#!/usr/bin/env bash
# The Windows package as a user meets it. tarvo-demo.exe is a GUI program
# (PE subsystem 2) carrying its icon as resource 101 and a manifest that
# declares it DPI-aware; the tools stay console programs (subsystem 3).
# Started from a console, the GUI program still prints --help there.
# Started as Explorer starts it (`start /wait`), one window appears (no
# console window beside it), with the flame icon, and Escape ends it.
# Unpacked and started from the folder above it, it finds its data beside
# itself. With the display at 192 DPI its client area is still the size its
# settings say (the system does not stretch it).
# Run by scripts/windows-tests.sh, which has Wine ready.
# Usage: packaging_wine.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/e2e/packaging
rm -rf "$out"
mkdir -p "$out"
pid=
fail() { echo "packaging_wine: $*" >&2; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }
objdump=x86_64-w64-mingw32-objdump

# The subsystems.
subsystem() { "$objdump" -p "$1" | awk '$1 == "Subsystem" { print $2 + 0 }'; }
[ "$(subsystem "$build/bin/tarvo-demo.exe")" = 2 ] || fail "tarvo-demo.exe is not a GUI program: $("$objdump" -p "$build/bin/tarvo-demo.exe" | grep Subsystem)"
for tool in imgconv kgeoinfo; do
  [ "$(subsystem "$build/bin/$tool.exe")" = 3 ] || fail "$tool.exe is not a console program"
done

# The resources, as type:name pairs of the resource directory: the icon
# group 101 (type 14) and the manifest 1 (type 24).
resources=$("$objdump" -p "$build/bin/tarvo-demo.exe" | sed -n '/The .rsrc Resource Directory/,/Resources start/p' |
  awk '{ id = $4; sub(/,$/, "", id) } /^[0-9a-f]+   Entry: ID: / { type = id } /^[0-9a-f]+     Entry: ID: / { print type ":" id }')
echo "$resources" | grep -qx '0x00000e:0x000065' || fail "no icon group 101 among the resources: $resources"
echo "$resources" | grep -qx '0x000018:0x000001' || fail "no manifest among the resources: $resources"
grep -qa 'PerMonitorV2' "$build/bin/tarvo-demo.exe" || fail "the manifest does not declare per-monitor DPI awareness"

# From a console, --help and --version print there.
help=$(cd "$out" && timeout 60 wine cmd /c "$(winepath -w "$build/bin/tarvo-demo.exe") --help" 2>&1 | tr -d '\r')
echo "$help" | grep -q -- '--benchmark' || fail "--help from a console printed: $help"

# The unpacked zip, started from the folder above Tarvo as Explorer starts
# a program: one window, the icon, the scene.
(cd "$out" && unzip -q "$build/Tarvo-windows-x64.zip")
key='HKCU\Software\Tarvo'
wine reg delete "$key" /f >/dev/null 2>&1 || true
visible() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort -u; }
before=$(visible || true)
(cd "$out" && wine start /wait 'Tarvo\Demo\tarvo-demo.exe' --no-dialogs >"$out/start.txt" 2>&1) &
pid=$!
wid=
for _ in $(seq 1 150); do
  wid=$(xdotool search --onlyvisible --name '^[0-9]+x[0-9]+$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$out/start.txt")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window appeared"
sleep 1
new=$(comm -13 <(echo "$before") <(visible || true))
count=$(echo "$new" | grep -c . || true)
names=$(for w in $new; do xdotool getwindowname "$w" 2>/dev/null; done | tr '\n' '|')
[ "$count" -eq 1 ] || fail "$count new windows, not one: $names"
import -window "$wid" "$out/window.png"
mean=$(convert "$out/window.png" -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || fail "the window is black (mean $mean): $(cat "$out/start.txt")"
# The window's icon as the X server has it (_NET_WM_ICON: width, height,
# then ARGB pixels): the flame's orange must be in it.
icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON 2>/dev/null || true)
echo "$icon" | tr -d ' ' | cut -d= -f2 | tr ',' '\n' | awk '
  NR > 0 && $1 > 65536 { a = int($1 / 16777216); r = int($1 / 65536) % 256; g = int($1 / 256) % 256; b = $1 % 256
    if (a > 200 && r > 200 && g > 40 && g < 170 && b < 80) orange++ }
  END { exit !(orange > 20) }' || fail "the window's icon has no flame in it: $(echo "$icon" | cut -c1-200)"
for _ in $(seq 1 20); do
  kill -0 "$pid" 2>/dev/null || break
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
  timeout 1 tail --pid="$pid" -f /dev/null || true
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
wait "$pid" || fail "the program ended with an error: $(cat "$out/start.txt")"
pid=

# 192 DPI: the client area is what the stored rectangle says, as at 96 DPI.
dpi_key='HKCU\Control Panel\Desktop'
wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null
trap 'wine reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || true' EXIT
wine reg add "$key" /v WindowedRight /t REG_DWORD /d 640 /f >/dev/null
wine reg add "$key" /v WindowedBottom /t REG_DWORD /d 480 /f >/dev/null
shot=$out/dpi.png
(cd "$out" && wine 'Tarvo\Demo\tarvo-demo.exe' --no-dialogs --frames 10 --screenshot "$(winepath -w "$shot")") \
  >"$out/dpi.txt" 2>&1 || fail "the run at 192 DPI failed: $(cat "$out/dpi.txt")"
read -r w h < <(identify -format '%w %h\n' "$shot")
[ "$w" -le 640 ] && [ "$w" -gt 600 ] && [ "$h" -le 480 ] && [ "$h" -gt 420 ] ||
  fail "at 192 DPI the client area is ${w}x$h, not that of a 640x480 window"
[ -s "$out/Tarvo/Demo/lightMap.dds" ] || fail "no lightMap.dds beside the program after a whole run"
echo "packaging_wine: ok"
