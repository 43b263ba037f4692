#!/usr/bin/env bash
# Folded <details> in the window, clicked as a person clicks (xdotool), with
# no other input, on a page of the test's own server at the device's width:
# a closed details holding a red block 200 px high, then an open one holding
# one 50 px high. Red is counted in the page area:
#  - at first only the open one's block is drawn;
#  - a click on the closed one's summary opens it: both blocks are drawn;
#  - a second click on it closes it: the page is drawn as it was at first;
#  - opened again and zoomed by three wheel steps over its summary, then
#    zoomed back out, the page is drawn as it was open; with the page's
#    worker killed, the same wheel steps have a fresh worker lay the page
#    out and draw it, the details still open, as it was zoomed before;
#  - a click on the summary then closes it, zoomed out again as at first.
#   scripts/with-virtual-display.sh app.web.details.window.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
. "$(dirname "$0")/app.window.helpers.sh"
for tool in xdotool import convert; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done

cat >"$work/server.py" <<'PY'
import http.server
from window_pages import HEAD, serve
SUMMARY = '<summary style="font-size:28px; line-height:40px">%s</summary>'
PAGE = (HEAD + '<details>' + SUMMARY % 'History' + '<div style="height:200px; background:#ff0000"></div></details>' +
        '<details open>' + SUMMARY % 'Shown' + '<div style="height:50px; background:#ff0000"></div></details>' +
        '</body></html>').encode()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)
    def log_message(self, *args):
        pass
serve(Handler)
PY
start_page_server "$work/server.py"
open_article_in_window "http://127.0.0.1:$port"

# The page area's pure red pixels in capture NAME, and whether they are as
# many as a block `rows` high across the body (320 less 8 px margins).
red_in() {
  convert "$work/$1.png" -depth 8 -format %c histogram:info:- | awk '/#FF0000 / { n = $1 + 0 } END { print n + 0 }'
}
red_rows() { (($(red_in "$2") == 304 * $1)); }
shot() { shot_until 320x416+0+0 "$@"; }
shot closed red_rows 50 || fail "the page did not show the open block alone: $(red_in closed) red pixels"

# The first summary's line: 8 to 48 px down the page.
xdotool mousemove --window "$window" 120 28 click 1
shot opened red_rows 250 || fail "a click on the summary did not open its details: $(red_in opened) red pixels"
# Apart in time from the first: no double click.
sleep 1
xdotool mousemove --window "$window" 120 28 click 1
shot closed_again same_png closed || fail "a second click did not close it: $(red_in closed_again) red pixels"

# Three wheel steps over the first summary, in or out.
wheel() {
  xdotool mousemove --window "$window" 120 28
  for _ in 1 2 3; do xdotool click "$1"; sleep 0.1; done
}
sleep 1
xdotool mousemove --window "$window" 120 28 click 1
shot opened_again same_png opened || fail "a third click did not open it again: $(red_in opened_again) red pixels"
wheel 4
shot zoomed differs_png opened || fail "the wheel did not zoom"
# Zoomed over the block below the summary: more of it is red than at the fit.
(($(red_in zoomed) > $(red_in opened))) || fail "the zoomed page shows too little of the open block: $(red_in zoomed)"
wheel 5
shot unzoomed same_png opened || fail "zoomed back out, the page is not as it was open"

# The page's worker (the program's child) is killed unnoticed: the loop
# sleeps, and only the wheel wakes it.
worker=$(pgrep -P "$pid" -x qmpageworker) || fail "the program has no page worker"
[[ "$worker" =~ ^[0-9]+$ ]] || fail "more than one page worker: $worker"
kill -KILL "$worker"
wheel 4
shot killed_zoomed same_png zoomed ||
  fail "with a fresh worker the zoomed page is not drawn as it was, the details open: $(red_in killed_zoomed) red pixels"
pgrep -P "$pid" -x qmpageworker | grep -qvx "$worker" || fail "no fresh worker drew the page"
sleep 1
xdotool mousemove --window "$window" 120 28 click 1
shot closed_zoomed differs_png killed_zoomed || fail "a click on the summary after the worker was replaced did nothing"
wheel 5
shot closed_unzoomed same_png closed || fail "a click after the worker was replaced did not close the details"
xdotool key Escape
await '^view: 0 '
end_program
