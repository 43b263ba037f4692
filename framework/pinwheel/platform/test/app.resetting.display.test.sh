#!/usr/bin/env bash
# --window on an X server that resets whenever its last client leaves (as X
# servers do by default) and has no other client: every start opens its
# window. A start that looked at the display over a connection of its own
# and closed it before the window's would leave the server resetting just
# as the window's connection came, which it then dropped ("no X display").
# Each start (one that quits at once) must connect exactly once, which the
# server's log of its clients shows whatever the timing.
#   scripts/with-virtual-display.sh --resetting app.resetting.display.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
[ -n "${XVFB_LOG:-}" ] || fail "no server log: run under with-virtual-display.sh --resetting"
printf 'quit\n' >"$work/quit.script"
starts=20
for i in $(seq "$starts"); do
  "$program" app --window --world "$world" --home "$work/home" --script "$work/quit.script" \
    >"$work/stdout" 2>"$work/err" &
  pid=$!
  wait "$pid" || fail "start $i of $starts: status $?: $(tail -3 "$work/err")"
  # The server logs a client's end before it resets; the program has ended.
  connections=$(grep -c "client [0-9]* connected from .*pid=$pid )" "$XVFB_LOG" || true)
  [ "$connections" = 1 ] || fail "start $i of $starts: $connections connections to the X server, expected 1"
done
echo "$starts starts of $starts opened their window, each over one connection"
