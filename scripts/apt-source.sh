#!/usr/bin/env bash
# Downloads a Debian source package (its .dsc, upstream tarballs and Debian
# changes) into a folder, through apt-get source with a private deb-src list
# made from the machine's apt sources (private lists and cache; the
# machine's apt state is not touched).
#   apt-source.sh <name>[=<version>] <folder>
# Used by fetch-sources.sh (files of the sample world) and by
# fuzz.freetype.sh (the FreeType the font fuzz target links).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <name>[=<version>] <folder>" >&2; exit 2; }
package=$1
folder=$2

# The machine's "deb" sources as "deb-src" lines (one-line and deb822 files).
source_lines() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { t = u = s = c = ""; on = 1
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) t = $i
          else if ($i ~ /^URIs:/) { u = $i; sub(/^URIs: */, "", u) }
          else if ($i ~ /^Suites:/) { s = $i; sub(/^Suites: */, "", s) }
          else if ($i ~ /^Components:/) { c = $i; sub(/^Components: */, "", c) }
          else if ($i ~ /^Enabled: *no/) on = 0
        }
        if (on && t ~ /deb( |$)/ && u != "") { n = split(s, ss, " "); for (k = 1; k <= n; k++) print "deb-src " u " " ss[k] " " c }
      }' "$f"
  done
}

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-apt-source.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$folder"
source_lines >"$work/sources.list"
opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
      -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
folder=$(cd "$folder" && pwd)
apt-get "${opts[@]}" update >"$work/apt.log" 2>&1 &&
  (cd "$folder" && apt-get "${opts[@]}" source --download-only "$package" >>"$work/apt.log" 2>&1) || {
    cat "$work/apt.log" >&2
    echo "apt-source: could not download the $package source package" >&2
    exit 1
  }
