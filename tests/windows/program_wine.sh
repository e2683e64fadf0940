#!/usr/bin/env bash
# The Windows program under Wine, on the test display: it opens a bordered
# window at the outer rectangle 0,0 800x600 titled with its client size,
# draws frames, quits on Escape with 0 and writes its eleven settings to
# the registry under the current user; a second start reads them back (a
# smaller window), and --frames with --screenshot saves a picture that is
# not black. Run by scripts/windows-tests.sh, which has Wine ready.
# Usage: program_wine.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/e2e/program
rm -rf "$out"
mkdir -p "$out"
demo=$build/bin/tarvo-demo.exe
key='HKCU\Software\Tarvo'
pid=
fail() { echo "program_wine: $*" >&2; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }
setting() {  # name: its value as a decimal number, empty when missing
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n && $2 == "REG_DWORD" { print $3 }' | while read -r hex; do echo $((hex)); done
}

wine reg delete "$key" /f >/dev/null 2>&1 || true
# The data tree when the build has one (the program reads ../Models and
# ../Textures from its working folder), else an empty working folder.
work=$build/data/Demo
[ -d "$work" ] || { work=$out/Demo; mkdir -p "$work"; }
cd "$work"

# First start: windowed at the defaults.
wine "$demo" --no-dialogs >"$out/first.txt" 2>&1 &
pid=$!
wid=
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --name '^[0-9]+x[0-9]+$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$out/first.txt")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled with its size appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,800,600" ] || fail "the window is at $X,$Y ${WIDTH}x$HEIGHT, not 0,0 800x600"
title=$(xdotool getwindowname "$wid")
cw=${title%x*}
ch=${title#*x}
[ "$cw" -gt 700 ] && [ "$cw" -le 800 ] && [ "$ch" -gt 500 ] && [ "$ch" -lt 600 ] ||
  fail "title '$title' is not the client size of an 800x600 bordered window"
sleep 0.5
import -window "$wid" "$out/window.png"
mean=$(convert "$out/window.png" -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || fail "the window is black (mean $mean)"

# Escape, to the window as it is now, until the program has ended.
for _ in $(seq 1 20); do
  kill -0 "$pid" 2>/dev/null || break
  wid=$(xdotool search --onlyvisible --name '^[0-9]+x[0-9]+$' 2>/dev/null | head -n1 || true)
  if [ -n "$wid" ]; then
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key Escape 2>/dev/null || true
  fi
  timeout 1 tail --pid="$pid" -f /dev/null || true
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with $status: $(cat "$out/first.txt")"

# The eleven settings, as REG_DWORD values under the current user.
expected="MouseSpeed=5 InvertMouse=1 ShowFPS=1 WindowedLeft=0 WindowedRight=800 WindowedTop=0 WindowedBottom=600 Fullscreen=0 Width=1024 Height=768 RefreshRate=85"
for pair in $expected; do
  got=$(setting "${pair%=*}")
  [ "$got" = "${pair#*=}" ] || fail "${pair%=*} is '$got' in the registry, not ${pair#*=}"
done
[ "$(wine reg query "$key" | tr -d '\r' | grep -c REG_DWORD)" -eq 11 ] || fail "not eleven values: $(wine reg query "$key")"

# Second start: a smaller window from the registry, frames, a screenshot.
wine reg add "$key" /v WindowedRight /t REG_DWORD /d 500 /f >/dev/null
wine reg add "$key" /v WindowedBottom /t REG_DWORD /d 400 /f >/dev/null
shot=$out/last.png
wine "$demo" --no-dialogs --frames 20 --screenshot "$(winepath -w "$shot")" >"$out/second.txt" 2>&1 ||
  fail "the second start failed: $(cat "$out/second.txt")"
[ -s "$shot" ] || fail "no screenshot"
read -r w h max < <(identify -format '%w %h %[fx:maxima]\n' "$shot")
[ "$w" -le 500 ] && [ "$w" -gt 400 ] && [ "$h" -le 400 ] && [ "$h" -gt 300 ] ||
  fail "the second window's client area is ${w}x$h: the stored rectangle was not read"
awk -v m="$max" 'BEGIN { exit !(m > 0) }' || fail "the screenshot is black"
[ "$(setting WindowedRight)" = 500 ] || fail "the stored value was rewritten"
echo "program_wine: ok"
