#!/usr/bin/env bash
# Installs what is missing, builds, makes the data and runs the demo in its
# data folder. Arguments go to the program (try ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -- -j"$(nproc)"
root=$PWD
cd build/release/data/Demo
exec "$root/build/release/bin/tarvo-demo" "$@"
