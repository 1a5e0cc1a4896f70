#!/usr/bin/env bash
# Builds the Windows executable with mingw-w64 and runs every test under
# wine: cmake --workflow --preset windows, in a wine prefix of its own.
set -euo pipefail

cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wineserver >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  # wine64 is the 64-bit loader; wine puts wine, wineserver and wineboot
  # on PATH (only a recommendation of wine64, so it is named here).
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64
fi

WINEPREFIX="$(mktemp -d)"
export WINEPREFIX
export WINEDEBUG=-all
# The tests check UTF-8 names; wine maps them to the host's file names
# through the locale.
export LC_ALL=C.UTF-8

cleanup() {
  # Ends this prefix's server only (it is found through WINEPREFIX).
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# One server for the whole run instead of one per test process, and the
# prefix set up before the first timed test: a new prefix takes seconds.
wineserver -p
wineboot -i

cmake --workflow --preset windows

# A runtime DLL of the compiler (libstdc++, libgcc, libwinpthread) would
# be missing on a user's machine: the program must link them statically.
dlls="$(x86_64-w64-mingw32-objdump -p build-windows/migration-plan.exe | awk '/DLL Name/ {print $3}')"
echo "migration-plan.exe imports: $(echo $dlls)"
if echo "$dlls" | grep -qi '^lib'; then
  echo "migration-plan.exe needs a DLL that Windows does not ship" >&2
  exit 1
fi

# The application manifest (long paths, the supported systems) must be in
# the executable: resource type 24 (a manifest) with the name 1, which the
# loader reads for a program.
exe=build-windows/migration-plan.exe
if ! x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p' \
    | grep -A2 'Entry: ID: 0x000018' | grep -q 'Entry: ID: 0x000001'; then
  echo "migration-plan.exe carries no application manifest" >&2
  exit 1
fi
if ! grep -aq '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe"; then
  echo "migration-plan.exe's manifest does not declare long paths" >&2
  exit 1
fi
echo "migration-plan.exe carries its application manifest"
