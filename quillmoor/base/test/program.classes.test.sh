#!/usr/bin/env bash
# `quillmoor classes` starts the base component after the core and the
# framework: its classes follow theirs, in order, with their methods.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
methods_of() { sed -n "s/^class [0-9]* $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
base=$(id_of qmBase)
[ -n "$base" ] || { echo "qmBase is not listed" >&2; exit 1; }
# Every class before qmBase belongs to the core (0-15) or the framework.
last_core=$(id_of qmUdpPort)
[ "$last_core" = 15 ] || { echo "core classes moved: qmUdpPort is $last_core" >&2; exit 1; }
expect() {  # name id methods
  [ "$(id_of "$1")" = "$2" ] || { echo "$1: id $(id_of "$1"), expected $2" >&2; exit 1; }
  [ "$(methods_of "$1")" = "$3" ] || { echo "$1: $(methods_of "$1") methods, expected $3" >&2; exit 1; }
}
expect qmBase "$base" 6
expect qmAutoElevation $((base + 1)) 1
expect qmNMEA $((base + 2)) 1
expect qmViewCalibrator $((base + 3)) 15
expect qmVertexArray $((base + 4)) 0
# No base class before the framework's last one.
framework_after=$(sed -n 's/^class \([0-9]*\) qm\(Framework\|PerfMon\|Widget\|InputManager\|Input\|VideoManager\|VideoStream\) .*/\1/p' <<<"$out" | sort -n | tail -1)
if [ -n "$framework_after" ]; then
  [ "$framework_after" -lt "$base" ] || { echo "framework class $framework_after after qmBase $base" >&2; exit 1; }
  [ "$base" = $((framework_after + 1)) ] || { echo "qmBase is not right after the framework" >&2; exit 1; }
else
  [ "$base" = 16 ] || { echo "qmBase is $base, expected 16 right after the core" >&2; exit 1; }
fi
grep -q '^ *6 simplifyMeters .*Simplify a vertex array using an error threshold in meters\.' <<<"$out"
if grep -q "Base component loaded" <<<"$out"; then echo "the banner was printed" >&2; exit 1; fi
