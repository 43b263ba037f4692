#!/usr/bin/env bash
# Where the checkout lies does not change how it is built. The sources are
# configured (not built) as the ASan and fuzz build configures them, from a
# path that runs through folders named "fuzz" and "test": the product
# libraries still take the fuzzers' coverage feedback and compile a few
# files a unit, and the tests' and fuzz targets' own code still does not.
# Then a fuzz build in which no library would take that feedback is refused
# at configure, naming the reason.
#   checkout.path.test.sh <source folder> <c compiler> <c++ compiler>
set -euo pipefail
source=$1 cc=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

mkdir -p "$work/fuzz/test"
ln -s "$source" "$work/fuzz/test/quillmoor"
build=$work/fuzz/test/build
cmake -S "$work/fuzz/test/quillmoor" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address \
  -DQM_UNITY_BUILD=ON -DQM_BUILD_FUZZERS=ON -DQM_BUILD_BENCHMARKS=ON -DQM_BUILD_WORLD=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure failed under $work/fuzz/test"; }

# Per compiled file: whether it carries the coverage flag. A unity file
# stands for the files of its library it holds.
python3 - "$build/compile_commands.json" "$build" <<'PY' || exit 1
import json, sys
commands, build = json.load(open(sys.argv[1])), sys.argv[2]
def flagged(part):
    found = [c for c in commands if part in c["file"]]
    if not found:
        sys.exit("no compile command for %s" % part)
    return all("-fsanitize=fuzzer-no-link" in c["command"] for c in found)
checks = [
    # product code, in shared libraries made of unity files
    ("CMakeFiles/qmcore.dir/Unity/", True),
    ("CMakeFiles/qmbase.dir/Unity/", True),
    ("framework/core/file/text.file.cpp", None),  # inside a unity file, not compiled alone
    # test, fuzz and benchmark code
    ("framework/core/test/text.file.test.cpp", False),
    ("quillmoor/base/fuzz/nmea.track.fuzz.cpp", False),
]
for part, want in checks:
    if want is None:
        alone = [c for c in commands if c["file"].endswith(part)]
        if alone:
            sys.exit("%s is compiled on its own: the unity build was not applied" % part)
    elif flagged(part) != want:
        sys.exit("%s: expected %s the fuzzers' coverage flag" % (part, "with" if want else "without"))
PY

# A fuzz build of a project whose only library lies in a test folder.
mkdir -p "$work/tiny/test"
echo 'int helper() { return 1; }' >"$work/tiny/test/helper.cpp"
cat >"$work/tiny/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(Tiny CXX)
set(QM_BUILD_TESTS OFF)
set(QM_BUILD_FUZZERS ON)
include("$source/cmake/QmTesting.cmake")
add_library(helper STATIC test/helper.cpp)
qm_fuzz_instrument_libraries("\${PROJECT_SOURCE_DIR}")
CMAKE
if cmake -S "$work/tiny" -B "$work/tiny-build" -DCMAKE_CXX_COMPILER="$cxx" >"$work/tiny.log" 2>&1; then
  fail "a fuzz build without an instrumented library configured"
fi
# CMake wraps the message: its words are matched across lines.
tr -s ' \n' ' ' <"$work/tiny.log" | grep -q "no product library below .* takes the fuzzers' coverage feedback" ||
  { cat "$work/tiny.log" >&2; fail "the refusal does not say why"; }
echo "checkout path: ok"
