#!/usr/bin/env bash
# `quillmoor classes` starts the core and then the framework component; until
# the framework's first classes arrive, the list is the core's ids 0-15.
set -euo pipefail
out=$("$1" classes)
first=$(grep -c '^class ' <<<"$out")
[ "$first" -eq 16 ] || { echo "expected 16 classes, found $first" >&2; exit 1; }
grep -q '^class 0 qmClass ' <<<"$out"
grep -q '^class 15 qmUdpPort ' <<<"$out"
