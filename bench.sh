#!/usr/bin/env bash
# Builds and runs every benchmark under bench/ (never part of test.sh).
#   ./bench.sh [name-filter] [Google Benchmark flags]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -- -j"$(nproc)"
filter=${1:-}; shift || true
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" "$@"
done
