#!/usr/bin/env bash
# quillmoor app --headless: a refused option, a first-run archive with a name
# that leaves the folder (exit 1 naming the archive and the entry, no
# marker), and the sample world's start ending with the PNG's line.
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$program" app --world "$world" --size 640x480 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "an unknown option: status $status, not 2" >&2; exit 1; }

# A world whose archive holds "../x".
mkdir -p "$work/bad/packs" "$work/bad/data"
cp "$world/config.ini" "$work/bad/"
: >"$work/bad/data/starter_cache.zip"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("ok.txt", "fine")
    z.writestr("../x", "outside")' "$work/bad/init_app_data.zip"
status=0
"$program" app --headless --world "$work/bad" --home "$work/home1" >"$work/out1" 2>"$work/err1" || status=$?
[ "$status" -eq 1 ] || { echo "bad archive: status $status, not 1" >&2; cat "$work/err1" >&2; exit 1; }
grep -q 'init_app_data.zip' "$work/err1" && grep -qF '"../x"' "$work/err1" \
  || { echo "the message names neither the archive nor the entry:" >&2; cat "$work/err1" >&2; exit 1; }
[ ! -e "$work/home1/Documents/initialized.bin" ] || { echo "a marker was written" >&2; exit 1; }
[ ! -e "$work/home1/x" ] || { echo "an entry escaped the Documents folder" >&2; exit 1; }

# The sample world: the start settles and the PNG's line comes last.
"$program" app --headless --world "$world" --home "$work/home2" --png "$work/app.png" >"$work/out2"
last=$(tail -n 1 "$work/out2")
[ "$last" = "png: $work/app.png" ] || { echo "last line: $last" >&2; exit 1; }
grep -q '^camera: -105.2750[0-9]*,40.0050[0-9]*,15000000.0,' "$work/out2" \
  || { echo "camera line:" >&2; grep camera "$work/out2" >&2; exit 1; }
[ "$(head -c 8 "$work/app.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "no PNG" >&2; exit 1; }
[ "$(cat "$work/home2/Documents/initialized.bin")" = "Foo! Bar! Baz!" ] || { echo "marker" >&2; exit 1; }
grep -qE '^[0-9a-f]{40}$' "$work/home2/device-id" || { echo "device id" >&2; exit 1; }
echo ok
