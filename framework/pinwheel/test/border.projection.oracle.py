# The country rings of Natural Earth's low-resolution countries projected
# into a straight-down camera's frame by PROJ's near-sided perspective: an
# independent placement of the borders the globe draws. The camera hangs
# ALTITUDE metres above (LON, LAT) on a sphere of the globe's radius; the
# projection's plane touches the sphere below the camera, so a plane point
# at distance r from the centre is seen at atan(r / ALTITUDE) off the axis,
# and the vertical field of view FOV (degrees) over HEIGHT rows gives the
# pixel. Prints one line per segment both of whose ends are on the near
# side: "x0 y0 x1 y1" in pixels, x to the right, y down, from the frame's
# top-left corner. A segment along the antimeridian or the south pole's
# line is where the data was cut, not a border, and is left out.
#   python3 border.projection.oracle.py PROJ SHAPEFILE LON LAT ALTITUDE FOV WIDTH HEIGHT
import math
import subprocess
import sys

import shapefile

proj, path = sys.argv[1:3]
lon, lat, altitude, fov = (float(v) for v in sys.argv[3:7])
width, height = int(sys.argv[7]), int(sys.argv[8])

rings = []
with shapefile.Reader(path) as shapes:
    for shape in shapes.shapes():
        starts = list(shape.parts) + [len(shape.points)]
        for a, b in zip(starts[:-1], starts[1:]):
            rings.append(shape.points[a:b])

points = "".join("%.17g %.17g\n" % (p[0], p[1]) for ring in rings for p in ring)
command = [proj, "+proj=nsper", "+R=6372795", "+h=%.17g" % altitude, "+lat_0=%.17g" % lat, "+lon_0=%.17g" % lon,
           "-f", "%.6f"]
out = subprocess.run(command, input=points, capture_output=True, text=True, check=True).stdout.split("\n")

# Plane metres to pixels; None for a point PROJ finds beyond the horizon.
focal = (height / 2.0) / math.tan(math.radians(fov) / 2.0)


def pixel(line):
    fields = line.split()
    if len(fields) != 2 or "*" in line:
        return None
    x, y = float(fields[0]), float(fields[1])
    return (width / 2.0 + focal * x / altitude, height / 2.0 - focal * y / altitude)


def cut(a, b):
    on = lambda v, line: abs(v - line) < 1e-9
    if any(on(a[0], m) and on(b[0], m) for m in (-180.0, 180.0)):
        return True
    return on(a[1], -90.0) and on(b[1], -90.0)


k = 0
for ring in rings:
    projected = [pixel(out[k + i]) for i in range(len(ring))]
    k += len(ring)
    for i in range(len(ring) - 1):
        a, b = projected[i], projected[i + 1]
        if a is None or b is None or cut(ring[i], ring[i + 1]):
            continue
        print("%.3f %.3f %.3f %.3f" % (a[0], a[1], b[0], b[1]))
