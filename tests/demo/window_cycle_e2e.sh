#!/usr/bin/env bash
# The test window program under Xvfb, driven like a person would: it opens windowed at
# 800x600, Alt+Enter goes fullscreen and back, a click captures the mouse,
# Escape releases it and a second Escape quits. Then the settings file must
# hold the eleven values, and the program must have ended with 0.
# Usage: window_cycle_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
# A display of its own: keys and clicks must reach this program only.
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"

out="$build/e2e/window_cycle"
rm -rf "$out"
mkdir -p "$out/config"
export XDG_CONFIG_HOME="$out/config"
demo="$build/bin/testwindow"
fail() { echo "window_cycle: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# The mean brightness of a screen area (0..1) from a screenshot of it.
mean() {  # file WxH+X+Y
  convert "$1" -crop "$2" +repage -format '%[fx:mean]' info:
}
wait_window() {  # title pattern, seconds
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}

cd "$build/data/Demo"
"$demo" --no-dialogs >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

wid=$(wait_window '^800x600$' 20) || true
[ -n "$wid" ] || fail "no window titled 800x600 appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,800,600" ] || fail "windowed at $X,$Y ${WIDTH}x$HEIGHT, not 0,0 800x600"
sleep 0.5
import -window root "$out/windowed.png"
inside=$(mean "$out/windowed.png" 800x600+0+0)
awk -v m="$inside" 'BEGIN { exit !(m > 0.05) }' || fail "the window is black (mean $inside)"

xdotool mousemove 400 300
sleep 0.2
xdotool key alt+Return
sleep 1
full=$(wait_window '^[0-9]+x[0-9]+$' 20) || true
[ -n "$full" ] || fail "no window after Alt+Enter"
name=$(xdotool getwindowname "$full")
[ "$name" != "800x600" ] || fail "Alt+Enter did not go fullscreen"
eval "$(xdotool getwindowgeometry --shell "$full")"
[ "$X,$Y" = "0,0" ] || fail "the fullscreen window is at $X,$Y"
sleep 0.5
import -window root "$out/fullscreen.png"
corner=$(mean "$out/fullscreen.png" "16x16+$((WIDTH - 16))+$((HEIGHT - 16))")
awk -v m="$corner" 'BEGIN { exit !(m > 0.05) }' || fail "the fullscreen frame does not reach its corner (mean $corner)"

xdotool key alt+Return
sleep 1
back=$(wait_window '^800x600$' 20) || true
[ -n "$back" ] || fail "Alt+Enter did not return to the 800x600 window"

xdotool mousemove 400 300 click 1
sleep 0.5
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the first Escape quit instead of releasing the mouse"
xdotool key Escape

for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the second Escape did not quit"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$out/stderr.txt")"

settings="$XDG_CONFIG_HOME/Tarvo/settings"
[ -f "$settings" ] || fail "no settings file at $settings"
for expected in MouseSpeed=5 InvertMouse=1 ShowFPS=1 WindowedLeft=0 WindowedRight=800 WindowedTop=0 \
                WindowedBottom=600 Fullscreen=0 Width=1024 Height=768 RefreshRate=85; do
  grep -qx "$expected" "$settings" || fail "settings lack $expected: $(tr '\n' ' ' < "$settings")"
done
[ "$(wc -l < "$settings")" -eq 11 ] || fail "settings hold more than the eleven values"
ls -A "$XDG_CONFIG_HOME/Tarvo" | grep -qv '^settings$' && fail "a temporary file was left beside the settings"
echo "window_cycle: ok (screenshots in $out)"
