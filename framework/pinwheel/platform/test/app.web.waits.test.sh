#!/usr/bin/env bash
# What the web view does while a page is on its way, against a page server
# of the test's own on 127.0.0.1:
# - In the window, a link clicked with the mouse and then no other input
#   loads and is drawn: ten tries, each timed from the click to the linked
#   page's request and to its picture in the window (window.watch.c), the
#   medians printed. Back (the Left key) between tries.
# - A link to a server that never answers: the program's CPU time over 5 s
#   of that wait stays near nothing, in the window and headless, and SIGTERM
#   ends it at once; headless, a page trickling a byte at a time is ended as
#   soon by SIGINT.
#   scripts/with-virtual-display.sh app.web.waits.test.sh <quillmoor> <world> <window.watch>
set -euo pipefail
program=$1
world=$2
watcher=$3
. "$(dirname "$0")/app.window.helpers.sh"
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
holds() { awk "BEGIN { exit !($1) }"; }
for tool in xdotool import; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done

# The page server: /click (the article's address) and /b start with a link
# in large type, so one point hits it on either; /silent never answers and
# /trickle sends a byte every 0.2 s, each for at most a minute. Each request
# is logged with its arrival time.
cat >"$work/server.py" <<'PY'
import http.server, sys, threading, time
from window_pages import serve
LOG = open(sys.argv[1], "a", buffering=1)
LINK = ('<html><head><meta name="viewport" content="width=device-width"></head><body>'
        '<p style="font-size:28px"><a href="%s">%s</a></p><h1>%s</h1></body></html>')
PAGES = {"/click": LINK % ("/b", "next page " * 6, "The first page"),
         "/b": LINK % ("/silent", "a silent server " * 4, "The second page")}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        LOG.write("%s %.6f\n" % (path, time.time()))
        if path in PAGES:
            body = PAGES[path].encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif path.startswith("/silent"):
            time.sleep(60)
        elif path.startswith("/trickle"):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            for _ in range(300):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.2)
    def log_message(self, *args):
        pass
serve(Handler)
PY
start_page_server "$work/server.py" "$work/requests"

# The program's CPU time so far, in seconds (user and system, all threads).
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }
# CPU seconds the program spends over 5 s of waiting; at most 0.1 s is the
# goal, the verdict leaves room for a loaded machine.
quiet_wait() {
  local before after spent
  before=$(cpu "$pid")
  sleep 5
  after=$(cpu "$pid")
  spent=$(calc "$after - $before")
  echo "$1: cpu over 5 s of a silent server: $spent s"
  holds "$spent <= 0.5" || fail "$1: $spent s of CPU over 5 s of waiting"
}
# Sends the signal and waits for the end: status 0, long before the silent
# server's minute is up, so the program does not wait on its answer (the goal
# is 1 s; a loaded machine can take seconds to end a sanitized program).
end_with() {
  local start took
  start=$(now)
  kill -s "$2" "$pid"
  set +e
  wait "$pid"
  local got=$?
  set -e
  pid=
  took=$(calc "$(now) - $start")
  echo "$1: ended $took s after SIG$2"
  [ "$got" = 0 ] || fail "$1: status $got after SIG$2"
  holds "$took < 30" || fail "$1: $took s after SIG$2"
}

# In the window, the first page opened from the article.
open_article_in_window "http://127.0.0.1:$port"
# The page area's next picture (window.watch.c): watch_next starts the
# watcher and returns once it holds the picture shown now, whose hash it
# leaves in $shown_now; settled waits for it and leaves "TIME HASH", the
# first capture of the new picture, in $shown ("" when none came in 20 s).
# With no arguments the watcher takes the next picture that stays 0.5 s;
# "watch_next S" one that stays S seconds; "watch_next 0 HASH" that picture.
watch_next() {
  "$watcher" "$window" 320 416 20 "${1:-0.5}" ${2:+"$2"} >"$work/watch" &
  wpid=$!
  await_watcher
  shown_now=$(awk '$1 == "ready" { print $2 }' "$work/watch")
}
settled() {
  wait "$wpid"
  wpid=
  shown=$(awk '$1 == "settled" { print $2, $3 }' "$work/watch")
}
# Starts the watcher for the linked page once the first page is shown. One
# capture taken while a loaded machine still redraws the window may be
# neither page: then the first page is waited for (within the watcher's
# 20 s) and the watcher started again, so the verdict rests on the first
# page coming before the click, not on when a capture is taken.
watch_from_first_page() {
  local _
  for _ in 1 2 3; do
    watch_next 0 "$page_b"
    [ "$shown_now" = "$page_a" ] && return 0
    kill "$wpid" 2>/dev/null || true
    wait "$wpid" 2>/dev/null || true
    watch_next 0 "$page_a"
    settled
    [ -n "$shown" ] || return 1
  done
  return 1
}
sleep 1
link_x=60 link_y=40
# Two clicks at one point closer than this are a double tap (a zoom), so
# each click waits this long after the last.
apart() { sleep 0.4; }
# Untimed, the pictures of both pages: the linked page is the picture that
# stays 3 s, so a loading screen that a loaded machine shows for a while is
# not taken for it.
watch_next 3
page_a=$shown_now
xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
settled
[ -n "$shown" ] || fail "the linked page was not drawn within 20 s of the click"
page_b=${shown#* }
watch_next 0 "$page_a"
xdotool key Left
settled
[ -n "$shown" ] || fail "back did not show the first page again"
requests=() drawn=()
for try in $(seq 10); do
  : >"$work/requests"
  watch_from_first_page || fail "try $try: the first page is not shown"
  apart
  clicked=$(now)
  xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
  settled
  [ -n "$shown" ] || fail "try $try: the linked page was not drawn within 20 s of the click"
  drawn+=("$(calc "${shown%% *} - $clicked")")
  arrived=$(awk '$1 == "/b" { print $2; exit }' "$work/requests")
  [ -n "$arrived" ] || fail "try $try: no request for the linked page"
  requests+=("$(calc "$arrived - $clicked")")
  watch_next 0 "$page_a"
  xdotool key Left
  settled
  [ -n "$shown" ] || fail "try $try: back did not show the first page again"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (a[int((NR + 1) / 2)] + a[int(NR / 2) + 1]) / 2 }'; }
echo "click to request, s: ${requests[*]}"
echo "click to drawn page, s: ${drawn[*]}"
echo "median: request $(median "${requests[@]}") s, drawn $(median "${drawn[@]}") s"

# The second page's link goes to the silent server.
watch_next 0 "$page_b"
apart
xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
settled
[ -n "$shown" ] || fail "the second page was not drawn"
: >"$work/requests"
apart
xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
for _ in $(seq 100); do grep -q '^/silent ' "$work/requests" && break; sleep 0.05; done
grep -q '^/silent ' "$work/requests" || fail "the silent server was not asked"
quiet_wait window
end_with window TERM

# Headless on the tick clock: the article's address itself is the silent
# one, then a trickling one; the script waits for the page with "settle".
for case in "silent TERM" "trickle INT"; do
  read -r path signal <<<"$case"
  : >"$work/requests"
  printf 'location -61.5167 10.6667\nkey locate\nsettle\nhold 160 230 1.0\nwait 2\nprint views\nsettle\n' >"$work/h.script"
  "$program" app --headless --world "$world" --home "$work/home" --script "$work/h.script" \
    --set "click_host=http://127.0.0.1:$port/$path" >"$work/stdout" 2>"$work/err" &
  pid=$!
  # Its output reaches the file only at its end: the server's log tells.
  for _ in $(seq 1200); do grep -q "^/$path/click " "$work/requests" && break; sleep 0.05; done
  grep -q "^/$path/click " "$work/requests" || fail "headless $path: the page was not asked for within a minute"
  [ "$path" = silent ] && quiet_wait headless
  end_with "headless $path" "$signal"
done
