#!/usr/bin/env bash
# The application in an X11 window under a virtual X server: a held article
# opens its click-through address in the `--browser` command (run with the
# address as its one argument, no shell between), and the keys `]` and `[`
# (real X key events from xdotool) tilt gravity by 30 degrees a press, so two
# presses turn the roll to a quarter of the screen and four back the other
# way turn it to the opposite quarter.
#   scripts/with-virtual-display.sh app.browser.keys.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; echo "--- stdout" >&2; cat "$work/stdout" >&2; exit 1; }
cameras() { grep -c '^camera:' "$work/stdout" || true; }
await_camera() {  # the Nth camera line, within 60 s
  for _ in $(seq 600); do [ "$(cameras)" -ge "$1" ] && return 0; sleep 0.1; done
  fail "no camera line $1"
}
roll() { grep '^camera:' "$work/stdout" | sed -n "$1p" | sed -E 's/^camera: //; s/ fov .*//' | cut -d, -f6; }

# The browser stand-in records what it was given, one call a line.
cat >"$work/browser" <<EOF
#!/bin/sh
printf '%s|%s\n' "\$#" "\$1" >>"$work/opened"
EOF
chmod +x "$work/browser"
# Winnipeg's article icon in the settled starting view; the script then
# waits while the test presses keys.
cat >"$work/s.script" <<'EOF'
settle
hold 177 196 1.0
wait 2
print views
key done
settle
print camera
wait 50
settle
print camera
wait 50
settle
print camera
quit
EOF
"$program" app --window --world "$world" --home "$work/home" --script "$work/s.script" --browser "$work/browser" \
  >"$work/stdout" 2>"$work/err" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Quillmoor')
await_camera 1
xdotool mousemove --window "$window" 160 230 key bracketright bracketright
await_camera 2
xdotool key bracketleft bracketleft bracketleft bracketleft
await_camera 3
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" = 0 ] || fail "status $status: $(tail -3 "$work/err")"

address="http://localhost/click?layer=wikipedia&label=Winnipeg"
grep -qxF "views: 4 Web: $address [back-inactive forward-inactive Done]" "$work/stdout" || fail "the article did not open"
for _ in $(seq 600); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ "$(cat "$work/opened" 2>/dev/null)" = "1|$address" ] || fail "the browser got: $(cat "$work/opened" 2>/dev/null)"
# ']' leans gravity toward +x: the roll -90 as a reading (1, 0, 0) gives;
# '[' four times leans it 60 degrees the other way: +90.
awk "BEGIN { exit !($(roll 1) == 0 && $(roll 2) == -90 && $(roll 3) == 90) }" ||
  fail "rolls: $(roll 1), $(roll 2), $(roll 3); expected 0, -90, 90"
