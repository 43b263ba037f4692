#!/usr/bin/env bash
# `quillmoor classes` starts the scene graph after the local tile server and
# before the globe client: its six classes come in a row between them, the
# node classes with the node methods first and their own from 39.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
methods_of() { sed -n "s/^class [0-9]* $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
first=$(id_of qmScenegraph)
[ -n "$first" ] || { echo "qmScenegraph is not listed" >&2; exit 1; }
i=0
for name in qmScenegraph qmScenegraphNode qmVehicle qmObject3d qmMesh qmCamera; do
  [ "$(id_of $name)" = $((first + i)) ] || { echo "$name is not class $((first + i))" >&2; exit 1; }
  i=$((i + 1))
done
server=$(id_of qmLocalServer)
flir=$(id_of qmFLIR)
[ -n "$server" ] && [ "$server" -lt "$first" ] || { echo "the scene graph's classes come before the server's" >&2; exit 1; }
[ -n "$flir" ] && [ "$flir" -gt "$((first + 5))" ] || { echo "the client's classes come before the scene graph's" >&2; exit 1; }
for pair in qmScenegraph:11 qmScenegraphNode:38 qmVehicle:46 qmObject3d:50 qmMesh:50 qmCamera:51; do
  [ "$(methods_of ${pair%%:*})" = "${pair##*:}" ] || { echo "${pair%%:*} has $(methods_of ${pair%%:*}) methods" >&2; exit 1; }
done
rows() { sed -n "/^class [0-9]* $1 /,/^class /p" <<<"$out" | grep -v '^class '; }
grep -qE '^ +38 adoptChildNode +:@;node +Attach a node to this one as its child\.$' <<<"$(rows qmCamera)" \
  || { echo "qmCamera's adoptChildNode row missing" >&2; exit 1; }
grep -qE '^ +39 use +: +Set this as the active camera\.$' <<<"$(rows qmCamera)" \
  || { echo "qmCamera's use row missing" >&2; exit 1; }
grep -qE '^ +4 pick +:ffuu;x,y,callback,user +Determine which object is rendered at a location on the screen\.$' \
  <<<"$(rows qmScenegraph)" || { echo "pick row missing" >&2; exit 1; }
grep -qE '^ +42 resetUVs +: +Reset the UVs of the object to thier original position\.$' <<<"$(rows qmObject3d)" \
  || { echo "resetUVs row missing" >&2; exit 1; }
