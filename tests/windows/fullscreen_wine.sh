#!/usr/bin/env bash
# The Windows test window under Wine, fullscreen with stored sizes that no
# display offers (100000 x 100000 at 1000 Hz, 0 x 0, 0xffffffff, and a mode
# larger than the screen): each start draws its frames within a minute into
# a window no larger than the screen (the size of the mode really set, or
# the windowed fallback after "Could not set display mode"), and the stored
# values are left as they were. Run by scripts/windows-tests.sh.
# Usage: fullscreen_wine.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/e2e/fullscreen
rm -rf "$out"
mkdir -p "$out"
program=$build/bin/testwindow.exe
key='HKCU\Software\Tarvo'
fail() { echo "fullscreen_wine: $*" >&2; exit 1; }
setting() {  # name: its value as an unsigned decimal number, empty when missing
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n && $2 == "REG_DWORD" { print $3 }' | while read -r hex; do echo $((hex)); done
}
read -r screenW screenH < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
cd "$out"

for size in 100000x100000 0x0 4294967295x4294967295 3840x2160; do
  w=${size%x*}
  h=${size#*x}
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  for pair in Fullscreen=1 Width=$w Height=$h RefreshRate=1000; do
    wine reg add "$key" /v "${pair%=*}" /t REG_DWORD /d "${pair#*=}" /f >/dev/null
  done
  shot=$out/$size.png
  status=0
  timeout 60 wine "$program" --no-dialogs --frames 10 --screenshot "$(winepath -w "$shot")" \
    >"$out/$size.txt" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$size: the program ended with $status: $(cat "$out/$size.txt")"
  [ -s "$shot" ] || fail "$size: no frame was drawn"
  read -r sw sh < <(identify -format '%w %h\n' "$shot")
  [ "$sw" -ge 320 ] && [ "$sh" -ge 240 ] && [ "$sw" -le "$screenW" ] && [ "$sh" -le "$screenH" ] ||
    fail "$size: the window's client area is ${sw}x$sh on a ${screenW}x$screenH screen"
  # Each value read once, so a failure shows what was read.
  storedW=$(setting Width) || true
  storedH=$(setting Height) || true
  [ "$storedW" = "$w" ] && [ "$storedH" = "$h" ] ||
    fail "$size: the stored size became ${storedW}x$storedH: $(wine reg query "$key" 2>&1 | tr -d '\r' | tr '\n' ' ')"
  echo "fullscreen_wine: $size gives ${sw}x$sh: $(tr -d '\r' <"$out/$size.txt" | head -n2 | tr '\n' ' ')"
done
wine reg delete "$key" /f >/dev/null 2>&1 || true
echo "fullscreen_wine: ok"
