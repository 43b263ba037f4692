# Checks the countries layer split down to one tile against shapely: for
# each sample point the test wrote with its own odd-even answer per
# country, shapely's answer for the source polygon (degrees turned into
# radians). Points within a hair of a border are not judged.
#   python3 world.split.oracle.py SAMPLES NATURAL_EARTH_DIR
import math
import sys

import shapefile
from shapely.affinity import scale
from shapely.geometry import Point, shape

samples_path, natural_earth = sys.argv[1:3]
reader = shapefile.Reader(natural_earth + "/naturalearth_lowres/naturalearth_lowres", encoding="latin-1")
polygons = {}
for rec, shp in zip(reader.records(), reader.shapes()):
    polygons[rec["name"]] = scale(shape(shp.__geo_interface__), math.pi / 180, math.pi / 180, origin=(0, 0))

names = []
counts = {}
mismatches = []
for line in open(samples_path, encoding="utf-8"):
    f = line.split()
    if f[0] == "names":
        names = f[1:]
        counts = {n: 0 for n in names}
        continue
    p = Point(float(f[0]), float(f[1]))
    for name, ours in zip(names, f[2:]):
        poly = polygons[name.replace("_", " ")]
        theirs = poly.contains(p)
        counts[name] += theirs
        if (ours == "1") != theirs and poly.boundary.distance(p) > 1e-6:
            mismatches.append("%s at %s %s: ours %s" % (name, f[0], f[1], ours))
print(" ".join("%s %d" % (n, counts[n]) for n in names))
print("\n".join(mismatches[:10]) if mismatches else "ok")
