#!/usr/bin/env bash
# Opening labels with a finger in the application, on the sample world's own
# features over the settled start: a 0.2 s press released over an article's
# icon (Winnipeg) or a capital's name (Bogota) opens that label's page; a
# 0.08 s tap opens nothing; a finger held for a second opens the label once;
# one held 0.9 s that then moves 21 px is a drag and opens nothing.
#   app.label.opening.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
cat >"$work/s.script" <<'EOF'
settle
down 177 196
wait 5
up 177 196
wait 1
print views
key done
settle
down 250 302
wait 5
up 250 302
wait 1
print views
key done
settle
down 177 196
wait 1
up 177 196
wait 1
print views
hold 177 196 1.0
wait 1
print views
key done
settle
down 177 196
wait 22
move 198 196
wait 8
up 198 196
wait 1
print views
EOF
"$program" app --headless --world "$world" --home "$work/home" --script "$work/s.script" >"$work/out" 2>"$work/err" ||
  fail "the run failed: $(tail -5 "$work/err")"
page="http://localhost/click?layer=wikipedia&label="
globe="views: 0 Quillmoor [locate-disabled view-down-disabled info] network off"
want="webview: ${page}Winnipeg
views: 4 Web: ${page}Winnipeg [back-inactive forward-inactive Done]
webview: ${page}Bogota
views: 4 Web: ${page}Bogota [back-inactive forward-inactive Done]
$globe
webview: ${page}Winnipeg
views: 4 Web: ${page}Winnipeg [back-inactive forward-inactive Done]
$globe"
got=$(grep -E '^(views|webview): ' "$work/out" | grep -vxF 'webview: about:blank')
[ "$got" = "$want" ] || fail "opened:
$got
expected:
$want"
