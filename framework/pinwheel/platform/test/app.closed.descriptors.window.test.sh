#!/usr/bin/env bash
# The program started with standard error closed (`2>&-`, as some launchers
# start it), and with standard input and output closed too, in the window
# with a chatty page worker: each closed descriptor is /dev/null from the
# start, so neither the program's lines nor the worker's go into the X
# connection (or a file or socket) that would otherwise take its number;
# the window stays and SIGTERM ends the program with status 0.
# The chatty worker is a script standing in the program's folder for the
# real one (a hard link of the program in a folder of the test's own looks
# for its worker there): it writes 2,000 lines to standard error, then runs
# the real worker.
#   scripts/with-virtual-display.sh app.closed.descriptors.window.test.sh <quillmoor> <world> <page.server.py>
set -euo pipefail
program=$1
world=$2
server=$3
. "$(dirname "$0")/app.window.helpers.sh"
command -v xdotool >/dev/null || fail "xdotool is missing (a test peer)"
start_page_server "$server" --parent $$

bin=$work/bin
mkdir "$bin"
ln "$program" "$bin/quillmoor" 2>/dev/null || cp "$program" "$bin/quillmoor"
# The worker's environment is a bare one: builtins and absolute paths only.
cat >"$bin/qmpageworker" <<SH
#!/bin/sh
: >"$work/worker.started"
i=0
while [ \$i -lt 2000 ]; do echo "a chatty line \$i of the worker's"; i=\$((i + 1)); done >&2
: >"$work/worker.chatted"
exec "$(dirname "$program")/qmpageworker" "\$@"
SH
chmod +x "$bin/qmpageworker"
printf 'location -61.5167 10.6667\nkey locate\nsettle\nhold 160 230 1.0\nwait 2\nsettle\n' >"$work/open.script"

# run NAME REDIRECTIONS...: the program in the window with those
# descriptors closed; the worker chats, the window stays, SIGTERM ends it.
run() {
  local name=$1 closed=$2
  rm -f "$work/worker.started" "$work/worker.chatted" "$work/err"
  local app=("$bin/quillmoor" app --world "$world" --home "$work/home" --script "$work/open.script"
    --set "click_host=http://127.0.0.1:$port")
  case "$closed" in
    2) "${app[@]}" >"$work/stdout" 2>&- & ;;
    01) "${app[@]}" <&- >&- 2>"$work/err" & ;;
    012) "${app[@]}" <&- >&- 2>&- & ;;
  esac
  pid=$!
  for _ in $(seq 600); do [ -e "$work/worker.chatted" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  [ -e "$work/worker.chatted" ] || fail "$name: the page's worker did not start and chat within 60 s"
  # The worker's lines read and passed on, a picture drawn: a program whose
  # X stream took them would have been dropped by the server, or hang.
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "$name: the program ended"
  for fd in $(echo "$closed" | grep -o .); do
    [ "$(readlink "/proc/$pid/fd/$fd")" = /dev/null ] ||
      fail "$name: descriptor $fd is $(readlink "/proc/$pid/fd/$fd"), not /dev/null"
  done
  xdotool search --onlyvisible --name '^Quillmoor' >/dev/null || fail "$name: the window is gone"
  kill -TERM "$pid"
  local status=0
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$name: SIGTERM did not end the program within 60 s"
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "$name: status $status after SIGTERM"
  if [ "$closed" = 01 ]; then
    grep -q "^qmpageworker\[[0-9]*\]: a chatty line" "$work/err" || fail "$name: the worker's lines did not reach standard error"
  fi
  echo "$name: descriptors $closed were /dev/null, the window stayed, SIGTERM ended the program"
}
run "standard error closed" 2
run "standard input and output closed" 01
run "all three closed" 012
