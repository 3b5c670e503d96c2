# Shared by the scripts: package installation and the build folders.
# Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${BRMARK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages the build and tests need.
BRMARK_PACKAGES=(cmake ninja-build g++ pkg-config zlib1g-dev libgtest-dev googletest
  libbenchmark-dev nlohmann-json3-dev binutils-m68k-linux-gnu z80asm zip unzip
  clang libclang-rt-14-dev python3)
# Each group adds its own line, so additions do not touch one another.
# SDL3's own build (scripts/deps) and the libraries it finds there.
BRMARK_PACKAGES+=(xz-utils libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
  libxfixes-dev libxkbcommon-dev libasound2-dev libpulse-dev libgl-dev libegl-dev
  libdbus-1-dev libudev-dev libvulkan-dev)
# The presenter's shaders, and its tests on Mesa's software Vulkan in Xvfb.
BRMARK_PACKAGES+=(glslang-tools spirv-cross mesa-vulkan-drivers xvfb xauth)
# Netplay hashes its program with libcrypto.
BRMARK_PACKAGES+=(libssl-dev)
# Text in the system font: FreeType, fontconfig and a Japanese face.
BRMARK_PACKAGES+=(fonts-ipafont-gothic libfreetype-dev libfontconfig-dev)
# Music decoders, and the tools the soundtrack tests make their files with.
BRMARK_PACKAGES+=(libflac-dev libmpg123-dev libstb-dev vorbis-tools flac lame opus-tools sox imagemagick)
# The windowed game's tests send real X key events and read window sizes.
BRMARK_PACKAGES+=(xdotool)
# Tests read the pictures back with libpng.
BRMARK_PACKAGES+=(libpng-dev)
# The launcher's fonts, and its window tests' dialogs and input driving.
BRMARK_PACKAGES+=(fonts-inter zenity xdotool python3-dbus python3-gi dbus)

ensure_packages() {
  local wanted=("${BRMARK_PACKAGES[@]}" "$@") missing=() installed p
  # One query for all of them (one a package takes seconds on a busy
  # machine); a package dpkg does not know is left out of its answer.
  installed=" $(dpkg-query -W -f='${Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
    awk '$1 == "install" && $3 == "installed" {print $4}' | tr '\n' ' ' || true) "
  for p in "${wanted[@]}"; do
    [[ $installed == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  local out rc=0
  out=$(mktemp)
  # A source whose lists cannot be fetched need not hold what is missing:
  # the install is tried with the lists there are.
  if ! apt-get update -qq >"$out" 2>&1; then
    echo "apt-get update failed; trying the install with the lists there are. Its last lines:" >&2
    tail -n 20 "$out" | sed 's/^/  /' >&2
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$out" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "installing ${missing[*]} failed (apt-get install, exit $rc); its last lines:" >&2
    tail -n 20 "$out" | sed 's/^/  /' >&2
  fi
  rm -f "$out"
  return "$rc"
}

# ensure_deps: SDL3 and Dear ImGui, which Debian 12 lacks (scripts/deps);
# exports BRMARK_SDL3_PREFIX and BRMARK_IMGUI_DIR.
ensure_deps() {
  local out key value
  out=$(BRMARK_JOBS=$JOBS "$ROOT/scripts/deps") || return 1
  while IFS='=' read -r key value; do
    case $key in
      BRMARK_SDL3_PREFIX | BRMARK_IMGUI_DIR) export "$key=$value" ;;
    esac
  done <<<"$out"
}

# configure_build DIR [cmake args...]: configures once, reconfigures when asked.
# SDL3 is found in the deps prefix; its library folder goes into the programs'
# run path, so they start without LD_LIBRARY_PATH.
configure_build() {
  local dir=$1; shift
  [ -n "${BRMARK_SDL3_PREFIX:-}" ] || ensure_deps
  local deps=(-DCMAKE_PREFIX_PATH="$BRMARK_SDL3_PREFIX"
    -DSDL3_DIR="$BRMARK_SDL3_PREFIX/lib/cmake/SDL3" -DBRMARK_IMGUI_DIR="$BRMARK_IMGUI_DIR")
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "${deps[@]}" "$@"
  else
    cmake "$dir" "${deps[@]}" "$@" >/dev/null
  fi
}
