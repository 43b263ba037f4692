#!/usr/bin/env bash
# Pages and pictures by name in the window, with no input after each click,
# the program's resolver pointed at a name server of the test's own on
# 127.0.0.1 (QM_NAME_SERVERS) that never answers names ending .hung.test,
# answers those ending .late.test after 25 s, and answers.test and its
# subdomains at once (127.0.0.1); localhost comes from the hosts file:
# - six pictures' and two pages' lookups (a link and a redirect to names
#   that never answer), then a page at localhost with its picture and a
#   page of 16 pictures from 16 names that answer: both drawn;
# - a page of 8 pictures whose names never answer or answer late, visited
#   three times, the third time past the pictures' 10 s: they end then,
#   each with a line saying so; then the page of 16 pictures again: all
#   drawn.
# Verdicts are on the queries the name server saw, the lines the program
# wrote and the red counted in the window; each waits for its event up to a
# bound far past what it takes, and the times are printed.
#   scripts/with-virtual-display.sh app.web.names.window.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
. "$(dirname "$0")/app.window.helpers.sh"
for tool in xdotool import convert; do command -v "$tool" >/dev/null || fail "$tool is missing (a test peer)"; done

cat >"$work/server.py" <<'PY'
import http.server, socket, struct, sys, threading, time
from window_pages import HEAD, links, png
LOG = open(sys.argv[1], "a", buffering=1)
DNS_PORT_FILE = sys.argv[2]
PICTURE = png(30)
PORT = []
def log(what, path):
    LOG.write("%s %s %.6f\n" % (what, path, time.time()))
def at(host, path):
    return "http://%s:%d%s" % (host, PORT[0], path)
def pictures(hosts):
    return HEAD + "".join('<img src="%s"> ' % at(h, "/img/%d.png" % i) for i, h in enumerate(hosts)) + "</body></html>"
def pages():
    return {"/click": HEAD + links(("/hung6", "six hung"), (at("link.hung.test", "/"), "hung link"),
                                   ("/redirect", "hung redirect"), (at("localhost", "/local"), "localhost"),
                                   (at("answers.test", "/p16"), "sixteen"), ("/hung8", "eight hung")) + "</body></html>",
            "/hung6": pictures(["p%d.hung.test" % i for i in range(6)]),
            "/hung8": pictures(["q%d.%s.test" % (i, "late" if i % 2 else "hung") for i in range(8)]),
            "/local": pictures(["localhost"]),
            "/p16": pictures(["p%d.answers.test" % i for i in range(16)])}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        log("ASK", self.headers.get("Host", "") + path)
        if path == "/redirect":
            self.send_response(302)
            self.send_header("Location", at("moved.hung.test", "/"))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path.startswith("/img/"):
            body, kind = PICTURE, "image/png"
        else:
            body, kind = pages().get(path, "<p>none</p>").encode(), "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
# The name server: one question an A query, as resolvers send them.
def answer(query, found):
    end = 12
    while query[end]:
        end += 1 + query[end]
    end += 5
    header = query[:2] + bytes([0x81, 0x80 if found else 0x83]) + b"\0\1" + (b"\0\1" if found else b"\0\0") + b"\0\0\0\0"
    record = b"\xc0\x0c\0\1\0\1\0\0\0\x3c\0\4" + socket.inet_aton("127.0.0.1") if found else b""
    return header + query[12:end] + record
def name_server():
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    with open(DNS_PORT_FILE, "w") as f:
        f.write("%d\n" % udp.getsockname()[1])
    while True:
        query, sender = udp.recvfrom(512)
        labels, at_ = [], 12
        while at_ < len(query) and query[at_]:
            labels.append(query[at_ + 1:at_ + 1 + query[at_]].decode("ascii", "replace"))
            at_ += 1 + query[at_]
        name = ".".join(labels).lower()
        log("QUERY", name)
        if name.endswith(".hung.test"):
            continue
        if name.endswith(".late.test"):
            threading.Timer(25, udp.sendto, (answer(query, True), sender)).start()
            continue
        udp.sendto(answer(query, name == "answers.test" or name.endswith(".answers.test")), sender)
threading.Thread(target=name_server, daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
PORT.append(server.server_address[1])
print(PORT[0], flush=True)
server.serve_forever()
PY
start_page_server "$work/server.py" "$work/requests" "$work/dnsport"
for _ in $(seq 100); do [ -s "$work/dnsport" ] && break; sleep 0.1; done
[ -s "$work/dnsport" ] || fail "the name server did not start"
# The longest tries there are: a query ends only as the program's asker says.
export QM_NAME_SERVERS="127.0.0.1:$(cat "$work/dnsport")" RES_OPTIONS="timeout:30 attempts:5"
open_article_in_window "http://127.0.0.1:$port"
sleep 1

queries() { grep -c "^QUERY $1 " "$work/requests" || true; }
# Waits up to 60 s for the name server to have seen at least $2 queries
# matching the name pattern $1.
await_queries() {
  for _ in $(seq 600); do [ "$(grep -cE "^QUERY $1 " "$work/requests")" -ge "$2" ] && return 0; sleep 0.1; done
  fail "the name server saw $(grep -cE "^QUERY $1 " "$work/requests") queries for $1, not $2"
}
# Waits up to 30 s for at least $1 pictures' red; leaves the time in $drawn.
await_pictures() {
  drawn=
  for _ in $(seq 600); do
    if [ "$(red)" -ge $(($1 * 850)) ]; then drawn=$(now); return 0; fi
    sleep 0.05
  done
  return 1
}

# Eight lookups that hang: six pictures', a link's and a redirect's.
click_line 0
await_queries 'p[0-5]\.hung\.test' 6
back_home
click_line 1
await_queries 'link\.hung\.test' 1
back_home
click_line 2
await_queries 'moved\.hung\.test' 1
back_home
for line in 3 4; do
  want=1
  [ "$line" = 4 ] && want=16
  click_line "$line"
  await_pictures "$want" || fail "line $line: $(red) red pixels, not $want pictures drawn within 30 s with no input" \
    "after eight lookups hung"
  echo "after eight hung lookups: line $line's $want picture(s) drawn $(calc "$drawn - $clicked") s after the click"
  back_home
done
[ "$(queries localhost)" = 0 ] || fail "localhost was asked of the name server, not the hosts file"

# Three visits to eight pictures that never come: the first two left as
# soon as their names are asked (their lookups cancelled), the third kept
# past the pictures' 10 s, each of which then ends saying so. The program
# writes its log lines to stdout in blocks, so they are counted once it has
# ended; the 20 s waited here is only room for a loaded machine.
for visit in 1 2 3; do
  click_line 5
  await_queries 'q[0-7]\.(hung|late)\.test' $((visit * 8))
  [ "$visit" = 3 ] && sleep 20
  back_home
done
click_line 4
await_pictures 16 || fail "after three visits: $(red) red pixels, not 16 pictures drawn within 30 s with no input"
echo "after three visits: 16 pictures drawn $(calc "$drawn - $clicked") s after the click"
xdotool key Escape
await '^view: 0 '
end_program
ended=$(grep -c 'a picture is left out: .*: the host q[0-7]\.\(hung\|late\)\.test could not be looked up within 10 s' \
  "$work/stdout" || true)
[ "$ended" = 8 ] || fail "$ended pictures on hung names ended at their 10 s saying so, not the third visit's 8"
