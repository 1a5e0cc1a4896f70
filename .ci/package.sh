#!/usr/bin/env bash
# The release build and its Debian package, for amd64 and arm64. Builds the
# release and release-arm64 presets twice from the same sources at two
# different paths and requires the executables (migration-plan and
# migration-plan-verify) and the packages to be identical byte for byte, and
# the two architectures' packages to hold the same files; checks each
# executable is a static PIE, that lintian finds no error or warning in
# either package, and that the amd64 executables pass their end-to-end tables
# (.ci/arm64.sh runs the arm64 package under qemu); then installs the amd64
# package, checks the installed commands, manual pages, JSON schemas, bash
# completions and pre-commit hook, and removes
# the package again.
#
# Within .ci/run the first arm64 build is the one .ci/arm64.sh made and
# checked; on its own this suite makes both.
#
# Runs as root on a Debian 12 machine; installs what it needs
# (tools/install-deps.sh test arm64 package) when that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_begin package.sh
ci_work_dir

installed=
remove_package() {
  if [ -n "$installed" ]; then
    dpkg --purge migration-plan >/dev/null || echo "package.sh: could not remove migration-plan" >&2
  fi
}
ci_on_exit remove_package

ci_install test arm64 package

# The commit's time stands in for the time of the build (file times in the
# package, anything else that would record when it was built).
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# --- two builds, compared ----------------------------------------------------
# The second is a copy of the same tree (tracked and not ignored files) at
# another path, so neither the source nor the build path may leak into the
# outputs.
copy=$work/src
mkdir "$copy"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf - | tar -xf - -C "$copy"

for preset in release release-arm64; do
  if ci_built_this_run "build-$preset"; then
    echo "package.sh: build-$preset is this run's build already; building only the copy"
  else
    quietly cmake --workflow --preset "$preset" --fresh
  fi
  (cd "$copy" && quietly cmake --workflow --preset "$preset" --fresh)
done

bin=build-release/migration-plan
verify_bin=build-release/migration-plan-verify
deb=$(cd build-release && echo migration-plan_*_amd64.deb)
[ -f "build-release/$deb" ] || fail "no package in build-release"
for exe in "$bin" "$verify_bin"; do
  cmp "$exe" "$copy/$exe" || fail "the two release builds of $exe differ"
done
cmp "build-release/$deb" "$copy/build-release/$deb" || fail "the two packages differ"

arm64_bin=build-release-arm64/migration-plan
arm64_verify_bin=build-release-arm64/migration-plan-verify
arm64_deb=$(cd build-release-arm64 && echo migration-plan_*_arm64.deb)
[ -f "build-release-arm64/$arm64_deb" ] || fail "no package in build-release-arm64"
for exe in "$arm64_bin" "$arm64_verify_bin"; do
  cmp "$exe" "$copy/$exe" || fail "the two arm64 release builds of $exe differ"
done
cmp "build-release-arm64/$arm64_deb" "$copy/build-release-arm64/$arm64_deb" ||
  fail "the two arm64 packages differ"

# The same files, modes and owners in both (sizes differ with the executables).
for package in "build-release/$deb" "build-release-arm64/$arm64_deb"; do
  dpkg-deb -c "$package" | awk '{print $1, $2, $6}' >"$work/${package##*/}.files"
  for name in migration-plan migration-plan-verify; do
    grep -qx -- "-rwxr-xr-x root/root ./usr/bin/$name" "$work/${package##*/}.files" ||
      fail "$package holds no executable /usr/bin/$name"
  done
done
diff "$work/$deb.files" "$work/$arm64_deb.files" || fail "$deb and $arm64_deb hold different files"

check_static_pie "$bin" "$verify_bin" "$arm64_bin" "$arm64_verify_bin"

quietly python3 tests/e2e/run_e2e.py --binary "$bin" --style posix
quietly python3 tests/e2e/run_verify.py --binary "$verify_bin" --plan-binary "$bin" --style posix

# The manual pages must render without a single warning.
for page in docs/migration-plan.1 docs/migration-plan-verify.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# Debian's own checks of the package. What remains are notes (I:) that are
# shown but do not fail the check.
for package in "build-release/$deb" "build-release-arm64/$arm64_deb"; do
  status=0
  lintian --fail-on error,warning --display-info "$package" >"$work/lintian" 2>&1 </dev/null ||
    status=$?
  grep -v '^running with root privileges is not recommended!$' "$work/lintian" |
    sed "s/^/lintian ${package##*/}: /" || true
  [ "$status" = 0 ] || fail "lintian found errors or warnings in ${package##*/} (status $status)"
done

# --- the installed package ---------------------------------------------------
if dpkg-query -W migration-plan >/dev/null 2>&1; then
  fail "migration-plan is installed already; not replacing it"
fi
# Minimal images may exclude /usr/share/man from every package
# (/etc/dpkg/dpkg.cfg.d/excludes); take this package's page regardless.
installed=yes
quietly dpkg --path-include=/usr/share/man/man1/migration-plan.1.gz \
  --path-include=/usr/share/man/man1/migration-plan-verify.1.gz -i "build-release/$deb"

check_plan /usr/share/migration-plan/plan.schema.json "$work/plan.json" migration-plan

# The installed migration-plan-verify against a plan of the example
# directory: none of it changed, then a copy with one script edited.
status=0
out=$(migration-plan-verify -baseline "$work/plan.json") || status=$?
[ "$status" = 0 ] || fail "installed migration-plan-verify exited with $status on an unchanged directory"
[ "$out" = $'Baseline: '"$work/plan.json"$'\nMigration directory: examples/migrations\nFindings: 0' ] ||
  fail "unexpected report: $out"
cp -r examples "$work/examples"
echo "-- edited" >>"$work/examples/migrations/0002_add_user_email.up.sql"
status=0
(cd "$work" && migration-plan-verify -baseline - -format json <plan.json >verify.json) || status=$?
[ "$status" = 3 ] || fail "installed migration-plan-verify exited with $status, not 3, on an edited script"
quietly python3 -c '
import json, sys, jsonschema
with open(sys.argv[1]) as f: schema = json.load(f)
with open(sys.argv[2]) as f: report = json.load(f)
jsonschema.validate(report, schema)
assert [(f["kind"], f["version"]) for f in report["findings"]] == [("changed", "0002_add_user_email")], report
' /usr/share/migration-plan/verify.schema.json "$work/verify.json"

for command in migration-plan migration-plan-verify; do
  page=$(man -w "$command") || fail "man -w $command found no page"
  [ "$page" = "/usr/share/man/man1/$command.1.gz" ] || fail "man -w $command: $page"
done

# bash-completion loads the script on first use; complete "-format " and
# "-dir=exa" as if typed.
replies=$(bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader migration-plan
  fn=$(complete -p migration-plan | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  try() {
    COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDS=("${@:2}") COMP_CWORD=$(($# - 2)) COMPREPLY=()
    "$fn" migration-plan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"
  }
  try "migration-plan -format " migration-plan -format ""
  try "migration-plan -dir=exa" migration-plan -dir = exa
')
[ "$replies" = $'text json\nexamples' ] || fail "bash completion replied: $replies"
replies=$(bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader migration-plan-verify
  fn=$(complete -p migration-plan-verify | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  try() {
    COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDS=("${@:2}") COMP_CWORD=$(($# - 2)) COMPREPLY=()
    "$fn" migration-plan-verify "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"
  }
  try "migration-plan-verify -format=" migration-plan-verify -format = ""
  try "migration-plan-verify --b" migration-plan-verify --b
  try "migration-plan-verify -baseline READ" migration-plan-verify -baseline READ
')
[ "$replies" = $'text json sarif github markdown codequality\n--base --baseline\nREADME.md' ] ||
  fail "bash completion of migration-plan-verify replied: $replies"

# The pre-commit hook of this checkout (its uncommitted changes included)
# runs the installed command in a scratch repository: it must fail while the
# migration lacks its rollback script and pass once it is there. The hook is
# language: system, so pre-commit fetches nothing; a HOME and a cache of the
# check's own keep the machine's (whatever HOME is) out of it.
hooked=$work/hooked
mkdir -p "$hooked/migrations" "$work/home"
in_scratch() {
  (cd "$hooked" && HOME=$work/home PRE_COMMIT_HOME=$work/pre-commit \
    GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="$src" \
    "$@" </dev/null 2>&1)
}
try_hook() { in_scratch pre-commit try-repo --color never "$src" migration-plan; }
quietly in_scratch command git -c init.defaultBranch=main init -q
echo 'create table users (id int);' >"$hooked/migrations/0001_users.up.sql"
quietly in_scratch command git add migrations
status=0
out=$(try_hook) || status=$?
[ "$status" != 0 ] || fail "the pre-commit hook passed a migration without its rollback: $out"
[[ $out == *"missing rollback files for: [0001_users]"* ]] ||
  fail "the pre-commit hook failed, but not on the missing rollback: $out"
echo 'drop table users;' >"$hooked/migrations/0001_users.down.sql"
quietly in_scratch command git add migrations
status=0
out=$(try_hook) || status=$?
[ "$status" = 0 ] || fail "the pre-commit hook failed with every rollback present: $out"
[[ $out == *"migration plan"*Passed* ]] || fail "the pre-commit hook did not run: $out"
echo "package.sh: the pre-commit hook fails on a missing rollback script and passes once it is there"

dpkg --purge migration-plan >/dev/null
installed=
for exe in /usr/bin/migration-plan /usr/bin/migration-plan-verify; do
  [ ! -e "$exe" ] || fail "$exe is still there after removing the package"
done
echo "package.sh: $deb reproducible and installable; $arm64_deb reproducible"
