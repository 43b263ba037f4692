#!/usr/bin/env bash
# The program's longest tick while each hostile page of the table is
# fetched, read, laid out and drawn: headless in real time, the article
# opens the page (served on loopback by a server of the bench's own) and
# "print clock" tells the longest tick between the hold that opens it and
# the page's end. Run by hand on a Release build; the goal is under 100 ms a
# row. An ordinary page comes first, for the loop's own ticks. The same
# pages as platform_page_hostile_test's table. ROWS=03 runs one row (a glob
# of their numbers); ERR=FILE keeps the program's standard error.
#   app.web.hostile.ticks.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

# Each row's page, written as <row>.html.
mkdir "$work/rows"
"$python" - "$work/rows" <<'EOF'
import sys
rows = sys.argv[1]
def viewport(content):
    return '<html><head><meta name="viewport" content="%s"></head><body><p>a page</p></body></html>' % content
tscii = b'<meta charset="TSCII">'
pages = [
    ("an ordinary page", b"<h1>An ordinary page</h1>" + b"".join(b"<p>Line %d of an ordinary page.</p>" % i for i in range(40))),
    ("40,000 attributes on one element, no <body>",
     b"<html><head><title>t</title><div" + b"".join(b" a%d=1" % i for i in range(40000)) + b">text"),
    ("200,000 unclosed elements, no <body>", b"<b>" * 200000),
    ("a charset that makes 12 bytes of one", tscii + b"\x82" * ((2 << 20) - len(tscii))),
    ("a charset that makes 3 bytes of one", b"<meta charset=\"windows-1252\"><pre>" + (b"\x82" * 199 + b"\n") * 10000),
    ("a viewport 6,000 wide", viewport("width=6000").encode()),
    ("a viewport 10,000 wide", viewport("width=10000").encode()),
    ("a viewport 100,000 wide", viewport("width=100000").encode()),
    ("an initial scale of 1e-308", viewport("initial-scale=1e-308").encode()),
    ("a hexadecimal width", viewport("width=0x2710").encode()),
]
for i, (name, body) in enumerate(pages):
    open("%s/%02d.html" % (rows, i), "wb").write(body)
    open("%s/%02d.name" % (rows, i), "w").write(name)
EOF

# A server of the bench's own on loopback answers every address with the
# current row's page as text/html without a charset, so that the page's own
# <meta> names it.
"$python" - "$work/page.html" >"$work/port" <<'SERVER' &
import http.server, sys
page = sys.argv[1]
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = open(page, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Page)
print(server.server_address[1], flush=True)
server.serve_forever()
SERVER
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the page server did not start" >&2; exit 1; }

script=$'location -61.5167 10.6667\nkey locate\nsettle\nprint clock\nhold 160 230 1.0\nwait 2\nsettle\nprint clock\nprint views\n'
printf '%s' "$script" >"$work/h.script"
for page in "$work"/rows/${ROWS:-*}.html; do
  cp "$page" "$work/page.html"
  "$program" app --headless --realtime --world "$world" --home "$work/home" --script "$work/h.script" \
    --set "click_host=http://127.0.0.1:$port" >"$work/stdout" 2>"${ERR:-$work/err}" || true
  longest=$(awk '/^clock: / { l = $8 } END { print l }' "$work/stdout")
  printf '%-45s longest tick %6s ms  %s\n' "$(cat "${page%.html}.name")" "${longest:-?}" \
    "$(grep '^views: ' "$work/stdout" | head -1)"
done
