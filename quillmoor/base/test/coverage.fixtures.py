"""Coverage shapefiles written by an independent library (pyshp).

  make DIR STAMP   writes DIR/cover (overlapping maps, a map with a hole, a
                   global map, a speck, one record without points; the newest
                   "timestamp" is STAMP), DIR/ranges (resolutions 8, 1, 4, 2,
                   2 in record order) and DIR/twice (one name used twice)"""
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


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
