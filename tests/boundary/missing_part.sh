#!/usr/bin/env bash
# Proves that every part of the tree is required: for each part named, a copy of the source
# tree without that file must fail to configure, and the error must name the part.
#
# Usage: missing_part.sh SOURCE_DIR GENERATOR PART...   (PART relative to SOURCE_DIR)
set -euo pipefail
src=$1
generator=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for part in "$@"; do
  rm -rf "$work/src" "$work/build"
  mkdir "$work/src"
  # The tree as it is, without what builds and the demo leave in it.
  for entry in "$src"/*; do
    case $(basename "$entry") in build* | demo) continue ;; esac
    cp -r "$entry" "$work/src/"
  done
  [[ -f "$work/src/$part" ]] || { echo "no such part: $part" >&2; exit 1; }
  rm "$work/src/$part"
  if cmake -S "$work/src" -B "$work/build" -G "$generator" -DKV_BENCH=OFF >"$work/log" 2>&1; then
    echo "the tree configured without $part" >&2
    exit 1
  fi
  # A missing CMakeLists is reported by its folder, a missing included file by its name.
  want=$part
  [[ $(basename "$part") == CMakeLists.txt ]] && want=$(dirname "$part")
  if ! grep -qF "$want" "$work/log"; then
    echo "the configure failed without $part, but not because of it:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  echo "without $part the configure fails, naming it"
done
