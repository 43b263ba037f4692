#!/usr/bin/env bash
# The settings' switches and the about screen on the real engine and layers,
# headless on the sample world: each row reads its own layer's state every
# time the table is shown and switches that layer alone; with a row off the
# settled globe loses that layer, and with it on again the starting frame
# comes back to the last bit; About returns to the settings on any key.
# The pictures are the engine's expected ones (the shell's render test), and
# what the borders add is their own colour, light blue (153, 204, 255).
#   app.settings.test.sh <quillmoor> <world> <folder of expected pictures>
set -euo pipefail
program=$1
world=$2
expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

cat >"$work/s.script" <<EOF
settle
shot $work/start.png
key info
toggle cities
key back
settle
shot $work/cities-off.png
key info
toggle cities
toggle articles
key back
settle
shot $work/articles-off.png
key info
toggle articles
toggle borders
key about
key back
key about
key locate
key back
settle
shot $work/borders-off.png
key info
toggle borders
key back
settle
shot $work/again.png
EOF
"$program" app --headless --world "$world" --home "$work/home" --script "$work/s.script" >"$work/out" 2>"$work/err" ||
  fail "the run failed: $(tail -5 "$work/err")"
views=$(grep '^view: ' "$work/out")
S="view: 1 Settings:"
G="view: 0 Quillmoor"
want="$S Borders on, City Names on, Wikipedia Articles on
$S Borders on, City Names off, Wikipedia Articles on
$G
$S Borders on, City Names off, Wikipedia Articles on
$S Borders on, City Names on, Wikipedia Articles on
$S Borders on, City Names on, Wikipedia Articles off
$G
$S Borders on, City Names on, Wikipedia Articles off
$S Borders on, City Names on, Wikipedia Articles on
$S Borders off, City Names on, Wikipedia Articles on
view: 2 About
$S Borders off, City Names on, Wikipedia Articles on
view: 2 About
$S Borders off, City Names on, Wikipedia Articles on
$G
$S Borders off, City Names on, Wikipedia Articles on
$S Borders on, City Names on, Wikipedia Articles on
$G"
got=$(sed -E 's/^(view: 0 Quillmoor).*/\1/' <<<"$views")
[ "$got" = "$want" ] || fail "the views and switches:
$got
expected:
$want"

# AE counts the pixels that differ by more than the fuzz.
differ() { compare -metric AE ${3:+-fuzz "$3"} "$1" "$2" null: 2>&1 || true; }
# The engine's pictures within the render test's tolerance: 4 of 255 per
# channel (another Mesa's filtering) in all but 0.2 % of the pixels.
# The globe above the toolbar (the engine's pictures have none): its top 420
# rows.
for pair in start:app_start_15000km borders-off:app_start_no_borders; do
  convert "$work/${pair%%:*}.png" -crop 320x420+0+0 +repage "$work/globe.png"
  convert "$expected/${pair#*:}.png" -crop 320x420+0+0 +repage "$work/expected.png"
  n=$(differ "$work/globe.png" "$work/expected.png" 1.6%)
  [ "$n" -le 294 ] || fail "${pair%%:*}.png differs from ${pair#*:}.png in $n pixels"
done
[ "$(differ "$work/again.png" "$work/start.png")" = 0 ] || fail "all rows on again is not the starting frame"
# Each row takes its own layer away: three different pictures, none the start.
for a in cities-off articles-off borders-off; do
  [ "$(differ "$work/$a.png" "$work/start.png")" -gt 500 ] || fail "$a.png is the starting frame"
  for b in cities-off articles-off borders-off; do
    [ "$a" = "$b" ] || [ "$(differ "$work/$a.png" "$work/$b.png")" -gt 500 ] || fail "$a.png equals $b.png"
  done
done

# The pixels the borders change in the inner disc (centre (160, 210), radius
# 100, away from the limb where the atmosphere tints them) are light blue
# but for a few under the labels' shadows.
for p in start borders-off; do convert "$work/$p.png" -depth 8 "rgb:$work/$p.rgb"; done
python3 - "$work/start.rgb" "$work/borders-off.rgb" <<'EOF' || fail "the borders' colour"
import sys
on, off = (open(p, "rb").read() for p in sys.argv[1:3])
assert len(on) == len(off) == 320 * 460 * 3, len(on)
changed = blue = 0
for y in range(110, 311):
    for x in range(60, 261):
        if (x - 160) ** 2 + (y - 210) ** 2 > 100 ** 2:
            continue
        i = (y * 320 + x) * 3
        if on[i:i + 3] != off[i:i + 3]:
            changed += 1
            blue += on[i:i + 3] == bytes((153, 204, 255))
print(f"border pixels: {blue} of {changed} changed ones light blue")
sys.exit(0 if changed > 1000 and blue >= changed * 95 // 100 else 1)
EOF
