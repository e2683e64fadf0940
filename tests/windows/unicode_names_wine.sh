#!/usr/bin/env bash
# Names outside the ANSI code page reach the Windows programs whole: in a
# data tree inside a folder named デモ フォルダ, --screenshot to an absolute
# path there, --play 飛行.dem, --screenshot 画面.png (relative), and
# imgconv.exe --info on 粒子.png all work; F9 with the Desktop folder
# named デスクトップ saves Screenshot00.png there.
# Run by scripts/windows-tests.sh, which has Wine ready.
# Usage: unicode_names_wine.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# Wine turns the command line into UTF-16 by the locale's character set.
export LC_ALL=C.UTF-8
build=$(cd "$1" && pwd)
out=$build/e2e/unicode
rm -rf "$out"
pid=
fail() { echo "unicode_names_wine: $*" >&2; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }
[ -d "$build/data/Demo" ] || { echo "unicode_names_wine: no data tree in $build"; exit 1; }
tree="$out/デモ フォルダ"
mkdir -p "$tree"
cp -r "$build/data/." "$tree/"
rm -f "$tree/assets.stamp"
cp "$build/bin/tarvo-demo.exe" "$build/bin/imgconv.exe" "$tree/Demo/"
# A light map from an earlier run saves the computation (the name is ASCII).
[ -f "$build/e2e/packaging/Tarvo/Demo/lightMap.dds" ] && cp "$build/e2e/packaging/Tarvo/Demo/lightMap.dds" "$tree/Demo/"
cp "$tree/Demo/flythrough.dem" "$tree/Demo/飛行.dem"
mkdir -p "$tree/Demo/bs"
cp "$tree/Textures/Particle.png" "$tree/Demo/bs/粒子.png"
cd "$tree/Demo"

not_black() {  # png
  local max
  max=$(identify -format '%[fx:maxima]' "$1")
  awk -v m="$max" 'BEGIN { exit !(m > 0) }'
}

# An absolute screenshot path in the Japanese folder.
abs="$(winepath -w "$tree")\\abs_shot.png"
wine tarvo-demo.exe --no-dialogs --frames 5 --screenshot "$abs" >"$out/abs.txt" 2>&1 ||
  fail "--screenshot to '$abs' failed (status $?): $(cat "$out/abs.txt")"
[ -s "$tree/abs_shot.png" ] && not_black "$tree/abs_shot.png" || fail "no picture at $tree/abs_shot.png"

# A recording and a relative screenshot with Japanese names.
wine tarvo-demo.exe --no-dialogs --play 飛行.dem --frames 5 --screenshot 画面.png >"$out/play.txt" 2>&1 ||
  fail "--play 飛行.dem --screenshot 画面.png failed (status $?): $(cat "$out/play.txt")"
[ -s "$tree/Demo/画面.png" ] && not_black "$tree/Demo/画面.png" || fail "no 画面.png: $(ls "$tree/Demo")"

# The tool, on a picture with a Japanese name.
info=$(wine imgconv.exe --info 'bs\粒子.png' 2>&1 | tr -d '\r') || fail "imgconv --info 'bs\\粒子.png' failed: $info"
echo "$info" | grep -q '"width":128' || fail "imgconv --info 'bs\\粒子.png' says: $info"

# F9 with the Desktop folder named デスクトップ.
shell='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
old=$(wine reg query "$shell" /v Desktop 2>/dev/null | tr -d '\r' | awk '$1 == "Desktop" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }')
restore() {
  if [ -n "$old" ]; then
    wine reg add "$shell" /v Desktop /t REG_EXPAND_SZ /d "$old" /f >/dev/null 2>&1 || true
  else
    wine reg delete "$shell" /v Desktop /f >/dev/null 2>&1 || true
  fi
}
trap restore EXIT
desktop_unix="$out/デスクトップ"
mkdir -p "$desktop_unix"
wine reg add "$shell" /v Desktop /t REG_EXPAND_SZ /d "$(winepath -w "$desktop_unix")" /f >/dev/null
wine tarvo-demo.exe --no-dialogs >"$out/f9.txt" 2>&1 &
pid=$!
shot="$desktop_unix/Screenshot00.png"
for _ in $(seq 1 60); do
  wid=$(xdotool search --onlyvisible --name '^[0-9]+x[0-9]+$' 2>/dev/null | head -n1 || true)
  if [ -n "$wid" ]; then
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key F9 2>/dev/null || true
  fi
  for _ in $(seq 1 5); do
    [ -s "$shot" ] && break 2
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$out/f9.txt")"
done
[ -s "$shot" ] || fail "F9 saved nothing in $desktop_unix: $(ls "$desktop_unix")"
for _ in $(seq 1 20); do
  kill -0 "$pid" 2>/dev/null || break
  wid=$(xdotool search --onlyvisible --name '^[0-9]+x[0-9]+$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && { xdotool windowfocus "$wid" 2>/dev/null || true; xdotool key Escape 2>/dev/null || true; }
  timeout 1 tail --pid="$pid" -f /dev/null || true
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
wait "$pid" || fail "the program ended with an error: $(cat "$out/f9.txt")"
pid=
not_black "$shot" || fail "the F9 picture is black"
echo "unicode_names_wine: ok"
