#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan+UBSan) in build/fuzz, makes
# seed inputs, and runs each target briefly. FUZZ_SECONDS sets the time per
# target (default 15); a crash, leak or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-15}
build=build/fuzz
targets=(fuzz_buffer_record fuzz_zip_search fuzz_gpc_record fuzz_shapefile fuzz_http_response
  fuzz_config_file fuzz_packed_samples fuzz_nmea_sentence fuzz_port_log
  fuzz_bmp_decode fuzz_dds_decode fuzz_jpeg_decode)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address \
  -DQM_BUILD_TESTS=OFF -DQM_BUILD_FUZZERS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

for t in "${targets[@]}"; do mkdir -p "$build/corpus/$t"; done

# Zip: a real archive of a folder and two files.
if [ ! -e "$build/corpus/fuzz_zip_search/seed.zip" ]; then
  mkdir -p "$build/seed/d"
  echo "alpha" >"$build/seed/d/a.txt"
  echo "beta beta beta" >"$build/seed/b.txt"
  (cd "$build/seed" && zip -q -r ../corpus/fuzz_zip_search/seed.zip d b.txt)
fi

# The image decoders start from the committed image fixtures.
images=framework/image/test/fixtures
cp "$images"/*.bmp "$build/corpus/fuzz_bmp_decode/"
cp "$images"/*.dds "$build/corpus/fuzz_dds_decode/"
cp "$images"/*.jpg "$build/corpus/fuzz_jpeg_decode/"

# GPC0: a two-contour record. Shapefiles: polygon, line and point files packed
# as the target expects (two 16-bit lengths, then .shp, .shx, .dbf).
/usr/bin/python3 - "$build" <<'PY'
import runpy, struct, sys
build = sys.argv[1]
rec = b"GPC0" + struct.pack("<Ii", 0, 2)
for hole, ring in ((0, [(0, 0), (0, 4), (4, 4), (4, 0)]), (1, [(1, 1), (3, 1), (2, 3)])):
    rec += struct.pack("<ii", hole, len(ring)) + b"".join(struct.pack("<dd", *v) for v in ring)
open(build + "/corpus/fuzz_gpc_record/seed", "wb").write(rec)
# The shapefile writer the tests use (its file name has a dot, so run it by path).
make_shapefiles = runpy.run_path("framework/core/test/shape.fixtures.py")["make"]
make_shapefiles(build + "/seed")
for name in ("poly", "lines", "points"):
    parts = [open(f"{build}/seed/{name}.{ext}", "rb").read() for ext in ("shp", "shx", "dbf")]
    open(f"{build}/corpus/fuzz_shapefile/{name}", "wb").write(
        struct.pack("<HH", len(parts[0]), len(parts[1])) + b"".join(parts))
PY

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Targets that write files work in a folder of their own below TMPDIR, and
# crash reproducers land in the build folder, never in the source tree.
export TMPDIR=$PWD/$build/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR" "$build/artifacts"
for t in "${targets[@]}"; do
  seeds=()
  [ -d "framework/core/fuzz/seeds/${t#fuzz_}" ] && seeds+=("framework/core/fuzz/seeds/${t#fuzz_}")
  echo "== $t (${seconds}s)"
  "$build/bin/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus/$t" "${seeds[@]}" 2>&1 | tail -n 4
done
rm -rf "$TMPDIR"
