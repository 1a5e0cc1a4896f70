#!/usr/bin/env bash
# Measures migration-plan by hand, every figure as a ratio taken in the same
# run against yardsticks timed alongside it:
#  - a baseline executable given with --baseline (a saved release build of
#    an earlier commit: the figure "against today's build");
#  - /bin/true, the cost of starting any process here;
#  - the floor, bench/list_only.cc: the same work written plainly with the
#    same library and the same link;
#  - the find/sort/sha256sum pipeline for the large directories;
#  - `openssl speed -evp sha256` for hashing throughput.
# It also counts instructions (valgrind), page faults and peak resident
# memory (/usr/bin/time), and system calls per script (strace), then runs
# the micro-benchmarks. docs/performance.md records what it printed last.
#
# Then migration-plan-verify: a 100,000-entry baseline against planning the
# same directory, which the check does first.
#
#   bash bench/run_bench.sh [--baseline PATH] [--rounds N] [--keep] [--verify-only]
#
#   --baseline PATH  an earlier migration-plan executable to compare with;
#                    without it the rows against it are left out
#   --rounds N       hyperfine invocations per comparison (default 5); the
#                    commands are interleaved round by round
#   --keep           keep the generated trees (or KEEP=1)
#   --verify-only    only migration-plan-verify's figures
#
# Needs about 1.1 GiB of real disk under ${TMPDIR:-/tmp} (the 2 GiB script is
# sparse). Builds the release configuration with the benchmarks in
# build-bench/ and the micro-benchmarks in build-bench-micro/. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BASE=
ROUNDS=5
KEEP=${KEEP:-}
VERIFY_ONLY=
while [ $# -gt 0 ]; do
  case $1 in
    --baseline) BASE=$(realpath "$2"); shift 2 ;;
    --baseline=*) BASE=$(realpath "${1#*=}"); shift ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --rounds=*) ROUNDS=${1#*=}; shift ;;
    --keep) KEEP=1; shift ;;
    --verify-only) VERIFY_ONLY=1; shift ;;
    *) echo "usage: bash bench/run_bench.sh [--baseline PATH] [--rounds N] [--keep] [--verify-only]" >&2
       exit 2 ;;
  esac
done
if [ -n "$BASE" ] && [ ! -x "$BASE" ]; then
  echo "run_bench.sh: $BASE is not an executable" >&2
  exit 2
fi

# --- tools ---------------------------------------------------------------
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v strace >/dev/null || need+=(strace)
[ -x /usr/bin/time ] || need+=(time)
command -v openssl >/dev/null || need+=(openssl)
command -v python3 >/dev/null || need+=(python3)
command -v valgrind >/dev/null || need+=(valgrind)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# --- build ---------------------------------------------------------------
# The command and the floor exactly as the release preset builds them (a
# static PIE); the micro-benchmarks in an ordinary Release tree, as Google
# Benchmark comes as a shared library only.
BUILD=$ROOT/build-bench
cmake --preset release -B "$BUILD" -DMIGRATION_PLAN_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target migration-plan migration-plan-verify \
  migration_plan_floor >/dev/null
cmake -S . -B "$ROOT/build-bench-micro" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMIGRATION_PLAN_BENCH=ON >/dev/null
cmake --build "$ROOT/build-bench-micro" -j"$(nproc)" --target migration_plan_bench >/dev/null
MP=$BUILD/migration-plan
VERIFY=$BUILD/migration-plan-verify
FLOOR=$BUILD/migration_plan_floor

# --- trees ---------------------------------------------------------------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mp-bench.XXXXXX")
if [ -z "$KEEP" ]; then trap 'rm -rf "$WORK"' EXIT; fi
echo "trees under $WORK"

# rounds ROUNDS RUNS WARMUP NAME=COMMAND ... -- A/B ...
rounds() {
  local r=$1 n=$2 w=$3 args=()
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  for ratio in "$@"; do args+=(--ratio "$ratio"); done
  python3 "$ROOT/bench/rounds.py" --rounds "$r" --runs "$n" --warmup "$w" "${args[@]}"
}
load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# migration-plan-verify: 100,000 scripts, half with rollbacks, and their
# plan as the baseline, written by migration-plan; one rollback script
# added since, so the check has a finding to report and still passes (the
# rounds take a failing status for a failed run). The check plans the
# directory and
# then compares: verify/migration-plan below 2 means the comparison costs
# less than the planning. verify-rules/verify is what the runner's order and
# the directory's rules add (-order numeric -require-rollback: 50,000
# rollback-missing findings, so the check exits 3, which the shell around it
# turns into success); at most 1.1.
verify_bench() {
  echo
  echo "=== migration-plan-verify: a 100,000-entry baseline against planning the same directory" \
    "($ROUNDS rounds of 5 runs each)"
  mkdir "$WORK/hundred-k"
  python3 - "$WORK/hundred-k" <<'EOF'
import os, sys
d = sys.argv[1]
for i in range(100000):
    v = "%06d_change_%d" % (i, i)
    with open(os.path.join(d, v + ".up.sql"), "w") as f:
        f.write("alter table t%d add column c int;\n" % (i % 97))
    if i % 2 == 0:
        open(os.path.join(d, v + ".down.sql"), "w").close()
EOF
  local plan=$WORK/hundred-k.plan.json status=0
  "$MP" -dir "$WORK/hundred-k" -format json >"$plan"
  : >"$WORK/hundred-k/050001_change_50001.down.sql"
  "$VERIFY" -baseline "$plan" -dir "$WORK/hundred-k" >"$WORK/verify.out" || status=$?
  echo "baseline: $(stat -c %s "$plan") bytes, $(wc -l <"$plan") lines;" \
    "the check exits $status with $(sed -n 's/^Findings: //p' "$WORK/verify.out") finding(s)"
  rounds "$ROUNDS" 5 1 "migration-plan=$MP -dir $WORK/hundred-k" \
    "verify=$VERIFY -baseline $plan -dir $WORK/hundred-k" \
    "verify-rules=sh -c '$VERIFY -baseline $plan -dir $WORK/hundred-k -order numeric -require-rollback >/dev/null; [ \$? = 3 ]'" \
    -- verify/migration-plan verify-rules/verify
  load
  /usr/bin/time -f '  migration-plan-verify: peak RSS %M KiB' "$VERIFY" -baseline "$plan" \
    -dir "$WORK/hundred-k" 2>&1 >/dev/null | tail -1
  /usr/bin/time -f '  migration-plan: peak RSS %M KiB' "$MP" -dir "$WORK/hundred-k" 2>&1 >/dev/null |
    tail -1
}
# migration-plan-verify -base: a repository of 10,000 scripts in one
# directory and of 100 directories of 100, committed (and packed, as a
# clone is) on main, one script added since. base/baseline is the base
# read from git against the same check with a baseline file (at most 1.5);
# many/base is 100 directories in one run against one of 10,000 (at most
# 1.5).
git_base_bench() {
  echo
  echo "=== migration-plan-verify -base: 10,000 scripts from git, and 100 directories of 100" \
    "($ROUNDS rounds of 5 runs each)"
  local repo=$WORK/git-base dirs
  mkdir "$repo"
  python3 - "$repo" <<'EOF'
import os, sys
root = sys.argv[1]
def write(d, n, tag):
    os.makedirs(d, exist_ok=True)
    for i in range(n):
        v = "%06d_change_%s_%d" % (i, tag, i)
        with open(os.path.join(d, v + ".up.sql"), "w") as f:
            f.write("alter table t%d add column c%s int;\n" % (i % 97, tag))
        with open(os.path.join(d, v + ".down.sql"), "w") as f:
            f.write("alter table t%d drop column c%s;\n" % (i % 97, tag))
write(os.path.join(root, "one"), 10000, "one")
for d in range(100):
    write(os.path.join(root, "many", "d%03d" % d), 100, str(d))
EOF
  (
    cd "$repo" || exit 1
    export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.invalid GIT_COMMITTER_NAME=b \
      GIT_COMMITTER_EMAIL=b@example.invalid
    git init -q -b main && git add -A && git commit -qm base && git gc -q
    git checkout -q -b feature
    echo "select 1;" >one/999999_new.up.sql
  )
  "$MP" -dir "$repo/one" -format json >"$WORK/git-base.plan.json"
  dirs=$(cd "$repo" && echo many/d*)
  rounds "$ROUNDS" 5 1 \
    "baseline=sh -c 'cd $repo && $VERIFY -baseline $WORK/git-base.plan.json -dir one'" \
    "base=sh -c 'cd $repo && $VERIFY -base main -dir one'" \
    "many=sh -c 'cd $repo && $VERIFY -base main $dirs'" \
    -- base/baseline many/base
  load
  (cd "$repo" && /usr/bin/time -f '  -base, 10,000 scripts: peak RSS %M KiB' "$VERIFY" -base main \
    -dir one 2>&1 >/dev/null | tail -1)
  (cd "$repo" && /usr/bin/time -f '  -baseline, 10,000 scripts: peak RSS %M KiB' "$VERIFY" \
    -baseline "$WORK/git-base.plan.json" -dir one 2>&1 >/dev/null | tail -1)
}
if [ -n "$VERIFY_ONLY" ]; then
  verify_bench
  git_base_bench
  exit 0
fi

# Three small scripts, two with rollbacks: the start-up case.
mkdir "$WORK/three"
for v in 0001_init 0002_users 0003_orders; do
  printf 'create table %s (id bigint primary key);\n' "$v" >"$WORK/three/$v.up.sql"
done
printf 'drop table x;\n' | tee "$WORK/three/0001_init.down.sql" >"$WORK/three/0002_users.down.sql"

# One script of 2 KiB; one script of 2 GiB, sparse.
mkdir "$WORK/one-2k" "$WORK/one-2g"
head -c 2048 /dev/urandom >"$WORK/one-2k/0001_seed.up.sql"
truncate -s 2G "$WORK/one-2g/0001_seed.up.sql"

# 10,000 small scripts, each with its rollback.
mkdir "$WORK/many"
python3 - "$WORK/many" <<'EOF'
import os, sys
d = sys.argv[1]
for i in range(10000):
    v = "%06d_create_table_%d" % (i, i)
    with open(os.path.join(d, v + ".up.sql"), "w") as f:
        f.write("create table t%d (\n  id bigint primary key,\n  name text not null\n);\n" % i * 3)
    with open(os.path.join(d, v + ".down.sql"), "w") as f:
        f.write("drop table t%d;\n" % i)
EOF

# 100,000 entries of which 1 % are forward scripts (each with a rollback);
# the rest are data files the catalogue must skip.
mkdir "$WORK/wide"
python3 - "$WORK/wide" <<'EOF'
import os, sys
d = sys.argv[1]
for i in range(100000):
    if i % 100 == 0:
        name = "%06d_change.up.sql" % i
    elif i % 100 == 1:
        name = "%06d_change.down.sql" % (i - 1)
    else:
        name = "%06d_rows.csv" % i
    with open(os.path.join(d, name), "w") as f:
        f.write("alter table t add column c%d int;\n" % i)
EOF

# 16 scripts of 64 MiB of real data: 1 GiB to hash from the page cache.
mkdir "$WORK/large"
for i in $(seq -w 1 16); do
  head -c 64M /dev/urandom >"$WORK/large/00${i}_seed.up.sql"
done

# The pipeline the command is compared with: hash every forward script in
# byte order, then name the versions without a rollback.
cat >"$WORK/pipeline.sh" <<'EOF'
set -euo pipefail
export LC_ALL=C
dir=$1
find "$dir" -maxdepth 1 ! -type d -name '*.up.sql' | sort | xargs -r -d '\n' sha256sum
comm -23 \
  <(find "$dir" -maxdepth 1 ! -type d -name '*.up.sql' -printf '%f\n' | sed 's/\.up\.sql$//' | sort) \
  <(find "$dir" -maxdepth 1 -name '*.down.sql' -printf '%f\n' | sed 's/\.down\.sql$//' | sort) |
  sed 's/^/missing rollback: /'
EOF

# The floor must do the command's work: the same report, byte for byte, on
# the text format (its head and lines; the command quotes nothing here).
for t in three many wide; do
  if ! cmp -s <("$MP" -dir "$WORK/$t") <("$FLOOR" "$WORK/$t"); then
    echo "run_bench.sh: the floor's report on $t differs from migration-plan's" >&2
    exit 1
  fi
done


echo
echo "=== machine"
echo "nproc: $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "kernel: $(uname -sr)"
echo "openssl: $(openssl version)"
echo "migration-plan: $(stat -c %s "$MP") bytes, $(file -b "$MP" | cut -d, -f1-2,4)"
[ -z "$BASE" ] ||
  echo "baseline: $BASE, $(stat -c %s "$BASE") bytes, $(file -b "$BASE" | cut -d, -f1-2,4)"
load

# The commands compared on a directory D, as NAME=COMMAND items.
cmds() {
  local d=$1
  echo "migration-plan=$MP -dir $d"
  [ -z "$BASE" ] || echo "baseline=$BASE -dir $d"
  echo "floor=$FLOOR $d"
}
mapfile -t THREE < <(cmds "$WORK/three")
mapfile -t MANY < <(cmds "$WORK/many")
mapfile -t WIDE < <(cmds "$WORK/wide")
base_ratio() { [ -z "$BASE" ] || echo "$1/baseline"; }

echo
echo "=== start-up: three scripts ($ROUNDS rounds of 200 runs each)"
mapfile -t R < <(base_ratio migration-plan; echo migration-plan/floor; echo migration-plan/true
  [ -z "$BASE" ] || echo baseline/true; echo floor/true)
rounds "$ROUNDS" 200 20 "true=/bin/true" "${THREE[@]}" -- "${R[@]}"
load

echo
echo "=== 10,000 small scripts with rollbacks ($ROUNDS rounds of 10 runs each)"
mapfile -t R < <(base_ratio migration-plan; echo migration-plan/floor; echo pipeline/migration-plan)
rounds "$ROUNDS" 10 2 "${MANY[@]}" "pipeline=bash $WORK/pipeline.sh $WORK/many" -- "${R[@]}"
load
echo "the JSON report:"
mapfile -t R < <(base_ratio json)
rounds "$ROUNDS" 10 2 "json=$MP -dir $WORK/many -format json" \
  ${BASE:+"baseline=$BASE -dir $WORK/many -format json"} -- "${R[@]}"

echo
echo "=== 100,000 entries, 1 % forward scripts ($ROUNDS rounds of 10 runs each)"
mapfile -t R < <(base_ratio migration-plan; echo migration-plan/floor; echo pipeline/migration-plan)
rounds "$ROUNDS" 10 2 "${WIDE[@]}" "pipeline=bash $WORK/pipeline.sh $WORK/wide" -- "${R[@]}"
load

verify_bench
git_base_bench

echo
echo "=== instructions executed in user space (valgrind --tool=callgrind), which load does not blur"
# instructions LABEL COMMAND...: the total, and the inclusive counts of the
# static start-up, the dynamic loader's relocation and the OpenSSL calls
# that the baseline may make.
instructions() {
  local label=$1 out=$WORK/callgrind.out
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | python3 -c '
import re, sys
label = sys.argv[1]
total, parts = 0, {}
names = "PROGRAM TOTALS|_dl_relocate_static_pie|_dl_relocate_object \\[|EVP_MD_fetch|SHA256_Update|main \\["
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) .*?(" + names + ")", line)
    if not m:
        continue
    n = int(m.group(1).replace(",", ""))
    if m.group(2) == "PROGRAM TOTALS":
        total = n
    else:
        parts.setdefault(m.group(2).rstrip(" ["), n)
print("  %-26s %8.3f M" % (label, total / 1e6) + "".join(
    ", %s %.3f M" % (k, v / 1e6) for k, v in parts.items()))
' "$label"
}
for t in three many; do
  echo " $t:"
  [ "$t" != three ] || instructions "true" /bin/true
  instructions "migration-plan" "$MP" -dir "$WORK/$t"
  [ -z "$BASE" ] || instructions "baseline" "$BASE" -dir "$WORK/$t"
  instructions "floor" "$FLOOR" "$WORK/$t"
done

echo
echo "=== peak resident memory and page faults (/usr/bin/time -f '%M %R', least of 5 runs)"
# A child of a long-lived process would inherit its high-water mark; each of
# these is a fresh exec from /usr/bin/time.
rss() {
  local label=$1 best=
  shift
  for _ in 1 2 3 4 5; do
    best+=$(/usr/bin/time -f '%M %R' "$@" 2>&1 >/dev/null | tail -1)$'\n'
  done
  sort -n <<<"${best%$'\n'}" | head -1 |
    awk -v l="$label" '{ printf "  %-34s %6d KiB (%.2f MiB), %6d page faults\n", l, $1, $1 / 1024, $2 }'
}
rss "true" /bin/true
for t in three one-2k one-2g many; do
  echo " $t:"
  rss "migration-plan" "$MP" -dir "$WORK/$t"
  [ -z "$BASE" ] || rss "baseline" "$BASE" -dir "$WORK/$t"
  case $t in one-2g) ;; *) rss "floor" "$FLOOR" "$WORK/$t" ;; esac
done

echo
echo "=== system calls (strace -c -f)"
syscalls() {
  local prog=$1 tag=$2
  strace -c -f -o "$WORK/sys.$tag.1" "$prog" -dir "$WORK/one-2k" >/dev/null
  strace -c -f -o "$WORK/sys.$tag.many" "$prog" -dir "$WORK/many" >/dev/null
  strace -c -f -o "$WORK/sys.$tag.wide" "$prog" -dir "$WORK/wide" >/dev/null
  python3 - "$WORK" "$tag" <<'EOF'
import sys
w, tag = sys.argv[1:]
def table(path):
    t = {}
    for line in open(path):
        f = line.split()
        if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
            t[f[-1]] = int(f[3])
    return t
one, many, wide = (table("%s/sys.%s.%s" % (w, tag, n)) for n in ("1", "many", "wide"))
tot = lambda t: sum(v for k, v in t.items() if k != "write")
print("  %s: a run over one script makes %d calls besides writes: %s" % (tag, tot(one),
      ", ".join("%s %d" % (k, v) for k, v in sorted(one.items()))))
for name, t, n in (("10,000 scripts", many, 10000), ("100,000 entries, 1,000 scripts", wide, 1000)):
    per = (tot(t) - tot(one)) / (n - 1)
    print("  %s, %s: %d calls besides %d writes; %.2f per forward script beyond a one-script run"
          % (tag, name, tot(t), t.get("write", 0), per))
    names = sorted(k for k in t if k != "write" and t[k] - one.get(k, 0) >= n // 2)
    print("    per script: " + ", ".join("%s %.2f" % (k, (t[k] - one.get(k, 0)) / (n - 1)) for k in names))
    rest = sorted(k for k in t if k != "write" and 0 < t[k] - one.get(k, 0) < n // 2)
    if rest:
        print("    besides: " + ", ".join("%s %d" % (k, t[k] - one.get(k, 0)) for k in rest))
EOF
}
syscalls "$MP" migration-plan
[ -z "$BASE" ] || syscalls "$BASE" baseline

echo
echo "=== hashing throughput against openssl speed -evp sha256 -bytes 16384"
# openssl speed divides by its user CPU time; the command's rate is given
# by wall time and by CPU time (user + system, the system part being the
# copy out of the page cache, which openssl speed does not do).
speed=$(openssl speed -evp sha256 -bytes 16384 -seconds 3 2>/dev/null | awk '$1 == "sha256" { sub("k", "", $2); print $2 * 1000 }')
speed_wall=$(openssl speed -elapsed -evp sha256 -bytes 16384 -seconds 3 2>/dev/null | awk '$1 == "sha256" { sub("k", "", $2); print $2 * 1000 }')
echo "openssl speed: $(awk -v s="$speed" -v e="$speed_wall" 'BEGIN { printf "%.0f MiB/s by user CPU time, %.0f MiB/s by wall time", s / 1048576, e / 1048576 }')"
hyperfine -N --warmup 1 --runs 10 --export-json "$WORK/large.json" \
  -n migration-plan "$MP -dir $WORK/large" ${BASE:+-n baseline "$BASE -dir $WORK/large"} \
  -n "openssl dgst" "openssl dgst -sha256 $(echo "$WORK"/large/*.up.sql)" >/dev/null
hyperfine -N --warmup 1 --runs 5 --export-json "$WORK/sparse.json" \
  -n migration-plan "$MP -dir $WORK/one-2g" ${BASE:+-n baseline "$BASE -dir $WORK/one-2g"} \
  -n "openssl dgst" "openssl dgst -sha256 $WORK/one-2g/0001_seed.up.sql" >/dev/null
# The same 1 GiB read from the disk: each run starts with the files out of
# the page cache.
drop="bash -c 'for f in $WORK/large/*.up.sql; do dd if=\$f iflag=nocache count=0 status=none; done'"
hyperfine -N --runs 10 --prepare "$drop" --export-json "$WORK/cold.json" \
  -n migration-plan "$MP -dir $WORK/large" \
  -n "openssl dgst" "openssl dgst -sha256 $(echo "$WORK"/large/*.up.sql)" >/dev/null
python3 - "$WORK" "$speed" "$speed_wall" <<'EOF'
import json, sys
w, speed, speed_wall = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
mib = 1 << 20
for name, size in (("large", 16 << 26), ("sparse", 2 << 30), ("cold", 16 << 26)):
    for r in json.load(open("%s/%s.json" % (w, name)))["results"]:
        wall = size / r["mean"]
        cpu = size / (r["user"] + r["system"])
        user = size / r["user"]
        print("  %-6s %-14s %6.0f MiB/s by wall (%.2fx openssl speed -elapsed), %6.0f by cpu, "
              "%6.0f by user time (%.2fx openssl speed)"
              % (name, r["command"], wall / mib, wall / speed_wall, cpu / mib, user / mib,
                 user / speed))
EOF
load

echo
echo "=== micro-benchmarks"
"$ROOT/build-bench-micro/migration_plan_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>&1 | grep -E 'Benchmark|----|_median' || true
