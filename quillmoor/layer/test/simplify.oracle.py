# Douglas-Peucker as shapely (GEOS) does it, for the test of the in-memory
# layers' simplification: every ring of the countries shapefile in radians
# and the vertices shapely keeps of it, as an open line (ends kept), at the
# tolerance given in radians. One line per ring:
#   ring NAME N x1 y1 ... xN yN M x1 y1 ... xM yM
# with spaces in NAME written as "_" and numbers with 17 digits.
#   python3 simplify.oracle.py NATURAL_EARTH_DIR TOLERANCE_RADIANS
import math
import sys

import shapefile
from shapely.geometry import LineString

natural_earth, tolerance = sys.argv[1], float(sys.argv[2])
countries = shapefile.Reader(natural_earth + "/naturalearth_lowres/naturalearth_lowres", encoding="latin-1")


def numbers(points):
    return " ".join("%.17g %.17g" % p for p in points)


for record, s in zip(countries.records(), countries.shapes()):
    name = record["name"].replace(" ", "_")
    bounds = list(s.parts) + [len(s.points)]
    for first, end in zip(bounds[:-1], bounds[1:]):
        ring = [(math.radians(x), math.radians(y)) for x, y in s.points[first:end]]
        kept = list(LineString(ring).simplify(tolerance, preserve_topology=False).coords)
        print("ring", name, len(ring), numbers(ring), len(kept), numbers(kept))
