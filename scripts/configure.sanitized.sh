#!/usr/bin/env bash
# Configures a sanitizer build as the test command builds it:
#   configure.sanitized.sh <build folder> address|thread [cmake options...]
# Both compile with clang: it compiles the test sources in about half the CPU
# time GCC takes under the same sanitizer flags. The ASan build also holds
# the libFuzzer targets (scripts/fuzz.sh runs them), so the product libraries
# are compiled once for the tests and the fuzzers; its FreeType is the
# instrumented static build scripts/fuzz.freetype.sh makes in build/freetype.
# The shared product libraries compile a few files a unit (cmake/QmUnity.cmake):
# each of these builds starts from nothing on a fresh machine.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build folder> address|thread [cmake options...]" >&2; exit 2; }
cd "$(dirname "$0")/.."
dir=$1 sanitizer=$2
shift 2
extra=()
if [ "$sanitizer" = address ]; then
  FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} bash scripts/fuzz.freetype.sh build/freetype
  extra+=(-DQM_BUILD_BENCHMARKS=ON -DQM_BUILD_FUZZERS=ON -DQM_FREETYPE_PREFIX="$PWD/build/freetype")
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE="$sanitizer" -DQM_UNITY_BUILD=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${extra[@]}" "$@" >/dev/null
