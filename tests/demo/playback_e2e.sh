#!/usr/bin/env bash
# Playback in the running test window program: --play with a 100-frame recording for
# 250 frames writes a demo.log of three "[Beginning of demo]" lines and 250
# frame times, every line ended by CR LF, and --screenshot saves the last
# frame. A recording without a whole frame is refused.
# Usage: playback_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
# A display of its own: keys must reach this program only.
unset DISPLAY
. "$source/scripts/xvfb.sh"
work=$(mktemp -d)
# The trap replaces the one xvfb.sh set, so it stops the private Xvfb too.
cleanup() {
  rm -rf "$work"
  tarvo_xvfb_stop || true
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/data/Demo"
cd "$work/data/Demo"
python3 -c "
import struct
open('flight.dem', 'wb').write(b''.join(struct.pack('<6f', i, -i, 2 * i, 0.01 * i, 0, 0) for i in range(100)))"
printf '12345678901234567890' > short.dem

run() { HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$build/bin/testwindow" --no-dialogs "$@"; }

run --play flight.dem --frames 250 --screenshot "$work/last.png" >"$work/out.txt" 2>&1 \
  || { echo "the program failed"; cat "$work/out.txt"; exit 1; }
[ "$(grep -c '^\[Beginning of demo\]'$'\r''$' demo.log)" -eq 3 ] || { echo "not three beginnings"; exit 1; }
[ "$(grep -c '^[0-9]*\.[0-9]\{6\}'$'\r''$' demo.log)" -eq 250 ] || { echo "not 250 frame times"; exit 1; }
[ "$(wc -l < demo.log)" -eq 253 ] || { echo "unexpected lines in demo.log"; exit 1; }
[ -s "$work/last.png" ] || { echo "no last-frame screenshot"; exit 1; }
"$build/bin/imgconv" --info "$work/last.png" | grep -q '"width": *800' || { echo "bad screenshot"; exit 1; }

status=0
run --play short.dem --frames 5 >"$work/out.txt" 2>&1 || status=$?
[ "$status" -ne 0 ] || { echo "a file without a whole frame was played"; exit 1; }
grep -q "Error playing demo '.*short.dem': the recording holds no whole frame" "$work/out.txt" ||
  { echo "no error reply with its reason"; cat "$work/out.txt"; exit 1; }
# Frames that are not numbers would draw nothing: refused like --benchmark does.
python3 -c "
import struct
open('nan.dem', 'wb').write(struct.pack('<6f', 0, 0, 0, 0, 0, 0) + struct.pack('<6f', 1, float('inf'), 0, 0, 0, 0))"
status=0
run --play nan.dem --frames 5 >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "a recording with an infinite value was played ($status)"; exit 1; }
grep -q "the recording is damaged: frame 1 holds a value that is not a finite number" "$work/out.txt" ||
  { echo "no reason for the infinite value"; cat "$work/out.txt"; exit 1; }
echo "ok"
