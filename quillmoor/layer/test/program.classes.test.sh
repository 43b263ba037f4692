#!/usr/bin/env bash
# `quillmoor classes` starts the vector layers between the globe data model
# and the local tile server: qmFeature follows the base component's classes
# and comes before the server's, with its ten methods in order.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
methods_of() { sed -n "s/^class [0-9]* $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
feature=$(id_of qmFeature)
[ -n "$feature" ] || { echo "qmFeature is not listed" >&2; exit 1; }
[ "$(methods_of qmFeature)" = 10 ] || { echo "qmFeature has $(methods_of qmFeature) methods" >&2; exit 1; }
last_base=$(id_of qmVertexArray)
server=$(id_of qmTileInfo)
[ "$last_base" -lt "$feature" ] || { echo "qmFeature ($feature) before the base classes ($last_base)" >&2; exit 1; }
[ "$feature" -lt "$server" ] || { echo "qmFeature ($feature) after the server's classes ($server)" >&2; exit 1; }
# The method table as registered: ids, names, signatures, empty help.
table=$(sed -n "/^class $feature qmFeature /,/^class /p" <<<"$out" | grep -v '^class ' | sed 's/ *$//')
expected=$(printf '%s\n' \
  "1 getColumnIndex :*" "2 getUUID :" "3 getRank :" "4 getLabel :" "5 getNum :u" "6 getBin :u" \
  "7 setRank :u" "8 setLabel :*" "9 setNum :uf" "10 setBin :u*u")
actual=$(awk '{print $1, $2, $3}' <<<"$table")
[ "$actual" = "$expected" ] || { printf 'qmFeature methods:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2; exit 1; }
if grep -q "Layer component loaded" <<<"$out"; then echo "the banner was printed" >&2; exit 1; fi
