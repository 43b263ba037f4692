#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer builds and runs every test:
# all tests under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
# ones (CTest label "threaded") again under ThreadSanitizer, whose build holds
# only what those run, and each libFuzzer target briefly. The benchmark
# targets are built (so they cannot rot unseen) but not run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase prints its wall-clock, user and system seconds, and the run its
# total at the end, so a CI log shows where the time goes.
phase() {  # phase <name> <command> [args...]
  local TIMEFORMAT="PHASE $1 :: %R s wall, %U user, %S sys"
  shift
  time "$@"
}
total() {
  echo "TOTAL :: $SECONDS s wall; user and sys of the script, then of all it started:"
  times
}
trap total EXIT

phase deps bash scripts/install-deps.sh --test
# Includes point only down the layers.
phase layers bash scripts/check-layers.sh
# The earth data of the sample world and the models the tests read (cached
# outside the repository).
phase sources bash scripts/fetch-sources.sh --test
# The tests look their peers up in PATH and fail, naming the peer, when one
# is missing. nginx lives in /usr/sbin, which only root's PATH holds by
# default; other users get it appended (root's PATH is taken as it is).
if [ "$(id -u)" -ne 0 ]; then
  case ":$PATH:" in *:/usr/sbin:*) ;; *) export PATH=$PATH:/usr/sbin ;; esac
fi

# The tests' Python is the system's, which install-deps.sh equips with the
# modules they import. A python3 found earlier in PATH (a version manager's
# shim, say) is probed for those modules and started on every use, at a CPU
# second or more a time, hundreds of times a run: the system's comes first.
if [ -x /usr/bin/python3 ]; then
  mkdir -p build/test-path
  ln -sfn /usr/bin/python3 build/test-path/python3
  export PATH=$PWD/build/test-path:$PATH
fi

# The compiler cache keys on paths below the checkout made relative, so a
# fresh clone in another folder (as CI makes) reuses what any checkout of
# the same sources compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

jobs=${JOBS:-$(nproc)}
# The sanitizer builds compile with clang (why: scripts/configure.sanitized.sh).
configure() { FUZZ_JOBS=$jobs bash scripts/configure.sanitized.sh "$@"; }

# Mesa's software rasteriser on the calling thread (see cmake/QmTesting.cmake),
# for the script-driven tests too.
export LP_NUM_THREADS=0
# The leak check at exit must not trip over dynamic TLS. This compiler's
# sanitizer runtime takes the extent of a dlopen'ed library's thread-local
# block (libLLVM's, which Mesa loads, in each thread that draws) from a
# header older glibc releases put before it. Here glibc takes the block from
# malloc, that is from the sanitizer's heap: when it starts 16 bytes past a
# 4 KiB boundary, the heap's own chunk header is read as that header, and
# the leak checker's tracer faults scanning the made-up range ("Tracer
# caught signal 11" after a passing test). Without the interception the
# checker reaches those blocks through glibc's table of them, as it does
# whenever the guess finds no header.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The software rasteriser takes a fresh block of just over 64 KiB a draw call;
# above this threshold the thread checker clears a block's shadow by mapping
# fresh pages, a TLB flush on every core each time (see
# framework/core/test/thread.checker.options.cpp). memset checks the same accesses.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:clear_shadow_mmap_threshold=1048576

# A test's time limit only ends a hang: the longest tests run two to four
# minutes under the sanitizers on a machine busier than it has cores.
test_timeout=600

# The ASan build: the tests, benchmarks and fuzz targets.
phase asan-configure configure build/asan address
phase asan-build cmake --build build/asan -j "$jobs"
phase asan-tests ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout "$test_timeout"

# The libFuzzer targets, briefly, from the ASan build.
phase fuzz bash scripts/fuzz.sh

# The page engine's libraries (litehtml, gumbo), which no sanitizer sees
# into, under valgrind's memcheck: the kept pages and a sample of the
# corpus the page fuzz target just grew, in an optimised build of its own.
phase page-memcheck bash scripts/page.memcheck.sh

# The sample world is made by the ASan build's world builder: the same
# sources give the same world, and the thread checker would only slow it.
phase tsan-configure configure build/tsan thread -DQM_WORLD_BUILDER="$PWD/build/asan/bin/qmworld"
# Only what the threaded tests run (cmake/QmTesting.cmake, threaded_tests);
# the rest was built and checked in the ASan tree above.
phase tsan-build cmake --build build/tsan -j "$jobs" --target threaded_tests
# TSan needs the lower address-space randomisation on newer kernels.
phase tsan-tests setarch "$(uname -m)" -R ctest --test-dir build/tsan -L threaded -j "$jobs" --output-on-failure --timeout "$test_timeout"
