#!/usr/bin/env bash
# Builds every libFuzzer target in the ASan build (build/asan, configured as
# the test command configures it: clang, ASan+UBSan, the product libraries
# with the fuzzers' coverage feedback) and runs each briefly; a crash, leak or
# sanitizer report fails the script.
# FUZZ_SECONDS sets the time per target. Without it the targets share about
# FUZZ_BUDGET seconds of wall-clock (default 120) over the cores: each runs
# that share, at least 5 and at most 15 seconds: a machine of few cores
# spends about the budget, one of many no more than 15 seconds a target.
# FUZZ_TIMEOUT (default 30) bounds the seconds of one input: an input that
# hangs fails its target then, instead of holding the run for libFuzzer's
# default of 20 minutes. A target declared with SECONDS_PER_INPUT (what it
# runs, the product bounds by time: the page worker refuses a page past its
# seconds) runs its inputs in a child process that libFuzzer abandons past
# those seconds, as the product abandons the work. There a crash, leak,
# sanitizer report or running out of memory fails the target, in a seed or
# a mutation, and an input past its seconds never does: each seed and
# corpus input is first run alone (libFuzzer's fork mode would drop one
# that fails while merging them and go on), and the fuzzing's exit status
# for an input abandoned in its last job (libFuzzer then exits with the
# timeout's status, 70) is no failure.
# FUZZ_SEED (default 1) seeds the mutations, so a run of the same build
# makes the same inputs (0: a random seed). FUZZ_TARGETS (names, spaced)
# runs only those targets.
#
# The targets are found, not listed here: each component declares its own with
# qm_add_fuzzer (named fuzz_<name>), and CMake writes them to
# build/asan/fuzz.targets with their seed folders (<component>/fuzz/seeds/<name>).
# A component whose seeds must be built (archives, binary records) has a
# fuzz/make.seeds.sh that writes them into the corpus folder it is given.
# The corpus, logs and crash reproducers live in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/asan
work=build/fuzz

# The ASan build as the test command configures it (nothing changes when it
# already is), with the instrumented FreeType the font file target reaches.
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} bash scripts/configure.sanitized.sh "$build" address

targets=()
seed_dirs=()
input_seconds=()
while read -r name seeds per_input; do
  [ -n "$name" ] || continue
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
  seed_dirs+=("$seeds")
  input_seconds+=("${per_input:-}")
done <"$build/fuzz.targets"
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets declared${FUZZ_TARGETS:+ of: $FUZZ_TARGETS}" >&2; exit 1; }
parallel=${FUZZ_JOBS:-$(nproc)}
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
else
  seconds=$(((${FUZZ_BUDGET:-120} * parallel) / ${#targets[@]}))
  [ "$seconds" -ge 5 ] || seconds=5
  [ "$seconds" -le 15 ] || seconds=15
fi
cmake --build "$build" -j "$parallel" --target "${targets[@]}"

corpus=$work/corpus
for t in "${targets[@]}"; do mkdir -p "$corpus/$t"; done
# Built seeds, once per component that has a seed maker.
for makers in $(printf '%s\n' "${seed_dirs[@]}" | xargs -n1 dirname | xargs -n1 dirname | sort -u); do
  if [ -x "$makers/make.seeds.sh" ]; then "$makers/make.seeds.sh" "$corpus"; fi
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Targets that write files work in a folder of their own below TMPDIR, and
# crash reproducers land in the build folder, never in the source tree.
export TMPDIR=$PWD/$work/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR" "$work/artifacts"
# The targets run side by side, as many at once as there are cores (each is
# one process on one thread); their reports are printed in order afterwards.
logs=$work/logs
rm -rf "$logs" && mkdir -p "$logs"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$work/artifacts/")
# libFuzzer's status for an input past its -timeout.
timed_out=70
# run_alone <index>: each seed and corpus input of a target whose inputs are
# abandoned past their seconds, run alone: 0 when none crashed, leaked,
# tripped a sanitizer or ran out of memory. One past its seconds ends the
# run there (status 70); the inputs after it are run again without it.
run_alone() {
  local t=${targets[$1]} inputs=() status last
  [ -d "${seed_dirs[$1]}" ] && mapfile -t inputs < <(find "${seed_dirs[$1]}" -type f | sort)
  mapfile -t -O "${#inputs[@]}" inputs < <(find "$corpus/$t" -type f | sort)
  while [ ${#inputs[@]} -gt 0 ]; do
    status=0
    "$build/bin/$t" -timeout="${input_seconds[$1]}" -timeout_exitcode=$timed_out "${limits[@]}" "${inputs[@]}" \
      >>"$logs/$t.log" 2>&1 || status=$?
    [ "$status" = 0 ] && return 0
    [ "$status" = $timed_out ] || return "$status"
    last=$(sed -n 's/^Running: //p' "$logs/$t.log" | tail -n 1)
    echo "fuzz.sh: $last ran past ${input_seconds[$1]} s: abandoned, as the product abandons it" >>"$logs/$t.log"
    local i
    for i in "${!inputs[@]}"; do [ "${inputs[$i]}" = "$last" ] && break; done
    inputs=("${inputs[@]:$((i + 1))}")
  done
  return 0
}
run_target() {  # run_target <index>
  local t=${targets[$1]} seeds=() bound=(-timeout="${FUZZ_TIMEOUT:-30}")
  [ -d "${seed_dirs[$1]}" ] && seeds+=("${seed_dirs[$1]}")
  local status=0
  : >"$logs/$t.log"
  if [ -n "${input_seconds[$1]}" ]; then
    bound=(-timeout="${input_seconds[$1]}" -timeout_exitcode=$timed_out -fork=1 -ignore_timeouts=1 -ignore_ooms=0
      -ignore_crashes=0)
    run_alone "$1" || status=$?
  fi
  if [ "$status" = 0 ]; then
    "$build/bin/$t" -max_total_time="$seconds" "${bound[@]}" -seed="${FUZZ_SEED:-1}" -max_len=65536 "${limits[@]}" \
      -print_final_stats=1 "$corpus/$t" "${seeds[@]}" >>"$logs/$t.log" 2>&1 || status=$?
    # The last job's input abandoned past its seconds: libFuzzer's fork
    # mode then exits with the timeout's status; any failure ends it with
    # that failure's own.
    if [ -n "${input_seconds[$1]}" ] && [ "$status" = $timed_out ]; then status=0; fi
  fi
  echo "$status" >"$logs/$t.status"
}
for i in "${!targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$i" &
done
wait
failed=0
for t in "${targets[@]}"; do
  echo "== $t (${seconds}s)"
  if [ "$(cat "$logs/$t.status" 2>/dev/null || echo 1)" != 0 ]; then
    tail -n 60 "$logs/$t.log"
    echo "fuzz.sh: $t failed" >&2
    failed=1
  else
    tail -n 4 "$logs/$t.log"
  fi
done
rm -rf "$TMPDIR"
exit "$failed"
