#!/usr/bin/env bash
# Runs `quillmoor fetch` against python3's http.server on a free loopback
# port: a file comes back byte-identical, a large one streams to disk or to
# standard output in flat memory, a failed write or a missing file leaves no file behind, a response
# whose header never completes fails, and a port nobody listens on fails
# promptly. A server sending more than its Content-Length gives exactly the
# announced bytes, to a file and to standard output alike, whether the rest
# comes in the same packet, in a later one or as 8 MiB.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
cleanup() {  # the servers still running, then the files
  local servers
  servers=$(jobs -p)
  [ -z "$servers" ] || { kill $servers 2>/dev/null; wait $servers 2>/dev/null; }
  rm -rf "$dir"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

mkdir "$dir/www"
head -c 300000 /dev/urandom >"$dir/www/blob.bin"
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir/www" >"$dir/server.log" 2>&1 &
# Bounded wait until the server answers.
for _ in $(seq 1 100); do
  if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1', $port)))"; then
    break
  fi
  sleep 0.1
done

timeout 30 "$tool" fetch "http://127.0.0.1:$port/blob.bin" "$dir/got.bin"
cmp "$dir/www/blob.bin" "$dir/got.bin"
# To stdout as well.
timeout 30 "$tool" fetch "127.0.0.1:$port/blob.bin" >"$dir/stdout.bin"
cmp "$dir/www/blob.bin" "$dir/stdout.bin"

status=0
timeout 30 "$tool" fetch "http://127.0.0.1:$port/missing" "$dir/missing" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || { echo "missing file: exit $status, expected 1"; exit 1; }
[ -z "$(ls "$dir" | grep ^missing)" ] || { echo "a 404 left a file"; exit 1; }

# 256 MiB (a sparse file) goes to disk as it arrives: the peak resident size
# of the fetching process stays far below the body's size. The bound is taken
# above the peak of fetching the small file, as a sanitizer build alone can
# reach 128 MiB.
peak_of_fetch() {  # peak_of_fetch <stdout file> <url> [<target>]: the fetch's peak RSS in KiB
  python3 - "$tool" "$@" <<'PY'
import resource, subprocess, sys
with open(sys.argv[2], "wb") as out:
    subprocess.run(["timeout", "120", sys.argv[1], "fetch"] + sys.argv[3:], stdout=out, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}
small_kib=$(peak_of_fetch /dev/null "http://127.0.0.1:$port/blob.bin" "$dir/small.bin")
rm -f "$dir/small.bin"
limit_kib=$((small_kib + 64 * 1024))
truncate -s 256M "$dir/www/big.bin"
peak_kib=$(peak_of_fetch /dev/null "http://127.0.0.1:$port/big.bin" "$dir/big.bin")
[ "$(stat -c %s "$dir/big.bin")" -eq $((256 * 1024 * 1024)) ] || { echo "large body: wrong size"; exit 1; }
cmp "$dir/www/big.bin" "$dir/big.bin"
echo "large body: peak RSS ${peak_kib} KiB (small file ${small_kib} KiB)"
[ "$peak_kib" -lt "$limit_kib" ] || { echo "large body: peak RSS ${peak_kib} KiB, not streamed"; exit 1; }
# The same body to standard output streams too.
peak_kib=$(peak_of_fetch "$dir/big.stdout" "http://127.0.0.1:$port/big.bin")
cmp "$dir/www/big.bin" "$dir/big.stdout"
echo "large body to stdout: peak RSS ${peak_kib} KiB"
[ "$peak_kib" -lt "$limit_kib" ] || { echo "large body to stdout: peak RSS ${peak_kib} KiB, not streamed"; exit 1; }
rm -f "$dir/big.bin" "$dir/big.stdout" "$dir/www/big.bin"

# A write that falls short (a 64 KiB file size limit) fails and leaves
# neither the target nor its temporary file.
status=0
(ulimit -f 64; trap '' XFSZ; exec timeout 30 "$tool" fetch "http://127.0.0.1:$port/blob.bin" "$dir/short.bin") \
  2>/dev/null || status=$?
[ "$status" -ne 0 ] || { echo "short write: exit 0"; exit 1; }
[ -z "$(ls "$dir" | grep ^short.bin)" ] || { echo "short write left a file"; exit 1; }

# raw_server <name> <connections> <answer>: a loopback listener on a free
# port, started in the background, that takes <connections> connections and
# answers each with the Python statements <answer> (the socket is `c`, the
# request line and headers `request`). Its port is $dir/<name>.port once it
# listens; raw_port <name> waits for it.
raw_server() {
  python3 - "$dir/$1.port" "$2" "$3" <<'PY' &
import os, socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(4)
s.settimeout(60)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
answer = compile(sys.argv[3], "answer", "exec")
for _ in range(int(sys.argv[2])):
    c, _ = s.accept()
    request = c.recv(65536).decode()
    try:
        exec(answer, {"c": c, "request": request, "time": time})
    except OSError:
        pass  # the client closed once it had what it wanted
    c.close()
PY
}
raw_port() {
  for _ in $(seq 1 100); do [ -e "$dir/$1.port" ] && break; sleep 0.1; done
  cat "$dir/$1.port"
}

# A server that sends only a status line and closes: no response, exit 2.
raw_server raw 1 'c.sendall(b"HTTP/1.1 200 OK\r\n")'
raw_pid=$!
raw_port=$(raw_port raw)
status=0
timeout 30 "$tool" fetch "http://127.0.0.1:$raw_port/x" "$dir/raw.bin" 2>"$dir/raw.err" || status=$?
wait "$raw_pid" || true
[ "$status" -eq 2 ] || { echo "header never completed: exit $status, expected 2"; exit 1; }
[ -z "$(ls "$dir" | grep ^raw.bin)" ] || { echo "an incomplete header left a file"; exit 1; }

# A server that sends more than the 5 bytes it announces: in one packet, the
# body's end and the rest in a second packet, or 8 MiB after the body.
raw_server past 6 '
head = b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"
if " /one " in request:
    c.sendall(head + b"hello" + b"#" * 25)
elif " /split " in request:
    c.sendall(head + b"hel")
    time.sleep(0.1)
    c.sendall(b"lo" + b"#" * 25)
else:
    c.sendall(head + b"hello" + b"#" * (8 << 20))
'
past_pid=$!
past_port=$(raw_port past)
for case in one split big; do
  rm -f "$dir/past.bin"
  timeout 30 "$tool" fetch "http://127.0.0.1:$past_port/$case" "$dir/past.bin" 2>"$dir/past.err" ||
    { echo "$case past the length, to a file: exit $?"; cat "$dir/past.err"; exit 1; }
  printf hello | cmp -s - "$dir/past.bin" || { echo "$case past the length, to a file: $(stat -c %s "$dir/past.bin") bytes"; exit 1; }
  grep -q "past the 5-byte body .* were dropped" "$dir/past.err" || { echo "$case: no word of the dropped bytes"; cat "$dir/past.err"; exit 1; }
  timeout 30 "$tool" fetch "http://127.0.0.1:$past_port/$case" >"$dir/past.out" 2>"$dir/past.err" ||
    { echo "$case past the length, to stdout: exit $?"; exit 1; }
  printf hello | cmp -s - "$dir/past.out" || { echo "$case past the length, to stdout: $(stat -c %s "$dir/past.out") bytes"; exit 1; }
  grep -q "past the 5-byte body .* were dropped" "$dir/past.err" || { echo "$case to stdout: no word of the dropped bytes"; exit 1; }
done
wait "$past_pid" || true

unused=$(free_port)
status=0
timeout 30 "$tool" fetch "http://127.0.0.1:$unused/x" 2>"$dir/refused.err" || status=$?
[ "$status" -eq 2 ] || { echo "refused: exit $status, expected 2"; cat "$dir/refused.err"; exit 1; }
# At once: the refusal is reported once, as it is, not tried again (a client
# that retried would log each refusal, or run into the 30 s guard).
[ "$(grep -c 'Connection Refused' "$dir/refused.err")" -eq 1 ] ||
  { echo "refused: not reported once as a refused connect"; cat "$dir/refused.err"; exit 1; }
echo "fetch OK"
