"""Coverage shapefiles written by an independent library (pyshp).

  make DIR STAMP   writes DIR/cover (overlapping maps, a map with a hole, a
                   global map, a speck, one record without points; the newest
                   "timestamp" is STAMP), DIR/ranges (resolutions 8, 1, 4, 2,
                   2 in record order), DIR/twice (one name used twice),
                   DIR/tangle (a world map and a 1600-vertex ring that
                   winds three times around, crossing itself), DIR/nan (a world map and a
                   square with one vertex that is not a number) and
                   DIR/scatter (a world map and a ring through 1600 random
                   points, seeded: its simple form has some 580,000
                   vertices)"""
import math
import random
import sys

import shapefile


def square(x0, y0, x1, y1):
    # clockwise: an outer ring
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]


def hole(x0, y0, x1, y1):
    return list(reversed(square(x0, y0, x1, y1)))


def writer(path):
    w = shapefile.Writer(path, shapeType=shapefile.POLYGON)
    w.field("map_name", "C", size=40)
    w.field("res", "C", size=20)
    w.field("timestamp", "C", size=20)
    return w


def make(folder, stamp):
    with writer(folder + "/cover") as w:
        w.poly([square(-180, -90, 180, 90)])
        w.record("world", "1000", "100")
        w.poly([square(0, 0, 40, 40)])
        w.record("coarse", "100", "150")
        w.poly([square(10, 10, 20, 20)])
        w.record("fine", "10", stamp)
        w.poly([square(-40, -40, -10, -10), hole(-30, -30, -20, -20)])
        w.record("holey", "50", "120")
        w.null()
        w.record("empty", "5", "1")
        w.poly([square(30, 30, 30.01, 30.01)])
        w.record("speck", "1", "1")
    with writer(folder + "/ranges") as w:
        for name, res in [("r8", "8"), ("r1", "1"), ("r4", "4"), ("r2a", "2"), ("r2b", "2")]:
            w.poly([square(0, 0, 1, 1)])
            w.record(name, res, "1")
    with writer(folder + "/twice") as w:
        for name in ["a", "b", "a"]:
            w.poly([square(0, 0, 1, 1)])
            w.record(name, "1", "1")

    with writer(folder + "/tangle") as w:
        w.poly([square(-180, -90, 180, 90)])
        w.record("world", "1000", "1")
        # Three turns around (15, 15) with a wobble that differs per turn:
        # the turns cross each other a few hundred times.
        ring = []
        for k in range(1599):
            a = -2 * math.pi * 3 * k / 1599  # clockwise: an outer ring
            r = 4 + 0.8 * math.sin(7 * a / 3 + k % 3) + 0.3 * math.sin(29 * a)
            ring.append((15 + r * math.cos(a), 15 + r * math.sin(a)))
        w.poly([ring + ring[:1]])
        w.record("tangle", "10", "1")
    with writer(folder + "/nan") as w:
        w.poly([square(-180, -90, 180, 90)])
        w.record("world", "1000", "1")
        w.poly([[(10, 10), (10, 20), (float("nan"), 20), (20, 10), (10, 10)]])
        w.record("broken", "10", "1")
    with writer(folder + "/scatter") as w:
        w.poly([square(-180, -90, 180, 90)])
        w.record("world", "1000", "1")
        draw = random.Random(27)
        ring = [(10 + 10 * draw.random(), 10 + 10 * draw.random()) for _ in range(1599)]
        w.poly([ring + ring[:1]])
        w.record("scatter", "10", "1")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
