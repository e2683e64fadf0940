#!/usr/bin/env bash
# Builds zlib, libpng, libjpeg (interface 62) and GoogleTest as static
# libraries for 64-bit Windows, from Debian's own sources, into a cache
# outside the checkout. Prints the install prefix on its last line.
#
# The sources come through apt with a private configuration (its own source
# list, made from the system's by turning the binary entries into source
# entries, and its own state and cache folders), so the system's lists are
# never changed. A library is built only when its stamp is missing.
set -euo pipefail

cache=${TARVO_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tarvo}
triple=x86_64-w64-mingw32
prefix=$cache/windows-x64
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
mkdir -p "$prefix" "$cache/sources" "$cache/build"

apt_dir=$cache/apt
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
  -qq
)

# The private source list: every Debian entry of the system's lists, as a
# source entry.
prepare_apt() {
  [ -f "$apt_dir/updated" ] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >>"$apt_dir/sources.list"
  fi
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qi 'debian' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" >>"$apt_dir/sources.list"
  done
  apt-get "${apt_options[@]}" update
  touch "$apt_dir/updated"
}

# Unpacks Debian's source package $1 (with Debian's patches applied) under
# the cache and prints its folder.
fetch_source() {
  local package=$1 dir
  dir=$(find "$cache/sources/$package" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1 || true)
  if [ -z "$dir" ]; then
    prepare_apt
    rm -rf "$cache/sources/$package"
    mkdir -p "$cache/sources/$package"
    # The newest source first; when a mirror does not serve it (update
    # archives often carry binaries only), the release's own.
    local release
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
    (cd "$cache/sources/$package" &&
      { apt-get "${apt_options[@]}" source "$package" >/dev/null 2>&1 ||
        apt-get "${apt_options[@]}" source "$package/$release" >/dev/null 2>&1; }) ||
      { echo "windows-libs: could not fetch the source of $package" >&2; exit 1; }
    dir=$(find "$cache/sources/$package" -mindepth 1 -maxdepth 1 -type d | head -n1)
  fi
  echo "$dir"
}

cmake_build() {  # source folder, build folder, options...
  local src=$1 build=$2; shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

if [ ! -f "$prefix/zlib.stamp" ]; then
  echo "windows-libs: building zlib" >&2
  src=$(fetch_source zlib)
  # The library's own sources, compiled directly: Debian's tree lacks the
  # Windows makefile, and zlib's CMake build makes only a DLL-named archive.
  build=$cache/build/zlib
  rm -rf "$build" && mkdir -p "$build" "$prefix/include" "$prefix/lib"
  units="adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil"
  for c in $units; do
    $triple-gcc-posix -O2 -c "$src/$c.c" -o "$build/$c.o" &
  done
  wait
  for c in $units; do
    [ -f "$build/$c.o" ] || { echo "windows-libs: zlib's $c.c did not compile" >&2; exit 1; }
  done
  rm -f "$prefix/lib/libz.a"
  $triple-gcc-ar-posix rcs "$prefix/lib/libz.a" "$build"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  touch "$prefix/zlib.stamp"
fi

if [ ! -f "$prefix/libpng.stamp" ]; then
  echo "windows-libs: building libpng" >&2
  src=$(fetch_source libpng1.6)
  rm -rf "$cache/build/libpng"
  cmake_build "$src" "$cache/build/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT="$prefix" -DSKIP_INSTALL_PROGRAMS=ON
  touch "$prefix/libpng.stamp"
fi

if [ ! -f "$prefix/libjpeg.stamp" ]; then
  echo "windows-libs: building libjpeg" >&2
  src=$(fetch_source libjpeg-turbo)
  rm -rf "$cache/build/libjpeg"
  cmake_build "$src" "$cache/build/libjpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF
  touch "$prefix/libjpeg.stamp"
fi

if [ ! -f "$prefix/googletest.stamp" ]; then
  echo "windows-libs: building GoogleTest" >&2
  rm -rf "$cache/build/googletest"
  cmake_build /usr/src/googletest "$cache/build/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  touch "$prefix/googletest.stamp"
fi

echo "$prefix"
