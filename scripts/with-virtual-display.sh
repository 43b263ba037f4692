#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, as the window tests do.
# The server picks a free display number itself (-displayfd), so tests running
# side by side never share or replace each other's server, which a search of
# lock files for a free number (xvfb-run -a) can do when two start at once.
# The server listens on its local socket only, keeps no authority file, and
# never resets: by default it resets whenever its last client leaves, and a
# program started at that moment (a test's next run) could not connect.
# With --resetting it does reset so, as X servers do by default, and logs
# each client's connection and end into the file $XVFB_LOG names.
#   with-virtual-display.sh [--resetting] <command> [<argument>...]
set -euo pipefail
reset=(-noreset)
if [ "${1:-}" = --resetting ]; then
  reset=(-audit 4)
  shift
fi
command -v Xvfb >/dev/null || { echo "with-virtual-display: Xvfb is missing (package xvfb)" >&2; exit 1; }
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
# The server writes its display number to descriptor 3 once it accepts
# connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "${reset[@]}" 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-virtual-display: Xvfb ended:" >&2; cat "$dir/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "with-virtual-display: Xvfb did not start within 60 s" >&2; exit 1; }
display=$(head -n 1 "$dir/display")
status=0
DISPLAY=:$display XVFB_LOG=$dir/server.log "$@" || status=$?
exit "$status"
