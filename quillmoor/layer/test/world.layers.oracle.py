# Checks what the engine decoded from the sample world's four layers against
# its own reading of the same sources: the shapefiles through pyshp, the
# time-zone table parsed here. Reads the dump the test wrote; prints one
# summary line per layer and then "ok", or the first differences.
#   python3 world.layers.oracle.py DUMP NATURAL_EARTH_DIR ZONE_TABLE
import math
import re
import sys

import shapefile

dump_path, natural_earth, zone_table = sys.argv[1:4]
problems = []


def problem(text):
    if len(problems) < 20:
        problems.append(text)


# The dump: "layer NAME", then "feature ID RANK LABELHEX [POP GDP CONTHEX
# ISOHEX]" and
# "span ID X Y X Y …" lines (ID -1: no feature).
layers = {}
current = None
for line in open(dump_path, encoding="ascii"):
    f = line.split()
    if f[0] == "layer":
        current = layers.setdefault(f[1], {"features": {}, "spans": []})
    elif f[0] == "feature":
        values = []
        if len(f) == 8:  # countries: pop_est, gdp_md_est, continent, iso_a3
            values = [float(f[4]), float(f[5]), bytes.fromhex(f[6]).decode("utf-8"), bytes.fromhex(f[7]).decode("utf-8")]
        current["features"][int(f[1])] = (int(f[2]), bytes.fromhex(f[3]).decode("utf-8"), values)
    elif f[0] == "span":
        xy = [float(v) for v in f[2:]]
        current["spans"].append((int(f[1]), list(zip(xy[0::2], xy[1::2]))))


def radians(p):
    return (math.radians(p[0]), math.radians(p[1]))


def region(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (max(min(xs), -math.pi), max(min(ys), -math.pi / 2), min(max(xs), math.pi), min(max(ys), math.pi / 2))


def clamp(p, r):
    return (min(max(p[0], r[0]), r[2]), min(max(p[1], r[1]), r[3]))


def compare_spans(name, got, expected, r):
    # Half a quantisation step of 24 bits over the region, per axis.
    tol = ((r[2] - r[0]) / (2**24 - 1) / 2 + 1e-12, (r[3] - r[1]) / (2**24 - 1) / 2 + 1e-12)
    if len(got) != len(expected):
        problem("%s: %d spans, expected %d" % (name, len(got), len(expected)))
        return
    for i, ((gid, gp), (eid, ep)) in enumerate(zip(got, expected)):
        if gid != eid:
            problem("%s span %d: feature %d, expected %d" % (name, i, gid, eid))
        if len(gp) != len(ep):
            problem("%s span %d: %d vertices, expected %d" % (name, i, len(gp), len(ep)))
            continue
        for k, (g, e) in enumerate(zip(gp, ep)):
            e = clamp(e, r)
            if abs(g[0] - e[0]) > tol[0] or abs(g[1] - e[1]) > tol[1]:
                problem("%s span %d vertex %d: %r, expected %r" % (name, i, k, g, e))


def compare_features(name, got, expected):
    if set(got) != set(expected):
        problem("%s: ids %s differ from %s" % (name, sorted(set(got) ^ set(expected))[:5], "the sources'"))
        return
    for fid, (rank, label, values) in expected.items():
        if got[fid][:2] != (rank, label):
            problem("%s feature %d: %r, expected %r" % (name, fid, got[fid][:2], (rank, label)))
        if values and got[fid][2] != values:
            problem("%s feature %d: values %r, expected %r" % (name, fid, got[fid][2], values))


# Countries: ranks by population, largest first, ties in record order.
countries = shapefile.Reader(natural_earth + "/naturalearth_lowres/naturalearth_lowres", encoding="latin-1")
records = countries.records()
shapes = countries.shapes()
order = sorted(range(len(records)), key=lambda i: (-float(records[i]["pop_est"]), i))
rank = {i: n + 1 for n, i in enumerate(order)}
country_features = {}
for i, rec in enumerate(records):
    country_features[65536 + i + 1] = (rank[i], rec["name"], [
        float(rec["pop_est"]), float(rec["gdp_md_est"]), rec["continent"], rec["iso_a3"]])


def rings(shape):
    parts = list(shape.parts) + [len(shape.points)]
    return [shape.points[parts[k]:parts[k + 1]] for k in range(len(shape.parts))]


def is_cut(a, b):
    # Along the antimeridian (the data puts it a few ulps off 180) or -90.
    def near(v, line):
        return abs(v - line) < 1e-9
    return any(near(a[0], m) and near(b[0], m) for m in (-180, 180)) or (near(a[1], -90) and near(b[1], -90))


cuts = 0
all_rings = [(order.index(i), i, ring) for i in range(len(shapes)) for ring in rings(shapes[i])]
all_rings.sort(key=lambda t: t[0])  # stable: ring order within a country
area_spans, border_spans = [], []
for _, i, ring in all_rings:
    fid = 65536 + i + 1
    area_spans.append((fid, [radians(p) for p in ring]))
    segs = list(zip(ring[:-1], ring[1:]))
    dropped = [k for k, (a, b) in enumerate(segs) if is_cut(a, b)]
    cuts += len(dropped)
    if not dropped:
        border_spans.append((fid, [radians(p) for p in ring]))
        continue
    run = []
    for k in range(1, len(segs) + 1):
        s = (dropped[0] + k) % len(segs)
        if s in dropped:
            if len(run) >= 2:
                border_spans.append((fid, [radians(p) for p in run]))
            run = []
            continue
        if not run:
            run.append(segs[s][0])
        run.append(segs[s][1])
    if len(run) >= 2:
        border_spans.append((fid, [radians(p) for p in run]))
country_region = region([radians(p) for s in shapes for p in s.points])
compare_features("countries", layers["countries"]["features"], country_features)
compare_spans("countries", layers["countries"]["spans"], area_spans, country_region)
compare_features("borders", layers["borders"]["features"],
                 {k: (v[0], v[1], []) for k, v in country_features.items()})
compare_spans("borders", layers["borders"]["spans"], border_spans, country_region)
print("countries: %d records, %d rings; borders: %d cut segments dropped, %d polylines" %
      (len(records), len(area_spans), cuts, len(border_spans)))

# Capitals: best ranked (last in the file) first.
cities = shapefile.Reader(natural_earth + "/naturalearth_cities/naturalearth_cities", encoding="latin-1")
crec = cities.records()
cshp = cities.shapes()
last = len(crec) - 1
city_spans = [(131072 + i + 1, [radians(cshp[i].points[0])]) for i in reversed(range(len(crec)))]
compare_features("ppl", layers["ppl"]["features"],
                 {131072 + i + 1: (last - i, crec[i]["name"], []) for i in range(len(crec))})
compare_spans("ppl", layers["ppl"]["spans"], city_spans, region([s[1][0] for s in city_spans]))
print("ppl: %d places" % len(crec))


# Time-zone places: ISO 6709 +-DDMM[SS]+-DDDMM[SS], read here on their own.
def iso6709(text):
    m = re.fullmatch(r"([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?", text)
    lat = int(m[2]) + int(m[3]) / 60 + int(m[4] or 0) / 3600
    lon = int(m[6]) + int(m[7]) / 60 + int(m[8] or 0) / 3600
    return ((-lon if m[5] == "-" else lon), (-lat if m[1] == "-" else lat))


zones = [line.rstrip("\n").split("\t") for line in open(zone_table, encoding="utf-8") if not line.startswith("#")]
zone_spans = [(196608 + i + 1, [radians(iso6709(z[1]))]) for i, z in enumerate(zones)]
compare_features("layer_550.points", layers["layer_550.points"]["features"],
                 {196608 + i + 1: (i, z[2].split("/")[-1].replace("_", " "), []) for i, z in enumerate(zones)})
compare_spans("layer_550.points", layers["layer_550.points"]["spans"], zone_spans,
              region([s[1][0] for s in zone_spans]))
print("layer_550.points: %d places" % len(zones))

print("\n".join(problems) if problems else "ok")
