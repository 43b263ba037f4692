#!/usr/bin/env bash
# Every step of a page's load wakes the program in the window as it does
# headless, with no input after the click or key that asked for the page
# (xdotool, through the virtual server's XTEST extension), against a page
# server of the test's own on 127.0.0.1 that logs each request's time:
# - a link to a page of 4 and one of 16 pictures: every picture is asked for
#   and the page drawn with all of them (their red counted in the window);
# - back (the Left key) to an address that redirects: the redirect's next
#   hop is asked for;
# - a click on back held while the page's last picture comes in still goes
#   back;
# - a link within a page moves the view to its section with nothing asked
#   of the server, back returns to the page's top and forward to the
#   section; a link to a late page's section opens that page there.
# Each waits for its event up to a bound far past what it takes (a loop that
# sleeps through a step waits for input that never comes), and prints the
# times measured.
#   scripts/with-virtual-display.sh app.web.steps.window.test.sh <quillmoor> <world> [TRIES]
set -euo pipefail
program=$1
world=$2
tries=${3:-2}
. "$(dirname "$0")/app.window.helpers.sh"
for tool in xdotool import convert; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done

# /click links (in large type, one a line) to /p4 and /p16 (pictures of
# pure red, 60 x 60 each), /r (redirected to /p4), /slow (one picture
# answered after 0.5 s), /within and /late#section; /p4 and /p16 link to
# /end at their top. /within links to its own #section, a red block 60 px
# high 1,500 px down; /late is the same page answered after 0.5 s.
cat >"$work/server.py" <<'PY'
import http.server, sys, time
from window_pages import HEAD, links, png, serve
LOG = open(sys.argv[1], "a", buffering=1)
PICTURE = png(60)
def pictures(name, n):
    return (HEAD + links(("/end", "to the end")) + "".join('<img src="/img/%s/%d.png"> ' % (name, i) for i in range(n))
            + "</body></html>")
WITHIN = (HEAD + links(("#section", "to its section")) + '<div style="height:1500px"></div>'
          '<div id="section" style="height:60px;background:#f00"></div><div style="height:1500px"></div></body></html>')
PAGES = {"/click": HEAD + links(("/p4", "four pictures"), ("/p16", "sixteen pictures"), ("/r", "redirected"),
                                ("/slow", "a slow picture"), ("/within", "within a page"),
                                ("/late#section", "a late section")) + "</body></html>",
         "/within": WITHIN, "/late": WITHIN,
         "/p4": pictures("p4", 4), "/p16": pictures("p16", 16), "/slow": pictures("slow", 1),
         "/end": HEAD + "<h1>The end</h1></body></html>"}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        LOG.write("%s %.6f\n" % (path, time.time()))
        if path == "/r":
            self.send_response(302)
            self.send_header("Location", "/p4")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/late":
            time.sleep(0.5)
        if path.startswith("/img/"):
            if path.startswith("/img/slow/"):
                time.sleep(0.5)
            body, kind = PICTURE, "image/png"
        else:
            body, kind = PAGES.get(path, "<p>none</p>").encode(), "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # a load stopped by back
    def log_message(self, *args):
        pass
serve(Handler)
PY
start_page_server "$work/server.py" "$work/requests"
open_article_in_window "http://127.0.0.1:$port"
sleep 1

# The first time a line of the request log matches, "" when none does.
asked() { awk -v p="$1" '$1 ~ p { print $2; exit }' "$work/requests"; }
# Waits up to 20 s for at least $2 requests matching $1.
await_requests() {
  for _ in $(seq 400); do [ "$(grep -cE "$1" "$work/requests")" -ge "$2" ] && return 0; sleep 0.05; done
  return 1
}
# Waits up to 20 s for at least $1 red pixels; leaves the time seen in $drawn.
await_red() {
  drawn=
  for _ in $(seq 200); do
    if [ "$(red)" -ge "$1" ]; then drawn=$(now); return 0; fi
    sleep 0.05
  done
  return 1
}

# Pictures: each asked for and drawn with no input after the click.
for n in 4 16; do
  line=0
  [ "$n" = 16 ] && line=1
  for try in $(seq "$tries"); do
    : >"$work/requests"
    click_line "$line"
    await_requests "^/img/p$n/" "$n" ||
      fail "p$n try $try: $(grep -c '^/img/' "$work/requests") of $n pictures asked for in 20 s with no input"
    page=$(asked "^/p$n\$")
    last=$(awk -v p="^/img/p$n/" '$1 ~ p { t = $2 } END { print t }' "$work/requests")
    # 60 x 60 pictures at 1x, a few pixels of each left out for a margin.
    await_red $((n * 3400)) || fail "p$n try $try: the pictures were not drawn within 20 s with no input"
    echo "p$n try $try: click to page $(calc "$page - $clicked") s, page to last picture asked" \
      "$(calc "$last - $page") s, page to all drawn $(calc "$drawn - $page") s"
    back_home
  done
done

# Back through a redirect: /r is what the history holds; its hop is /p4.
: >"$work/requests"
click_line 2
await_requests '^/p4 ' 1 || fail "the redirect's next hop was not asked for after the click"
sleep 1
for try in $(seq "$tries"); do
  : >"$work/requests"
  xdotool mousemove --window "$window" 60 22 click 1  # /p4's link to /end
  await_requests '^/end ' 1 || fail "redirect try $try: the link to /end was not followed"
  sleep 1
  : >"$work/requests"
  keyed=$(now)
  xdotool key Left
  await_requests '^/p4 ' 1 || fail "redirect try $try: back asked for $(cut -d' ' -f1 "$work/requests" | tr '\n' ' ')" \
    "and not the redirect's next hop within 20 s with no input"
  echo "redirect try $try: key to /r $(calc "$(asked '^/r$') - $keyed") s, to its hop $(calc "$(asked '^/p4$') - $keyed") s"
  sleep 1
done
back_home

# A click on back held while the slow picture comes in.
for try in $(seq "$tries"); do
  before=$(grep -c '^webview: .*/click' "$work/stdout")
  : >"$work/requests"
  click_line 3
  await_requests '^/img/slow/' 1 || fail "back try $try: the slow picture was not asked for"
  sleep 0.35
  xdotool mousemove --window "$window" 24 438 mousedown 1
  sleep 0.3
  xdotool mouseup 1
  await '^webview: .*/click' $((before + 1))
  echo "back try $try: gone back"
  sleep 1
done
# A link within a page: its section (red, 60 px high, 8 px in from each
# side) comes to the view's top, exactly, with nothing asked of the server.
section_at_top() { [ "$(red 320x60+0+0)" -ge 18000 ] && [ "$(red 320x10+0+60)" -eq 0 ]; }
no_section() { [ "$(red)" -eq 0 ]; }
for try in $(seq "$tries"); do
  : >"$work/requests"
  click_line 4
  await_requests '^/within ' 1 || fail "within try $try: /within was not asked for"
  sleep 1
  : >"$work/requests"
  before=$(grep -c '^webview: .*/within#section$' "$work/stdout" || true)
  xdotool mousemove --window "$window" 60 22 click 1
  eventually section_at_top || fail "within try $try: the section is not at the view's top with no input" \
    "($(red 320x60+0+0) red pixels in its 60 rows, $(red 320x10+0+60) below)"
  await '^webview: .*/within#section$' $((before + 1))
  xdotool key Left
  eventually no_section || fail "within try $try: back did not return to the page's top"
  xdotool key Right
  eventually section_at_top || fail "within try $try: forward did not return to the section"
  [ ! -s "$work/requests" ] || fail "within try $try: the server was asked for $(cut -d' ' -f1 "$work/requests" | tr '\n' ' ')"
  echo "within try $try: the section shown, back and forward, nothing asked"
  xdotool key Left
  sleep 0.5
  back_home
done
# Another page's section, the page answered late: it opens there.
click_line 5
await_requests '^/late ' 1 || fail "/late was not asked for"
eventually section_at_top || fail "the late page did not open at its section with no input"
echo "late page: opened at its section"

xdotool key Escape
await '^view: 0 '
end_program
