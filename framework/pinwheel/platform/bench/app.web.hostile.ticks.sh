#!/usr/bin/env bash
# The program's longest tick while each hostile page of the table is
# fetched, read, laid out and drawn: headless in real time, the article
# opens the page (served on loopback by a server of the bench's own) and
# "print clock" tells the longest tick between the hold that opens it and
# the page's end. Run by hand on a Release build; the goal is under 40 ms a
# row. An ordinary page comes first, for the loop's own ticks. The same
# pages as platform_page_hostile_test's table, then two that load the
# network: a page past the body bound, and pictures from 11 ports (each
# port its own host, so twelve requests run side by side). ROWS=03 runs one
# row (a glob of their numbers); ERR=FILE keeps the program's standard error.
#   app.web.hostile.ticks.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

# Each row's page, written as <row>.html, and the pictures it names in
# <row>.pictures/.
mkdir "$work/rows"
"$python" - "$work/rows" <<'EOF'
import os, struct, sys, zlib
rows = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def zero_png(width, height):
    lines = (b"\0" * (1 + (width + 7) // 8)) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(lines, 9)) + chunk(b"IEND", b""))
def padded_png(png, size):
    # A private chunk before IEND makes up the size.
    return png[:-12] + chunk(b"qmPd", b"\0" * (size - len(png) - 12)) + png[-12:]
def zero_gif(screen_w, screen_h, frame_w, frame_h, interlaced=False):
    # Black pixels coded as giflib codes them: each code one pixel longer
    # than the last until the table is full, then cleared.
    gif = b"GIF89a" + struct.pack("<HH", screen_w, screen_h) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff"
    gif += b"\x2c" + struct.pack("<HHHH", 0, 0, frame_w, frame_h) + bytes([0x40 if interlaced else 0]) + b"\x02"
    data = bytearray()
    state = {"pending": 0, "pending_bits": 0, "bits": 3, "running": 6, "limit": 8}
    def put(code):
        state["pending"] |= code << state["pending_bits"]
        state["pending_bits"] += state["bits"]
        while state["pending_bits"] >= 8:
            data.append(state["pending"] & 0xFF)
            state["pending"] >>= 8
            state["pending_bits"] -= 8
        if state["running"] >= state["limit"] and code <= 4095:
            state["bits"] += 1
            state["limit"] = 1 << state["bits"]
    put(4)
    left, longest = frame_w * frame_h, 1
    while left > 0:
        run = min(longest, left)
        put(0 if run == 1 else 4 + run)
        left -= run
        if state["running"] >= 4095:
            put(4)
            state.update(bits=3, running=6, limit=8)
            longest = 1
        else:
            state["running"] += 1
            longest += 1
    put(5)
    if state["pending_bits"] > 0:
        data.append(state["pending"] & 0xFF)
    for at in range(0, len(data), 255):
        piece = bytes(data[at:at + 255])
        gif += bytes([len(piece)]) + piece
    return gif + b"\0\x3b"
def pictures(count, suffix, picture):
    html = b"<p>pictures</p>" + b"".join(b'<img src="p%d%s" width=40 height=40>' % (i, suffix) for i in range(count))
    return html, {"p%d%s" % (i, suffix.decode()): picture for i in range(count)}
def from_ports(count, ports, picture):
    # "{PORTn}" is made the server's nth port when the page is served.
    html = b"<p>pictures</p>" + b"".join(b'<img src="http://127.0.0.1:{PORT%d}/q%d.png" width=40 height=40>' %
                                        (i % ports, i) for i in range(count))
    return html, {"q%d.png" % i: picture for i in range(count)}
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
    ("64 pictures of 2 MiB", *pictures(64, b".png", padded_png(zero_png(8, 8), 2 << 20))),
    ("8 GIFs: 8,192 x 65,535 frames, 16 x 16 screens", *pictures(8, b".gif", zero_gif(16, 16, 8192, 65535))),
    ("64 GIFs: interlaced 8,192 x 2,048 frames, 16 x 16",
     *pictures(64, b".gif", zero_gif(16, 16, 8192, 2048, True))),
    ("a 5 MB page, refused for its size", b"<p>" + b"x" * 5000000),
    ("64 pictures of 1 MiB from 11 ports", *from_ports(64, 11, padded_png(zero_png(8, 8), 1 << 20))),
]
for i, (name, body, *others) in enumerate(pages):
    open("%s/%02d.html" % (rows, i), "wb").write(body)
    open("%s/%02d.name" % (rows, i), "w").write(name)
    os.mkdir("%s/%02d.pictures" % (rows, i))
    for picture, content in (others[0] if others else {}).items():
        open("%s/%02d.pictures/%s" % (rows, i, picture), "wb").write(content)
EOF

# A server of the bench's own on loopback answers every address with the
# current row's page as text/html without a charset, so that the page's own
# <meta> names it, and a picture's name with the row's picture.
"$python" - "$work/page.html" "$work/pictures" >"$work/port" <<'SERVER' &
import http.server, os, sys, threading
page, pictures = sys.argv[1], sys.argv[2]
ports = []
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.split("?", 1)[0].rsplit("/", 1)[-1]
        picture = os.path.join(pictures, name)
        is_picture = name.endswith((".png", ".gif")) and os.path.isfile(picture)
        body = open(picture if is_picture else page, "rb").read()
        if not is_picture:
            for i, port in enumerate(ports):
                body = body.replace(b"{PORT%d}" % i, str(port).encode())
        self.send_response(200)
        self.send_header("Content-Type", "image/" + name[-3:] if is_picture else "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a page refused for its size is hung up on
    def log_message(self, *args):
        pass
servers = [http.server.HTTPServer(("127.0.0.1", 0), Page) for _ in range(11)]
ports.extend(server.server_address[1] for server in servers)
for server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
print(ports[0], flush=True)
servers[0].serve_forever()
SERVER
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the page server did not start" >&2; exit 1; }

script=$'location -61.5167 10.6667\nkey locate\nsettle\nprint clock\nhold 160 230 1.0\nwait 2\nsettle\nprint clock\nprint views\n'
printf '%s' "$script" >"$work/h.script"
for page in "$work"/rows/${ROWS:-*}.html; do
  cp "$page" "$work/page.html"
  rm -rf "$work/pictures"
  cp -r "${page%.html}.pictures" "$work/pictures"
  "$program" app --headless --realtime --world "$world" --home "$work/home" --script "$work/h.script" \
    --set "click_host=http://127.0.0.1:$port" >"$work/stdout" 2>"${ERR:-$work/err}" || true
  longest=$(awk '/^clock: / { l = $8 } END { print l }' "$work/stdout")
  printf '%-45s longest tick %6s ms  %s\n' "$(cat "${page%.html}.name")" "${longest:-?}" \
    "$(grep '^views: ' "$work/stdout" | head -1)"
done
