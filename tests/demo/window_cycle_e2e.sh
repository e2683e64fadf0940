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
# A window is mapped (and found above) before the program has drawn into
# it, and under load the first frame can come seconds later: the screen is
# taken again until the area is lit, and only a screen still dark after
# `limit` seconds (a guard against a hang, far above any draw time) counts
# as black. Prints the last mean.
limit=60
wait_lit() {  # file WxH+X+Y
  local until=$((SECONDS + limit)) m
  while :; do
    import -window root "$1"
    m=$(mean "$1" "$2")
    if awk -v m="$m" 'BEGIN { exit !(m > 0.05) }' || [ "$SECONDS" -ge "$until" ]; then
      echo "$m"
      return
    fi
    sleep 0.1
  done
}
# The window named by pattern that is not the one named `old`: Alt+Enter
# makes a new window, and until the program has handled the key the old
# one is still there under its old name.
wait_new_window() {  # pattern old-name
  local until=$((SECONDS + limit)) w
  while [ "$SECONDS" -lt "$until" ]; do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" != "$2" ] && { echo "$w"; return; }
    done
    sleep 0.1
  done
}

cd "$build/data/Demo"
"$demo" --no-dialogs >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

wid=$(wait_window '^800x600$' "$limit") || true
[ -n "$wid" ] || fail "no window titled 800x600 appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,800,600" ] || fail "windowed at $X,$Y ${WIDTH}x$HEIGHT, not 0,0 800x600"
inside=$(wait_lit "$out/windowed.png" 800x600+0+0)
awk -v m="$inside" 'BEGIN { exit !(m > 0.05) }' || fail "the window is black (mean $inside)"

xdotool mousemove 400 300
sleep 0.2
xdotool key alt+Return
full=$(wait_new_window '^[0-9]+x[0-9]+$' 800x600)
[ -n "$full" ] || fail "Alt+Enter did not go fullscreen: no window of another size"
eval "$(xdotool getwindowgeometry --shell "$full")"
[ "$X,$Y" = "0,0" ] || fail "the fullscreen window is at $X,$Y"
corner=$(wait_lit "$out/fullscreen.png" "16x16+$((WIDTH - 16))+$((HEIGHT - 16))")
awk -v m="$corner" 'BEGIN { exit !(m > 0.05) }' || fail "the fullscreen frame does not reach its corner (mean $corner)"

xdotool key alt+Return
back=$(wait_window '^800x600$' "$limit") || true
[ -n "$back" ] || fail "Alt+Enter did not return to the 800x600 window"

xdotool mousemove 400 300 click 1
sleep 0.5
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the first Escape quit instead of releasing the mouse"
xdotool key Escape

until=$((SECONDS + limit))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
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
