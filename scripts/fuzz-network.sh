#!/usr/bin/env bash
# Builds the network parsers' libFuzzer targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake -S . -B build/fuzz-network -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BUILD_FUZZERS=ON -DQM_BUILD_TESTS=OFF \
  -DQM_SANITIZE=address -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz-network -j "$(nproc)" --target fuzz_http_response
for target in fuzz_http_response; do
  corpus="build/fuzz-network/corpus/$target"
  mkdir -p "$corpus"
  # The parser sources also live in qmcore: the duplicate globals are identical.
  ASAN_OPTIONS=detect_odr_violation=0 "build/fuzz-network/bin/$target" -max_total_time="$seconds" -max_len=4096 "$corpus" \
    framework/core/fuzz/seeds/${target#fuzz_}
done
