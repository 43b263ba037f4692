#!/usr/bin/env bash
# `quillmoor world <bundle>` on the sample world the build made: the maps and
# the stacks of the shell's slots 0 and 3 (interned as ids 1 and 2), every
# level of both maps in the pack, and the root tiles decoded into BMP images
# that show the earth north up (read back by ImageMagick's convert).
set -euo pipefail
program=$1 bundle=$2
out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT
command -v convert >/dev/null || { echo "peer missing: convert (imagemagick)" >&2; exit 1; }
out=$("$program" world "$bundle" "$out_dir")
echo "$out"
expect() { grep -qF -- "$1" <<<"$out" || { echo "expected the line: $1" >&2; exit 1; }; }
expect "  map 0 earth_day res 0.17578125"
expect "  map 1 earth_terrain res 0.33333333"
expect "stack 1 (iphone.stack0): earth_day"
expect "stack 2 (iphone.stack3): earth_terrain"
expect "  map earth_day: levels 0-3, 43 tiles (per level: 1 2 8 32)"
expect "  map earth_terrain: levels 0-7, 1067 tiles (per level: 1 2 8 32 96 352 320 256)"
# "R,G,B" of one pixel.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'; }
[ "$(identify -format '%wx%h' "$out_dir/world-imagery.bmp")" = 256x256 ]
[ "$(identify -format '%wx%h' "$out_dir/world-terrain.bmp")" = 264x264 ]
# The Sahara (23 N, 10 E) is sand, red above blue; the same place south of
# the equator is ocean, blue above red. A flipped or shifted tile swaps them.
read -r r g b <<<"$(pixel "$out_dir/world-imagery.bmp" 135 95)"
[ "$r" -gt "$b" ] || { echo "Sahara: expected sand, found $r $g $b" >&2; exit 1; }
read -r r g b <<<"$(pixel "$out_dir/world-imagery.bmp" 135 161)"
[ "$b" -gt "$r" ] || { echo "23 S 10 E: expected ocean, found $r $g $b" >&2; exit 1; }
# Terrain: the Tibetan plateau (32 N, 88 E) is brighter than the Pacific
# (32 N, 160 W) and than the Indian Ocean (32 S, 88 E).
tibet=$(pixel "$out_dir/world-terrain.bmp" 195 84 | cut -d' ' -f1)
pacific=$(pixel "$out_dir/world-terrain.bmp" 15 84 | cut -d' ' -f1)
indian=$(pixel "$out_dir/world-terrain.bmp" 195 178 | cut -d' ' -f1)
[ "$tibet" -gt "$pacific" ] && [ "$tibet" -gt "$indian" ] ||
  { echo "terrain: expected Tibet ($tibet) above the Pacific ($pacific) and the Indian Ocean ($indian)" >&2; exit 1; }
