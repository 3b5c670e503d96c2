#!/usr/bin/env bash
# The installed programs run from wherever their folder is moved: installs
# the build into a temporary folder, checks that no run path leads out of
# it, moves it, and runs both programs (and the game program through the
# launcher) from the new place, checking from the dynamic loader's own log
# that the SDL3 library they load is the one inside the moved folder.
# Needs a display (the launcher's window). Usage: install_test.sh BUILD ROMSET_ZIP
set -uo pipefail
BUILD=$1 ROMSET=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
# run LOG WHAT COMMAND...: runs COMMAND, its output in LOG, and fails the
# test with that output when it does not succeed.
run() {
  local log=$1 what=$2 rc=0
  shift 2
  "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { cat "$log"; fail "$what exited with $rc"; }
}

FIRST=$T/installed
run "$T/install.log" "cmake --install" cmake --install "$BUILD" --prefix "$FIRST"
for f in bin/brmark_app bin/brmark-launcher lib/libSDL3.so.0; do
  [ -e "$FIRST/$f" ] || { ls -lR "$FIRST"; fail "the install has no $f"; }
done
# The library's version link leads to the real file, inside the folder.
real=$(realpath -e "$FIRST/lib/libSDL3.so.0") || fail "lib/libSDL3.so.0 leads nowhere"
[ "$(dirname "$real")" = "$(realpath "$FIRST/lib")" ] || fail "lib/libSDL3.so.0 leads to $real"

# Every run path of every installed ELF file is relative to the file and
# stays inside the installed folder.
elves=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elves=$((elves + 1))
  while IFS= read -r entry; do
    IFS=: read -ra items <<<"$entry"
    for item in "${items[@]}"; do
      case $item in
        '$ORIGIN' | '$ORIGIN'/*) ;;
        *) fail "$f has the run path $item, not relative to itself" ;;
      esac
      where=$(realpath -m "$(dirname "$f")${item#\$ORIGIN}")
      case $where/ in
        "$(realpath "$FIRST")"/*) ;;
        *) fail "$f has the run path $item, which leads out of the installed folder to $where" ;;
      esac
    done
  done < <(readelf -d "$f" | sed -nE 's/.*\((RPATH|RUNPATH)\).*\[(.*)\]$/\2/p')
done < <(find "$FIRST" -type f -print0)
[ "$elves" -ge 3 ] || fail "only $elves ELF files installed"
readelf -d "$FIRST/bin/brmark_app" | grep -qF '[$ORIGIN/' || fail "brmark_app has no run path relative to itself"

# Moved, by another name, to another folder.
MOVED=$T/elsewhere/Brawlmark
mkdir -p "$T/elsewhere"
mv "$FIRST" "$MOVED"
SDL=$MOVED/lib/libSDL3.so.0
# The loader names a library as the run path led to it (bin/../lib/...).
plain() { realpath -sm "$1"; }
for p in brmark_app brmark-launcher; do
  found=$(ldd "$MOVED/bin/$p" | awk '$1 == "libSDL3.so.0" {print $3}')
  [ -n "$found" ] && [ "$(plain "$found")" = "$SDL" ] ||
    { ldd "$MOVED/bin/$p"; fail "ldd does not resolve $p's libSDL3 to $SDL"; }
done

# loaded_sdl LOGS PROGRAM: the loader's logs (one a process) show PROGRAM
# loading the SDL3 library inside the moved folder and no other.
loaded_sdl() {
  local log found=
  for log in "$1".*; do
    grep -qF "RUNPATH from file $2)" "$log" 2>/dev/null || grep -qF "RPATH from file $2)" "$log" || continue
    found=1
    loaded=$(sed -nE 's/.*calling init: (.*libSDL3[^ ]*)$/\1/p' "$log")
    [ -n "$loaded" ] || fail "$2 loaded no libSDL3"
    for lib in $loaded; do
      [ "$(plain "$lib")" = "$SDL" ] || fail "$2 loaded $lib, not $SDL"
    done
  done
  [ -n "$found" ] || fail "no loader log of $2 among $1.*"
}

export LD_DEBUG=libs BRMARK_HOME=$T/home SDL_RENDER_DRIVER=software
mkdir -p "$T/home" "$T/ld"
cd "$T"

LD_DEBUG_OUTPUT=$T/ld/app run "$T/app.log" "brmark_app" \
  "$MOVED/bin/brmark_app" --rom "$ROMSET" --headless --frames 10
loaded_sdl "$T/ld/app" "$MOVED/bin/brmark_app"

# The launcher's window; SDL's X11 and D-Bus libraries keep allocations of
# their own for the process, so leaks are not looked for in it.
LAUNCHER_ASAN=${ASAN_OPTIONS:-}:detect_leaks=0
ASAN_OPTIONS=$LAUNCHER_ASAN LD_DEBUG_OUTPUT=$T/ld/shot run "$T/shot.log" "brmark-launcher --screenshot" \
  "$MOVED/bin/brmark-launcher" --screenshot "$T/shot" --press ""
ls "$T"/shot*.png >/dev/null 2>&1 || fail "brmark-launcher --screenshot wrote no picture"
loaded_sdl "$T/ld/shot" "$MOVED/bin/brmark-launcher"

# The launcher starts the game program beside it, which loads the same
# library. No display: a message box would fail at once.
printf '[game]\nrom=%s\n' "$ROMSET" >"$T/home/launcher.ini"
(
  unset DISPLAY WAYLAND_DISPLAY
  ASAN_OPTIONS=$LAUNCHER_ASAN LD_DEBUG_OUTPUT=$T/ld/play run "$T/play.log" "brmark-launcher --play" \
    "$MOVED/bin/brmark-launcher" --play -- --headless --frames 10
) || { cat "$T/home/logs/game.log"; exit 1; }
loaded_sdl "$T/ld/play" "$MOVED/bin/brmark-launcher"
loaded_sdl "$T/ld/play" "$MOVED/bin/brmark_app"
echo "ok"
