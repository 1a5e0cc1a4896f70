#!/usr/bin/env bash
# Linux arm64: cross-compiles with aarch64-linux-gnu-g++ and runs every test
# (unit tests, the end-to-end tables, the JSON schema check) under
# qemu-aarch64 (cmake --workflow --preset arm64); then builds the arm64
# release package (the release-arm64 preset) and checks it as a user on an
# arm64 machine would meet it: the executable is a static PIE, the package
# depends on no other package, and, unpacked into a scratch root with dpkg -x,
# the command runs under qemu and passes the end-to-end table.
#
# Runs as root on a Debian 12 amd64 machine after .ci/run installed the
# build's own dependencies; installs the arm64 ones itself.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

work=$(mktemp -d /tmp/migration-plan-arm64.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "arm64.sh: $*" >&2
  exit 1
}

git() { command git -c safe.directory="$src" "$@"; }

bash .ci/install-arm64.sh

# Every test process runs under emulation: use every core, for the build too.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# --- the tests under qemu -----------------------------------------------------
cmake --workflow --preset arm64 --fresh

# The tests above must have run arm64 code, not a build for this machine.
for program in build-arm64/migration-plan build-arm64/migration_plan_tests; do
  machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  [ "$machine" = AArch64 ] || fail "$program is built for $machine"
done

# --- the release package -------------------------------------------------------
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
log=$work/release.log
cmake --workflow --preset release-arm64 --fresh >"$log" 2>&1 || { cat "$log" >&2; fail "release-arm64 failed"; }

bin=build-release-arm64/migration-plan
deb=$(cd build-release-arm64 && echo migration-plan_*_arm64.deb)
[ -f "build-release-arm64/$deb" ] || fail "no arm64 package in build-release-arm64"

# Like the amd64 release, a static PIE: no shared library, no dynamic loader,
# and so, from dpkg-shlibdeps, no dependency.
needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ -z "$needed" ] || fail "$bin needs shared libraries: $needed"
if readelf -l "$bin" | grep -q 'INTERP'; then fail "$bin asks for a dynamic loader"; fi
readelf -h "$bin" | grep -q 'Type: *DYN' || fail "$bin is not position-independent"
arch=$(dpkg-deb -f "build-release-arm64/$deb" Architecture)
[ "$arch" = arm64 ] || fail "$deb is for $arch"
depends=$(dpkg-deb -f "build-release-arm64/$deb" Depends Pre-Depends Recommends)
[ -z "$depends" ] || fail "$deb depends on: $depends"

# --- the package, unpacked and run -------------------------------------------------
# Run without -L: the executable needs no file of the arm64 sysroot.
root=$work/root
dpkg -x "build-release-arm64/$deb" "$root"
installed=$root/usr/bin/migration-plan
[ -x "$installed" ] || fail "the package holds no /usr/bin/migration-plan"
for file in share/man/man1/migration-plan.1.gz share/migration-plan/plan.schema.json \
  share/bash-completion/completions/migration-plan share/doc/migration-plan/README.md; do
  [ -f "$root/usr/$file" ] || fail "the package holds no /usr/$file"
done

status=0
out=$(qemu-aarch64 "$installed" -dir examples/migrations) || status=$?
[ "$status" = 0 ] || fail "the unpacked migration-plan exited with $status"
[ "${out%%$'\n'*}" = "Migration directory: examples/migrations" ] ||
  fail "unexpected first line: ${out%%$'\n'*}"

status=0
qemu-aarch64 "$installed" -dir examples/migrations -format json -require-rollback \
  >"$work/plan.json" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "the gate exited with $status, not 2, on examples/migrations"
python3 -c '
import json, sys, jsonschema
with open(sys.argv[1]) as f: schema = json.load(f)
with open(sys.argv[2]) as f: plan = json.load(f)
jsonschema.validate(plan, schema)
assert plan["missing_rollbacks"] == ["0003_seed_admin"], plan["missing_rollbacks"]
' "$root/usr/share/migration-plan/plan.schema.json" "$work/plan.json" ||
  fail "the JSON report of the unpacked command does not hold"

python3 tests/e2e/run_e2e.py --binary "$installed" --style posix --emulator qemu-aarch64 ||
  fail "the unpacked command fails the end-to-end table"

echo "arm64.sh: every test passes under qemu; $deb is a static PIE and runs unpacked"
