#!/usr/bin/env bash
# The page engine under valgrind's memcheck. litehtml and gumbo are the
# system's shared libraries, built without the sanitizers, so neither the
# ASan tests nor the fuzz targets see a bad read inside them; memcheck
# does. Every page the project keeps is laid out at two widths, drawn,
# asked for a link and a block, laid out again and drawn again by
# qmpagememcheck (framework/pinwheel/platform/page/test/page.memcheck.cpp),
# built as the program is built (optimised, no sanitizer; build/memcheck
# holds only it and the page engine): the reference pages and the real
# manuals the reference tests compare (test/reference/boxes), the page fuzz
# target's seeds, and a sample of the corpus it grew (build/fuzz/corpus,
# after scripts/fuzz.sh; PAGE_MEMCHECK_CORPUS inputs, default 40). Any
# memcheck error (an invalid read or write, a use of an uninitialised value,
# a bad free), in any library, fails the script with the page's name and
# valgrind's report; so does a page that cannot be read (its package
# missing: scripts/install-deps.sh --test), a missing valgrind, or the
# driver run without it (it refuses to run unchecked). No error
# is suppressed: none of the libraries the driver reaches (FreeType, AGG,
# the picture decoders, glibc) reported any. Leaks are not checked (the
# ASan tests do that for our code).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/memcheck
work=build/memcheck-logs
jobs=${JOBS:-$(nproc)}

if ! command -v valgrind >/dev/null; then
  echo "page.memcheck.sh: valgrind is missing (scripts/install-deps.sh --test installs it)" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_WORLD=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target qmpagememcheck >/dev/null

page_dir=framework/pinwheel/platform/page
rm -rf "$work" && mkdir -p "$work/made"
pages=()
# The reference set's pages, by what each fixture names: ours relative to
# the reference folder, the manuals by their installed path, and the pages
# a generator makes of a packaged source, made here as the reference test
# makes them.
while IFS=$'\t' read -r name page made; do
  case $page in /*) ;; *) page=$page_dir/test/reference/$page ;; esac
  if [ -z "$made" ]; then
    pages+=("$page")
    continue
  fi
  unpack=cat
  case $page in *.gz) unpack="gzip -dc" ;; esac
  if ! $unpack <"$page" | SOURCE_DATE_EPOCH=0 sh -c "$made" >"$work/made/$name.html"; then
    echo "page.memcheck.sh: cannot make the reference page $name ($made < $page; scripts/install-deps.sh --test)" >&2
    exit 1
  fi
  pages+=("$work/made/$name.html")
done < <(python3 -c '
import json, os, sys
for path in sorted(sys.argv[1:]):
    fixture = json.load(open(path))
    print(os.path.basename(path)[:-5], fixture["page"], fixture.get("made", ""), sep="\t")
' "$page_dir"/test/reference/boxes/*.json)
mapfile -t -O "${#pages[@]}" pages < <(find "$page_dir/fuzz/seeds/web_page" -type f | sort)
kept=${#pages[@]}
# The corpus's inputs are named by their hash: the first ones by name are
# a sample of no particular kind.
corpus=build/fuzz/corpus/fuzz_web_page
if [ -d "$corpus" ]; then
  mapfile -t -O "${#pages[@]}" pages < <(find "$corpus" -type f | sort | head -n "${PAGE_MEMCHECK_CORPUS:-40}")
fi

# The pages in batches, a valgrind each, as many at once as there are
# cores: valgrind and the driver's fonts take some 2 s of CPU to start, a
# small page a tenth of that. The driver names each page before memcheck's
# reports for it, and counts them after it.
batch=${PAGE_MEMCHECK_BATCH:-4}
batches=$(((${#pages[@]} + batch - 1) / batch))
# A batch's CPU seconds under memcheck (some 50 times the program's). The
# kept pages take at most 25 s each; a corpus input may be one the worker
# refuses past its 10 s, which would take memcheck most of an hour: past
# the bound it is abandoned, as the worker abandons it, and the pages after
# it in its batch run again. A kept page past it fails.
seconds=${PAGE_MEMCHECK_SECONDS:-300}
check() {  # check <batch>: its log and status in $work
  local first=$(($1 * batch)) end=$((($1 + 1) * batch)) status last i
  [ "$end" -le "${#pages[@]}" ] || end=${#pages[@]}
  : >"$work/$1.log"
  while :; do
    status=0
    (
      # SIGXCPU at the bound (valgrind then names where the page was), and
      # a kill shortly after should it not end.
      ulimit -S -t "$seconds" && ulimit -H -t $((seconds + 30))
      exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --num-callers=40 --log-fd=2 \
        "$build/bin/qmpagememcheck" "${pages[@]:$first:$((end - first))}"
    ) >>"$work/$1.log" 2>&1 || status=$?
    # SIGXCPU: the bound ran out, on the page named last.
    [ "$status" = 152 ] || break
    last=$(sed -n 's/^qmpagememcheck: laying out //p' "$work/$1.log" | tail -n 1)
    for ((i = first; i < end; ++i)); do [ "${pages[$i]}" = "$last" ] && break; done
    [ "$i" -ge "$kept" ] && [ "$i" -lt "$end" ] || break
    echo "page.memcheck.sh: $last ran past $seconds s of CPU under memcheck: abandoned, as the worker abandons it" |
      tee -a "$work/$1.log" >>"$work/$1.abandoned"
    first=$((i + 1))
    [ "$first" -lt "$end" ] || { status=0; break; }
  done
  echo "$status" >"$work/$1.status"
}
for ((b = 0; b < batches; ++b)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  check "$b" &
done
wait
cat "$work"/*.abandoned 2>/dev/null || true

failed=0
for ((b = 0; b < batches; ++b)); do
  status=$(cat "$work/$b.status" 2>/dev/null || echo missing)
  [ "$status" = 0 ] && continue
  failed=1
  if [ "$status" = 152 ]; then
    echo "page.memcheck.sh: $(sed -n 's/^qmpagememcheck: laying out //p' "$work/$b.log" | tail -n 1) ran past" \
      "$seconds s of CPU under memcheck: a kept page must not" >&2
  fi
  # The pages memcheck counted errors in, or the batch's end.
  grep "^qmpagememcheck: .*: [0-9]* memcheck errors" "$work/$b.log" |
    sed 's/^qmpagememcheck: \(.*\): \([0-9]*\) memcheck errors.*/page.memcheck.sh: memcheck found \2 errors laying out \1 (valgrind'"'"'s report below)/' >&2 ||
    echo "page.memcheck.sh: pages ${pages[*]:$((b * batch)):$batch} ended with status $status under memcheck" >&2
  # valgrind's report, its first errors when there are many.
  head -n 400 "$work/$b.log" >&2
  echo "page.memcheck.sh: (the whole report: $work/$b.log)" >&2
done
echo "page.memcheck.sh: ${#pages[@]} pages under memcheck in $batches batches: $([ $failed = 0 ] && echo no errors || echo errors, above)"
[ "$failed" = 0 ]
