# Checks the engine's searches on the sample world (the file the test wrote)
# on its own: the k nearest capitals by a brute-force scan of the cities
# shapefile (pyshp), the country containing each capital by shapely over the
# countries shapefile, the nearest border by a point-to-segment scan over the
# decoded borders. Distances: squared longitude/latitude differences in
# radians. Prints one summary line per search kind and "ok", or the
# disagreements.
#   python3 world.search.oracle.py SEARCHES NATURAL_EARTH_DIR
import math
import sys

import shapefile
from shapely.geometry import Point, shape

searches_path, natural_earth = sys.argv[1:3]
problems = []


def problem(text):
    if len(problems) < 20:
        problems.append(text)


def hits(fields):
    count = int(fields[0])
    return [(int(fields[1 + 2 * k]), float(fields[2 + 2 * k])) for k in range(count)]


cities = shapefile.Reader(natural_earth + "/naturalearth_cities/naturalearth_cities", encoding="latin-1")
city_deg = {131072 + i + 1: s.points[0] for i, s in enumerate(cities.shapes())}
city_rad = {k: (math.radians(p[0]), math.radians(p[1])) for k, p in city_deg.items()}
countries = shapefile.Reader(natural_earth + "/naturalearth_lowres/naturalearth_lowres", encoding="latin-1")
polygons = {65536 + i + 1: shape(s.__geo_interface__) for i, s in enumerate(countries.shapes())}

# The layers keep 24-bit coordinates over their region: a place may move by
# half a step, which moves a squared distance d by about 2 sqrt(d) steps.
STEP = 2 * math.pi / (2**24 - 1)


def slack(d):
    return 4 * math.sqrt(max(d, 0)) * STEP + 1e-15


nearest = inside = none = borders = 0
lines = []
border_queries = []
for raw in open(searches_path, encoding="ascii"):
    f = raw.split()
    if f[0] == "nearest":
        nearest += 1
        limit, r = int(f[1]), float(f[2])
        lon, lat = float(f[3]), float(f[4])
        got = hits(f[5:])
        dist = {k: (p[0] - lon) ** 2 + (p[1] - lat) ** 2 for k, p in city_rad.items()}
        want = sorted((d, k) for k, d in dist.items() if d < r * r)[:limit]
        if [k for _, k in want] == [k for k, _ in got]:
            continue
        # Only a near tie may differ: at every rank the two lists' distances
        # agree within the quantisation, and a missing or extra hit lies at
        # the radius.
        ok = True
        for rank in range(max(len(want), len(got))):
            a = want[rank][0] if rank < len(want) else r * r
            b = dist[got[rank][0]] if rank < len(got) else r * r
            if abs(a - b) > slack(max(a, b)):
                ok = False
        if not ok:
            problem("nearest %d at %r: %r, expected %r" % (limit, (lon, lat), [k for k, _ in got], [k for _, k in want]))
    elif f[0] == "inside":
        city = int(f[1])
        got = sorted(k for k, _ in hits(f[4:]))
        x, y = city_deg[city]
        p = Point(x, y)
        want = sorted(k for k, poly in polygons.items() if poly.contains(p))
        if want:
            inside += 1
        else:
            none += 1
        if got != want:
            edge = min(polygons[k].boundary.distance(p) for k in set(got) ^ set(want))
            if edge > 1e-4:
                problem("capital %d at %r: inside %r, expected %r (%.3g degrees from an edge)" % (city, (x, y), got, want, edge))
            else:
                print("near an edge: capital %d at %r, %r against %r" % (city, (x, y), got, want), file=sys.stderr)
    elif f[0] == "border":
        borders += 1
        border_queries.append((float(f[1]), float(f[2]), hits(f[3:])))
    elif f[0] == "line":
        xy = [float(v) for v in f[2:]]
        lines.append((int(f[1]), list(zip(xy[0::2], xy[1::2]))))


def segment_sq(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    ex, ey = a[0] + t * dx - p[0], a[1] + t * dy - p[1]
    return ex * ex + ey * ey


for lon, lat, got in border_queries:
    best = {}
    for fid, pts in lines:
        for a, b in zip(pts[:-1], pts[1:]):
            d = segment_sq((lon, lat), a, b)
            if d < best.get(fid, math.inf):
                best[fid] = d
    low = min(best.values())
    if len(got) != 1:
        problem("border at %r: %d hits" % ((lon, lat), len(got)))
        continue
    fid, d = got[0]
    if abs(d - low) > 1e-12 or abs(best.get(fid, math.inf) - low) > 1e-12:
        problem("border at %r: %d at %r, expected %r at %r" % ((lon, lat), fid, d, [k for k, v in best.items() if v == low], low))

print("nearest: %d searches" % nearest)
print("inside: %d capitals inside a country, %d in none" % (inside, none))
print("borders: %d searches" % borders)
print("\n".join(problems) if problems else "ok")
