#!/usr/bin/env bash
# `quillmoor classes` starts the globe client last: its five classes follow
# every class of the components started before it, consecutively, with their
# method tables (ids, names, signatures, empty help texts). Only the filter
# classes, registered after the client's start, come later.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
flir=$(id_of qmFLIR)
[ -n "$flir" ] || { echo "qmFLIR is not listed" >&2; exit 1; }
i=0
for name in qmFLIR qmQuillmoor qmPlanet qmView qmProjector; do
  [ "$(id_of $name)" = $((flir + i)) ] || { echo "$name is not class $((flir + i))" >&2; exit 1; }
  i=$((i + 1))
done
# Every other class but the filters comes before them.
last_other=$(grep '^class ' <<<"$out" | grep -vE ' qm(FLIR|Quillmoor|Planet|View|Projector|NodeFilter[A-Za-z]*|FeatureFilter[A-Za-z]*|LabelFilter[A-Za-z]*|LabelAnimator[A-Za-z]*) ' \
  | sed 's/^class \([0-9]*\) .*/\1/' | sort -n | tail -1)
[ "$last_other" -lt "$flir" ] || { echo "class $last_other comes after the client's" >&2; exit 1; }
! grep -q '^class [0-9]* qmClient ' <<<"$out" || { echo "there is no class qmClient" >&2; exit 1; }
table() {  # the method rows of a class: id, name, signature (help must be empty)
  sed -n "/^class [0-9]* $1 /,/^class /p" <<<"$out" | grep -v '^class ' | awk '{ if (NF != 3) print "help:", $0; else print $1, $2, $3 }'
}
check() {  # class, then "id name signature" rows
  local cls=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$(table "$cls")" = "$expected" ] || { printf '%s methods:\n%s\nexpected:\n%s\n' "$cls" "$(table "$cls")" "$expected" >&2; exit 1; }
}
check qmFLIR "1 init @:" "2 setState @:fff" "3 getState @:f"
check qmQuillmoor "1 getPlanet @:" "2 convertUnits :f**"
check qmPlanet "1 highlightNode :f" "2 setSubdivisionMultiplier :f" "3 setPlanetColor :ffffffff" \
  "4 setCloudColor :ffff" "5 setSunPosition :ff" "6 setFog :u" "7 setRenderMode :f" "8 setPolygonRenderMode :f" \
  "9 setDebugRenderMode :uu" "10 getGroundElevation :ff" "11 getGroundElevationAccurateAsync :ffuu" \
  "12 computeTargetPrecise :ff" "13 computeTarget :@@uf" "14 computeTarget2 :ffuf" \
  "15 computeIntersectionOrTangentCoord :ff" "16 getNodeRegion :f" "17 setActiveStackFadingFactor :f" \
  "18 createAutoElevationObject :ffuu"
check qmView "1 setLabelerPointer :uu" "2 getLabel :@uu" "3 findNearestPoint :@" "4 worldToScreen :fff" \
  "5 worldToScreen2 :fff" "6 screenToWorldAsync :uuuu" "7 screenToSphere :uuf" \
  "8 computeNewCameraPosition :fffffffffffffff" "9 getCoordAndHeadingBetweenTwoPoints :ffff" \
  "10 computePitch :ffffff" "11 computeMomentum :ffffff" "12 rotatedCamera :fffffffff" \
  "13 processCompassEvent :*uuu" "14 getCompassNewHeading :" "15 setDesiredHeading :f" "16 getDesiredHeading :" \
  "17 acquireHeadingChangeAnimationTarget :"
check qmProjector "1 enable :" "2 disable :" "3 setOverlay :u" "4 setOverlayRegion :uuuu" "5 setSource :*" \
  "6 setBlendingFactor :f"
