#!/usr/bin/env bash
# `quillmoor classes` registers the eleven filter and animator classes right
# after the globe client's, consecutively and last, in their fixed order,
# each method with no result, no argument names, an empty help text and the
# type codes of its parameters.
set -euo pipefail
out=$("$1" classes)
id_of() { sed -n "s/^class \([0-9]*\) $1 (\([0-9]*\) methods)$/\1/p" <<<"$out"; }
classes=(qmNodeFilterDefault qmNodeFilterSimple qmFeatureFilterOddEven qmFeatureFilterBinaryGeneric
  qmLabelFilterDefault qmLabelFilterCity qmLabelFilterImage qmLabelFilterImageMobile qmLabelFilterTextMobile
  qmLabelAnimatorMobile qmLabelAnimatorFader)
projector=$(id_of qmProjector)
[ -n "$projector" ] || { echo "the client's qmProjector is not listed" >&2; exit 1; }
i=1
for name in "${classes[@]}"; do
  [ "$(id_of "$name")" = $((projector + i)) ] || { echo "$name is class '$(id_of "$name")', not $((projector + i))" >&2; exit 1; }
  i=$((i + 1))
done
last=$(grep '^class ' <<<"$out" | tail -1 | sed 's/^class \([0-9]*\) .*/\1/')
[ "$last" = $((projector + 11)) ] || { echo "class $last is listed after the filters" >&2; exit 1; }
table() {  # the method rows of a class: id, name, signature (help must be empty)
  sed -n "/^class [0-9]* $1 /,/^class /p" <<<"$out" | grep -v '^class ' | awk '{ if (NF != 3) print "help:", $0; else print $1, $2, $3 }'
}
check() {  # class, then "id name signature" rows
  local cls=$1
  shift
  local expected=""
  [ $# -eq 0 ] || expected=$(printf '%s\n' "$@")
  [ "$(table "$cls")" = "$expected" ] || { printf '%s methods:\n%s\nexpected:\n%s\n' "$cls" "$(table "$cls")" "$expected" >&2; exit 1; }
}
check qmNodeFilterDefault "1 setLabelCount :u" "2 setLabelingMode :u" "3 setRenderingMode :u" \
  "4 setColorCombiner :u" "5 setDepthOrder :u" "6 setDepthTest :u" "7 setDepthMask :u" "8 setSmooth :u" \
  "9 setStipple :uu" "10 setFgColor :ffff" "11 setBgColor :ffff" "12 setSize :f"
check qmNodeFilterSimple "1 setColor0 :ffff" "2 setColor1 :ffff" "3 setLabelingRange :ff" "4 setDisplayRange :ff" \
  "5 setBlendingRange :ff" "6 setGrowingRange :ff" "7 setThicknessRange :ff"
check qmFeatureFilterOddEven
check qmFeatureFilterBinaryGeneric "1 setCondition :uuuuu" "2 setReference_i32 :u" "3 setReference_i64 :f" \
  "4 setReference_f32 :f" "5 setReference_f64 :f" "6 setReference_bin :*u" "7 setColorFalse :ffff" \
  "8 setColorTrue :ffff"
check qmLabelFilterDefault "1 setFont :*" "2 setFormatString :*" "3 setDefaultString :*" \
  "4 setNumericTransform :ff" "5 setFormat :u" "6 setColumn :u" "7 setRect :uuuuuuu" "8 setFgColor :ffff" \
  "9 setBgColor :ffff"
check qmLabelFilterCity "1 setMode :u" "2 setRect :uuuu"
check qmLabelFilterImage "1 setURL :*" "2 setInherit :u" "3 setTC :uuuuu" "4 setFormat :u" "5 setColumn :u" \
  "6 setRect :uuuuuuu"
check qmLabelFilterImageMobile "1 setRect :uuuuuuu"
check qmLabelFilterTextMobile "1 setMode :u" "2 setFont :*" "3 setRect :uuuuuuu"
check qmLabelAnimatorMobile "1 setAnimationAspect :f" "2 setAnimationScale :ff" "3 setAnimationTime :ff" \
  "4 setScaleOffset :fff"
check qmLabelAnimatorFader "1 setOffset :ff"
