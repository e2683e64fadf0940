#!/usr/bin/env bash
# Stored window rectangles the display cannot show: the test window program opens a
# window that fits the display (1280x1024 here), runs, ends with 0 and saves
# the rectangle the window really got, so the next start works as well.
# Usage: window_placement_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"

out="$build/e2e/window_placement"
rm -rf "$out"
demo="$build/bin/testwindow"
fail() { echo "window_placement: $*" >&2; exit 1; }
value() { sed -n "s/^$1=//p" "$settings"; }

cd "$build/data/Demo"
for rectangle in "0 0 100000 100000" "-2147483648 -2147483648 2147483647 2147483647"; do
  read -r left top right bottom <<<"$rectangle"
  rm -rf "$out/config"
  mkdir -p "$out/config/Tarvo"
  export XDG_CONFIG_HOME="$out/config"
  settings="$XDG_CONFIG_HOME/Tarvo/settings"
  printf 'WindowedLeft=%s\nWindowedTop=%s\nWindowedRight=%s\nWindowedBottom=%s\n' \
    "$left" "$top" "$right" "$bottom" >"$settings"
  for run in first second; do
    status=0
    timeout 120 "$demo" --no-dialogs --frames 3 >"$out/stdout.txt" 2>"$out/stderr.txt" || status=$?
    [ "$status" -eq 0 ] || fail "$rectangle, $run run: exit status $status: $(cat "$out/stderr.txt")"
    l=$(value WindowedLeft) t=$(value WindowedTop) r=$(value WindowedRight) b=$(value WindowedBottom)
    [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le 1280 ] && [ "$b" -le 1024 ] && [ "$r" -gt "$l" ] &&
      [ "$b" -gt "$t" ] || fail "$rectangle, $run run: saved $l $t $r $b, not a rectangle on the display"
  done
done
echo "window_placement: ok"
