"""Areas of difference, intersection, xor and union for polygon pairs,
computed by an independent geometry library (GEOS through shapely).

Input: one pair per line, JSON [[shellA, holeA], [shellB, holeB]], each ring
a list of [x, y] and an empty hole meaning none. Output: one line per pair,
the four areas in the clipper's operation order."""
import json
import sys

from shapely.geometry import Polygon


def polygon(shell, hole):
    return Polygon(shell, [hole] if hole else [])


def main(src, dst):
    with open(src) as f, open(dst, "w") as out:
        for line in f:
            (sa, ha), (sb, hb) = json.loads(line)
            a, b = polygon(sa, ha), polygon(sb, hb)
            if not a.is_valid or not b.is_valid:
                out.write("invalid\n")
                continue
            areas = [a.difference(b).area, a.intersection(b).area,
                     a.symmetric_difference(b).area, a.union(b).area]
            out.write(" ".join(repr(x) for x in areas) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
