#!/usr/bin/env bash
# SIGTERM and SIGINT end the program as they end any other: with status
# 128 + the signal's number and a line saying it was stopped, also during
# the first start's light volume computation (which then leaves no cache).
# Usage: signals_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"
out="$build/e2e/signals"
fail() { echo "signals: $*" >&2; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exit 1; }
rm -rf "$out"
mkdir -p "$out/home"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"

wait_for() {  # file text seconds
  for _ in $(seq 1 $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop_and_check() {  # signal number, what
  kill -s "$1" "$pid"
  local status=0
  timeout 60 tail --pid="$pid" -f /dev/null || fail "$2: did not end after SIG$1"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq "$3" ] || fail "$2: status $status after SIG$1, not $3: $(cat "$log")"
  grep -q "stopped by SIG$1" "$log" || fail "$2: no line saying it was stopped: $(cat "$log")"
}

# The test window while it runs its frames.
log="$out/testwindow.txt"
(cd "$out" && exec "$build/bin/testwindow" --no-dialogs --time-step 0.01) >"$log" 2>&1 &
pid=$!
# Its window is up once it has set its handlers (they come with the video
# start, before the window): a signal that arrived earlier would end it the
# default way, saying nothing, however slow the start was.
timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1 ||
  fail "the test window showed no window: $(cat "$log")"
kill -0 "$pid" 2>/dev/null || fail "the test window ended early: $(cat "$log")"
stop_and_check TERM "the test window" 143

# The demo's first start, while it computes the light volume map.
if [ -f "$build/data/Models/Room/Map.kgeo" ]; then
  tree="$out/data"
  cp -r "$build/data" "$tree"
  rm -f "$tree/assets.stamp" "$tree/Demo/lightMap.dds"
  log="$out/demo.txt"
  (cd "$tree/Demo" && exec "$build/bin/tarvo-demo" --no-dialogs) >"$log" 2>&1 &
  pid=$!
  wait_for "$log" Precomputing 120 || fail "the demo did not start computing: $(cat "$log")"
  stop_and_check INT "the first start" 130
  grep -q "not finished: the program was stopped" "$log" || fail "the computation's end says nothing: $(cat "$log")"
  [ -z "$(ls -A "$tree/Demo" | grep -E 'lightMap|^\.~')" ] || fail "a cache or temporary was left: $(ls -A "$tree/Demo")"
else
  echo "signals: no generated data; the demo's first start is left out"
fi
echo "signals: ok"
