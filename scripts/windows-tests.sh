#!/usr/bin/env bash
# The Windows build's checks under Wine, headless: tessel-cli.exe is one file (no DLL of the
# compiler's beside it), the test executables pass, and the round trip through tessel-cli.exe
# gives the Linux build's bytes.
#   scripts/windows-tests.sh [BUILD_WINDOWS] [LINUX_BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
win="$(cd "${1:-build-windows}" && pwd)"
linux="$(cd "${2:-build}" && pwd)"
start=$SECONDS

# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
wine_start "$win"
trap wine_stop EXIT

exe="$win/cli/tessel-cli.exe"
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')"
# Windows' own DLLs only: anything else (libstdc++, libwinpthread, zlib1, ...) would have to be
# shipped beside the program.
foreign="$(grep -v -E '^(kernel32|msvcrt|ucrtbase|shell32|user32|advapi32|ole32|bcrypt|ntdll|ws2_32|api-ms-win-.*)\.dll$' <<<"$imports" || true)"
if [ -n "$foreign" ]; then
  echo "tessel-cli.exe needs DLLs beside it: $(tr '\n' ' ' <<<"$foreign")" >&2
  exit 1
fi
echo "tessel-cli.exe: $(stat -c %s "$exe") bytes, imports only $(tr '\n' ' ' <<<"$imports")"

(cd "$win" && ctest --output-on-failure -j "${JOBS:-6}")
echo "Windows tests under Wine: $((SECONDS - start)) s"

"$root/scripts/windows-roundtrip.sh" "$win" "$linux"
echo "Windows checks under Wine: $((SECONDS - start)) s in all"
