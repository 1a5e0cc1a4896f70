# shellcheck shell=bash
# Shell helpers of the suites in .ci/, sourced by each of them:
#
#   set -euo pipefail
#   cd "$(dirname "$0")/.."
#   source .ci/lib.sh
#   ci_begin arm64
#
# ci_begin names the suite in its messages, and takes the current directory
# (the top of the checkout) as the source tree, $src.

ci_begin() {
  ci_name=$1
  src=$PWD
  ci_exit_steps=()
  trap ci_run_exit_steps EXIT
}

fail() {
  echo "$ci_name: $*" >&2
  exit 1
}

# git on a checkout that root does not own (a CI clone made by another user).
git() { command git -c safe.directory="$src" "$@"; }

# --- on exit ------------------------------------------------------------------
# ci_on_exit COMMAND...: runs the command when the suite ends, however it
# ends; the last one registered runs first. A failing one does not change
# the suite's exit status.
ci_on_exit() {
  local step
  printf -v step '%q ' "$@"
  ci_exit_steps+=("$step")
}

ci_run_exit_steps() {
  local status=$? i
  for ((i = ${#ci_exit_steps[@]} - 1; i >= 0; i--)); do
    eval "${ci_exit_steps[i]}" || true
  done
  return "$status"
}

# ci_work_dir: makes a scratch directory, $work, removed when the suite ends.
ci_work_dir() {
  work=$(mktemp -d "/tmp/migration-plan-${ci_name%.sh}.XXXXXX")
  ci_on_exit rm -rf "$work"
}

# Runs a command with its output in a log that is shown only on failure.
quietly() {
  local log status=0
  log=$(mktemp "/tmp/migration-plan-${ci_name%.sh}-log.XXXXXX")
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    cat "$log" >&2
    rm -f "$log"
    fail "failed (status $status): $*"
  fi
  rm -f "$log"
}

# tools/install-deps.sh GROUP..., through quietly.
ci_install() { quietly bash tools/install-deps.sh "$@"; }

# --- the same build within one run of .ci/run -----------------------------------
# .ci/run sets CI_RUN_ID for the suites it runs. A suite that builds a preset
# another one builds too marks the build directory with it, and the later
# suite takes the build as it is instead of building it again at the same
# place. A suite run on its own, or an older build, has no such mark.
ci_mark_built() {
  if [ -n "${CI_RUN_ID:-}" ]; then echo "$CI_RUN_ID" >"$1/.ci-run-id"; fi
}

ci_built_this_run() {
  [ -n "${CI_RUN_ID:-}" ] && [ -f "$1/.ci-run-id" ] && [ "$(cat "$1/.ci-run-id")" = "$CI_RUN_ID" ]
}

# --- checks of the release ------------------------------------------------------
# check_static_pie EXECUTABLE...: no shared library and no dynamic loader to
# ask for, and an ELF type of DYN, so that each is still loaded at a random
# address.
check_static_pie() {
  local exe needed
  for exe in "$@"; do
    needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    [ -z "$needed" ] || fail "$exe needs shared libraries: $needed"
    if readelf -l "$exe" | grep -q 'INTERP'; then fail "$exe asks for a dynamic loader"; fi
    readelf -h "$exe" | grep -q 'Type: *DYN' || fail "$exe is not position-independent"
  done
}

# check_plan SCHEMA PLAN_JSON COMMAND...: the command (migration-plan, with
# an emulator in front if need be) plans examples/migrations: the text
# report exits 0 and starts as it should, and the JSON report with the gate
# on exits 2, is valid against SCHEMA and names the one missing rollback.
# The JSON report is left in PLAN_JSON.
check_plan() {
  local schema=$1 plan=$2 status out
  shift 2
  status=0
  out=$("$@" -dir examples/migrations) || status=$?
  [ "$status" = 0 ] || fail "$* exited with $status"
  [ "${out%%$'\n'*}" = "Migration directory: examples/migrations" ] ||
    fail "$*: unexpected first line: ${out%%$'\n'*}"

  status=0
  "$@" -dir examples/migrations -format json -require-rollback >"$plan" 2>/dev/null || status=$?
  [ "$status" = 2 ] || fail "$*: the gate exited with $status, not 2, on examples/migrations"
  python3 -c '
import json, sys, jsonschema
with open(sys.argv[1]) as f: schema = json.load(f)
with open(sys.argv[2]) as f: plan = json.load(f)
jsonschema.validate(plan, schema)
assert plan["missing_rollbacks"] == ["0003_seed_admin"], plan["missing_rollbacks"]
' "$schema" "$plan" || fail "$*: the JSON report does not hold"
}
