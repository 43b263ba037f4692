#!/usr/bin/env bash
# `quillmoor classes` starts the local tile server after the globe data
# model: qmTileInfo and qmLocalServer follow the base component's classes,
# with their methods, signatures and help texts.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
methods_of() { sed -n "s/^class [0-9]* $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
tile=$(id_of qmTileInfo)
[ -n "$tile" ] || { echo "qmTileInfo is not listed" >&2; exit 1; }
[ "$(id_of qmLocalServer)" = $((tile + 1)) ] || { echo "qmLocalServer is not right after qmTileInfo" >&2; exit 1; }
[ "$(methods_of qmTileInfo)" = 7 ] || { echo "qmTileInfo has $(methods_of qmTileInfo) methods" >&2; exit 1; }
[ "$(methods_of qmLocalServer)" = 38 ] || { echo "qmLocalServer has $(methods_of qmLocalServer) methods" >&2; exit 1; }
# After every class of the components that start before the server.
last_base=$(id_of qmVertexArray)
[ -n "$last_base" ] && [ "$last_base" -lt "$tile" ] || { echo "qmTileInfo ($tile) before the base classes" >&2; exit 1; }
grep -qE '^ +31 getStack +@:\*;stack_str +Convert a string representing a stack to an array of imagery ids\.$' <<<"$out" \
  || { echo "getStack row missing" >&2; exit 1; }
grep -qE '^ +20 setActiveImagery +:u@;active_stack,imagery_list +Set the list of ids of active imagery\.' <<<"$out" \
  || { echo "setActiveImagery row missing" >&2; exit 1; }
grep -qE '^ +1 getUid +f: +Get the unique ID of the tile\.$' <<<"$out" || { echo "getUid row missing" >&2; exit 1; }
if grep -q "Local Server component loaded" <<<"$out"; then echo "the banner was printed" >&2; exit 1; fi
