#!/usr/bin/env bash
# No program the build makes looks for libraries in the folder it starts
# from: every run path of every ELF file in the build tree is read, and an
# empty entry (at either end or between two colons), which the loader takes
# as the current folder, fails the test. The programs named after the build
# folder must be among those read, with a run path each.
# Usage: run_paths_test.sh BUILD PROGRAM...
set -uo pipefail
BUILD=$1
shift

fail() { echo "FAIL: $*"; exit 1; }

for p in "$@"; do
  [ -f "$p" ] || fail "$p was not built"
  readelf -d "$p" | grep -qE '\((RPATH|RUNPATH)\)' || fail "$p has no run path"
done

elves=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elves=$((elves + 1))
  while IFS= read -r entry; do
    case ":$entry:" in
      *::*) fail "$f has the run path '$entry', whose empty entry is the current folder" ;;
    esac
  done < <(readelf -d "$f" 2>/dev/null | sed -nE 's/.*\((RPATH|RUNPATH)\).*\[(.*)\]$/\2/p')
done < <(find "$BUILD" -path "$BUILD/CMakeFiles" -prune -o -type f -perm -u+x -print0)
[ "$elves" -ge "$#" ] || fail "only $elves ELF programs found in $BUILD"
echo "$elves programs read"
