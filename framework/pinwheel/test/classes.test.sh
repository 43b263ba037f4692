#!/usr/bin/env bash
# `quillmoor classes` starts the core and then the framework component: the
# core's ids 0-15, then the framework's classes in their registration order,
# each with its number of methods.
set -euo pipefail
out=$("$1" classes)
expected=(
  "class 0 qmClass (0 methods)"
  "class 15 qmUdpPort (13 methods)"
  "class 16 qmFramework (45 methods)"
  "class 17 qmPerfMon (12 methods)"
  "class 18 qmWidget (37 methods)"
  "class 19 qmInputManager (17 methods)"
  "class 20 qmInput (9 methods)"
  "class 21 qmVideoManager (1 methods)"
  "class 22 qmVideoStream (6 methods)"
)
for line in "${expected[@]}"; do
  grep -qxF -- "$line" <<<"$out" || { echo "missing: $line" >&2; exit 1; }
done
# The base component's and the server's classes follow (checked by their own tests).
count=$(grep '^class ' <<<"$out" | grep -cvE '^class [0-9]+ qm(Base|AutoElevation|NMEA|ViewCalibrator|VertexArray|TileInfo|LocalServer) ')
[ "$count" -eq 23 ] || { echo "expected 23 classes before the base component's, found $count" >&2; exit 1; }
# Fixed ids and texts the shell relies on.
grep -qE '^ +2 createChild +.* create a child widget$' <<<"$out" || { echo "createChild help missing" >&2; exit 1; }
grep -qE '^ +9 waitForEvent +f:f' <<<"$out" || { echo "waitForEvent signature" >&2; exit 1; }
