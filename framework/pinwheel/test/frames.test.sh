#!/usr/bin/env bash
# The frames mode end to end: the framework started and driven through the C
# interface only, a few frames, then the last one read back from the PNG by
# ImageMagick (an independent reader) at probe pixels, and the BMP screenshot.
#   frames.test.sh <quillmoor> [--window]   (the window run goes under scripts/with-virtual-display.sh)
set -euo pipefail
program=$1
mode=${2:---offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
out=$("$program" frames --frames 6 --png "$work/frame.png" "$mode")
# Log lines echoed by the journal may end without a line feed: look for the
# summary anywhere in a line.
grep -qE 'frames: 6$' <<<"$out" || { echo "no frame count in: $out" >&2; exit 1; }
grep -qE '^vertices per frame: [1-9][0-9]*$' <<<"$out" || { echo "no vertex count in: $out" >&2; exit 1; }
grep -qxF "png: $work/frame.png" <<<"$out" || { echo "no png path" >&2; exit 1; }
bmp=$(sed -n 's/^screenshot: //p' <<<"$out")
[ -s "$bmp" ] || { echo "no screenshot at '$bmp'" >&2; exit 1; }
rm -f "$bmp"
[ "$(identify -format '%w x %h' frame.png)" = "320 x 460" ] || { echo "wrong size" >&2; exit 1; }
# Probe pixels (PNG rows from the top): the blue panel anchored 20 px from
# the top left, 280 x 120, away from its image and text; the journal anchored
# 20 px from the bottom left, 280 x 200, dark grey under white text; the root
# draws nothing over the black clear.
probe() {
  local x=$1 y=$2 want=$3
  local got
  got=$(convert frame.png -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:)
  IFS=, read -r r g b <<<"$got"
  IFS=, read -r wr wg wb <<<"$want"
  for pair in "$r $wr" "$g $wg" "$b $wb"; do
    set -- $pair
    d=$(( $1 - $2 )); d=${d#-}
    [ "$d" -le 2 ] || { echo "pixel ($x,$y) is $got, expected $want" >&2; exit 1; }
  done
}
probe 60 40 51,102,204      # panel, above its image
probe 20 20 51,102,204      # panel's top left pixel
probe 270 130 51,102,204    # panel, lower right
probe 19 80 0,0,0           # just left of the panel
probe 160 141 0,0,0         # just below the panel
# The journal, 280 x 200 anchored 20 px from the bottom left: dark grey under
# white text whose shadowed glyphs (the log's clock among them) change with the
# time of day, so single pixels may be black. Judged as a region instead: no
# colour in it, and most of it lit.
region="280x200+20+240"
sat=$(convert frame.png -crop "$region" +repage -colorspace HSL -channel G -separate -format '%[fx:maxima]' info:)
lit=$(convert frame.png -crop "$region" +repage -colorspace gray -threshold 6% -format '%[fx:mean]' info:)
awk -v s="$sat" -v l="$lit" 'BEGIN { exit !(s <= 0.02 && l >= 0.6) }' ||
  { echo "journal region: saturation $sat (at most 0.02), lit share $lit (at least 0.6)" >&2; exit 1; }
probe 160 445 0,0,0         # below the journal
probe 19 340 0,0,0          # left of the journal
probe 5 5 0,0,0             # root: no background
echo "frames mode OK ($mode)"
