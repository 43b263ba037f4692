#!/usr/bin/env bash
# `quillmoor classes` starts the core and then the framework component: the
# core's ids 0-15 (fixed by the object model), then the framework's classes
# in their registration order, each with its number of methods, then the
# base component's.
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
# Later components register their classes after these: checked by name and
# relative order, so a new component's classes change nothing here.
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
framework_last=$(id_of qmVideoStream)
base_first=$(id_of qmBase)
[ -n "$base_first" ] || { echo "qmBase is not listed" >&2; exit 1; }
[ "$base_first" -eq $((framework_last + 1)) ] \
  || { echo "qmBase ($base_first) does not follow the framework's last class ($framework_last)" >&2; exit 1; }
# Fixed ids and texts the shell relies on.
grep -qE '^ +2 createChild +.* create a child widget$' <<<"$out" || { echo "createChild help missing" >&2; exit 1; }
grep -qE '^ +9 waitForEvent +f:f' <<<"$out" || { echo "waitForEvent signature" >&2; exit 1; }
