#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) in build/fuzz and runs
# each one briefly. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address \
  -DQM_BUILD_TESTS=OFF -DQM_BUILD_FUZZERS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "${FUZZ_JOBS:-6}" --target fuzz_buffer_record fuzz_zip_search

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Seed the zip target with a real archive of a folder and two files.
seed=build/fuzz/corpus/fuzz_zip_search
if [ ! -e "$seed/seed.zip" ]; then
  mkdir -p "$seed" build/fuzz/seed/d
  echo "alpha" >build/fuzz/seed/d/a.txt
  echo "beta beta beta" >build/fuzz/seed/b.txt
  (cd build/fuzz/seed && zip -q -r ../corpus/fuzz_zip_search/seed.zip d b.txt)
fi

# The zip target works in a folder of its own below TMPDIR.
export TMPDIR=$PWD/build/fuzz/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
for target in fuzz_buffer_record fuzz_zip_search; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target (${seconds}s)"
  build/fuzz/bin/$target -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 8
done
rm -rf "$TMPDIR"
