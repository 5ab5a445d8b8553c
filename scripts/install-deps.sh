#!/usr/bin/env bash
# Installs the Debian packages that building, testing, the sanitizer build, the fuzzers and the
# window tests need — only those that are missing. Uses sudo when not run as root.
#   scripts/install-deps.sh            the Linux build
#   scripts/install-deps.sh windows    also the Windows cross-build and Wine, then the libraries
#                                      Debian has for Linux only (scripts/build-windows-deps.sh)
set -euo pipefail
target="${1:-}"

packages=(
  # build
  cmake ninja-build g++ make pkg-config clang-format git
  # fuzzers and the sanitizer runtime for clang
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # PNG frames (libspng with zlib)
  libspng-dev zlib1g-dev
  # command-line converter
  libcli11-dev
  # animated GIF export; JSON in the tests
  libgif-dev nlohmann-json3-dev
  # editor: Qt 6 Widgets, Qt's translations, the translation tools (lupdate, lrelease), a Japanese font
  qt6-base-dev qt6-translations-l10n qt6-l10n-tools libxkbcommon-dev libgl-dev fonts-ipafont-gothic
  # window tests on a real X server, screenshots, independent image checks
  xvfb xauth xdotool x11-utils openbox imagemagick python3-pil
  # the reader GNOME's viewers use, for checking that they open our BMPs
  gir1.2-gdkpixbuf-2.0 python3-gi
  # the interop tests' other editor (label gimp): GIMP in batch mode
  gimp
)

if [ "$target" = windows ]; then
  packages+=(
    # MinGW-w64 (the posix threads variant for std::thread), zlib for it, Wine to run the tests
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
    # apt-get source unpacks Debian's source packages with dpkg-source
    dpkg-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

if [ "$target" = windows ]; then
  "$(dirname "$0")/build-windows-deps.sh" "${WINDOWS_DEPS:-$(dirname "$0")/../build-windows/deps}"
fi
