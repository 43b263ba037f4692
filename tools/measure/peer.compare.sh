#!/bin/bash
# Side-by-side figures of `quillmoor globe` and a desktop globe a user might
# pick instead (Debian's `marble`, run under Xvfb with the home written by
# peer.home.sh). A measuring tool run by hand: nothing builds or tests with
# it. Both programs run pinned to the same cores, in interleaved rounds, at
# three views framed alike (the peer's globe radius is about
# 1,786,000 / distance-in-km pixels; our altitudes give the same radius for
# the whole earth and the same ground across the width closer in):
#   earth   peer 12,000 km  ours 14,378 km  over 30 N 10 E
#   europe  peer  3,000 km  ours  4,703 km  over 50 N 10 E
#   alps    peer    300 km  ours    491 km  over 46.5 N 10 E
# Per run it records start -> settled wall time, CPU to settle, peak RSS;
# on the earth view also idle CPU and wake-ups (context switches of every
# thread, counted by perf) over 60 s, from 10 s after the start. "Settled" for the
# peer: a crop inside its globe unchanged over 10 polls about 0.1 s apart
# (timed from the first of them); for ours the program's own report, and the
# whole process (to exit, the PNG written) from /usr/bin/time.
# Usage: peer.compare.sh BIN_DIR OUT_DIR [ROUNDS]
#   BIN_DIR holds quillmoor and world/; env CORES (default 2,3) the cores
#   both programs run on, POLL_CORE (default 4) the poller's core,
#   IDLE (default 60) the idle window in seconds, VIEWS (default
#   "earth europe alps") the views timed to settle (empty: idle only).
set -uo pipefail
bin=${1:?usage: peer.compare.sh BIN_DIR OUT_DIR [ROUNDS]}
out=${2:?usage: peer.compare.sh BIN_DIR OUT_DIR [ROUNDS]}
rounds=${3:-5}
cores=${CORES:-2,3}
poll=${POLL_CORE:-4}
idle=${IDLE:-60}
views=${VIEWS-earth europe alps}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$bin" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
results=$out/results.txt
tick=$(getconf CLK_TCK)

declare -A peer_km=([earth]=12000 [europe]=3000 [alps]=300)
declare -A ours_m=([earth]=14378000 [europe]=4703000 [alps]=491000)
declare -A lat=([earth]=30 [europe]=50 [alps]=46.5)
lon=10

now() { date +%s.%N; }
cpu_of() { awk -v t="$tick" '{print ($14 + $15) / t}' "/proc/$1/stat" 2>/dev/null; }
# The idle window of a running process: its CPU share, and its wake-ups as
# the context switches of all its threads (perf counts threads that start or
# end inside the window too, which summing /proc's per-thread counts misses).
idle_window() {
  local c0 c1 w
  c0=$(cpu_of "$1")
  w=$(taskset -c "$poll" perf stat -x, -e context-switches -p "$1" -- sleep "$idle" 2>&1 | awk -F, '/context-switches/ {print $1}')
  c1=$(cpu_of "$1")
  # perf says "<not counted>" when no thread ran at all in the window.
  case $w in '' | *[!0-9]*) w=0 ;; esac
  echo " idle_cpu_pct=$(echo "($c1 - $c0) * 100 / $idle" | bc -l | xargs printf %.4f) wakeups_per_s=$(echo "$w / $idle" | bc -l | xargs printf %.3f)"
}
hwm_of() { awk '/^VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null; }
sleep_until() { local left; left=$(echo "$1 - $(now)" | bc -l); [ "$(echo "$left > 0" | bc -l)" = 1 ] && sleep "$left"; }

# One X server for the whole run, on the programs' cores (the peer draws
# through it).
display=:$((90 + RANDOM % 100))
taskset -c "$cores" Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display

"$here/peer.home.sh" "$out/home"
peer_env=(env HOME="$out/home" XDG_RUNTIME_DIR="$out/home/run" QTWEBENGINE_DISABLE_SANDBOX=1)
mkdir -p "$out/home/run" && chmod 700 "$out/home/run"

ours() {  # view [idle]
  local v=$1 extra=() log=$out/ours.log
  [ -n "${2:-}" ] && extra=(--idle $((idle + 15)))
  local t0; t0=$(now)
  taskset -c "$cores" /usr/bin/time -f "%e %U %S %M" -o "$out/ours.time" "$bin/quillmoor" globe --world "$bin/world" \
    --layers none --camera "$lon,${lat[$v]},${ours_m[$v]},0,-90" --png "$out/ours-$v.png" "${extra[@]}" > "$log" 2>&1 &
  local p=$! idle_fig=""
  if [ -n "${2:-}" ]; then
    # The program is the child of /usr/bin/time.
    local q
    for _ in $(seq 100); do q=$(pgrep -P $p) && break; sleep 0.01; done
    sleep_until "$(echo "$t0 + 10" | bc -l)"
    idle_fig=$(idle_window $q)
  fi
  wait $p
  local e u s m
  read -r e u s m < "$out/ours.time"
  echo "ours view=$v settle_wall=$(sed -n 's/start to settled image: \([0-9.]*\) s/\1/p' "$log") process_wall=$e" \
    "cpu=$(echo "$u + $s" | bc -l) peak_rss_kb=$m frames=$(sed -n 's/frames to settle: \([0-9]*\).*/\1/p' "$log")$idle_fig" | tee -a "$results"
}

peer() {  # view [idle]
  local v=$1 log=$out/peer.log
  local t0; t0=$(now)
  taskset -c "$cores" "${peer_env[@]}" marble --map earth/bluemarble-clean/bluemarble-clean.dgml \
    --latlon "${lat[$v]},$lon" --distance "${peer_km[$v]}" > "$log" 2>&1 &
  local p=$!
  # Its main window comes up larger than the 320 x 460 wanted; resize it
  # the moment it exists.
  local w=""
  for _ in $(seq 2000); do
    w=$(taskset -c "$poll" xdotool search --name "imagery only" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.01
  done
  taskset -c "$poll" xdotool windowsize "$w" 320 460
  local last="" same=0 first="" fcpu="" settled="" sum t c
  while [ -z "$settled" ]; do
    t=$(now)
    sum=$(taskset -c "$poll" import -window root -crop 200x300+60+80 rgb:- 2>/dev/null | md5sum | cut -c1-32)
    c=$(cpu_of $p)
    if [ "$sum" = "$last" ]; then same=$((same + 1)); else same=0; first=$t; fcpu=$c; fi
    last=$sum
    [ $same -ge 10 ] && settled=$(echo "$first - $t0" | bc -l)
    [ "$(echo "$t - $t0 > 60" | bc -l)" = 1 ] && settled=timeout
    sleep 0.05
  done
  taskset -c "$poll" import -window root -crop 320x460+0+0 "$out/peer-$v.png" 2>/dev/null
  local idle_fig=""
  if [ -n "${2:-}" ]; then
    sleep_until "$(echo "$t0 + 10" | bc -l)"
    idle_fig=$(idle_window $p)
  else
    sleep 1
  fi
  local hwm children
  hwm=$(hwm_of $p)
  children=$(pgrep -P $p | wc -l)
  kill $p; wait $p 2>/dev/null
  echo "peer view=$v settle_wall=$(printf %.3f "$settled") cpu=$fcpu peak_rss_kb=$hwm children=$children$idle_fig" | tee -a "$results"
}

echo "# $(date -u) cores=$cores rounds=$rounds idle=${idle}s load: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
# Warm-up, not recorded: the peer makes its tiles from the installed image on
# its first run; both get their files into the page cache.
results=/dev/null
for v in earth europe alps; do ours $v > /dev/null; peer $v > /dev/null; done
results=$out/results.txt
for r in $(seq "$rounds"); do
  echo "# round $r load: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
  # Alternate which program goes first.
  if [ $((r % 2)) = 1 ]; then order=(ours peer); else order=(peer ours); fi
  for v in $views; do for p in "${order[@]}"; do $p $v; done; done
  for p in "${order[@]}"; do $p earth idle; done
done
python3 "$here/peer.summary.py" "$results"
