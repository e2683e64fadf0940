#!/usr/bin/env bash
# Sourced by test.sh, run.sh and the end-to-end tests: when there is no
# display, start a private Xvfb and point DISPLAY at it. It is stopped when
# the calling script exits; a script that sets its own EXIT trap must call
# tarvo_xvfb_stop from it. GL then runs on Mesa's software rasteriser.
tarvo_xvfb_pid=
tarvo_xvfb_stop() {
  if [ -n "${tarvo_xvfb_pid:-}" ]; then
    kill "$tarvo_xvfb_pid" 2>/dev/null
    wait "$tarvo_xvfb_pid" 2>/dev/null
    tarvo_xvfb_pid=
  fi
}
if [ -z "${DISPLAY:-}" ]; then
  tarvo_xvfb_fd=$(mktemp)
  # Its output goes nowhere: an inherited pipe would keep ctest waiting.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX \
    3>"$tarvo_xvfb_fd" >/dev/null 2>&1 </dev/null &
  tarvo_xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$tarvo_xvfb_fd" ] && break
    sleep 0.05
  done
  if [ ! -s "$tarvo_xvfb_fd" ]; then
    echo "xvfb: Xvfb did not start" >&2
  else
    export DISPLAY=":$(head -n1 "$tarvo_xvfb_fd")"
  fi
  rm -f "$tarvo_xvfb_fd"
  trap tarvo_xvfb_stop EXIT
fi
export LIBGL_ALWAYS_SOFTWARE=1
