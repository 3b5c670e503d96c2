#!/usr/bin/env bash
# Stands in for apt-get in the set-up script's tests, as apt-get fails and
# succeeds, with no network. $FAKE_APT holds what it does:
#   update.err, install.err, download.err  apt's messages; present, that
#                                           command fails with status 100
#   offers/SUITE/PKG                        the version SUITE offers of PKG
#   tarballs/PKG.tar.xz                     what the download gives as PKG's
#                                           .orig tarball
# Every call's words (options left out) are added to $FAKE_APT/calls.
set -euo pipefail
words=()
while [ $# -gt 0 ]; do
  case $1 in
    -o) shift 2 ;;
    -q | -qq | -y | --no-install-recommends) shift ;;
    *) words+=("$1"); shift ;;
  esac
done
echo "${words[*]}" >>"$FAKE_APT/calls"

fail() { cat "$FAKE_APT/$1" >&2; exit 100; }

case ${words[0]} in
  update) [ ! -f "$FAKE_APT/update.err" ] || fail update.err ;;
  install) [ ! -f "$FAKE_APT/install.err" ] || fail install.err ;;
  source)
    mode=${words[1]} target=${words[2]}
    pkg=${target%%/*} suite=${target#*/}
    offer=$FAKE_APT/offers/$suite/$pkg
    if [ "$target" = "$pkg" ] || [ ! -f "$offer" ]; then
      echo "E: Unable to find a source package for $target" >&2
      exit 100
    fi
    ver=$(cat "$offer")
    up=${ver%-*}
    case $mode in
      --print-uris)
        for f in "${pkg}_$ver.dsc" "${pkg}_$up.orig.tar.xz" "${pkg}_$ver.debian.tar.xz"; do
          echo "'http://deb.example/pool/main/$pkg/$f' $f 1000 SHA256:0"
        done ;;
      --download-only)
        [ ! -f "$FAKE_APT/download.err" ] || fail download.err
        cp "$FAKE_APT/tarballs/$pkg.tar.xz" "${pkg}_$up.orig.tar.xz"
        echo "Source: $pkg" >"${pkg}_$ver.dsc" ;;
    esac ;;
  *) echo "E: the fake apt-get does not know '${words[0]}'" >&2; exit 100 ;;
esac
