#!/usr/bin/env bash
# Installs the Debian packages Quillmoor needs; the one place both lists live.
#   install-deps.sh          what the program needs to build and run (run.sh)
#   install-deps.sh --test   that, and every peer the tests, fuzzers and
#                            benchmarks need (test.sh)
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

RUNTIME=(
  build-essential cmake ninja-build ccache pkg-config
  mold                                # the linker the builds take when it is there
  tzdata                              # dates in named zones
  zlib1g-dev libminizip-dev
  libjpeg62-turbo-dev
  libproj-dev proj-data
  libshp-dev
  libiniparser-dev
  libagg-dev
  libsquish-dev                       # DXT1/DXT5 block coding of tiles
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev fontconfig fonts-dejavu-core  # label text: DejaVu Sans Bold, found by fc-match
  fonts-liberation2                   # Liberation Sans, for fonts that ask for Arial (the default face)
  libpng-dev                          # the frames a person looks at
  libx11-dev                          # the program's window on a desktop
  liburing-dev                        # cached tiles read in one call to the kernel
  liblitehtml-dev libgumbo-dev        # the web view's page engine (HTML parsed by gumbo)
  libgif-dev                          # GIF pictures of web pages (their first frame)
  libicu-dev                          # international domain names in page addresses (UTS #46)
  libseccomp-dev                      # the page worker's system-call filter
  libc-ares-dev                       # the web view's name lookups, none of which holds a thread
  python3                             # the run command's loopback page server (scripts/page.server.py)
)

TEST=(
  clang libclang-rt-14-dev            # the sanitizer builds' compiler, libFuzzer and the sanitizer runtimes
  dpkg-dev                            # dpkg-source unpacks FreeType's source for the font fuzz target
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev                    # benchmark targets, built by the test command
  zip                                 # archives made by another writer
  proj-bin                            # invproj, the projection oracle
  python3 python3-shapely python3-pyshp  # independent oracles for the clipper and shapefiles
  python3-geopandas                   # ships real Natural Earth shapefiles for tests
  nginx-light                         # the HTTP client's end-to-end peer
  nodejs                              # its URL class, the oracle the page addresses are compared with, and
                                      # its API pages (folded <details>) the layout is compared on
  assimp-utils libassimp-dev          # the model reader's peer (tests) and benchmark rival
  wrk                                 # the load generator the fetch benchmarks compare with
  imagemagick netpbm libjpeg-turbo-progs  # the tools that made the image fixtures; djpeg reads the sample world's imagery
  netcdf-bin                          # ncdump, the independent reader of the elevation grids
  xvfb                                # the window tests' X server (scripts/with-virtual-display.sh)
  xdotool                             # real pointer and key events for the application's window test
  imagemagick-6-doc                   # real pages with PNG, JPEG and GIF pictures for the page view's tests
  libxslt1-dev                        # a real page in ISO-8859-1 (its news.html) for the page view's tests
  bc                                  # its manual, a real page of older markup the layout is compared on
  bzip2-doc valgrind                  # their DocBook manuals, real pages the layout is compared on;
                                      # valgrind also checks the page engine (scripts/page.memcheck.sh)
  tig python-attr-doc junit4-doc nano  # AsciiDoc, Sphinx, javadoc and makeinfo pages the layout is compared on
  groff pandoc                        # make xargs(1)'s and nano(1)'s pages (groff -Thtml, pandoc) the layout is
                                      # compared on
  postgresql-doc-15                   # its manual: a real XHTML 1.0 Transitional page the layout is compared on
  nlohmann-json3-dev                  # reads the browser's boxes the layout is compared with
  util-linux                          # setpriv: the output tests run the program as another user
)

PACKAGES=("${RUNTIME[@]}")
case "${1:-}" in
  --test) PACKAGES+=("${TEST[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
