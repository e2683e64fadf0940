#!/usr/bin/env bash
# --benchmark in the running program: a 120-frame recording made here is
# played once through; the statistics name every figure, FILE.csv holds a
# header and one row per frame (written whole, no temporary left), the
# playback's demo.log shows one pass, and the
# exit status is 0. Missing, cut-short and non-numeric recordings and a
# benchmark mixed with --play or --frames are refused with a message and a
# non-zero status, and write no CSV. The generated data's flythrough.dem,
# when it is there, is a recording the benchmark takes.
# Usage: benchmark_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$2
unset DISPLAY
. "$source/scripts/xvfb.sh"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  tarvo_xvfb_stop || true
}
trap cleanup EXIT
fail() { echo "benchmark: $*" >&2; exit 1; }
mkdir -p "$work/home" "$work/run"
cd "$work/run"
python3 -c "
import struct
frames = [struct.pack('<6f', 4 * i, 0, -2 * i, 0, 0.02 * i, 0) for i in range(120)]
open('flight.dem', 'wb').write(b''.join(frames))
open('cut.dem', 'wb').write(b''.join(frames[:3]) + b'12345')
open('nan.dem', 'wb').write(frames[0] + struct.pack('<6f', 0, float('nan'), 0, 0, 0, 0))"

run() { HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$build/bin/testwindow" --no-dialogs "$@"; }

run --benchmark flight.dem >out.txt 2>err.txt || fail "the run failed: $(cat err.txt)"
for line in "frames: 120" "mean: " "median: " "p99: " "min: " "max: " "mean fps: " "start-up: "; do
  grep -q "^$line" out.txt || fail "no '$line' line: $(cat out.txt)"
done
[ "$(head -1 flight.dem.csv)" = "frame,ms" ] || fail "no CSV header"
[ "$(wc -l < flight.dem.csv)" -eq 121 ] || fail "not 120 rows: $(wc -l < flight.dem.csv)"
awk -F, 'NR > 1 && (NF != 2 || $1 != NR - 2 || $2 !~ /^[0-9]+\.[0-9]+$/ || $2 <= 0) { bad = 1 } END { exit bad }' \
  flight.dem.csv || fail "a bad row in flight.dem.csv"
# The statistics are those of the rows.
python3 - <<'PY' || fail "the printed mean is not the CSV's"
import csv
rows = [float(r['ms']) for r in csv.DictReader(open('flight.dem.csv'))]
mean = float([l for l in open('out.txt') if l.startswith('mean: ')][0].split()[1])
assert abs(mean - sum(rows) / len(rows)) < 0.01, (mean, sum(rows) / len(rows))
PY
# One pass: the playback's log begins once and holds a time per frame.
[ "$(grep -c '^\[Beginning of demo\]'$'\r''$' demo.log)" -eq 1 ] || fail "not one pass in demo.log"
[ "$(wc -l < demo.log)" -eq 121 ] || fail "demo.log does not hold 120 frame times"
ls -A | grep -q '\.tmp' && fail "a temporary file was left: $(ls -A)"

refused() {
  local what=$1; shift
  local status=0
  run "$@" >out.txt 2>err.txt || status=$?
  [ "$status" -ne 0 ] || fail "$what: exit status 0"
  [ -s err.txt ] || fail "$what: no message"
  return 0
}
refused "missing" --benchmark none.dem
grep -q "none.dem" err.txt || fail "the message does not name the file: $(cat err.txt)"
refused "cut short" --benchmark cut.dem
grep -q "damaged" err.txt || fail "no 'damaged' for a cut recording: $(cat err.txt)"
refused "NaN" --benchmark nan.dem
refused "with --frames" --benchmark flight.dem --frames 3
refused "with --play" --benchmark flight.dem --play flight.dem
[ ! -e cut.dem.csv ] && [ ! -e nan.dem.csv ] && [ ! -e none.dem.csv ] || fail "a refused recording left a CSV"
# A CSV place that cannot be written fails before the run, not after it.
cp flight.dem placed.dem
mkdir placed.dem.csv
start=$(date +%s)
refused "an unwritable CSV" --benchmark placed.dem
grep -q "placed.dem.csv' is a folder" err.txt || fail "no reason for the CSV: $(cat err.txt)"
[ ! -s out.txt ] || fail "the benchmark ran although its CSV cannot be written: $(cat out.txt)"
rmdir placed.dem.csv
# A FIFO at the recording's name is refused at once, with the reason, by
# --benchmark and by --play alike (no reader may wait for a writer).
mkfifo fifo.dem
for args in "--benchmark fifo.dem" "--play fifo.dem --frames 3"; do
  status=0
  # shellcheck disable=SC2086
  timeout 20 "$build/bin/testwindow" --no-dialogs $args >out.txt 2>err.txt || status=$?
  [ "$status" -ne 124 ] || fail "$args: hangs on the FIFO"
  [ "$status" -ne 0 ] || fail "$args: exit status 0"
  grep -q "fifo.dem.*is not a regular file" err.txt || fail "$args: no reason: $(cat err.txt)"
done
[ $(( $(date +%s) - start )) -lt 20 ] || fail "the refusals took $(( $(date +%s) - start )) s"

flythrough=$build/data/Demo/flythrough.dem
if [ -f "$flythrough" ]; then
  cp "$flythrough" .
  run --benchmark flythrough.dem >out.txt 2>err.txt || fail "flythrough.dem is not a recording: $(cat err.txt)"
  frames=$(sed -n 's/^frames: //p' out.txt)
  [ "$frames" -ge 600 ] || fail "flythrough.dem has only $frames frames"
else
  echo "benchmark: no generated flythrough.dem yet; its check is left out"
fi
echo "benchmark: ok"
