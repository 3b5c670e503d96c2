# Shared by the scripts: package installation and the build folders.
# Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${BRMARK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages the build and tests need.
BRMARK_PACKAGES=(cmake ninja-build g++ pkg-config zlib1g-dev libgtest-dev googletest
  libbenchmark-dev nlohmann-json3-dev binutils-m68k-linux-gnu z80asm zip unzip
  clang libclang-rt-14-dev python3
  libflac-dev libmpg123-dev libstb-dev vorbis-tools flac lame opus-tools sox imagemagick)

ensure_packages() {
  local missing=()
  for p in "${BRMARK_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_build DIR [cmake args...]: configures once, reconfigures when asked.
configure_build() {
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
}
