#!/usr/bin/env bash
# Making the window, its context and a few frames raises no GL error: the
# test window runs with Mesa's debug output on (MESA_DEBUG=1 prints every
# error the application causes) and its standard error must name none.
# Usage: gl_errors_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
[ -n "${DISPLAY:-}" ] || . "$source_dir/scripts/xvfb.sh"
out="$build/e2e/gl_errors"
rm -rf "$out"
mkdir -p "$out/config"
export XDG_CONFIG_HOME="$out/config"
cd "$out"
status=0
MESA_DEBUG=1 timeout 60 "$build/bin/testwindow" --no-dialogs --frames 5 >"$out/stdout.txt" 2>"$out/stderr.txt" ||
  status=$?
[ "$status" -eq 0 ] || { echo "gl_errors: the test window ended with $status: $(cat "$out/stderr.txt")" >&2; exit 1; }
if grep -E 'Mesa: User error|GL_INVALID' "$out/stderr.txt" >&2; then
  echo "gl_errors: the start raised the GL errors above" >&2
  exit 1
fi
echo "gl_errors: ok"
