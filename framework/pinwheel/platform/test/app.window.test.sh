#!/usr/bin/env bash
# The application in an X11 window under a virtual X server, driven by real
# X events (xdotool, through the server's XTEST extension): a left drag to
# the right turns the globe west as the scripted drag does; a double click
# flies to the ground point under it; the wheel pinches the camera down; a
# right drag moves two fingers, which carry the near-ground view; the keys
# open the settings, switch the borders off there and leave, and the frame
# shows them gone; the window's pixels (read by ImageMagick's import) equal
# the picture the program writes for the same frame; a window manager's
# close request ends the program with status 0 and the picture written. A second run: while the window is unmapped the timer stops, mapped
# again one 25 Hz timer runs; SIGTERM ends it with status 0 and the picture.
# A third: settled and left alone, it renders nothing and sleeps.
#   scripts/with-virtual-display.sh app.window.test.sh <quillmoor> <world> <window.close>
set -euo pipefail
program=$1
world=$2
closer=$3
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; echo "--- stdout" >&2; cat "$work/stdout" >&2; exit 1; }
check() { awk "BEGIN { exit !($1) }" || fail "$2: $1"; }
await() {  # a line matching the pattern on the program's stdout, within 60 s
  for _ in $(seq 600); do grep -qE "$1" "$work/stdout" && return 0; sleep 0.1; done
  fail "no line \"$1\""
}
await_camera() {  # the script's camera line number $1, within 60 s
  for _ in $(seq 600); do [ "$(grep -c '^camera:' "$work/stdout")" -ge "$1" ] && return 0; sleep 0.1; done
  fail "no camera line $1"
}
ended_with_picture() {  # the program ended with status 0 and wrote its picture; $1 names the ending
  set +e
  wait "$pid"
  local status=$?
  set -e
  pid=
  [ "$status" = 0 ] || fail "$1: status $status: $(tail -3 "$work/err")"
  grep -qxF "png: $work/app.png" "$work/stdout" && [ -s "$work/app.png" ] || fail "$1: no picture written"
}
# Field $2 (1 lon, 2 lat, 3 alt, 4 heading, 5 pitch) of camera line $1.
field() { grep '^camera:' "$work/stdout" | sed -n "$1p" | sed -E 's/^camera: //; s/ fov .*//' | cut -d, -f"$2"; }
# Each gesture comes while the script waits; the settle after the wait lets
# it finish, and the camera line then tells the test what it did.
gesture=$'wait 100\nsettle\nprint camera'
printf '%s\n' settle 'print camera' "$gesture" 'print target 200 150' "$gesture" "$gesture" \
  'key locate' settle 'key view' settle 'print camera' "$gesture" >"$work/s.script"
"$program" app --world "$world" --home "$work/home" --script "$work/s.script" --png "$work/app.png" \
  --location 5.3136,52.85 >"$work/stdout" 2>"$work/err" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Quillmoor')

await_camera 1
xdotool mousemove --window "$window" 100 230 mousedown 1 \
  mousemove --window "$window" 130 230 mousemove --window "$window" 160 230 \
  mousemove --window "$window" 200 230 mouseup 1
await_camera 2
check "$(field 2 1) < $(field 1 1) - 10" "a left drag to the right did not turn west"

await '^target: 200 150 '
target=$(grep '^target: 200 150 ' "$work/stdout" | cut -d' ' -f4)
xdotool mousemove --window "$window" 200 150 click --repeat 2 --delay 80 1
await_camera 3
check "($(field 3 1) - ${target%%,*})^2 < 0.0001 && ($(field 3 2) - $(cut -d, -f2 <<<"$target"))^2 < 0.0001" \
  "a double click did not fly over the point under it ($target)"
check "$(field 3 3) < $(field 2 3)" "a double click did not come down"

xdotool mousemove --window "$window" 160 230 click --repeat 3 --delay 50 4
await_camera 4
check "$(field 4 3) < $(field 3 3)" "the wheel did not pinch the camera down"

# Near the ground one finger turns the view and two fingers move it: the
# right drag down carries the camera north, its heading and pitch kept.
await_camera 5
check "($(field 5 5) + 20)^2 < 0.0001" "no near-ground view"
xdotool mousemove --window "$window" 160 150 mousedown 3 \
  mousemove --window "$window" 160 180 mousemove --window "$window" 160 210 \
  mousemove --window "$window" 160 240 mouseup 3
await_camera 6
check "$(field 6 2) > $(field 5 2) && $(field 6 4) == $(field 5 4) && $(field 6 5) == $(field 5 5)" \
  "a right drag did not move the camera as two fingers"

# The settings switch the borders off (i, 1, Escape): the frame then holds
# none of their light blue (153, 204, 255), of which the line at the horizon
# drew a few hundred pixels before.
border_pixels() {
  convert "$1" -alpha off -fill black +opaque 'rgb(153,204,255)' -fill white -opaque 'rgb(153,204,255)' \
    -format '%[fx:round(mean*w*h)]' info:
}
import -window "$window" "$work/borders.png"
xdotool key i
await '^view: 1 '
xdotool key 1
await '^view: 1 .*Borders off'
xdotool key Escape
await '^view: 0 '
# The next frame drawn shows it: looked at until it does, for up to a minute
# on a busy machine.
for _ in $(seq 60); do
  sleep 1
  import -window "$window" "$work/window.png"
  after=$(border_pixels "$work/window.png")
  [ "$after" = 0 ] && break
done
before=$(border_pixels "$work/borders.png")
check "$before >= 100" "no border line in the frame before the settings: $before pixels"
check "$after == 0" "the borders switched off still draw $after pixels"

"$closer" "$window"
ended_with_picture "closing the window"
# The same frame on screen and in the file, within 2/255 per channel.
differing=$(compare -metric AE -fuzz 0.8% "$work/window.png" "$work/app.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "the window and the picture differ in $differing pixels"

# While the script waits (ticks at 25 Hz), the window unmapped for two
# seconds: the loop goes on ticking, the timer does not (about 50 ticks
# without it). Mapped again, the timer runs again (a drag turns the globe),
# once a tick, no more. SIGTERM then ends the program in order.
rm -f "$work/app.png"
printf 'settle\nprint camera\nwait 150\nsettle\nprint camera\n' >"$work/s.script"
"$program" app --world "$world" --home "$work/home" --script "$work/s.script" --png "$work/app.png" \
  >"$work/stdout" 2>"$work/err" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Quillmoor')
await_camera 1
unmapped_from=$(date +%s.%N)
xdotool windowunmap --sync "$window"
sleep 2
xdotool windowmap --sync "$window"
unmapped_to=$(date +%s.%N)
xdotool mousemove --window "$window" 100 230 mousedown 1 \
  mousemove --window "$window" 150 230 mousemove --window "$window" 200 230 mouseup 1
await_camera 2
check "$(field 2 1) < $(field 1 1) - 10" "mapped again, a drag did not turn the globe"
kill -TERM "$pid"
ended_with_picture SIGTERM
ticks=$(sed -n 's/^ticks: //p' "$work/stdout")
timer=$(sed -n 's/^timer ticks: //p' "$work/stdout")
# About 50 on a quiet machine. A loaded one skips the deadlines it missed
# and takes longer over the unmapping, so what is held is that the timer
# stopped for a while, and for no more ticks than the loop can make at 25 Hz
# while the window was away (and a second for the events to reach it).
check "$ticks - $timer >= 10 && $ticks - $timer <= 25 * ($unmapped_to - $unmapped_from + 1)" \
  "the window unmapped from $unmapped_from to $unmapped_to should stop the timer for about 50 of $ticks ticks, not $((ticks - timer))"
check "$timer <= $ticks" "one timer after mapping: $timer timer ticks of $ticks"

# Settled in the window, two seconds without input: no frame, no tile
# request, and the loop sleeps through them: nothing falls due, so at most
# a tick for a stray event.
"$program" app --window --world "$world" --home "$work/home" --idle 2 >"$work/stdout" 2>"$work/err" ||
  fail "the idle run: $(tail -3 "$work/err")"
idle=$(grep '^idle: ' "$work/stdout") || fail "no idle report"
[[ "$idle" =~ ([0-9]+)\ ticks,\ 0\ frames\ rendered,\ 0\ tile\ requests ]] || fail "idle, yet: $idle"
check "${BASH_REMATCH[1]} <= 2" "a settled window should sleep until something falls due: $idle"
