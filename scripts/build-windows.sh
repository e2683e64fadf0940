#!/usr/bin/env bash
# Builds the Windows program, its tools and its test programs as static
# 64-bit .exe files with mingw-w64, and packs build/windows/Tarvo-windows-x64.zip
# (the program in its data tree, the tools, a short README).
#
# zlib, libpng, libjpeg and GoogleTest for Windows come from Debian's
# sources, built once into ~/.cache/tarvo (scripts/windows-libs.sh). The
# data files are the same bytes on every system: the build machine's own
# assetgen makes them (in build/release, the normal build of test.sh).
# Extra arguments go to CMake's configuration of build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
build=build/windows

# The data tree and the program's icon from the build machine's assetgen.
if [ ! -f build/release/CMakeCache.txt ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/release --target data icons -- -j"$jobs" >/dev/null

prefix=$(./scripts/windows-libs.sh | tail -n1)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=OFF -DTARVO_WERROR=ON \
  -DTARVO_ICON_DIR="$PWD/build/release/icons" "$@" >/dev/null
cmake --build "$build" -- -j"$jobs"

rm -rf "$build/data"
cp -r build/release/data "$build/data"
rm -f "$build/data/assets.stamp"

# The package: Tarvo/Demo is the program's working folder, beside the
# Models and Textures it reads; the tools sit in Tarvo/tools.
package=$build/package
rm -rf "$package"
mkdir -p "$package/Tarvo/tools"
cp -r "$build/data/." "$package/Tarvo/"
rm -f "$package/Tarvo/Demo/lightMap.dds" "$package/Tarvo/Demo/demo.log"
cp "$build/bin/tarvo-demo.exe" "$package/Tarvo/Demo/"
for tool in imgconv kgeoinfo; do
  [ -f "$build/bin/$tool.exe" ] && cp "$build/bin/$tool.exe" "$package/Tarvo/tools/"
done
sed 's/$/\r/' docs/windows-package-readme.txt >"$package/Tarvo/README.txt"
rm -f "$build/Tarvo-windows-x64.zip"
(cd "$package" && zip -qr -X ../Tarvo-windows-x64.zip Tarvo)
echo "build-windows: $build/Tarvo-windows-x64.zip"
