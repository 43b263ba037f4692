#!/usr/bin/env bash
# `quillmoor classes` starts the core and then the framework component: the
# core's ids 0-15, then the framework's classes as they arrive (the video
# classes so far, 16 and 17).
set -euo pipefail
out=$("$1" classes)
count=$(grep -c '^class ' <<<"$out")
[ "$count" -eq 18 ] || { echo "expected 18 classes, found $count" >&2; exit 1; }
grep -q '^class 0 qmClass ' <<<"$out"
grep -q '^class 15 qmUdpPort ' <<<"$out"
grep -q '^class 16 qmVideoManager ' <<<"$out"
grep -q '^class 17 qmVideoStream ' <<<"$out"
