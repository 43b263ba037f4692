#!/usr/bin/env bash
# The application in an X11 window under a virtual X server, driven by real
# X events (xdotool, through the server's XTEST extension): a left drag to
# the right turns the globe west as the scripted drag does; the keys open
# and leave the settings; the window's pixels (read by ImageMagick's import)
# equal the picture the program writes for the same frame; a window manager's
# close request ends the program with status 0 and the picture written.
#   xvfb-run -a app.window.test.sh <quillmoor> <world> <window.close>
set -euo pipefail
program=$1
world=$2
closer=$3
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; echo "--- stdout" >&2; cat "$work/stdout" >&2; exit 1; }
await() {  # a line matching the pattern on the program's stdout, within 60 s
  for _ in $(seq 600); do grep -qE "$1" "$work/stdout" && return 0; sleep 0.1; done
  fail "no line \"$1\""
}
# The script settles, prints the camera, then waits while the test drags.
printf 'settle\nprint camera\nwait 150\nsettle\nprint camera\n' >"$work/s.script"
"$program" app --world "$world" --home "$work/home" --script "$work/s.script" --png "$work/app.png" \
  >"$work/stdout" 2>"$work/err" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Quillmoor')
await '^camera:'
xdotool mousemove --window "$window" 100 230 mousedown 1 \
  mousemove --window "$window" 130 230 mousemove --window "$window" 160 230 \
  mousemove --window "$window" 200 230 mouseup 1
await '^camera:.*\n?' && for _ in $(seq 600); do [ "$(grep -c '^camera:' "$work/stdout")" -ge 2 ] && break; sleep 0.1; done
lons=$(grep '^camera:' "$work/stdout" | sed -E 's/^camera: ([^,]*),.*/\1/')
first=$(sed -n 1p <<<"$lons")
second=$(sed -n 2p <<<"$lons")
[ -n "$second" ] || fail "no camera after the drag"
awk "BEGIN { exit !($second < $first - 10) }" || fail "a left drag to the right did not turn west: $first -> $second"

xdotool mousemove --window "$window" 160 230 key i
await '^view: 1 '
xdotool key Escape
await '^view: 0 '
sleep 1
import -window "$window" "$work/window.png"

"$closer" "$window"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" = 0 ] || fail "closing the window: status $status: $(tail -3 "$work/err")"
grep -qxF "png: $work/app.png" "$work/stdout" || fail "no picture written"
# The same frame on screen and in the file, within 2/255 per channel.
differing=$(compare -metric AE -fuzz 0.8% "$work/window.png" "$work/app.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "the window and the picture differ in $differing pixels"
