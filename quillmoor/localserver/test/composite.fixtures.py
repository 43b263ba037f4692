"""Coverage shapefiles for the compositor tests, written by an independent
library (pyshp).

  cover DIR MAP...   writes DIR/cover with one polygon record per MAP, each
                     "name=resolution=x,y x,y ..." (degrees, one ring)"""
import sys

import shapefile


def clockwise(ring):
    # Shapefile outer rings run clockwise: negative shoelace area.
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]))
    return ring if area < 0 else list(reversed(ring))


def cover(folder, maps):
    w = shapefile.Writer(folder + "/cover", shapeType=shapefile.POLYGON)
    w.field("map_name", "C", size=40)
    w.field("res", "C", size=20)
    w.field("timestamp", "C", size=20)
    for entry in maps:
        name, res, points = entry.split("=")
        ring = clockwise([tuple(float(v) for v in p.split(",")) for p in points.split()])
        w.poly([ring + ring[:1]])
        w.record(name, res, "1")
    w.close()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "cover":
        cover(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
