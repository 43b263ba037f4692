#!/usr/bin/env bash
# How fast a page's large pictures come in the program, against another
# build of it (an older head), both run in turns in one run, pinned to the
# same cores, on loopback picture servers of the bench's own: for each row,
# the seconds from the click that opens the page to the last picture
# received and drawn (the script's settle), the program's peak resident
# memory, whole and above what it held at the click, and its longest tick
# ("print clock"). A row "<count>t" is instead a page of that many pictures
# that trickle, a byte a millisecond each (their headers at once, from two
# hosts so twelve come side by side): what the program spends on them over
# a fixed period (TRICKLE_SECONDS, default 8, starting a second after the
# click, within the pictures' 10 s): its CPU time (user and system, all its
# threads), its main thread's wake-ups (voluntary context switches) a
# second and all its threads', and its longest tick from the period's
# start on. Headless in real
# time, as app.web.hostile.ticks.sh runs. Run by hand on Release builds;
# the ratios are this program's over the other's.
#   app.web.pictures.pace.sh <quillmoor> <other quillmoor> <world> [rounds]
# CPUS=2,3 picks the cores (default 2,3); ROWS="64x2000 16x2000 12t" picks
# rows; WINDOW=1 runs both in a window (DISPLAY set, as
# scripts/with-virtual-display.sh sets it) instead of headless in real time.
set -euo pipefail
program=$1
other=$2
world=$3
rounds=${4:-3}
cpus=${CPUS:-2,3}
rows=${ROWS:-64x2000 64x1024 16x2000 12t}
trickle_seconds=${TRICKLE_SECONDS:-8}
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

# One server for all rows, answering "/<count>x<KiB>/..." with a page of
# that many pictures (or a picture of that size), and "/<count>t/..." with a
# page of that many pictures, every other one from a second port (another
# host), each a picture of 1 MiB whose bytes come one a millisecond after
# its header; every request on a thread of its own so six to a host come
# side by side.
"$python" - "$work/served" >"$work/port" <<'SERVER' &
import http.server, socket, struct, sys, threading, time, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def padded_png(size):
    lines = b"\0\0" * 8
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 1, 0, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(lines, 9)) + chunk(b"IEND", b""))
    return png[:-12] + chunk(b"qmPd", b"\0" * (size - len(png) - 12)) + png[-12:]
pictures = {}
class Page(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        parts = self.path.split("?", 1)[0].strip("/").split("/")
        if parts[0].endswith("t"):
            return self.trickle(int(parts[0][:-1]), len(parts) > 1)
        count, kib = (int(v) for v in parts[0].split("x")) if "x" in parts[0] else (0, 0)
        if len(parts) > 1 and parts[1].endswith(".png"):
            body = pictures.setdefault(kib, padded_png(kib << 10))
            kind = "image/png"
        else:
            body = (b"<p>pictures</p>" + b"".join(b'<img src="/%dx%d/p%d.png" width=40 height=40>' % (count, kib, i)
                                                 for i in range(count)))
            kind = "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
            if kind == "image/png":
                with open(sys.argv[1], "a") as served:
                    served.write("p\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
    def trickle(self, count, picture):
        if not picture:
            body = b"<p>pictures</p>" + b"".join(b'<img src="http://127.0.0.1:%d/%dt/p%d.png" width=40 height=40>' %
                                                 (ports[i % 2], count, i) for i in range(count))
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        # Each byte a segment of its own.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        self.wfile.flush()
        next_at = time.monotonic()
        try:
            for _ in range(1 << 20):
                self.wfile.write(b"\0")
                next_at += 0.001
                time.sleep(max(0.0, next_at - time.monotonic()))
        except OSError:
            pass  # the program gave up on it
    def log_message(self, *args):
        pass
servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page) for _ in range(2)]
ports = [server.server_address[1] for server in servers]
for server in servers:
    server.daemon_threads = True
threading.Thread(target=servers[1].serve_forever, daemon=True).start()
print(ports[0], flush=True)
servers[0].serve_forever()
SERVER
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the picture server did not start" >&2; exit 1; }

# The program stays a second after the last line, for its peak to be read.
script=$'location -61.5167 10.6667\nkey locate\nsettle\nhold 160 230 1.0\nprint clock\nsettle\nprint clock\nprint views\nwait 25\nquit\n'
printf '%s' "$script" >"$work/h.script"

# status <pid> <field>: a /proc/PID/status field in KiB.
status() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null; }
# run <program> <row>: "<seconds> <peak KiB above the click's> <peak KiB> <longest tick ms> <pictures served>"
run() {
  local out=$work/stdout at_click= peak=
  rm -rf "$work/home"
  : >"$out"
  : >"$work/served"
  local mode=(--headless --realtime)
  [ -n "${WINDOW:-}" ] && mode=(--window)
  taskset -c "$cpus" "$1" app "${mode[@]}" --world "$world" --home "$work/home" --script "$work/h.script" \
    --set "click_host=http://127.0.0.1:$port/$2" >"$out" 2>"${ERR:-$work/err}" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    local clocks
    clocks=$(grep -c '^clock: ' "$out" || true)
    [ -z "$at_click" ] && [ "$clocks" -ge 1 ] && at_click=$(status "$pid" VmRSS)
    [ "$clocks" -ge 2 ] && { peak=$(status "$pid" VmHWM); break; }
    sleep 0.02
  done
  wait "$pid" || true
  awk -v rss="$(( ${peak:-0} - ${at_click:-0} ))" -v peak="${peak:-0}" -v served="$(wc -l <"$work/served")" \
    '/^clock: / { n++; t[n] = $4; l = $8 }
     END { printf "%.2f %s %s %s %s pictures served\n", t[2] - t[1], rss, peak, l, served }' "$out"
}

# A trickle row's script: the page opened, a second (its longest tick left
# out), then the period and three seconds more.
trickle_script=$'location -61.5167 10.6667\nkey locate\nsettle\nhold 160 230 1.0\nprint clock\nwait 25\nprint clock\n'
trickle_script+="wait $(( (trickle_seconds + 3) * 25 ))"$'\nprint clock\nquit\n'
printf '%s' "$trickle_script" >"$work/t.script"
# cpu <pid>: its threads' time on a CPU (user and system), in nanoseconds
# (/proc's clock ticks are too coarse for a period's few hundredths).
cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f\n", ns }' || true; }
# switches <pid>: voluntary context switches of its main thread, and of all its threads.
switches() {
  awk '$1 == "voluntary_ctxt_switches:" { if (FILENAME ~ "/task/" pid "/") main = $2; all += $2 }
       END { print main + 0, all + 0 }' pid="$1" /proc/"$1"/task/*/status 2>/dev/null || true  # a thread may end meanwhile
}
# trickle <program> <row>: "<CPU s> <main wake-ups/s> <all threads' wake-ups/s> <longest tick ms>"
trickle() {
  local out=$work/stdout
  rm -rf "$work/home"
  : >"$out"
  local mode=(--headless --realtime)
  [ -n "${WINDOW:-}" ] && mode=(--window)
  taskset -c "$cpus" "$1" app "${mode[@]}" --world "$world" --home "$work/home" --script "$work/t.script" \
    --set "click_host=http://127.0.0.1:$port/$2" >"$out" 2>"${ERR:-$work/err}" &
  local pid=$! c0= c1= s0= s1=
  while kill -0 "$pid" 2>/dev/null && [ "$(grep -c '^clock: ' "$out" || true)" -lt 2 ]; do sleep 0.02; done
  c0=$(cpu "$pid") s0=$(switches "$pid")
  sleep "$trickle_seconds"
  c1=$(cpu "$pid") s1=$(switches "$pid")
  wait "$pid" || true
  read -r m0 a0 <<<"$s0"
  read -r m1 a1 <<<"$s1"
  awk -v c="$(( c1 - c0 ))" -v m="$(( m1 - m0 ))" -v a="$(( a1 - a0 ))" -v t="$trickle_seconds" \
    '/^clock: / { l = $8 } END { printf "%.3f %.1f %.1f %s\n", c / 1e9, m / t, a / t, l }' "$out"
}
median() { sort -g -k"$1" "$2" | awk -v k="$1" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }

for row in $rows; do
  mine=() theirs=()
  if [[ $row == *t ]]; then
    printf '%-9s %-5s %9s %12s %12s %12s\n' row build "CPU s" "main wake/s" "all wake/s" "longest ms"
    for round in $(seq "$rounds"); do
      read -r c m a l < <(trickle "$program" "$row")
      printf '%-9s %-5s %9s %12s %12s %12s\n' "$row" this "$c" "$m" "$a" "$l"
      mine+=("$c $m $a")
      read -r c m a l < <(trickle "$other" "$row")
      printf '%-9s %-5s %9s %12s %12s %12s\n' "$row" other "$c" "$m" "$a" "$l"
      theirs+=("$c $m $a")
    done
    printf '%s\n' "${mine[@]}" >"$work/mine"
    printf '%s\n' "${theirs[@]}" >"$work/theirs"
    awk -v row="$row" -v t="$trickle_seconds" -v a="$(median 1 "$work/mine")" -v b="$(median 1 "$work/theirs")" \
      -v c="$(median 2 "$work/mine")" -v d="$(median 2 "$work/theirs")" \
      -v e="$(median 3 "$work/mine")" -v f="$(median 3 "$work/theirs")" \
      'BEGIN { printf "%-9s median CPU in %d s %.3f s against %.3f s: ratio %.2f; main thread wake-ups %.1f/s against %.1f/s: ratio %.2f; all threads %.1f/s against %.1f/s: ratio %.2f\n",
               row, t, a, b, (b ? a / b : 0), c, d, (d ? c / d : 0), e, f, (f ? e / f : 0) }'
    continue
  fi
  printf '%-9s %-5s %9s %12s %12s %12s\n' row build seconds "peak KiB+" "peak KiB" "longest ms"
  for round in $(seq "$rounds"); do
    read -r s a p l v < <(run "$program" "$row")
    printf '%-9s %-5s %9s %12s %12s %12s  %s\n' "$row" this "$s" "$a" "$p" "$l" "$v"
    mine+=("$s $a $p")
    read -r s a p l v < <(run "$other" "$row")
    printf '%-9s %-5s %9s %12s %12s %12s  %s\n' "$row" other "$s" "$a" "$p" "$l" "$v"
    theirs+=("$s $a $p")
  done
  # The medians' ratios, this build over the other.
  printf '%s\n' "${mine[@]}" >"$work/mine"
  printf '%s\n' "${theirs[@]}" >"$work/theirs"
  awk -v row="$row" -v a="$(median 1 "$work/mine")" -v b="$(median 1 "$work/theirs")" \
    -v c="$(median 2 "$work/mine")" -v d="$(median 2 "$work/theirs")" \
    -v e="$(median 3 "$work/mine")" -v f="$(median 3 "$work/theirs")" \
    'BEGIN { printf "%-9s median time %.2f s against %.2f s: ratio %.2f; peak memory above the click %d KiB against %d KiB: ratio %.2f; whole %d KiB against %d KiB: ratio %.2f\n",
             row, a, b, a / b, c, d, (d ? c / d : 0), e, f, e / f }'
done
