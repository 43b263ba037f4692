#!/usr/bin/env bash
# Seed inputs the core's fuzz targets need built rather than committed: a real
# zip archive, a GPC0 record and packed shapefiles. Writes into
# <corpus>/<target>/ below the corpus folder given; scripts/fuzz.sh runs it.
set -euo pipefail
corpus=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Zip: a real archive of a folder and two files.
mkdir -p "$work/d" "$corpus/fuzz_zip_search"
echo "alpha" >"$work/d/a.txt"
echo "beta beta beta" >"$work/b.txt"
(cd "$work" && zip -q -r seed.zip d b.txt)
cp "$work/seed.zip" "$corpus/fuzz_zip_search/seed.zip"

# GPC0: a two-contour record and a large self-crossing ring. Shapefiles: polygon, line and point files packed
# as the target expects (two 16-bit lengths, then .shp, .shx, .dbf).
mkdir -p "$corpus/fuzz_gpc_record" "$corpus/fuzz_shapefile"
/usr/bin/python3 - "$corpus" "$work" "$here/../test/shape.fixtures.py" <<'PY'
import runpy, struct, sys
corpus, work, fixtures = sys.argv[1:4]
rec = b"GPC0" + struct.pack("<Ii", 0, 2)
for hole, ring in ((0, [(0, 0), (0, 4), (4, 4), (4, 0)]), (1, [(1, 1), (3, 1), (2, 3)])):
    rec += struct.pack("<ii", hole, len(ring)) + b"".join(struct.pack("<dd", *v) for v in ring)
open(corpus + "/fuzz_gpc_record/seed", "wb").write(rec)
# A 1,600-vertex ring winding three times round, crossing itself (about
# 25 KiB: run with a -max_len that takes it).
import math
ring = []
for k in range(1600):
    a = -2 * math.pi * 3 * k / 1600
    r = 4 + 0.8 * math.sin(7 * a / 3 + k % 3) + 0.3 * math.sin(29 * a)
    ring.append((15 + r * math.cos(a), 15 + r * math.sin(a)))
rec = b"GPC0" + struct.pack("<Ii", 0, 1) + struct.pack("<ii", 0, len(ring))
rec += b"".join(struct.pack("<dd", *v) for v in ring)
open(corpus + "/fuzz_gpc_record/crossing", "wb").write(rec)
# The shapefile writer the tests use (its file name has a dot, so run it by path).
runpy.run_path(fixtures)["make"](work)
for name in ("poly", "lines", "points"):
    parts = [open(f"{work}/{name}.{ext}", "rb").read() for ext in ("shp", "shx", "dbf")]
    open(f"{corpus}/fuzz_shapefile/{name}", "wb").write(
        struct.pack("<HH", len(parts[0]), len(parts[1])) + b"".join(parts))
PY
