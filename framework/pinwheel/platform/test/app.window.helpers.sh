# What the window tests share, sourced by each after it has read its own
# arguments: a folder of the test's own, the program and servers ended
# whatever happens, a failure that shows what the program printed, a wait
# for its lines, a page server on loopback, the program started in the
# window and the steps on a page of links and pictures. The program writes to $work/stdout and $work/err; $pid is its
# process while it runs, $pages the page server's, $wpid a watcher's.
# shellcheck shell=bash
work=$(mktemp -d)
pid=
pages=
wpid=
trap 'set +e; [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$pages" ] && kill "$pages" 2>/dev/null;
  [ -n "$wpid" ] && kill "$wpid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  echo "--- stdout" >&2
  cat "$work/stdout" >&2
  echo "--- stderr" >&2
  tail -5 "$work/err" >&2
  exit 1
}
await() {  # at least $2 (1) lines matching the pattern on the program's stdout, within 60 s
  for _ in $(seq 600); do [ "$(grep -cE "$1" "$work/stdout")" -ge "${2:-1}" ] && return 0; sleep 0.1; done
  fail "no line \"$1\" (${2:-1} wanted)"
}
# Waits for the window watcher started as $wpid to print "ready" (its first
# capture of the window) into $work/watch: while it runs, within 60 s, since
# a loaded X server can take seconds to answer it.
await_watcher() {
  for _ in $(seq 600); do
    grep -q '^ready ' "$work/watch" && return 0
    kill -0 "$wpid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^ready ' "$work/watch" || fail "the window watcher did not start"
}
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi

# Starts a page server (a Python script that prints its port first) with
# the arguments given, window_pages.py beside these helpers on its module
# path; leaves its port in $port.
helpers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start_page_server() {
  command -v "$python" >/dev/null || fail "python3 is missing (a test peer)"
  PYTHONPATH="$helpers_dir${PYTHONPATH:+:$PYTHONPATH}" "$python" "$@" >"$work/port" &
  pages=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(head -n 1 "$work/port")
  [ -n "$port" ] || fail "the page server did not start"
}

# Starts the program in the window with the script given as text and the
# options after it; leaves the window's id in $window.
start_in_window() {
  printf '%s' "$1" >"$work/s.script"
  shift
  "$program" app --world "$world" --home "$work/home" --script "$work/s.script" "$@" \
    >"$work/stdout" 2>"$work/err" &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name '^Quillmoor')
}

# Bogota's article icon comes to the view's centre once the flight to the
# fix there has settled; the hold opens its page at the click host given.
# The script ends there, so nothing but the window's events and the page's
# load wakes the loop afterwards.
open_article_in_window() {
  start_in_window $'location -61.5167 10.6667\nkey locate\nsettle\nhold 160 230 1.0\nwait 2\nsettle\nprint views\n' \
    --set "click_host=$1"
  await '^views: 4 Web: '
}

# Runs the command given until it holds, every 0.25 s, within 60 s: a
# loaded machine can take seconds to lay out and draw what an input asked
# for, so no verdict rests on how soon the window shows it.
eventually() {
  local end=$((SECONDS + 60))
  while ((SECONDS < end)); do "$@" && return 0; sleep 0.25; done
  "$@"
}
# Captures the window's area given (WxH+X+Y) as $work/NAME.png until it
# holds still (two captures 0.25 s apart alike) and the command given,
# with NAME appended, holds; within 60 s, false after it (the last capture
# left for the verdict's message).
shot_until() {
  local area=$1 name=$2
  shift 2
  import -window "$window" -crop "$area" +repage "$work/$name.png"
  local end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    sleep 0.25
    mv "$work/$name.png" "$work/$name.last.png"
    import -window "$window" -crop "$area" +repage "$work/$name.png"
    same_png "$name.last" "$name" && "$@" "$name" && return 0
  done
  return 1
}
same_png() { cmp -s <(convert "$work/$1.png" -depth 8 rgb:-) <(convert "$work/$2.png" -depth 8 rgb:-); }
differs_png() { ! same_png "$1" "$2"; }
# Whether capture NAME's page area holds zlib's usage example fitted to the
# view (scripts/page.server.py): about 11,600 dark pixels against 3,500 for
# the words "Loading" or an error and the address.
zlib_page_shown() {
  local dark
  dark=$(convert "$work/$1.png" -crop 320x416+0+0 +repage -colorspace gray -threshold 50% \
    -format '%[fx:round((1-mean)*w*h)]' info:)
  ((dark > 7000))
}

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
# The window's pure red pixels in the page area, or the area given
# (WxH+X+Y): the page tests' pictures are pure red, so counting them tells
# how many are drawn.
red() {
  import -window "$window" -crop "${1:-320x416+0+0}" +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
    awk '/#FF0000 / { n = $1 + 0 } END { print n + 0 }'
}
# Clicks a link of the opened /click page by its line (large type, 64 px a
# line), leaving the time in $clicked; clicks apart in time are never a
# double tap.
click_line() {
  sleep 0.4
  clicked=$(now)
  xdotool mousemove --window "$window" 60 $((22 + 64 * $1)) click 1
}
# Back (the Left key) to /click, and a second for it to be drawn.
back_home() {
  local before
  before=$(grep -c '^webview: .*/click' "$work/stdout")
  xdotool key Left
  await '^webview: .*/click' $((before + 1))
  sleep 1
}

# SIGTERM ends the program with status 0.
end_program() {
  kill -TERM "$pid"
  wait "$pid" || fail "status $?: $(tail -3 "$work/err")"
  pid=
}
