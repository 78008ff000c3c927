# Shared set-up for scripts/test and scripts/run. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${DORVANE_BUILD_DIR:-$ROOT/build}"
# DORVANE_JOBS: how many compilers run at once (all the cores by default).
JOBS="${DORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"

DORVANE_PACKAGES=(cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xauth x11-apps imagemagick fonts-ipafont-gothic fonts-wine
  locales googletest zip)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing, so a ready machine pays one dpkg query.
ensure_packages() {
  local missing=()
  local p
  for p in "${DORVANE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    echo "Generating the ja_JP.UTF-8 locale"
    if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    fi
    as_root locale-gen >/dev/null
  fi
}

ensure_setup() {
  ensure_packages
  ensure_locale
}

# configure_build <arch> <dir> [cmake options...] [--target <target>...]
# Configures the build folder (the first time with the toolchain of <arch>)
# and builds it, or only the targets named. Options given are applied every
# time, also to a folder configured before with others, so each caller
# names the ones it needs; those it leaves out keep their cached values.
configure_build() {
  local arch="$1" dir="$2"
  shift 2
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != --target ]; do
    options+=("$1")
    shift
  done
  [ $# -eq 0 ] || { shift; targets=(--target "$@"); }
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  elif [ ${#options[@]} -gt 0 ]; then
    cmake -B "$dir" "${options[@]}" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

# The Wine that runs the 32-bit build: a WoW64 Wine 10 (it runs 32-bit
# programs inside 64-bit Linux processes; Debian's Wine 8 here runs 64-bit
# programs only). DORVANE_WINE32 names its bin/wine; otherwise the archive
# in shared/wine-wow64 beside the checkout is unpacked into the build folder
# once. Sets WINE32_BIN (its bin folder), or leaves it empty.
find_wine32() {
  WINE32_BIN=""
  if [ -n "${DORVANE_WINE32:-}" ]; then
    if [ -x "$DORVANE_WINE32" ] && [ ! -d "$DORVANE_WINE32" ]; then
      WINE32_BIN="$(cd "$(dirname "$DORVANE_WINE32")" && pwd)"
    elif [ -x "$DORVANE_WINE32/bin/wine" ]; then
      WINE32_BIN="$(cd "$DORVANE_WINE32/bin" && pwd)"
    fi
    return 0
  fi
  local archive="$ROOT/../shared/wine-wow64/wine-wow64.tar.xz"
  [ -f "$archive" ] || return 0
  local dir="$BUILD_ROOT/wine-wow64"
  if [ ! -f "$dir/.dorvane-unpacked" ]; then
    echo "Unpacking the WoW64 Wine into $dir"
    rm -rf "$dir"
    mkdir -p "$BUILD_ROOT"
    tar -xJf "$archive" -C "$BUILD_ROOT"
    touch "$dir/.dorvane-unpacked"
  fi
  WINE32_BIN="$dir/bin"
}

# wine_env <prefix> [wine bin folder]: the environment of one Wine; with a
# bin folder, its wine, wineserver and wineboot come first on the PATH.
wine_env() {
  if [ -n "${2:-}" ]; then export PATH="$2:$PATH"; fi
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export LC_ALL=ja_JP.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# A Wine prefix of our own, made once: no crash dialog (a crashing program
# must end, not wait), no window manager (hiding a window then takes
# milliseconds, not seconds), proportional Japanese fonts and title-bar glyphs.
ensure_prefix() {
  local prefix="$1"
  if [ -f "$prefix/.dorvane-ready" ]; then return; fi
  echo "Creating the Wine prefix $prefix"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  (
    wine_env "$prefix"
    unset DISPLAY
    wine wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1
    wineserver -w
  )
  local fonts="$prefix/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp -f /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null || true
  touch "$prefix/.dorvane-ready"
}

# A copy of a ready prefix whose display runs at another resolution. Wine
# takes it from LogPixels: the user's value, and the machine's for programs
# that read that one.
ensure_dpi_prefix() {
  local base="$1" prefix="$2" dpi="$3"
  if [ -f "$prefix/.dorvane-ready" ]; then return; fi
  echo "Creating the Wine prefix $prefix ($dpi DPI)"
  rm -rf "$prefix"
  cp -a "$base" "$prefix"
  rm -f "$prefix/.dorvane-ready"
  (
    wine_env "$prefix"
    unset DISPLAY
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
      /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
  )
  touch "$prefix/.dorvane-ready"
}

XVFB_PID=""
start_xvfb() {
  # Xvfb takes the first free display itself and writes its number: two
  # runs starting at once never end up on one server, which the first to
  # finish would take away from the other.
  local answer i n=""
  answer="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$answer" >/dev/null 2>&1 &
  XVFB_PID=$!
  for i in $(seq 100); do
    n="$(head -n 1 "$answer" 2>/dev/null)"
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$answer"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Never asks for a password; fails quietly instead.
quiet_root() {
  if [ "$(id -u)" = 0 ]; then "$@" 2>/dev/null; else sudo -n "$@" 2>/dev/null; fi
}

# A 256 KiB volume that the tests may fill, to see a full disk at the
# close-time save. Mounting needs root (or sudo without a password); where
# that is refused the tests that need it say so and are skipped.
mount_small_volume() {
  local dir="$1"
  mkdir -p "$dir"
  if ! mountpoint -q "$dir"; then
    quiet_root mount -t tmpfs -o size=256k,mode=1777 dorvane-full "$dir" || return 0
  fi
  SMALL_VOLUME="$dir"
  export DORVANE_SMALL_VOLUME="Z:${dir//\//\\}"
}

unmount_small_volume() {
  if [ -n "${SMALL_VOLUME:-}" ]; then
    quiet_root umount "$SMALL_VOLUME" || true
    SMALL_VOLUME=""
  fi
}
