# Checks "findAllVisible" on the countries layer of a drawn frame on its own:
# the countries of the shapefile (pyshp, in radians) that shapely finds
# meeting any of the frame's drawn leaf tiles are the ones the engine found.
# The layer keeps 24-bit coordinates, so a country within a few steps of a
# tile's edge may go either way: it must be found when it meets the tile
# shrunk by SLACK and must not be when it misses the tile grown by SLACK.
# Prints "ok" and the counts, or the disagreements.
#   python3 visible.search.oracle.py FOUND_FILE NATURAL_EARTH_DIR
import math
import sys

import shapefile
from shapely.affinity import scale
from shapely.geometry import box, shape
from shapely.ops import unary_union

found_path, natural_earth = sys.argv[1:3]
SLACK = 2e-6  # radians: about five quantisation steps of 2 pi / 2^24

countries = shapefile.Reader(natural_earth + "/naturalearth_lowres/naturalearth_lowres", encoding="latin-1")
names = [r["name"] for r in countries.records()]
# Ids as the world's builder gives them: 65536 + record number (from 1).
polygons = {65536 + i + 1: scale(shape(s.__geo_interface__), math.pi / 180, math.pi / 180, origin=(0, 0))
            for i, s in enumerate(countries.shapes())}

tiles, found = [], set()
for raw in open(found_path, encoding="ascii"):
    f = raw.split()
    if f[0] == "tile":
        tiles.append(tuple(float(v) for v in f[1:5]))
    elif f[0] == "found":
        found.update(int(v) for v in f[1:])
if not tiles:
    sys.exit("no drawn leaf tiles")
inner = unary_union([box(a + SLACK, b + SLACK, c - SLACK, d - SLACK) for a, b, c, d in tiles])
outer = unary_union([box(a - SLACK, b - SLACK, c + SLACK, d + SLACK) for a, b, c, d in tiles])
problems = []
must = {k for k, p in polygons.items() if p.intersects(inner)}
may = {k for k, p in polygons.items() if p.intersects(outer)}
for k in sorted(must - found):
    problems.append("missing %s" % names[k - 65537])
for k in sorted(found - may):
    problems.append("extra %s" % (names[k - 65537] if 65537 <= k < 65537 + len(names) else k))
if problems:
    print("\n".join(problems[:20]))
else:
    print("ok %d tiles, %d countries" % (len(tiles), len(found)))
