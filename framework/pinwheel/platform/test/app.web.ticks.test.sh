#!/usr/bin/env bash
# The run loop keeps its 25 Hz tick while the page worker is held by a
# hostile page, counted by the program itself: headless in real time and in
# the window, the article opens a page whose one style rule of descendant
# combinators the worker cannot finish matching before its 10 s bound. The
# script prints the loop's ticks and the monotonic clock ("print clock")
# before it opens the article and again once the page has ended; between
# the two the rate stays near 25 a second. A loop that waited for the
# worker would tick a few times over those seconds.
#   scripts/with-virtual-display.sh app.web.ticks.test.sh <quillmoor> <world> <page.server.py>
set -euo pipefail
program=$1
world=$2
server=$3
. "$(dirname "$0")/app.window.helpers.sh"
for tool in xdotool; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done

# The page server answers the article's address with the folder's
# zlib_how.html: here the hostile page.
mkdir "$work/pages"
{
  printf '<html><head><style>.absent'
  for _ in $(seq 30); do printf ' div'; done
  printf ' { color: red }</style></head><body>'
  for _ in $(seq 60); do printf '<div>'; done
  printf 'text</body></html>'
} >"$work/pages/zlib_how.html"
start_page_server "$server" "$work/pages"

# The clock lines bracket the hold that opens the article and the page's
# load, which ends with the page's error ("settle" holds the script until
# then).
script=$'location -61.5167 10.6667\nkey locate\nsettle\nprint clock\nhold 160 230 1.0\nwait 2\nsettle\nprint clock\nprint views\n'
# The rate between the two clock lines: at least 12 ticks a second, over at
# least 5 s (the page was worked on for its whole bound, not refused at
# once). The loop's rate is 25; on a machine running four times as many
# processes as it has cores the rate measured was 18, and a loop that waits
# on the worker ticks about twice a second.
ticked() {
  local rate
  rate=$(awk 'BEGIN { n = 0 } /^clock: / { t[n] = $2; s[n] = $4; l[n] = $8; n++ }
    END { if (n == 2) printf "%d ticks in %.2f s: %.1f a second, the longest %s ms\n", t[1] - t[0], s[1] - s[0],
      (t[1] - t[0]) / (s[1] - s[0]), l[1] }' \
    "$work/stdout")
  [ -n "$rate" ] || fail "$1: not two clock lines"
  echo "$1: $rate"
  read -r ticks _ _ seconds _ per_second _ <<<"$rate"
  awk "BEGIN { exit !($seconds >= 5) }" || fail "$1: the page ended after $seconds s, before the worker's bound"
  awk "BEGIN { exit !($per_second >= 12) }" || fail "$1: $ticks ticks in $seconds s while the page was worked on"
}

printf '%s' "$script" >"$work/h.script"
"$program" app --headless --realtime --world "$world" --home "$work/home" --script "$work/h.script" \
  --set "click_host=http://127.0.0.1:$port" >"$work/stdout" 2>"$work/err" &
pid=$!
wait "$pid" || fail "headless: status $?"
pid=
grep -q '^views: 4 Web: ' "$work/stdout" || fail "headless: the web view was not shown"
ticked "headless in real time"

start_in_window "$script" --set "click_host=http://127.0.0.1:$port"
# Each within its own minute: the start, then the page's whole bound.
await '^clock: '
await '^views: 4 Web: '
ticked "in the window"
end_program
