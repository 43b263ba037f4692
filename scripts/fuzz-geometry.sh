#!/usr/bin/env bash
# Builds the GPC0 record and shapefile fuzz targets with clang (ASan+UBSan)
# and runs each briefly. Seconds per target: first argument, default 20.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
build=build/fuzz-geometry
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQM_SANITIZE=address -DQM_BUILD_FUZZERS=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target fuzz_gpc_record fuzz_shapefile
# Seeds: a two-contour record, and a polygon shapefile packed as the
# shapefile target expects (two 16-bit lengths, then .shp, .shx, .dbf).
mkdir -p "$build/corpus/fuzz_gpc_record" "$build/corpus/fuzz_shapefile" "$build/seed"
/usr/bin/python3 - "$build" <<'PY'
import struct, sys
build = sys.argv[1]
rec = b"GPC0" + struct.pack("<Ii", 0, 2)
for hole, ring in ((0, [(0, 0), (0, 4), (4, 4), (4, 0)]), (1, [(1, 1), (3, 1), (2, 3)])):
    rec += struct.pack("<ii", hole, len(ring)) + b"".join(struct.pack("<dd", *v) for v in ring)
open(build + "/corpus/fuzz_gpc_record/seed", "wb").write(rec)
sys.path.insert(0, "framework/core/test")
import importlib.util
spec = importlib.util.spec_from_file_location("fixtures", "framework/core/test/shape.fixtures.py")
fixtures = importlib.util.module_from_spec(spec); spec.loader.exec_module(fixtures)
fixtures.make(build + "/seed")
for name in ("poly", "lines", "points"):
    parts = [open(f"{build}/seed/{name}.{ext}", "rb").read() for ext in ("shp", "shx", "dbf")]
    open(f"{build}/corpus/fuzz_shapefile/{name}", "wb").write(
        struct.pack("<HH", len(parts[0]), len(parts[1])) + b"".join(parts))
PY
for target in fuzz_gpc_record fuzz_shapefile; do
  corpus="$build/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
done
