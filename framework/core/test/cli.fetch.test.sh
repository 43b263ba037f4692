#!/usr/bin/env bash
# Runs `quillmoor fetch` against python3's http.server on a free loopback
# port: a file comes back byte-identical, a missing one fails, and a port
# nobody listens on fails promptly.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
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
server_pid=$!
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

unused=$(free_port)
status=0
start=$(date +%s)
timeout 30 "$tool" fetch "http://127.0.0.1:$unused/x" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "refused: exit $status, expected 2"; exit 1; }
[ $(( $(date +%s) - start )) -lt 4 ] || { echo "a refused connect took too long"; exit 1; }
echo "fetch OK"
