#!/usr/bin/env bash
# Packs the Linux program the way the Windows zip is packed: one folder
# Tarvo/ holding the data tree with the program in Tarvo/Demo (beside the
# shaders it reads), the tools in Tarvo/tools, the icon and a README.
# Unpacked anywhere, Tarvo/Demo/tarvo-demo runs from any working folder.
# Usage: scripts/build-linux-package.sh [--no-build] [BUILD_DIR [OUT_DIR]]
#   --no-build: pack the build as it is (the end-to-end test: a test must
#               not rebuild the tree the tests running beside it use)
#   BUILD_DIR:  a native build (default build/release, made when missing)
#   OUT_DIR:    where Tarvo-linux-x64.tar.gz goes (default build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
build_first=1
if [ "${1:-}" = "--no-build" ]; then
  build_first=0
  shift
fi
build=${1:-build/release}
out=${2:-build/linux}
if [ "$build_first" -eq 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    ./scripts/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --target tarvo-demo imgconv kgeoinfo data icons -- -j"$(nproc)" >/dev/null
fi

mkdir -p "$out"
package=$(mktemp -d "$out/package.XXXXXX")
trap 'rm -rf "$package"' EXIT
mkdir -p "$package/Tarvo/tools"
cp -r "$build/data/." "$package/Tarvo/"
# What runs leave in the build's data tree does not ship.
rm -f "$package/Tarvo/assets.stamp" "$package/Tarvo/Demo/lightMap.dds" "$package/Tarvo/Demo/"*.log \
  "$package/Tarvo/Demo/"*.csv
find "$package/Tarvo" -name '.~*' -delete
install -m 755 "$build/bin/tarvo-demo" "$package/Tarvo/Demo/"
for tool in imgconv kgeoinfo; do
  install -m 755 "$build/bin/$tool" "$package/Tarvo/tools/"
done
cp "$build/icons/tarvo-demo-256.png" "$package/Tarvo/tarvo-demo.png"
cp docs/linux-package-readme.txt "$package/Tarvo/README.txt"
chmod -R u+rwX,go+rX,go-w "$package/Tarvo"
tarball=$out/Tarvo-linux-x64.tar.gz
tar -C "$package" --owner=0 --group=0 --numeric-owner --sort=name -czf "$tarball.part" Tarvo
mv "$tarball.part" "$tarball"
echo "build-linux-package: $tarball"
