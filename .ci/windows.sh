#!/usr/bin/env bash
# Builds the Windows executable with mingw-w64 and runs every test under
# wine: cmake --workflow --preset windows, in a wine prefix of its own.
# Installs what it needs (tools/install-deps.sh test windows) when that is
# missing; nlohmann-json is header-only, and the cross build takes its
# headers from the build machine (cmake/NlohmannJson.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_begin windows.sh
ci_install test windows

ci_work_dir
# wineserver wants the prefix's directory to be there; wineboot fills it.
export WINEPREFIX=$work/wine
mkdir "$WINEPREFIX"
export WINEDEBUG=-all
# The tests check UTF-8 names; wine maps them to the host's file names
# through the locale.
export LC_ALL=C.UTF-8

# Ends this prefix's server only (it is found through WINEPREFIX), before
# the prefix goes.
stop_wineserver() { wineserver -k 2>/dev/null; }
ci_on_exit stop_wineserver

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
  echo "$name imports: ${dlls//$'\n'/ }"
  if echo "$dlls" | grep -qi '^lib'; then fail "$name needs a DLL that Windows does not ship"; fi
  if ! x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p' \
      | grep -A2 'Entry: ID: 0x000018' | grep -q 'Entry: ID: 0x000001'; then
    fail "$name carries no application manifest"
  fi
  grep -aq '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe" ||
    fail "$name's manifest does not declare long paths"
  echo "$name carries its application manifest"
done
