#!/bin/bash
# Checks -layout drizzle against drizzle-orm's own migrator: installs
# drizzle-orm and better-sqlite3 (pinned) with npm into a cache under the
# build directory, then runs tools/drizzle_differential.js, which builds
# journals (clean, a late stamp, a missing script, an unlisted script, ...),
# runs the migrator and the check on each and reports where they agree.
#
# usage: tools/drizzle_differential.sh [BINARY]
#   BINARY: migration-plan-verify (default build/migration-plan-verify); the
#   cache is .drizzle-differential beside it.
# Exit status: 0 all agree, 1 a disagreement, 77 skipped (no node or npm,
# or the packages could not be installed, e.g. without network).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/migration-plan-verify}
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
cache="$(dirname "$binary")/.drizzle-differential"
packages=(drizzle-orm@0.45.4 better-sqlite3@12.11.1)

skip() { echo "drizzle differential skipped: $*"; exit 77; }
command -v node >/dev/null 2>&1 || skip "no node"
command -v npm >/dev/null 2>&1 || skip "no npm"

if ! (cd "$cache" 2>/dev/null && node -e "require('better-sqlite3'); require('drizzle-orm')" \
      >/dev/null 2>&1); then
  mkdir -p "$cache"
  [ -f "$cache/package.json" ] || echo '{"name": "drizzle-differential", "private": true}' \
    >"$cache/package.json"
  # better-sqlite3 compiles against the installed Node's headers when there
  # is no prebuilt binary for it.
  if [ -d /usr/include/node ]; then export npm_config_nodedir=/usr; fi
  timeout 20 npm ping --fetch-retries=0 >/dev/null 2>&1 || skip "the npm registry does not answer"
  timeout 600 npm install --prefix "$cache" --no-audit --no-fund --loglevel=error \
    "${packages[@]}" >"$cache/install.log" 2>&1 ||
    skip "npm install ${packages[*]} failed (see $cache/install.log)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
NODE_PATH="$cache/node_modules" node "$root/tools/drizzle_differential.js" "$binary" "$work"
