#!/usr/bin/env bash
# Builds FreeType with the fuzzers' instrumentation (AddressSanitizer and
# libFuzzer's coverage), so the font file target is guided by the paths it
# takes inside FreeType too; the system library is not instrumented. The
# source is Debian's package of the FreeType installed here (its patches
# applied), so the target fuzzes the library the program runs with.
#   fuzz.freetype.sh <prefix>   installs into <prefix> (lib/, include/)
# Does nothing when <prefix> already holds a build of that version. The
# source package is kept in ${QM_SOURCE_CACHE:-$HOME/.cache/quillmoor/sources}.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <prefix>" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
version=$(dpkg-query -W -f='${source:Version}' libfreetype6)
[ -n "$version" ] || { echo "fuzz.freetype: libfreetype6 is not installed (scripts/install-deps.sh)" >&2; exit 1; }
if [ "$(cat "$prefix/version" 2>/dev/null)" = "$version" ] && [ -f "$prefix/lib/libfreetype.a" ]; then exit 0; fi

cache=${QM_SOURCE_CACHE:-$HOME/.cache/quillmoor/sources}/freetype-source
dsc=$cache/freetype_${version#*:}.dsc
if [ ! -f "$dsc" ]; then
  echo "fuzz.freetype: downloading the freetype $version source package" >&2
  rm -rf "$cache.part"
  "$root/scripts/apt-source.sh" "freetype=$version" "$cache.part"
  rm -rf "$cache" && mv "$cache.part" "$cache"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-freetype.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
# Only what the system library links besides FreeType itself would differ;
# none of it is needed to open and render a font file. Unoptimised: the
# build stays short, and the fuzzer's speed is the adapter's, not FreeType's.
# Position-independent: it goes into the framework's shared library.
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang \
  -DCMAKE_C_FLAGS="-O0 -fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_ZLIB=ON >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "${FUZZ_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix/lib" "$prefix/include"
cmake --install "$work/build" >/dev/null
echo "$version" >"$prefix/version"
