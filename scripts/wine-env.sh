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
  # No installer dialogs (Mono, Gecko), no menu entries, and no debugger
  # that would wait for ever on a crashed program: it just ends.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  export WINEARCH=win64
  # -p: the server stays until tarvo_wine_stop, not only while programs run.
  if [ ! -f "$WINEPREFIX/tarvo-configured" ]; then
    wineboot --init >/dev/null 2>&1 </dev/null
    # Windows of their own, not left to a window manager: there is none on
    # the test display, and Wine would wait two seconds for one at every
    # window it hides or destroys.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
    touch "$WINEPREFIX/tarvo-configured"
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  # The prefix's services start with the first program and keep its output
  # open; a first program of our own, with nowhere to write, starts them,
  # so a pipe from a test program ends when that program does.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
tarvo_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null || true
  fi
}
