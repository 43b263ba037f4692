#!/usr/bin/env bash
# Keeps cores busy while tests run, to find verdicts that rest on how fast
# or quiet the machine is: LOOPS busy loops (default: the cores this process
# may use), ended when the process --parent names ends (else the one that
# started the hog), after --seconds S (default 3600), or on SIGINT/SIGTERM.
#   cpu-hog.sh [--parent PID] [--seconds S] [LOOPS]
# Confine it with the tests to the same cores, for example
#   taskset -c 0-3 bash scripts/cpu-hog.sh 4 & hog=$!
#   taskset -c 0-3 ctest --test-dir build/dev -j4; kill $hog
set -euo pipefail
usage() { echo "usage: cpu-hog.sh [--parent PID] [--seconds S] [LOOPS]" >&2; exit 2; }
parent=$PPID seconds=3600 loops=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --parent) [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]*$ ]] || usage; parent=$2; shift 2 ;;
    --seconds) [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]*$ ]] || usage; seconds=$2; shift 2 ;;
    *) [[ $1 =~ ^[1-9][0-9]*$ ]] && [ $# -eq 1 ] || usage; loops=$1; shift ;;
  esac
done
kill -0 "$parent" 2>/dev/null || { echo "cpu-hog.sh: process $parent is not running" >&2; exit 1; }

pids=()
stop() {
  trap - EXIT INT TERM
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  exit 0
}
trap stop EXIT INT TERM
for _ in $(seq "$loops"); do
  (trap - EXIT INT TERM; while :; do :; done) &
  pids+=($!)
done
end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ] && kill -0 "$parent" 2>/dev/null; do sleep 1; done
