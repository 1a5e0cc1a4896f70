#!/usr/bin/env bash
# Builds the Windows executable with mingw-w64 and runs every test under
# wine: cmake --workflow --preset windows, in a wine prefix of its own.
set -euo pipefail

cd "$(dirname "$0")/.."

# nlohmann-json is header-only: the cross build takes its headers from the
# build machine (cmake/NlohmannJson.cmake).
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wineserver >/dev/null ||
  ! dpkg -s nlohmann-json3-dev >/dev/null 2>&1; then
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  # wine64 is the 64-bit loader; wine puts wine, wineserver and wineboot
  # on PATH (only a recommendation of wine64, so it is named here).
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64 \
    nlohmann-json3-dev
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
# be missing on a user's machine: the programs must link them statically.
# The application manifest (long paths, the supported systems) must be in
# each executable: resource type 24 (a manifest) with the name 1, which the
# loader reads for a program.
for name in migration-plan.exe migration-plan-verify.exe; do
  exe=build-windows/$name
  dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}')"
  echo "$name imports: $(echo $dlls)"
  if echo "$dlls" | grep -qi '^lib'; then
    echo "$name needs a DLL that Windows does not ship" >&2
    exit 1
  fi
  if ! x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p' \
      | grep -A2 'Entry: ID: 0x000018' | grep -q 'Entry: ID: 0x000001'; then
    echo "$name carries no application manifest" >&2
    exit 1
  fi
  if ! grep -aq '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe"; then
    echo "$name's manifest does not declare long paths" >&2
    exit 1
  fi
  echo "$name carries its application manifest"
done
