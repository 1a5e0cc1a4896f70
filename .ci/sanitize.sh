#!/usr/bin/env bash
# Memory and undefined-behaviour checks. First every test (unit and end to
# end) of a build with AddressSanitizer and UndefinedBehaviorSanitizer (the
# asan workflow preset); then the end-to-end tables again, the program run
# under valgrind's memcheck, against the normal build's binary (or a build
# of its own when there is none). A memcheck error or a definite leak makes
# the case's exit status 99, which fails it. Installs what it needs
# (tools/install-deps.sh test sanitize) when that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
ci_begin sanitize
ci_install test sanitize

cmake --workflow --preset asan

binary=build/migration-plan
verify_binary=build/migration-plan-verify
if [ ! -x "$binary" ] || [ ! -x "$verify_binary" ]; then
  cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  cmake --build build-valgrind --target migration-plan migration-plan-verify -j"$(nproc)"
  binary=build-valgrind/migration-plan
  verify_binary=build-valgrind/migration-plan-verify
fi

# valgrind writes its report to descriptor 2 by default, and cannot start a
# program whose standard error is closed (it refuses the descriptor to the
# program's loader and exits 127); with --log-file the log would take the
# place of a closed standard stream, which the program would then see open.
# So the log goes to descriptor 9, opened by a shell just before valgrind
# starts: the standard streams stay as each case makes them. One case runs
# the program as "nobody", who must be able to append to the log.
ci_work_dir
chmod 1777 "$work"
log="$work/memcheck.log"
touch "$log"
chmod 666 "$log"
emulator="bash -c 'exec 9>>\"\$0\" && exec valgrind --log-fd=9 \"\$@\"' $log"
emulator+=" --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q --vgdb=no"

status=0
for table in tests/e2e/run_e2e.py tests/e2e/run_faults.py; do
  echo "=== valgrind: $table"
  python3 "$table" --binary "$binary" --style posix --emulator "$emulator" || status=1
done
# migration-plan-verify's table runs migration-plan too, for the baselines
# it writes itself: both under valgrind.
echo "=== valgrind: tests/e2e/run_verify.py"
python3 tests/e2e/run_verify.py --binary "$verify_binary" --plan-binary "$binary" --style posix \
  --emulator "$emulator" || status=1
if [ -s "$log" ]; then
  echo "valgrind reported:"
  cat "$log"
  status=1
fi
[ "$status" = 0 ] || fail "FAILED"
echo "sanitize: clean under the sanitizers and under valgrind"
