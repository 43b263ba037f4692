#!/usr/bin/env bash
# The globe mode end to end on the sample world: the settled frame written
# as a 320 x 460 PNG (read back by ImageMagick, an independent reader), no
# temporary file or cache folder left behind, and every refused input named
# with a non-zero exit and no file written.
#   globe.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/out"

out=$("$program" globe --world "$world" --camera 10,45,2000000,0,-90 --sun 10,45 --png "$work/out/globe.png")
grep -qxF "png: $work/out/globe.png" <<<"$out" || { echo "no png path in: $out" >&2; exit 1; }
grep -qE '^frames to settle: [1-9][0-9]* \([1-9][0-9]* rendered, [1-9][0-9]* tile requests\)$' <<<"$out" ||
  { echo "no settle report in: $out" >&2; exit 1; }
[ "$(identify -format '%w x %h' "$work/out/globe.png")" = "320 x 460" ] || { echo "wrong size" >&2; exit 1; }
[ "$(ls "$work/out")" = "globe.png" ] || { echo "left behind: $(ls "$work/out")" >&2; exit 1; }
[ -z "$(ls "$TMPDIR")" ] || { echo "cache folder left behind: $(ls "$TMPDIR")" >&2; exit 1; }

# Markers: the output is unchanged without --mark; a pick at Vienna's
# marker names its node, one beside it none, and the image is the same.
grep -q "^pick:" <<<"$out" && { echo "a pick line without --pick: $out" >&2; exit 1; }
marks=(--camera 15,48,2000000,0,-90 --sun 15,40 --mark 2.35,48.86 --mark 12.5,41.9 --mark 16.37,48.21 --mark -165,-48)
on=$("$program" globe --world "$world" "${marks[@]}" --pick 184,224 --png "$work/out/on.png")
grep -qxE "pick: node [0-9]+" <<<"$on" || { echo "no marker picked at Vienna: $on" >&2; exit 1; }
off=$("$program" globe --world "$world" "${marks[@]}" --pick 150,100 --png "$work/out/off.png")
grep -qxF "pick: none" <<<"$off" || { echo "a marker picked where there is none: $off" >&2; exit 1; }
cmp -s "$work/out/on.png" "$work/out/off.png" || { echo "the pick changed the image" >&2; exit 1; }
rm "$work/out/on.png" "$work/out/off.png"

# The navigation overlay in the top-right corner: the north mark (red) at
# the top of the rose at rest, and at its right once a click on the ring's
# west quarter has turned the globe to heading 90.
red() {  # whether pixel X,Y (y down) of an image is the north mark's red
  local c
  c=$(convert "$1" -format "%[fx:int(255*p{$2}.r)] %[fx:int(255*p{$2}.g)] %[fx:int(255*p{$2}.b)]" info:)
  read -r r g b <<<"$c"
  [ "$r" -gt 100 ] && [ "$r" -gt $((2 * g)) ] && [ "$r" -gt $((2 * b)) ]
}
view=(--camera 10,30,20000000,0,-90 --sun 10,20 --compass)
"$program" globe --world "$world" "${view[@]}" --png "$work/out/rest.png" >/dev/null
red "$work/out/rest.png" 272,40 || { echo "no north mark at the top of the rose at rest" >&2; exit 1; }
red "$work/out/rest.png" 303,72 && { echo "a north mark at the right of the rose at rest" >&2; exit 1; }
"$program" globe --world "$world" "${view[@]}" --compass-event mouseclick,237,387,0 --png "$work/out/west.png" >/dev/null
red "$work/out/west.png" 303,72 || { echo "the west quarter click did not turn the rose" >&2; exit 1; }
red "$work/out/west.png" 272,40 && { echo "the north mark stayed at the top after the turn" >&2; exit 1; }
rm "$work/out/rest.png" "$work/out/west.png"

# Refused before anything starts: each message names the problem.
mkdir -p "$work/empty" "$work/folder.png"
refuse() {
  local want=$1
  shift
  local status=0 err
  err=$("$program" globe --world "$world" "$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || { echo "accepted: $*" >&2; exit 1; }
  grep -qF -- "$want" <<<"$err" || { echo "for $*: expected \"$want\" in: $err" >&2; exit 1; }
}
png=(--png "$work/out/refused.png")
refuse "the camera longitude is not a finite number" --camera nan,0,1000000,0,-90 "${png[@]}"
refuse "the camera latitude 95 is outside [-90, 90]" --camera 0,95,1000000,0,-90 "${png[@]}"
refuse "the camera altitude 0 is outside [1, 1e+09]" --camera 0,0,0,0,-90 "${png[@]}"
refuse "the camera pitch is not a finite number" --camera 0,0,1000,0,inf "${png[@]}"
refuse "the sun latitude -91 is outside [-90, 90]" --sun 0,-91 "${png[@]}"
refuse "is not five numbers" --camera 1,2,3 "${png[@]}"
refuse "the mark \"200,10\" is not LON,LAT" --mark 200,10 "${png[@]}"
refuse "the mark \"nan,1\" is not LON,LAT" --mark nan,1 "${png[@]}"
refuse "the mark \"1\" is not LON,LAT" --mark 1 "${png[@]}"
refuse "the pick \"320,5\" is not a pixel X,Y of the 320 x 460 image" --pick 320,5 "${png[@]}"
refuse "the pick \"5,460\" is not a pixel X,Y" --pick 5,460 "${png[@]}"
refuse "the pick \"1.5,2\" is not a pixel X,Y" --pick 1.5,2 "${png[@]}"
refuse "the pick \"x,2\" is not a pixel X,Y" --pick x,2 "${png[@]}"
refuse "the compass event \"mouseclick,1,2\" is not NAME,A,B,C" --compass --compass-event mouseclick,1,2 "${png[@]}"
refuse "the compass event \"size,99999999999,1,0\" is not NAME,A,B,C" --compass --compass-event size,99999999999,1,0 \
  "${png[@]}"
refuse "the compass event \"size,1,2,3x\" is not NAME,A,B,C" --compass --compass-event size,1,2,3x "${png[@]}"
refuse "--compass-event needs --compass" --compass-event mouseclick,1,2,0 "${png[@]}"
for areas in "" "countries,,borders" ",countries" "countries," "$(printf 'x%.0s' {1..256})"; do
  refuse "the areas \"$areas\" are not NAME[,NAME...]" --areas "$areas" "${png[@]}"
done
for layers in "" "borders,,ppl" "countries" "ppl,ppl" "borders," "None"; do
  refuse "the layers \"$layers\" are not none or NAME[,NAME...]" --layers "$layers" "${png[@]}"
done
printf 'v 0 0 0\n' >"$work/empty/m.obj"
refuse "the model \"$work/empty/m.obj@1,2\" is not FILE@LON,LAT,ALT[,HEADING[,UNIT]]" --model "$work/empty/m.obj@1,2" \
  "${png[@]}"
refuse "the latitude 95 of the model" --model "$work/empty/m.obj@1,95,0" "${png[@]}"
refuse "the model file $work/empty/none.obj cannot be read" --model "$work/empty/none.obj@1,2,0" "${png[@]}"
# Refused once the scene graph has read the file: it gives no model.
refuse "the model $work/empty/m.obj did not load: Failed to load Object3D!" --model "$work/empty/m.obj@1,2,0" \
  "${png[@]}"
rm -f "$work/empty/m.obj" "$work/empty/m.model"
refuse "no sample world in $work/empty: config.ini is missing" --world "$work/empty" "${png[@]}"
refuse "cannot write the image $work/missing/globe.png: folder $work/missing" --png "$work/missing/globe.png"
refuse "the output path $work/folder.png is a folder" --png "$work/folder.png"
[ "$(ls "$work/out")" = "globe.png" ] || { echo "a refused run wrote: $(ls "$work/out")" >&2; exit 1; }
[ -z "$(ls "$TMPDIR")" ] || { echo "a refused run left: $(ls "$TMPDIR")" >&2; exit 1; }
echo "globe mode: ok"
