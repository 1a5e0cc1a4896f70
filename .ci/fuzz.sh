#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (cmake/Fuzz.cmake; the list is
# fuzz/targets.txt) with clang-14 in build-fuzz, then runs each one for
# FUZZ_SECONDS (20 by default) on a copy of its seed corpus under
# fuzz/corpus, so the checked-in corpus stays as it is. Fails when a target
# crashes or breaks an invariant; the input that did it is kept under
# build-fuzz/artifacts/ and shown. Prints each target's number of
# executions. Installs what it needs (tools/install-deps.sh fuzz) when that
# is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_begin fuzz

FUZZ_SECONDS=${FUZZ_SECONDS:-20}
mapfile -t TARGETS < <(grep -E '^[a-z0-9_]+$' fuzz/targets.txt)
((${#TARGETS[@]})) || fail "no targets listed in fuzz/targets.txt"

# A fuzz build configures the pure and command libraries alone: no OpenSSL,
# but the header-only JSON reader the baseline target needs.
ci_install fuzz

CC=clang-14 CXX=clang++-14 cmake --fresh -S . -B build-fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIGRATION_PLAN_FUZZ=ON -DBUILD_TESTING=OFF -DMIGRATION_PLAN_WERROR=ON
cmake --build build-fuzz --target fuzz -j"$(nproc)"

ci_work_dir
rm -rf build-fuzz/artifacts
failed=0
for target in "${TARGETS[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp fuzz/corpus/"$target"/* "$dir/corpus/"
  args=(-max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$dir/artifacts/")
  if [ -f "fuzz/$target.dict" ]; then args+=(-dict="fuzz/$target.dict"); fi

  status=0
  "build-fuzz/fuzz_$target" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  seed=$(sed -n 's/^INFO: Seed: *//p' "$dir/log" | head -n 1)
  echo "fuzz_$target: ${executions:-?} executions in ${FUZZ_SECONDS}s (seed ${seed:-?})"

  if [ "$status" -ne 0 ] || [ -z "$executions" ]; then
    failed=1
    echo "fuzz_$target FAILED (status $status); the end of its log:"
    tail -n 60 "$dir/log"
    mkdir -p build-fuzz/artifacts
    for artifact in "$dir"/artifacts/*; do
      [ -e "$artifact" ] || continue
      cp "$artifact" build-fuzz/artifacts/
      echo "input kept as build-fuzz/artifacts/$(basename "$artifact"):"
      od -A d -c "$artifact" | head -n 20
      echo "reproduce: build-fuzz/fuzz_$target build-fuzz/artifacts/$(basename "$artifact")"
    done
  fi
done

[ "$failed" = 0 ] || fail "FAILED"
echo "fuzz: every target ran clean"
