#!/usr/bin/env bash
# What the application refuses, and how it ends: each bad input named with
# its exit status and nothing started or written; a receiver log without a
# fix leaves locate disabled with one warning; SIGTERM and SIGINT during a
# run end it in order with the picture written.
#   app.refusals.test.sh <quillmoor> <world> <gpsd logs folder>
set -euo pipefail
program=$1
world=$2
logs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
mkdir -p "$work/out"
printf 'settle\nflyto 1 2\n' >"$work/bad.script"
printf 'wait 1\nnmea\n' >"$work/nmea.script"

# expect STATUS MESSAGE-PART ARGS...: the status, the message on stderr, no
# home made (nothing started).
expect() {
  local status=$1 message=$2
  shift 2
  set +e
  "$program" app --headless --world "$world" --home "$work/home" --png "$work/out/x.png" "$@" >"$work/stdout" 2>"$work/err"
  local got=$?
  set -e
  [ "$got" = "$status" ] || fail "app $*: status $got, expected $status: $(cat "$work/err")"
  grep -qF -- "$message" "$work/err" || fail "app $*: no \"$message\" in: $(cat "$work/err")"
  [ ! -e "$work/out/x.png" ] || fail "app $*: a picture was written"
}
expect 2 "$work/bad.script:2: expected a command" --script "$work/bad.script"
expect 2 "$work/none.script: cannot be read" --script "$work/none.script"
expect 2 "--nmea $work/none.log: cannot be read" --nmea "$work/none.log"
expect 2 "--gravity $work/none.txt: cannot be read" --gravity "$work/none.txt"
expect 2 "$work/nmea.script:2: \"nmea\" needs --nmea FILE" --script "$work/nmea.script"
expect 2 "unknown option \"--size\" for app" --size 640x480
expect 1 "no sample world at $work/noworld" --world "$work/noworld"
[ ! -e "$work/home" ] || fail "a refused start made the home"
set +e
DISPLAY= "$program" app --window --world "$world" --home "$work/home" 2>"$work/err"
got=$?
set -e
[ "$got" = 1 ] && grep -qF "DISPLAY is not set" "$work/err" || fail "--window without a display: $got $(cat "$work/err")"

# A picture folder that cannot be written (a file stands where it should
# be, which holds for root too): status 1, nothing left beside it.
touch "$work/out/file"
set +e
"$program" app --headless --world "$world" --home "$work/home" --png "$work/out/file/x.png" >/dev/null 2>"$work/err"
got=$?
set -e
[ "$got" = 1 ] || fail "an unwritable picture folder: status $got"
[ "$(ls -A "$work/out")" = file ] || fail "left behind: $(ls -A "$work/out")"
grep -qF "$work/out/file/x.png" "$work/err" || fail "the picture is not named: $(cat "$work/err")"

# A log without a usable fix: one warning, locate stays disabled.
printf 'settle\nprint toolbar\n' >"$work/toolbar.script"
"$program" app --headless --world "$world" --home "$work/home" --nmea "$logs/firefly-II.log" \
  --script "$work/toolbar.script" >"$work/stdout" 2>"$work/err"
[ "$(grep -c "firefly-II.log holds no usable fix" "$work/err")" = 1 ] || fail "no single warning: $(cat "$work/err")"
grep -qx "toolbar: locate-disabled .*" "$work/stdout" || fail "locate enabled without a fix: $(cat "$work/stdout")"

# Signals: an orderly end with status 0 and the picture written.
printf 'wait 100000\n' >"$work/long.script"
for signal in TERM INT; do
  rm -f "$work/out/x.png"
  "$program" app --headless --realtime --world "$world" --home "$work/home" --script "$work/long.script" \
    --png "$work/out/x.png" >"$work/stdout" 2>"$work/err" &
  pid=$!
  # Started (its handlers in place) once the toolbar is printed: within a
  # minute however busy the machine.
  for _ in $(seq 600); do grep -q "^toolbar:" "$work/stdout" && break; sleep 0.1; done
  grep -q "^toolbar:" "$work/stdout" || fail "SIG$signal: the program did not start: $(tail -3 "$work/err")"
  sleep 1
  kill -s "$signal" "$pid"
  set +e
  wait "$pid"
  got=$?
  set -e
  [ "$got" = 0 ] || fail "SIG$signal: status $got: $(tail -3 "$work/err")"
  grep -qxF "png: $work/out/x.png" "$work/stdout" || fail "SIG$signal: no picture: $(cat "$work/stdout")"
  [ "$(identify -format '%w x %h' "$work/out/x.png")" = "320 x 460" ] || fail "SIG$signal: not a 320 x 460 picture"
done
