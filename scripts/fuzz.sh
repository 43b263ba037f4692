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
# that fails while merging them and go on), and which is which is told by
# libFuzzer's own report of the run (report_of below), never by the time
# it took: an input abandoned in the fuzzing's last job (libFuzzer then
# exits with the timeout's status, 70) is no failure, running out of
# memory always is. libFuzzer's bound per input is wall time, which a busy
# machine reaches before an input that grows its memory reaches the memory
# bound: each input abandoned (alone or in a job, once each) is run again
# alone under a bound of CPU time of as many seconds, as the product bounds
# the work (rerun_by_cpu below), and only one that reaches that bound
# passes as abandoned.
# FUZZ_SEED (default 1) seeds the mutations (0: a random seed). Two runs
# of the same build from the same corpus then make the same inputs in the
# same order as far as the shorter gets (each run is bounded by time, so a
# less busy one gets further); a target bounded per input only for its
# first job (about a second: each job is bounded by time too, and what the
# next ones are given depends on where it stopped). The corpus grows with
# each run, so the next run of the script starts from another.
# FUZZ_TARGETS (names, spaced) runs only those targets.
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
rss_limit_mb=2048
# The mutations follow the seed only where nothing else moves them: the
# table of compared values libFuzzer draws words from is placed by the
# code's addresses, which differ from run to run unless the address space
# is laid out alike (setarch -R, where the system lets it), and the corpus
# folder is read again each second (-reload=0: only this run writes it).
fixed_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_addresses=(setarch "$(uname -m)" -R); fi
# Each target's crash reproducers and dumps are named after it
# (-artifact_prefix=build/fuzz/artifacts/<target>-).
limits=(-rss_limit_mb=$rss_limit_mb -malloc_limit_mb=1024 -print_final_stats=1)
# libFuzzer's status for an input past its -timeout.
timed_out=70
# report_of <log> <first line> [<new timeout dumps>]: what libFuzzer's own
# report of one run (the log from that line on) says. "oom" when it ran
# out of memory (its out-of-memory line, or final stats whose peak passed
# the limit: a timeout that came first does not hide memory already
# spent); "failed" for any other error report (a crash, leak or
# sanitizer's, or a job's log that fork mode shows for one); "abandoned"
# when its one report is an input past its seconds: the timeout's ALARM
# line when inputs run alone, or in fork mode, which shows no log of a job
# whose timeout it ignores, the input the job dumped as a timeout
# (<target>-timeout-* among the artifacts); "none" otherwise. Never by how
# long the run took or by its status alone: on a busy machine the timeout
# may come before the memory limit does.
report_of() {
  local part peak
  part=$(tail -n +"$2" "$1")
  if grep -q -e 'ERROR: libFuzzer: out-of-memory' -e '^SUMMARY: libFuzzer: out-of-memory' <<<"$part"; then
    echo oom
    return
  fi
  peak=$(sed -n 's/^stat::peak_rss_mb: *\([0-9]*\).*/\1/p' <<<"$part" | sort -n | tail -n 1)
  if [ -n "$peak" ] && [ "$peak" -gt "$rss_limit_mb" ]; then
    echo oom
    return
  fi
  if grep -v -e 'ERROR: libFuzzer: timeout' -e '^SUMMARY: libFuzzer: timeout' <<<"$part" |
    grep -Eq -e '^==[0-9]+== ?ERROR: ' -e '^SUMMARY: [A-Za-z]*Sanitizer|^SUMMARY: libFuzzer' \
      -e '^INFO: log from the inner process' -e 'runtime error: '; then
    echo failed
    return
  fi
  if grep -q '^ALARM: working on the last Unit for' <<<"$part" || [ "${3:-0}" -gt 0 ]; then
    echo abandoned
    return
  fi
  echo none
}
# verdict <log> <first line> <status> [<new timeout dumps>]: 0 when the
# run passed, or only abandoned inputs past their seconds where the target
# may (may_abandon set); else its status (1 when the report says it failed
# and the status does not).
verdict() {
  local report status=$3
  report=$(report_of "$1" "$2" "${4:-0}")
  case "$report" in
    oom | failed)
      echo "fuzz.sh: libFuzzer reports: $report (status $status)" >>"$1"
      [ "$status" = 0 ] && status=1
      return "$status"
      ;;
    abandoned) [ -n "${may_abandon:-}" ] && [ "$status" = $timed_out ] && return 0 ;;
  esac
  return "$status"
}
# The inputs a target's runs dumped as past their seconds.
timeout_dumps() { find "$work/artifacts" -maxdepth 1 -name "$1-timeout-*" | wc -l; }
# rerun_by_cpu <index> <input>: the input, abandoned past its seconds of
# wall time, run again alone with the same memory bounds but under as many
# seconds of CPU time (RLIMIT_CPU, whose SIGXCPU ends it): 0 when it
# passes or reaches that bound; else its status, when libFuzzer's report
# says it ran out of memory, crashed, leaked or tripped a sanitizer. Its
# wall-time bound is only a last stop for an input that hangs without
# spending CPU time (a failure), far past any machine's load: sixty times
# its seconds. Each input once a target (its dumps are named by their
# contents).
rerun_by_cpu() {
  local t=${targets[$1]} cpu=${input_seconds[$1]} status=0 from sum
  sum=$(sha1sum <"$2" | cut -d' ' -f1)
  grep -qx "$sum" "$logs/$t.rerun" 2>/dev/null && return 0
  echo "$sum" >>"$logs/$t.rerun"
  from=$(($(wc -l <"$logs/$t.log") + 1))
  echo "fuzz.sh: $2 run again alone under ${cpu} s of CPU time" >>"$logs/$t.log"
  (
    # SIGXCPU comes at the soft limit; the hard one, a little later, would
    # end it with SIGKILL, which the kernel's own end of a process out of
    # memory sends too.
    ulimit -c 0
    ulimit -Ht $((cpu + 10)) 2>/dev/null || true
    ulimit -St "$cpu" 2>/dev/null || true
    exec "$build/bin/$t" -timeout=$((cpu * 60)) -timeout_exitcode=$timed_out "${limits[@]}" \
      -artifact_prefix="$work/artifacts/$t-cpu-" "$2"
  ) >>"$logs/$t.log" 2>&1 || status=$?
  case "$(report_of "$logs/$t.log" "$from")" in
    oom | failed) verdict "$logs/$t.log" "$from" "$status" ;;
    *)
      # SIGXCPU's end (128 + 24).
      if [ "$status" = 152 ]; then
        echo "fuzz.sh: $2 ran past ${cpu} s of CPU time: abandoned, as the product abandons it" >>"$logs/$t.log"
        return 0
      fi
      [ "$status" = $timed_out ] && echo "fuzz.sh: $2 hangs: $((cpu * 60)) s of wall time" >>"$logs/$t.log"
      return "$status"
      ;;
  esac
}
# run_alone <index>: each seed and corpus input of a target whose inputs are
# abandoned past their seconds, run alone: 0 when none crashed, leaked,
# tripped a sanitizer or ran out of memory. One past its seconds ends the
# run there (status 70); the inputs after it are run again without it.
run_alone() {
  local t=${targets[$1]} inputs=() status last from may_abandon=1
  [ -d "${seed_dirs[$1]}" ] && mapfile -t inputs < <(find "${seed_dirs[$1]}" -type f | sort)
  mapfile -t -O "${#inputs[@]}" inputs < <(find "$corpus/$t" -type f | sort)
  while [ ${#inputs[@]} -gt 0 ]; do
    status=0
    from=$(($(wc -l <"$logs/$t.log") + 1))
    "$build/bin/$t" -timeout="${input_seconds[$1]}" -timeout_exitcode=$timed_out "${limits[@]}" \
      -artifact_prefix="$work/artifacts/$t-" "${inputs[@]}" \
      >>"$logs/$t.log" 2>&1 || status=$?
    [ "$(report_of "$logs/$t.log" "$from")" = abandoned ] || { verdict "$logs/$t.log" "$from" "$status"; return; }
    last=$(sed -n 's/^Running: //p' "$logs/$t.log" | tail -n 1)
    echo "fuzz.sh: $last ran past ${input_seconds[$1]} s of wall time" >>"$logs/$t.log"
    rerun_by_cpu "$1" "$last" || return
    local i
    for i in "${!inputs[@]}"; do [ "${inputs[$i]}" = "$last" ] && break; done
    inputs=("${inputs[@]:$((i + 1))}")
  done
  return 0
}
run_target() {  # run_target <index>
  local t=${targets[$1]} seeds=() bound=(-timeout="${FUZZ_TIMEOUT:-30}")
  [ -d "${seed_dirs[$1]}" ] && seeds+=("${seed_dirs[$1]}")
  local status=0 from may_abandon=
  : >"$logs/$t.log"
  : >"$logs/$t.rerun"
  if [ -n "${input_seconds[$1]}" ]; then
    bound=(-timeout="${input_seconds[$1]}" -timeout_exitcode=$timed_out -fork=1 -ignore_timeouts=1 -ignore_ooms=0
      -ignore_crashes=0)
    may_abandon=1
    run_alone "$1" || status=$?
  fi
  if [ "$status" = 0 ]; then
    from=$(($(wc -l <"$logs/$t.log") + 1))
    # Dumps of inputs abandoned before (the same seed makes the same input,
    # and its dump the same name) would hide one of this run.
    rm -f "$work/artifacts/$t-timeout-"*
    "${fixed_addresses[@]}" "$build/bin/$t" -max_total_time="$seconds" "${bound[@]}" -seed="${FUZZ_SEED:-1}" -reload=0 \
      -max_len=65536 "${limits[@]}" -artifact_prefix="$work/artifacts/$t-" "$corpus/$t" "${seeds[@]}" \
      >>"$logs/$t.log" 2>&1 || status=$?
    # An input of the last job abandoned past its seconds: fork mode then
    # exits with the timeout's status, which its report tells from a
    # failure's.
    if verdict "$logs/$t.log" "$from" "$status" "$(timeout_dumps "$t")"; then status=0; else status=$?; fi
    # The inputs its jobs abandoned, each told by its memory.
    if [ "$status" = 0 ] && [ -n "$may_abandon" ]; then
      local dump
      while read -r dump; do
        rerun_by_cpu "$1" "$dump" || { status=$?; break; }
      done < <(find "$work/artifacts" -maxdepth 1 -name "$t-timeout-*" | sort)
    fi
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
