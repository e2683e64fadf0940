#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it.
#   scripts/fuzz.sh NAME [SECONDS] [extra libFuzzer flags]
# The checked-in corpus fuzz/corpus/NAME seeds a working corpus under
# build/fuzz/corpus/NAME, which keeps growing between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1; seconds=${2:-60}; shift; shift || true
./scripts/install-deps.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_FUZZ=ON -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF >/dev/null
cmake --build build/fuzz --target "fuzz_$name" -- -j"$(nproc)" >/dev/null
work=build/fuzz/corpus/$name
mkdir -p "$work" "fuzz/corpus/$name"
cp -n "fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
mkdir -p build/fuzz/artifacts
build/fuzz/bin/"fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/"$name"- "$@" "$work"
