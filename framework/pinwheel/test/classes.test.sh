#!/usr/bin/env bash
# `quillmoor classes` starts the core, then the framework component, then the
# base component: the core's ids 0-15 come first, the others follow.
set -euo pipefail
out=$("$1" classes)
first=$(grep -c '^class ' <<<"$out")
[ "$first" -ge 16 ] || { echo "expected at least 16 classes, found $first" >&2; exit 1; }
grep -q '^class 0 qmClass ' <<<"$out"
grep -q '^class 15 qmUdpPort ' <<<"$out"
