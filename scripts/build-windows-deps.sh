#!/usr/bin/env bash
# Builds for 64-bit Windows the libraries that Debian ships for Linux only, from Debian's own
# source packages, into DEPS/prefix (default DEPS: build-windows/deps):
#   libspng, giflib, googletest (static libraries), and the CLI11 and nlohmann-json headers
#   (header-only: copied from the libcli11-dev and nlohmann-json3-dev packages alone, so that the
#   Windows build never searches /usr/include).
#
# The sources come through apt-get source with a private apt configuration under DEPS/apt: a
# deb-src line for each Debian mirror and suite of the machine's own lists, a private lists
# folder and no package caches. The machine's apt configuration is read, never changed. Each
# library is built once; a second run finds its stamp and does nothing. Nothing else is
# downloaded. The versions are those of the installed Linux packages when they are installed.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
deps="$(mkdir -p "${1:-$here/build-windows/deps}" && cd "${1:-$here/build-windows/deps}" && pwd)"
prefix="$deps/prefix"
triple=x86_64-w64-mingw32
jobs="${JOBS:-$(nproc)}"
toolchain="$here/cmake/toolchain-mingw64.cmake"

# name of the source package, the Linux package whose version it must match
libraries=("libspng libspng-dev" "giflib libgif-dev" "googletest googletest")

log() { printf 'windows deps: %s\n' "$*"; }

installed_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true
}

stamp_of() {
  local source="$1" version="$2"
  echo "$deps/stamps/$source${version:+-$version}.done"
}

needed=()
for entry in "${libraries[@]}"; do
  read -r source binary <<<"$entry"
  version="$(installed_version "$binary")"
  [ -f "$(stamp_of "$source" "$version")" ] || needed+=("$entry")
done

cli11_stamp="$deps/stamps/cli11-$(installed_version libcli11-dev).done"
json_stamp="$deps/stamps/nlohmann-json-$(installed_version nlohmann-json3-dev).done"
if [ ${#needed[@]} -eq 0 ] && [ -f "$cli11_stamp" ] && [ -f "$json_stamp" ]; then
  exit 0
fi
mkdir -p "$deps/stamps" "$deps/src" "$prefix"

# --- CLI11: its headers and a package file naming them, nothing else from /usr ---------------
if [ ! -f "$cli11_stamp" ]; then
  [ -d /usr/include/CLI ] || { echo "libcli11-dev is not installed" >&2; exit 1; }
  rm -rf "$prefix/include/CLI" "$prefix/lib/cmake/CLI11"
  mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
  cp -r /usr/include/CLI "$prefix/include/CLI"
  cli11_version="$(installed_version libcli11-dev)"
  cli11_version="${cli11_version%%-*}"
  cli11_version="${cli11_version%%+*}"
  cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
# The CLI11 headers copied for the Windows build (header-only library).
if(NOT TARGET CLI11::CLI11)
  get_filename_component(_cli11_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_cli11_prefix}/include")
  unset(_cli11_prefix)
endif()
EOF
  cat >"$prefix/lib/cmake/CLI11/CLI11ConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$cli11_version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
EOF
  touch "$cli11_stamp"
  log "CLI11 headers $cli11_version"
fi

# --- nlohmann-json: its headers and its own CMake package files, which find the headers
# relative to where they are --------------------------------------------------------------------
if [ ! -f "$json_stamp" ]; then
  if [ ! -d /usr/include/nlohmann ] || [ ! -d /usr/share/cmake/nlohmann_json ]; then
    echo "nlohmann-json3-dev is not installed" >&2
    exit 1
  fi
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/nlohmann"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
  touch "$json_stamp"
  log "nlohmann-json headers $(installed_version nlohmann-json3-dev)"
fi

[ ${#needed[@]} -eq 0 ] && exit 0

# --- a private apt configuration that knows Debian's source packages ---------------------------
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
sources="$apt_dir/sources.list"
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$codename" ] || { echo "cannot tell the Debian release from /etc/os-release" >&2; exit 1; }

# The machine's "deb" entries for this release (one-line lists and deb822 .sources files), as
# deb-src lines with the same mirror, suite, components and key.
/usr/bin/python3 - "$codename" >"$sources" <<'EOF'
import glob, os, sys

codename = sys.argv[1]
entries = []

def one_line(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        options = ""
        if words and words[0].startswith("["):
            while words and not words[0].endswith("]"):
                options += words.pop(0) + " "
            options += words.pop(0)
        if len(words) >= 3:
            entries.append((options, words[0], words[1], words[2:]))

def deb822(path):
    stanza = {}
    def flush():
        if "deb" in stanza.get("types", "").split() and stanza.get("enabled", "yes") != "no":
            key = stanza.get("signed-by", "")
            options = "[signed-by=%s]" % key if key and "\n" not in key else ""
            for uri in stanza.get("uris", "").split():
                for suite in stanza.get("suites", "").split():
                    entries.append((options, uri, suite, stanza.get("components", "").split()))
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith("#"):
            continue
        if not line.strip():
            flush()
            stanza = {}
            continue
        if ":" in line and not line[0].isspace():
            name, value = line.split(":", 1)
            stanza[name.strip().lower()] = value.strip()
    flush()

if os.path.exists("/etc/apt/sources.list"):
    one_line("/etc/apt/sources.list")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    one_line(path)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    deb822(path)

seen = set()
for options, uri, suite, components in entries:
    if suite.split("-")[0].split("/")[0] != codename or not components:
        continue
    line = " ".join(x for x in ["deb-src", options, uri, suite] + components if x)
    if line not in seen:
        seen.add(line)
        print(line)
EOF
[ -s "$sources" ] || { echo "no Debian '$codename' entries in the machine's apt lists" >&2; exit 1; }

apt_options=(
  -o "Dir::Etc::sourcelist=$sources"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)
log "fetching the source lists ($(wc -l <"$sources") entries)"
apt-get "${apt_options[@]}" update -qq

fetch_source() {
  local source="$1" version="$2" into="$3"
  rm -rf "$into"
  mkdir -p "$into"
  (cd "$into" && apt-get "${apt_options[@]}" source -qq --download-only "$source${version:+=$version}")
  local dsc
  dsc="$(ls "$into"/*.dsc)"
  (cd "$into" && dpkg-source --no-check -x "$(basename "$dsc")" tree >/dev/null)
}

cmake_build() {
  local name="$1" src="$2"
  shift 2
  cmake -S "$src" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSEL_WINDOWS_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >/dev/null
  cmake --build "$deps/build/$name" -j "$jobs" >/dev/null
  cmake --install "$deps/build/$name" >/dev/null
}

# c_library NAME FOLDER FILE...: lib/libNAME.a from FOLDER/FILE.c (files that are missing in
# this version are left out).
c_library() {
  local name="$1" folder="$2"
  shift 2
  local out="$deps/build/$name" objects=() c
  rm -rf "$out"
  mkdir -p "$out" "$prefix/lib" "$prefix/include"
  for c in "$@"; do
    [ -f "$folder/$c.c" ] || continue
    "$triple-gcc-posix" -O2 -DNDEBUG -I "$folder" -c "$folder/$c.c" -o "$out/$c.o"
    objects+=("$out/$c.o")
  done
  rm -f "$prefix/lib/lib$name.a"
  "$triple-ar" rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

# write_pc NAME DESCRIPTION VERSION LIBS CFLAGS: a pkg-config file for the static library.
write_pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: $1
Description: $2
Version: $3
Libs: -L\${libdir} $4
Cflags: -I\${includedir} $5
EOF
}

for entry in "${needed[@]}"; do
  read -r source binary <<<"$entry"
  version="$(installed_version "$binary")"
  log "$source ${version:-(newest)}"
  fetch_source "$source" "$version" "$deps/src/$source"
  tree="$deps/src/$source/tree"
  case "$source" in
    libspng)
      # One C file. Built as Debian builds it (zlib, no extra options), static: users of the
      # header must define SPNG_STATIC on Windows, which spng.pc says.
      c_library spng "$tree/spng" spng
      cp "$tree/spng/spng.h" "$prefix/include/"
      write_pc spng "PNG decoding and encoding library" "${version%%-*}" "-lspng -lz" "-DSPNG_STATIC"
      ;;
    giflib)
      # Upstream builds with a Makefile for Unix; the library is a handful of C files.
      c_library gif "$tree" dgif_lib egif_lib gifalloc gif_err gif_font gif_hash \
        openbsd-reallocarray quantize
      cp "$tree/gif_lib.h" "$prefix/include/"
      write_pc libgif "Loads and saves GIF files" "${version%%-*}" "-lgif" ""
      ;;
    googletest)
      cmake_build googletest "$tree" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
      ;;
  esac
  rm -rf "$deps/src/$source"
  touch "$(stamp_of "$source" "$version")"
done
log "done: $prefix"
