#!/usr/bin/env bash
# scripts/deps against a fake apt-get (fake_apt_get.sh) and a cache of its
# own in a temporary folder: which versions it takes, what it keeps, and what
# it says when a step fails. Usage: deps_test.sh CHECKOUT CASE
set -uo pipefail
ROOT=$1 CASE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export FAKE_APT=$T/apt XDG_CACHE_HOME=$T/xdg PATH=$T/bin:$PATH
unset BRMARK_DEPS_CACHE BRMARK_DEPS_LIST_AGE_MIN
CACHE=$XDG_CACHE_HOME/brmark-deps
mkdir -p "$FAKE_APT/tarballs" "$T/bin"
touch "$FAKE_APT/calls"
ln -s "$HERE/fake_apt_get.sh" "$T/bin/apt-get"

SDL_DIR=$CACHE/sdl3-3.2.10+ds
IMGUI_DIR=$CACHE/imgui-1.92.2b+ds
EXPIRED="E: Release file for http://deb.example/dists/trixie/InRelease is expired (invalid since 12d 3h). Updates for this repository will not be applied."

offer() { mkdir -p "$FAKE_APT/offers/$1" && echo "$3" >"$FAKE_APT/offers/$1/$2"; }
apt_fails() { echo "$2" >"$FAKE_APT/$1.err"; }

# pack PKG FILE=TEXT...: PKG's source tarball, its files under one folder.
pack() {
  local pkg=$1 src=$T/pack/$1 f
  shift
  rm -rf "$src" && mkdir -p "$src/$pkg-src"
  for f in "$@"; do printf '%s\n' "${f#*=}" >"$src/$pkg-src/${f%%=*}"; done
  tar -cJf "$FAKE_APT/tarballs/$pkg.tar.xz" -C "$src" "$pkg-src"
}
# A CMake project standing in for SDL3: it installs a config file.
SDL_GOOD='cmake_minimum_required(VERSION 3.16)
project(fake_sdl NONE)
install(FILES CMakeLists.txt DESTINATION lib/cmake/SDL3 RENAME SDL3Config.cmake)'
good_sources() { pack libsdl3 "CMakeLists.txt=$SDL_GOOD"; pack imgui "imgui.h=// imgui"; }

# built DIR: a finished build in the cache, as an earlier run leaves it.
built() { mkdir -p "$1" && touch "$1/.complete" "$1/imgui.h"; }

run_deps() {
  "$ROOT/scripts/deps" >"$T/out" 2>"$T/err"
  RC=$?
}
fail() {
  echo "FAIL ($CASE): $*"
  echo "--- status $RC; standard output:"; cat "$T/out"
  echo "--- standard error:"; cat "$T/err"
  echo "--- apt-get calls:"; cat "$FAKE_APT/calls"
  exit 1
}
expect_rc() { [ "$RC" -eq "$1" ] || fail "exit status $RC, expected $1"; }
expect_err() { grep -qF -- "$1" "$T/err" || fail "standard error lacks: $1"; }
expect_call() { grep -qxF -- "$1" "$FAKE_APT/calls" || fail "apt-get was not called as: $1"; }
expect_paths() {
  [ "$(cat "$T/out")" = "BRMARK_SDL3_PREFIX=$1
BRMARK_IMGUI_DIR=$2" ] || fail "unexpected output, expected $1 and $2"
}

case $CASE in
  OtherSuiteServesWhenOneListFails)
    # trixie's Release file has expired; sid offers both pinned versions.
    apt_fails update "$EXPIRED"
    offer sid libsdl3 3.2.10+ds-1
    offer sid imgui 1.92.2b+ds-1
    good_sources
    run_deps
    expect_rc 0
    expect_paths "$SDL_DIR" "$IMGUI_DIR"
    expect_err "is expired"
    expect_call "source --download-only libsdl3/sid"
    expect_call "source --download-only imgui/sid"
    [ -f "$SDL_DIR/lib/cmake/SDL3/SDL3Config.cmake" ] || fail "SDL3 was not installed into $SDL_DIR"
    [ -f "$IMGUI_DIR/imgui.h" ] || fail "Dear ImGui was not unpacked into $IMGUI_DIR"
    # Run again, it finds both in the cache and asks apt nothing.
    : >"$FAKE_APT/calls"
    run_deps
    expect_rc 0
    expect_paths "$SDL_DIR" "$IMGUI_DIR"
    [ ! -s "$FAKE_APT/calls" ] || fail "a second run called apt-get"
    ;;
  TakesThePinnedVersionNotTheNewest)
    # Newer versions in the suites each could come from, another Debian
    # revision of the pinned ones in the other suite (3.2.100 is not 3.2.10),
    # and a cached build of a newer SDL3.
    offer trixie libsdl3 3.2.100+ds-1
    offer sid libsdl3 3.2.10+ds-2
    offer trixie imgui 1.92.2b+ds-1
    offer sid imgui 1.93.0+ds-1
    built "$CACHE/sdl3-3.2.100+ds"
    good_sources
    run_deps
    expect_rc 0
    expect_paths "$SDL_DIR" "$IMGUI_DIR"
    expect_call "source --download-only libsdl3/sid"
    expect_call "source --download-only imgui/trixie"
    ;;
  KeepsTheCachedPinWhenTheArchiveMovedOn)
    # An earlier run's builds (under the repack-suffixed folder names it
    # gives them); the archive is unreachable and offers newer versions anyway.
    built "$SDL_DIR"
    built "$IMGUI_DIR"
    built "$CACHE/imgui-1.93.0+ds"
    apt_fails update "E: Could not resolve 'deb.example'"
    offer sid libsdl3 3.4.18+ds-1
    run_deps
    expect_rc 0
    expect_paths "$SDL_DIR" "$IMGUI_DIR"
    [ ! -s "$FAKE_APT/calls" ] || fail "apt-get was called with everything cached"
    ;;
  NamesTheWantedVersionWhenNotOffered)
    offer sid libsdl3 3.4.18+ds-1
    offer sid imgui 1.92.2b+ds-1
    run_deps
    expect_rc 1
    expect_err "deps: SDL3 3.2.10 is wanted, but the archive offers libsdl3: nothing in trixie, 3.4.18+ds-1 in sid"
    [ ! -e "$SDL_DIR" ] || fail "$SDL_DIR was made"
    ;;
  SaysWhyWhenNoListCanBeRead)
    apt_fails update "E: Failed to fetch http://deb.example/dists/sid/InRelease  Could not resolve 'deb.example'"
    run_deps
    expect_rc 1
    expect_err "fetching the package lists (apt-get update) failed (exit 100)"
    expect_err "Could not resolve 'deb.example'"
    expect_err "deps: SDL3 3.2.10 is wanted, but the archive offers libsdl3: nothing in trixie, nothing in sid"
    ;;
  SaysWhyWhenTheDownloadFails)
    offer trixie libsdl3 3.2.10+ds-1
    offer sid imgui 1.92.2b+ds-1
    apt_fails download "E: Failed to fetch http://deb.example/pool/main/libsdl3/libsdl3_3.2.10%2bds.orig.tar.xz  404  Not Found"
    run_deps
    expect_rc 1
    expect_err "downloading the sources of libsdl3 3.2.10+ds-1 from trixie failed (exit 100)"
    expect_err "404  Not Found"
    ;;
  SaysWhyWhenSDLDoesNotConfigure | SaysWhyWhenSDLDoesNotBuild)
    offer trixie libsdl3 3.2.10+ds-1
    offer sid imgui 1.92.2b+ds-1
    good_sources
    if [ "$CASE" = SaysWhyWhenSDLDoesNotConfigure ]; then
      step=configuring message="this SDL3 does not configure"
      pack libsdl3 "CMakeLists.txt=project(fake_sdl NONE)
message(FATAL_ERROR \"$message\")"
    else
      step=building message="this SDL3 does not build"
      pack libsdl3 "CMakeLists.txt=project(fake_sdl NONE)
add_custom_target(broken ALL COMMAND sh -c \"echo $message; exit 3\")"
    fi
    run_deps
    expect_rc 1
    expect_err "deps: $step SDL3 3.2.10+ds-1 failed"
    expect_err "$message"
    [ ! -f "$SDL_DIR/.complete" ] || fail "a failed build was marked complete"
    ;;
  SaysWhyWhenDearImGuiLooksWrong)
    offer trixie libsdl3 3.2.10+ds-1
    offer sid imgui 1.92.2b+ds-1
    good_sources
    pack imgui "README=not the sources"
    run_deps
    expect_rc 1
    expect_err "unexpected Dear ImGui layout"
    [ ! -f "$IMGUI_DIR/.complete" ] || fail "a wrong layout was marked complete"
    ;;
  SaysWhyWhenPackagesDoNotInstall)
    # The system's packages, as every script installs them first.
    apt_fails update "$EXPIRED"
    apt_fails install "E: Unable to locate package brmark-no-such-package"
    bash -c 'source "$1/scripts/common.sh" && ensure_packages brmark-no-such-package' _ "$ROOT" \
      >"$T/out" 2>"$T/err"
    RC=$?
    [ "$RC" -ne 0 ] || fail "ensure_packages succeeded"
    if [ "$(id -u)" = 0 ]; then
      expect_err "apt-get update failed"
      expect_err "is expired"
      expect_err "installing brmark-no-such-package failed (apt-get install, exit 100)"
      expect_err "Unable to locate package brmark-no-such-package"
      expect_call "install brmark-no-such-package"
    else
      expect_err "missing packages (run as root to install): brmark-no-such-package"
    fi
    ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac
echo "ok ($CASE)"
