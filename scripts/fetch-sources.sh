#!/usr/bin/env bash
# Fetches the earth data the sample world is built from: the Debian packages
# named in tools/worldbuilder/sources.manifest are downloaded (not installed)
# and only the named files are taken out, each package's copyright file
# beside them, into a cache folder outside the repository:
#   ${QM_SOURCE_CACHE:-$HOME/.cache/quillmoor/sources}/<package>/
# A package named "<name>:source" is a source package: its upstream tarball
# is fetched by apt-source.sh (apt-get source through a private deb-src
# list; the machine's apt state is not touched), and its files are taken
# from the tarball, COPYING kept as the copyright file.
# Every file is checked against the manifest's sha256 on every call; a file
# that differs stops the script with a message naming it.
#   fetch-sources.sh          the default world's files
#   fetch-sources.sh --full   those and the fuller world's
#   fetch-sources.sh --test   those and the models the tests read
#   fetch-sources.sh --check  only check what is cached, download nothing
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
manifest=$root/tools/worldbuilder/sources.manifest
cache=${QM_SOURCE_CACHE:-$HOME/.cache/quillmoor/sources}

sets="default"
download=1
for arg in "$@"; do
  case "$arg" in
    --full) sets="$sets full" ;;
    --test) sets="$sets test" ;;
    --check) download=0 ;;
    *) echo "usage: $0 [--full] [--test] [--check]" >&2; exit 2 ;;
  esac
done

# Lines of the wanted sets: package version path sha256.
wanted() {
  local s
  for s in $sets; do
    awk -v set="$s" '$1 == set { print $2, $3, $4, $5 }' "$manifest"
  done
}

# True when the cached copy of every wanted file of the package is there.
cached() {  # cached <package>
  local pkg=$1 p v path sum
  while read -r p v path sum; do
    [ "$p" = "$pkg" ] || continue
    [ -f "$cache/${pkg%:source}/$(basename "$path")" ] || return 1
  done < <(wanted)
  [ -f "$cache/${pkg%:source}/copyright" ]
}

fetch() {  # fetch <package>
  local pkg=$1 work p v path sum
  work=$(mktemp -d "${TMPDIR:-/tmp}/qm-fetch.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "fetch-sources: downloading $pkg" >&2
  if ! (cd "$work" && apt-get download "$pkg" >/dev/null 2>"$work/apt.log"); then
    # A machine whose package lists were never read knows no candidate yet.
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update >/dev/null
    (cd "$work" && apt-get download "$pkg" >/dev/null 2>"$work/apt.log") || {
      cat "$work/apt.log" >&2
      echo "fetch-sources: could not download $pkg" >&2
      return 1
    }
  fi
  local deb members=()
  deb=$(ls "$work"/*.deb)
  while read -r p v path sum; do
    [ "$p" = "$pkg" ] && members+=("./$path")
  done < <(wanted)
  members+=("./usr/share/doc/$pkg/copyright")
  mkdir -p "$work/x" "$cache/$pkg"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/x" "${members[@]}"
  for m in "${members[@]}"; do
    cp "$work/x/$m" "$cache/$pkg/$(basename "$m").part"
    mv "$cache/$pkg/$(basename "$m").part" "$cache/$pkg/$(basename "$m")"
  done
  basename "$deb" >"$cache/$pkg/package"
}

fetch_source() {  # fetch_source <name> (the manifest's "<name>:source")
  local name=$1 work p v path sum
  work=$(mktemp -d "${TMPDIR:-/tmp}/qm-fetch.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "fetch-sources: downloading the $name source package" >&2
  "$root/scripts/apt-source.sh" "$name" "$work/src" || return 1
  local tarball members=()
  tarball=$(ls "$work"/src/*.orig.tar.*)
  while read -r p v path sum; do
    [ "$p" = "$name:source" ] && members+=("$path")
  done < <(wanted)
  local top=${members[0]%%/*}
  members+=("$top/COPYING")
  tar -x -C "$work" -f "$tarball" "${members[@]}"
  mkdir -p "$cache/$name"
  for m in "${members[@]}"; do
    local target=$(basename "$m")
    [ "$target" = COPYING ] && target=copyright
    cp "$work/$m" "$cache/$name/$target.part"
    mv "$cache/$name/$target.part" "$cache/$name/$target"
  done
  basename "$tarball" >"$cache/$name/package"
}

packages=$(wanted | awk '{ print $1 }' | sort -u)
for pkg in $packages; do
  if ! cached "$pkg"; then
    if [ $download -eq 0 ]; then
      echo "fetch-sources: $pkg is not in $cache; run bash scripts/fetch-sources.sh" >&2
      exit 1
    fi
    case "$pkg" in
      *:source) fetch_source "${pkg%:source}" ;;
      *) fetch "$pkg" ;;
    esac
  fi
done

# Pinned by content: a file that differs from the manifest is never used.
status=0
while read -r pkg version path sum; do
  file=$cache/${pkg%:source}/$(basename "$path")
  found=$(sha256sum "$file" | awk '{ print $1 }')
  if [ "$found" != "$sum" ]; then
    echo "fetch-sources: $file ($path from $pkg $version): sha256 $found, expected $sum" >&2
    status=1
  fi
done < <(wanted)
[ $status -eq 0 ] || { echo "fetch-sources: remove the cached package folder and run again, or update the manifest after checking the new data" >&2; exit 1; }
echo "fetch-sources: sources ready in $cache" >&2
