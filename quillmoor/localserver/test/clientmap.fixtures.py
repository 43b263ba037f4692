"""Clientmap shapefiles written by an independent library (pyshp).

  write BASE NAME...   writes BASE.shp/.shx/.dbf: one square per NAME (in
                       order, side by side), attributes "map_name", "res"
                       and "timestamp" """
import sys

import shapefile


def write(base, names):
    with shapefile.Writer(base, shapeType=shapefile.POLYGON) as w:
        w.field("map_name", "C", size=40)
        w.field("res", "C", size=20)
        w.field("timestamp", "C", size=20)
        for i, name in enumerate(names):
            x = -170 + 10 * i
            # clockwise: an outer ring
            w.poly([[(x, 0), (x, 5), (x + 5, 5), (x + 5, 0), (x, 0)]])
            w.record(name, str(10 + i), "100")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
