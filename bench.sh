#!/usr/bin/env bash
# Builds and runs every benchmark under bench/ (never part of test.sh).
#   ./bench.sh [name-filter] [Google Benchmark flags]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Embree 3 is only the light volume benchmark's yardstick, not a dependency
# of the program or its tests.
if ! dpkg-query -W -f='${Status}' libembree-dev 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends libembree-dev >/dev/null
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -- -j"$(nproc)"
filter=${1:-}; shift || true
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" "$@"
done
