#!/usr/bin/env bash
# The screenshot key in the running test window program: with Screenshot00.png and
# Screenshot02.png on the desktop, F9 saves Screenshot01.png, a PNG of the
# window's size that is not black; Escape then ends the program with 0.
# Usage: screenshot_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
# A display of its own: keys must reach this program only.
unset DISPLAY
. "$source/scripts/xvfb.sh"
work=$(mktemp -d)
pid=
# The trap replaces the one xvfb.sh set, so it stops the private Xvfb too.
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
  tarvo_xvfb_stop || true
}
trap cleanup EXIT
mkdir -p "$work/home/Desktop" "$work/data/Demo"
printf 'taken' > "$work/home/Desktop/Screenshot00.png"
printf 'taken' > "$work/home/Desktop/Screenshot02.png"

cd "$work/data/Demo"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  "$build/bin/testwindow" --no-dialogs >"$work/out.txt" 2>&1 &
pid=$!
# Keys are sent to the window itself, not to whatever has the focus.
# The window can be made again while the context is set up, and a key sent
# before that is lost: look the window up again and repeat F9 until the
# screenshot appears.
shot=$work/home/Desktop/Screenshot01.png
wid=
for _ in $(seq 1 30); do
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && xdotool key --window "$wid" F9 2>/dev/null || true
  for _ in $(seq 1 10); do
    [ -s "$shot" ] && break 2
    sleep 0.1
  done
done
[ -s "$shot" ] || { echo "no Screenshot01.png"; cat "$work/out.txt"; exit 1; }
# Escape, again to the window as it is now, until the program has ended.
for _ in $(seq 1 30); do
  kill -0 "$pid" 2>/dev/null || break
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && xdotool key --window "$wid" Escape 2>/dev/null || true
  timeout 1 tail --pid="$pid" -f /dev/null || true
done
kill -0 "$pid" 2>/dev/null && { echo "the program did not end"; exit 1; }
status=0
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
