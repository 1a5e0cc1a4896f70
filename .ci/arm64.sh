#!/usr/bin/env bash
# Linux arm64: cross-compiles with aarch64-linux-gnu-g++ and runs every test
# (unit tests, the end-to-end tables, the JSON schema check) under
# qemu-aarch64 (cmake --workflow --preset arm64); then builds the arm64
# release package (the release-arm64 preset) and checks it as a user on an
# arm64 machine would meet it: the executable is a static PIE, the package
# depends on no other package, and, unpacked into a scratch root with dpkg -x,
# the command runs under qemu and passes the end-to-end table.
#
# Within .ci/run, .ci/package.sh takes this release build as the first of
# its two and builds only the one it compares it with.
#
# Runs as root on a Debian 12 amd64 machine; installs what it needs
# (tools/install-deps.sh test arm64) when that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_begin arm64.sh
ci_work_dir

ci_install test arm64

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
# The commit's time stands in for the time of the build, as in .ci/package.sh.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
quietly cmake --workflow --preset release-arm64 --fresh
ci_mark_built build-release-arm64

bin=build-release-arm64/migration-plan
deb=$(cd build-release-arm64 && echo migration-plan_*_arm64.deb)
[ -f "build-release-arm64/$deb" ] || fail "no arm64 package in build-release-arm64"

# Like the amd64 release, a static PIE, and so, from dpkg-shlibdeps, no
# dependency.
check_static_pie "$bin" build-release-arm64/migration-plan-verify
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

check_plan "$root/usr/share/migration-plan/plan.schema.json" "$work/plan.json" qemu-aarch64 "$installed"

python3 tests/e2e/run_e2e.py --binary "$installed" --style posix --emulator qemu-aarch64 ||
  fail "the unpacked command fails the end-to-end table"

echo "arm64.sh: every test passes under qemu; $deb is a static PIE and runs unpacked"
