#!/usr/bin/env bash
# The run command's page server ends with the process it serves: one named
# with --parent that ends while it serves, one that has ended before it
# starts, and a starting shell that ends at once without naming itself.
# Each server is given a generous minute to end.
#   page.server.test.sh <page.server.py>
set -euo pipefail
server=$1
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi
command -v "$python" >/dev/null || { echo "python3 is missing (a test peer)" >&2; exit 1; }
work=$(mktemp -d)
started=()
trap 'for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
gone() {  # gone <pid>: true once the process has ended (within a minute)
  for _ in $(seq 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
port_of() {  # port_of <file>: the first line the server printed (within a minute)
  for _ in $(seq 600); do [ -s "$1" ] && { head -n 1 "$1"; return 0; }; sleep 0.1; done
  return 1
}

# Serving a process that ends later: the page is served while it lives.
sleep 600 &
parent=$!
started+=("$parent")
"$python" "$server" --parent "$parent" >"$work/port" 2>"$work/err" &
pages=$!
started+=("$pages")
port=$(port_of "$work/port") || fail "the server serving a live process printed no port: $(cat "$work/err")"
"$python" -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())' \
  "http://127.0.0.1:$port/click?layer=wikipedia&label=x" | grep -q "zlib" ||
  fail "the server did not answer the click-through path"
kill "$parent"
gone "$pages" || fail "the server outlived the process it serves"

# Serving a process that has already ended: it does not start.
true &
ended=$!
wait "$ended"
status=0
"$python" "$server" --parent "$ended" >"$work/port2" 2>"$work/err2" & pages=$!
started+=("$pages")
gone "$pages" || fail "the server serving an ended process runs on"
wait "$pages" || status=$?
[ "$status" -ne 0 ] || fail "the server serving an ended process reported success"
[ ! -s "$work/port2" ] || fail "the server serving an ended process printed a port"
grep -q "already ended" "$work/err2" || fail "the refusal does not say why: $(cat "$work/err2")"

# Bad --parent values are refused.
for bad in "" 0 x12; do
  if "$python" "$server" --parent "$bad" >/dev/null 2>&1; then fail "--parent \"$bad\" was accepted"; fi
done

# Started by a shell that ends at once, without --parent: the server is
# handed to init (or ends with the shell) and ends either way.
bash -c '"$1" "$2" >"$3" 2>&1 & echo $!' _ "$python" "$server" "$work/out3" >"$work/pid3"
pages=$(cat "$work/pid3")
started+=("$pages")
gone "$pages" || fail "the server started by an ended shell runs on: $(cat "$work/out3")"
echo "page server: ok"
