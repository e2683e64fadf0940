#!/usr/bin/env bash
# The screenshot key in the running program: with Screenshot00.png and
# Screenshot02.png on the desktop, F9 saves Screenshot01.png, a PNG of the
# window's size that is not black; Escape then ends the program with 0.
# Usage: screenshot_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
. "$source/scripts/xvfb.sh"
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/Desktop" "$work/data/Demo"
printf 'taken' > "$work/home/Desktop/Screenshot00.png"
printf 'taken' > "$work/home/Desktop/Screenshot02.png"

cd "$work/data/Demo"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  "$build/bin/tarvo-demo" --no-dialogs >"$work/out.txt" 2>&1 &
pid=$!
# Keys go to our window only (other tests may have windows on the display).
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
sleep 0.5
xdotool key --window "$wid" F9
shot=$work/home/Desktop/Screenshot01.png
for _ in $(seq 1 100); do
  [ -s "$shot" ] && break
  sleep 0.1
done
[ -s "$shot" ] || { echo "no Screenshot01.png"; cat "$work/out.txt"; exit 1; }
xdotool key --window "$wid" Escape
status=0
timeout 20 tail --pid="$pid" -f /dev/null || { echo "the program did not end"; exit 1; }
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "exit code $status"; cat "$work/out.txt"; exit 1; }

[ "$(cat "$work/home/Desktop/Screenshot00.png")" = taken ] || { echo "Screenshot00.png was overwritten"; exit 1; }
[ "$(cat "$work/home/Desktop/Screenshot02.png")" = taken ] || { echo "Screenshot02.png was overwritten"; exit 1; }
info=$("$build/bin/imgconv" --info "$shot")
echo "$info"
echo "$info" | grep -q '"width": *800' || { echo "not 800 pixels wide"; exit 1; }
echo "$info" | grep -q '"height": *600' || { echo "not 600 pixels high"; exit 1; }
# Not black: the program clears to a colour whose channels stay above 0.1.
"$build/bin/imgconv" "$shot" "$work/shot.bmp"
mean=$(python3 -c "
import struct, sys
d = open(sys.argv[1], 'rb').read()
pixels = d[struct.unpack('<I', d[10:14])[0]:]
print(sum(pixels) // len(pixels))" "$work/shot.bmp")
[ "$mean" -gt 20 ] || { echo "the screenshot is black (mean $mean)"; exit 1; }
mkdir -p "$build/artefacts" && cp "$shot" "$build/artefacts/screenshot_e2e.png"
echo "ok"
