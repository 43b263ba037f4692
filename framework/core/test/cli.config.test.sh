#!/usr/bin/env bash
# `quillmoor config` on files it cannot read: each fails with exit status 1
# and names the file on stderr, promptly (a character device never ends).
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/folder.ini"
printf '[s]\nlong = %s\n' "$(head -c 2000 /dev/zero | tr '\0' x)" >"$dir/long.ini"
for path in "$dir/missing.ini" "$dir/folder.ini" /dev/zero "$dir/long.ini"; do
  status=0
  timeout 20 "$tool" config "$path" >"$dir/out" 2>"$dir/err" || status=$?
  if [ "$status" != 1 ]; then
    echo "config $path: exit status $status, expected 1"
    exit 1
  fi
  if ! grep -qF "\"$path\"" "$dir/err"; then
    echo "config $path: stderr does not name the file:"
    cat "$dir/err"
    exit 1
  fi
done
echo "config OK"
