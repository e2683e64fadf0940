#!/usr/bin/env bash
# Sourced by the Windows test leg: a private Wine prefix under the given
# build folder, one wineserver kept running for the whole leg (a prefix
# costs seconds to start, a program on a warm server well under one), and
# no installer dialog (Mono, Gecko) ever. Wine's OpenGL goes through GLX
# to the display in DISPLAY, so source scripts/xvfb.sh first.
#   tarvo_wine_start BUILD_DIR   then   wine PROGRAM.exe ...   then   tarvo_wine_stop
tarvo_wine_start() {
  export WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEARCH=win64
  # -p: the server stays until tarvo_wine_stop, not only while programs run.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 </dev/null
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  # Waits until the prefix's start-up programs are done.
  wineserver -w >/dev/null 2>&1 </dev/null &
}
tarvo_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null || true
  fi
}
