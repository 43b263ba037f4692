"""Shapefile fixtures written, and files read, by an independent library
(pyshp), so the system's reader and writer are checked against it.

  make DIR    writes points, lines and polygons (with a hole and an
              unclosed ring) and a table with the columns NAME, AREA
  read PATH   prints each record as JSON: type, parts, points, attributes
  count PATH  prints the number of records"""
import json
import sys

import shapefile


def raw(writer, shape_type, parts):
    shape = shapefile.Shape(shapeType=shape_type)
    shape.points, shape.parts = [], []
    for part in parts:
        shape.parts.append(len(shape.points))
        shape.points.extend(part)
    writer.shape(shape)


def make(folder):
    with shapefile.Writer(folder + "/poly", shapeType=shapefile.POLYGON) as w:
        w.field("NAME", "C", size=20)
        w.field("AREA", "C", size=20)
        outer = [(0, 0), (0, 4), (4, 4), (4, 0), (0, 0)]          # clockwise
        hole = [(1, 1), (3, 1), (3, 3), (1, 3), (1, 1)]           # counter-clockwise
        raw(w, shapefile.POLYGON, [outer, hole])
        w.record("square with hole", "12")
        raw(w, shapefile.POLYGON, [[(10, 0), (10, 2), (12, 2), (12, 0)]])  # unclosed
        w.record("open ring", "4")
    with shapefile.Writer(folder + "/lines", shapeType=shapefile.POLYLINE) as w:
        w.field("ROAD", "C")
        raw(w, shapefile.POLYLINE, [[(0, 0), (1, 1), (2, 0)], [(5, 5), (6, 6)]])
        w.record("A1")
    with shapefile.Writer(folder + "/points", shapeType=shapefile.POINT) as w:
        w.field("CITY", "C")
        for name, x, y in [("north", 1.5, 50.25), ("south", -70.5, -33.5)]:
            w.point(x, y)
            w.record(name)
    # Two records; with one.dbf beside it the counts disagree.
    with shapefile.Writer(folder + "/short", shapeType=shapefile.POINT) as w:
        w.field("CITY", "C")
        w.point(0, 0)
        w.point(1, 1)
        w.record("first")
        w.record("two")
    with shapefile.Writer(folder + "/one", shapeType=shapefile.POINT) as w:
        w.field("CITY", "C")
        w.point(0, 0)
        w.record("one")


def read(path):
    with shapefile.Reader(path) as r:
        names = [f[0] for f in r.fields[1:]]
        for shape_record in r.iterShapeRecords():
            s = shape_record.shape
            print(json.dumps({"type": s.shapeType, "parts": list(s.parts),
                              "points": [list(p) for p in s.points],
                              "record": dict(zip(names, list(shape_record.record)))}))


def count(path):
    with shapefile.Reader(path) as r:
        print(len(r))


if __name__ == "__main__":
    {"make": make, "read": read, "count": count}[sys.argv[1]](sys.argv[2])
