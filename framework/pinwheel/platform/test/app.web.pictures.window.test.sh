#!/usr/bin/env bash
# A page's pictures in the window as they come, with no input after the
# click that opened the page, against a page server of the test's own on
# 127.0.0.1 that logs when each picture is asked for and answered:
# - 16 and 32 pictures, each answered 0.4 s after it is asked for and none
#   before six are asked for at once: six are asked for before any answer,
#   and all are drawn (their red counted in the window);
# - a first picture that is never answered and three answered at once: the
#   three are drawn while the first is still awaited (its connection open);
# - three pictures, each answered only once the one before is seen drawn:
#   each is drawn before the next is let go.
# The verdicts are on order and completeness; each waits for its event up
# to a bound far past what it takes, and the times measured are printed:
# each spaced picture's by the window watcher (window.watch.c, a capture
# every few milliseconds), the others by counting red in a screenshot,
# which takes a few tenths of a second on a loaded machine (so they are
# late by up to that).
#   scripts/with-virtual-display.sh app.web.pictures.window.test.sh <quillmoor> <world> <window.watch>
set -euo pipefail
program=$1
world=$2
watcher=$3
. "$(dirname "$0")/app.window.helpers.sh"
for tool in xdotool import convert; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done
mkdir "$work/release"

# /click links (in large type, one a line) to /p16, /p32, /silent and
# /spaced, pages of pictures of pure red, 30 x 30 each.
cat >"$work/server.py" <<'PY'
import http.server, os, select, socket, sys, threading, time
from window_pages import HEAD, links, png, serve
LOG = open(sys.argv[1], "a", buffering=1)
RELEASE = sys.argv[2]
PICTURE = png(30)
def pictures(name, n):
    return HEAD + "".join('<img src="/img/%s/%d.png"> ' % (name, i) for i in range(n)) + "</body></html>"
PAGES = {"/click": HEAD + links(("/p16", "sixteen"), ("/p32", "thirty-two"), ("/silent", "one silent"),
                                ("/spaced", "spaced")) + "</body></html>",
         "/p16": pictures("p16", 16), "/p32": pictures("p32", 32), "/silent": pictures("silent", 4),
         "/spaced": pictures("spaced", 3)}
lock = threading.Lock()
open_now = {}
six_seen = set()
def log(what, path):
    LOG.write("%s %s %.6f\n" % (what, path, time.time()))
def held(test):  # waits up to 20 s for test() to hold
    for _ in range(2000):
        if test():
            return True
        time.sleep(0.01)
    return False
def dropped(connection):  # whether the program has closed the connection
    return bool(select.select([connection], [], [], 0)[0]) and not connection.recv(1, socket.MSG_PEEK)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        log("ASK", path)
        if path.startswith("/img/"):
            _, _, name, file = path.split("/")
            number = int(file.split(".")[0])
            with lock:
                open_now[name] = open_now.get(name, 0) + 1
                if open_now[name] >= 6:
                    six_seen.add(name)
            try:
                if name in ("p16", "p32"):
                    held(lambda: name in six_seen)
                    time.sleep(0.4)
                elif name == "silent" and number == 0:
                    # Never answered: held until the test ends it, or the
                    # program drops the connection (logged).
                    while not os.path.exists(os.path.join(RELEASE, "end")):
                        if select.select([self.connection], [], [], 0.05)[0]:
                            if not self.connection.recv(1, socket.MSG_PEEK):
                                log("DROPPED", path)
                                return
                    return
                elif name == "spaced":
                    # Held until the test lets it go; one the program gave
                    # up on meanwhile (its time ran out) is logged.
                    flag = os.path.join(RELEASE, str(number))
                    held(lambda: os.path.exists(flag) or dropped(self.connection))
                    if not os.path.exists(flag) and dropped(self.connection):
                        log("DROPPED", path)
                        return
            finally:
                with lock:
                    open_now[name] -= 1
            body, kind = PICTURE, "image/png"
        else:
            body, kind = PAGES.get(path, "<p>none</p>").encode(), "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
            self.wfile.flush()
            log("ANSWER", path)
        except OSError:
            pass  # a load stopped by back
    def log_message(self, *args):
        pass
serve(Handler)
PY
start_page_server "$work/server.py" "$work/requests" "$work/release"
open_article_in_window "http://127.0.0.1:$port"
sleep 1

# The time of the first log line of $1 (ASK or ANSWER) whose path matches $2.
first() { awk -v w="$1" -v p="$2" '$1 == w && $2 ~ p { print $3; exit }' "$work/requests"; }
# Waits up to 30 s for at least $1 pictures' red (30 x 30 each, a few
# pixels of each left out for a margin); leaves the time seen in $drawn.
await_pictures() {
  drawn=
  for _ in $(seq 600); do
    if [ "$(red)" -ge $(($1 * 850)) ]; then drawn=$(now); return 0; fi
    sleep 0.02
  done
  return 1
}

# Side by side: six asked for before any answer, and all drawn.
for n in 16 32; do
  line=0
  [ "$n" = 32 ] && line=1
  : >"$work/requests"
  click_line "$line"
  await_pictures "$n" || fail "p$n: $(red) red pixels, $(grep -c "^ANSWER /img/" "$work/requests") of $n" \
    "pictures answered, not all drawn within 30 s with no input"
  answered=$(first ANSWER "^/img/p$n/")
  before=$(awk -v t="$answered" -v p="^/img/p$n/" '$1 == "ASK" && $2 ~ p && $3 <= t' "$work/requests" | wc -l)
  [ "$before" -ge 6 ] || fail "p$n: $before pictures asked for before the first answer, not six"
  page=$(first ASK "^/p$n\$")
  echo "p$n: $before asked for before the first answer; page to all drawn $(calc "$drawn - $page") s," \
    "first picture asked to all drawn $(calc "$drawn - $(first ASK "^/img/p$n/")") s"
  back_home
done

# A silent first picture holds none of the others.
: >"$work/requests"
click_line 2
await_pictures 3 || fail "silent: the three quick pictures were not drawn within 30 s with no input"
grep -q '^DROPPED /img/silent/0' "$work/requests" &&
  fail "silent: the three were drawn only once the silent picture was given up"
echo "silent: page to three drawn $(calc "$drawn - $(first ASK '^/silent$')") s," \
  "first picture asked to three drawn $(calc "$drawn - $(first ASK '^/img/silent/0')") s"
touch "$work/release/end"
back_home

# Each drawn before the next is let go. The pictures are all asked for at
# once and each has 10 s from then, so each is let go as soon as the window
# shows the one before: the watcher's next picture that stays 0.2 s (no
# other comes before the next answer is let go), its red counted once. A
# try in which the program gave up on a picture before the test could let
# it go (a machine too loaded to show the one before within those 10 s)
# proves nothing either way and is made again, up to three times.
spaced_try() {
  rm -f "$work/release/"[0-9]
  : >"$work/requests"
  click_line 3
  for _ in $(seq 400); do [ "$(grep -c '^ASK /img/spaced/' "$work/requests")" -ge 1 ] && break; sleep 0.05; done
  sleep 1  # the page's first screen, drawn with its layout
  times=
  local i
  for i in 0 1 2; do
    "$watcher" "$window" 320 416 20 0.2 >"$work/watch" &
    wpid=$!
    await_watcher
    let_go=$(now)
    touch "$work/release/$i"
    wait "$wpid"
    wpid=
    shown=$(awk '$1 == "settled" { print $2 }' "$work/watch")
    if [ -z "$shown" ] || [ "$(red)" -lt $(((i + 1) * 850)) ]; then
      grep -q '^DROPPED /img/spaced/' "$work/requests" && return 1
      [ -n "$shown" ] || fail "spaced: picture $i was not drawn within 20 s of its answer, with no input"
      fail "spaced: the window changed, but picture $i is not drawn"
    fi
    times="$times $(calc "$shown - $let_go")"
  done
}
for try in 1 2 3; do
  spaced_try && break
  [ "$try" -lt 3 ] || fail "spaced: in each of three tries a picture's 10 s ran out before it could be let go"
  echo "spaced: try $try: a picture's 10 s ran out before it could be let go; once more"
  back_home
done
echo "spaced: each picture drawn after its answer was let go (s):$times"
xdotool key Escape
await '^view: 0 '
end_program
