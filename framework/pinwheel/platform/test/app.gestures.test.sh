#!/usr/bin/env bash
# The application headless on the sample world, driven by scripts: a drag to
# the right turns the globe west, a double tap flies to the ground point the
# view showed under that pixel, spreading two fingers lowers the camera and
# pinching raises it, the view-mode key does nothing high up and turns to
# the near-ground view low down; the command-line fix is where locate flies;
# a gravity reading, from a script or a file, turns the roll to the screen's
# quarter and the globe then settles.
#   app.gestures.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # script text → the program's stdout lines that matter
  printf '%s\n' "$1" >"$work/s.script"
  shift
  "$program" app --headless --world "$world" --home "$work/home" --script "$work/s.script" "$@" 2>"$work/err" |
    grep -E '^(camera|target|location|png|ticks):' || { cat "$work/err" >&2; return 1; }
}
fail() { echo "$*" >&2; exit 1; }
# Field N (1 lon, 2 lat, 3 alt, 4 heading, 5 pitch) of camera line L.
field() { sed -n "$1p" <<<"$cameras" | sed -E 's/^camera: //; s/ fov .*//' | cut -d, -f"$2"; }
fov() { sed -n "$1p" <<<"$cameras" | sed -E 's/.* fov //'; }
check() { awk "BEGIN { exit !($1) }" || fail "$2: $1"; }

out=$(run "settle
print camera
drag 100 230 200 230 10
settle
print camera
print target 160 230
doubletap 160 230
settle
print camera
key view
print camera
pinch 60 10
settle
print camera
pinch -60 10
settle
print camera")
# The script's six, then the one the program prints as it ends.
cameras=$(grep '^camera:' <<<"$out")
[ "$(wc -l <<<"$cameras")" = 7 ] || fail "expected seven camera lines: $out"
check "$(field 2 1) < $(field 1 1) - 10 && $(field 2 2) == $(field 1 2)" "a drag to the right turns west"
target=$(grep '^target: 160 230 ' <<<"$out" | cut -d' ' -f4)
tlon=${target%%,*}
tlat=$(cut -d, -f2 <<<"$target")
check "($(field 3 1) - $tlon)^2 < 0.0001 && ($(field 3 2) - $tlat)^2 < 0.0001" "the double tap ends over the point under the pixel"
check "$(field 3 3) < $(field 2 3)" "the double tap comes down"
check "$(field 4 3) == $(field 3 3) && $(field 4 5) == $(field 3 5)" "the view key changes nothing above 2,000 km"
check "$(field 5 3) < $(field 4 3)" "spreading lowers the camera"
check "$(field 6 3) > $(field 5 3)" "pinching raises the camera"

# A fix at the first tick; locate flies there and ends 4000 m over it; the
# view key then turns to the near-ground view.
out=$(run "settle
key locate
settle
print camera
key view
settle
print camera" --location -61.5,10.65)
grep -qxF 'location: -61.500000,10.650000' <<<"$out" || fail "no fix delivered: $out"
cameras=$(grep '^camera:' <<<"$out")
check "($(field 1 1) + 61.5)^2 < 0.000001 && ($(field 1 2) - 10.65)^2 < 0.000001" "locate ends over the fix"
check "$(field 1 3) > 3999 && $(field 1 3) < 4001" "locate ends at 4000 m"
check "($(field 2 5) + 20)^2 < 0.0001 && ($(fov 2) - 53)^2 < 0.0001" "the near-ground view: pitch -20, field of view 53"

# Gravity along +x (the file's reading at the start) turns the roll to -90,
# along -x (from the script, straight opposite) to +90, upright back to 0;
# each settle ends soon after (the start alone takes about 70 ticks).
printf '0 1 0 0\n' >"$work/gravity.txt"
out=$(run "settle
print camera
gravity -1 0 0
settle
print camera
gravity 0 -1 0
settle
print camera" --gravity "$work/gravity.txt")
cameras=$(grep '^camera:' <<<"$out")
check "$(field 1 6) == -90 && $(field 2 6) == 90 && $(field 3 6) == 0" "the roll follows gravity to the screen's quarter"
check "$(sed -n 's/^ticks: //p' <<<"$out") < 400" "the globe settles after gravity readings"
