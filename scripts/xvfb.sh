#!/usr/bin/env bash
# Sourced by test.sh and run.sh: when there is no display, start a private
# Xvfb and point DISPLAY at it; it is stopped when the calling script exits.
# GL then runs on Mesa's software rasteriser.
if [ -z "${DISPLAY:-}" ]; then
  tarvo_xvfb_fd=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX 3>"$tarvo_xvfb_fd" 2>/dev/null &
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
  trap 'kill "$tarvo_xvfb_pid" 2>/dev/null; wait "$tarvo_xvfb_pid" 2>/dev/null' EXIT
fi
export LIBGL_ALWAYS_SOFTWARE=1
