#!/usr/bin/env bash
# Installs what is missing, builds a normal and a sanitizer build, and runs
# every test in both (unit, gl, e2e and the fuzz-corpus replays); then the
# Windows leg: the cross build and its tests under Wine on the same display.
# --no-windows leaves the Windows leg out (a quicker local run).
# Other arguments go to ctest, e.g. ./test.sh -L unit or ./test.sh -R Tokenizer
set -euo pipefail
cd "$(dirname "$0")"
windows=1
ctest_args=()
for arg in "$@"; do
  if [ "$arg" = "--no-windows" ]; then windows=0; else ctest_args+=("$arg"); fi
done
./scripts/install-deps.sh
jobs=$(nproc)

configure_and_build() {  # folder, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -- -j"$jobs"
}

start=$(date +%s)
# Warnings are errors here, as in CI.
configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_WERROR=ON
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF -DTARVO_WERROR=ON
# The Linux tarball, build/linux/Tarvo-linux-x64.tar.gz (the e2e test
# tests/packaging/linux_package_e2e.sh unpacks and runs one of its own).
./scripts/build-linux-package.sh build/release build/linux
echo "test.sh: built in $(( $(date +%s) - start ))s"

. scripts/xvfb.sh
# intercept_tls_get_addr=0: this compiler's sanitizer runtime takes a
# dynamic TLS block that malloc happened to place 16 bytes into a page for
# an old C library's block and reads the two words before it (the
# allocator's own chunk header) as the block's start and size; the leak
# checker then scans that made-up range at exit and dies ("Tracer caught
# signal 11"). The GL driver's libraries get dynamic TLS blocks from malloc
# on every thread that draws, so whether a run hits it depends only on
# where its allocations land. The project has no thread-local data of its
# own for the leak checker to miss.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for dir in build/release build/asan; do
  echo "test.sh: running the tests of $dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 ${ctest_args[@]+"${ctest_args[@]}"} || status=1
done
if [ "$windows" -eq 1 ]; then
  leg=$(date +%s)
  echo "test.sh: the Windows leg (./test.sh --no-windows skips it)"
  if ./scripts/build-windows.sh && ./scripts/windows-tests.sh build/windows; then :; else status=1; fi
  echo "test.sh: the Windows leg took $(( $(date +%s) - leg ))s"
fi
echo "test.sh: finished in $(( $(date +%s) - start ))s"
exit $status
