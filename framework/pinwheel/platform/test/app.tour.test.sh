#!/usr/bin/env bash
# The bundled tour does what it says: its hold on the city name of Port
# of Spain opens its page in the web view.
# Only the tour's part up to that page runs (its first "print views"): the
# rest, the receiver log's replay, is most of its frames.
#   app.tour.test.sh <quillmoor> <world> <tour script>
set -euo pipefail
program=$1
world=$2
tour=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
sed '/^print views$/q' "$tour" >"$work/part.script"
grep -qx "print views" "$work/part.script" || fail "the tour has no \"print views\" after its hold"
# The tour writes its pictures below the folder it runs in.
mkdir -p "$work/build/release"
cd "$work"
"$program" app --headless --world "$world" --home "$work/home" --script part.script >stdout 2>stderr ||
  fail "the tour's part failed: $(tail -5 stderr)"
grep -qx "webview: http://localhost/click?layer=wikipedia&label=Port-of-Spain" stdout ||
  fail "the article's page did not open: $(grep -E '^(webview|view|views|location):' stdout)"
grep -q "^views: 4 " stdout || fail "the web view is not shown: $(grep '^views' stdout)"
[ -s build/release/app-tour-port-of-spain.png ] || fail "no picture of Port of Spain"
