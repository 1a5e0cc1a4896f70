#!/usr/bin/env bash
# Measures migration-plan by hand: wall time against a shell pipeline and a
# trivial directory lister, system calls per script, peak memory and hashing
# throughput against `openssl dgst -sha256`, then the micro-benchmarks.
# docs/performance.md records what it printed last.
#
#   bash bench/run_bench.sh            # everything
#   KEEP=1 bash bench/run_bench.sh     # keep the generated trees
#
# Needs about 1.1 GiB of real disk under ${TMPDIR:-/tmp} (the 2 GiB script is
# sparse). Builds a Release tree in build-bench/. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-bench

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
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMIGRATION_PLAN_TESTS=OFF \
  -DMIGRATION_PLAN_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target migration-plan migration_plan_bench \
  migration_plan_list_only >/dev/null
MP=$BUILD/migration-plan
LIST=$BUILD/migration_plan_list_only
# The same command with libstdc++, libgcc and libcrypto linked in
# (MIGRATION_PLAN_STATIC_RUNTIME), for the start-up comparison only.
STATIC=$ROOT/build-bench-static/migration-plan
if ! { cmake -S . -B "$ROOT/build-bench-static" -DCMAKE_BUILD_TYPE=Release \
         -DMIGRATION_PLAN_TESTS=OFF -DMIGRATION_PLAN_STATIC_RUNTIME=ON >/dev/null &&
       cmake --build "$ROOT/build-bench-static" -j"$(nproc)" --target migration-plan >/dev/null; }; then
  echo "no statically linked build; its start-up figures are left out"
  STATIC=
fi

# --- trees ---------------------------------------------------------------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mp-bench.XXXXXX")
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$WORK"' EXIT; fi
echo "trees under $WORK"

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

# Mean wall, user and system seconds of each command in a hyperfine export.
means() {
  python3 - "$1" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("  %-30s wall %9.2f ms  user %8.2f ms  sys %8.2f ms" %
          (r["command"], r["mean"] * 1e3, r["user"] * 1e3, r["system"] * 1e3))
EOF
}
# ratio FILE: how many times longer the second command took than the first,
# by wall time and by CPU time (user + system), from the same run.
ratio() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
a, b = json.load(open(sys.argv[1]))["results"][:2]
cpu = lambda r: r["user"] + r["system"]
print("%s: wall %.2fx, cpu %.2fx" % (sys.argv[2], b["mean"] / a["mean"], cpu(b) / cpu(a)))
EOF
}

echo
echo "=== machine"
echo "nproc: $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "kernel: $(uname -sr)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "openssl: $(openssl version)"

echo
echo "=== start-up: three scripts against listing the same directory"
hyperfine -N --warmup 50 --runs 500 --export-json "$WORK/startup.json" \
  -n list-only "$LIST $WORK/three" -n migration-plan "$MP -dir $WORK/three" \
  ${STATIC:+-n "migration-plan, static" "$STATIC -dir $WORK/three"} >/dev/null
means "$WORK/startup.json"
ratio "$WORK/startup.json" "migration-plan / list-only"
echo "instructions executed in user space (valgrind --tool=callgrind), which load does not blur:"
# instructions LABEL COMMAND...: the total, and the inclusive counts of the
# dynamic loader's relocation and of the library's fetch and clean-up.
instructions() {
  local label=$1 out=$WORK/callgrind.out
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | python3 -c '
import re, sys
label = sys.argv[1]
total, parts = 0, {}
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) .*?(PROGRAM TOTALS|_dl_relocate_object \[|EVP_MD_fetch|OPENSSL_cleanup)", line)
    if not m:
        continue
    n = int(m.group(1).replace(",", ""))
    if m.group(2) == "PROGRAM TOTALS":
        total = n
    else:
        parts.setdefault(m.group(2).rstrip(" ["), n)
print("  %-22s %5.2f M" % (label, total / 1e6) + "".join(
    ", %s %.2f M" % (k, v / 1e6) for k, v in parts.items()))
' "$label"
}
instructions "list-only" "$LIST" "$WORK/three"
instructions "migration-plan" "$MP" -dir "$WORK/three"
[ -z "$STATIC" ] || instructions "migration-plan, static" "$STATIC" -dir "$WORK/three"
if nm -C "$MP" | grep -q 'ios_base::Init'; then
  echo "iostream static initialisation: PRESENT"
else
  echo "iostream static initialisation: none"
fi
echo "files named and random bytes asked for, besides the libraries and the scripts:"
for prog in "$LIST $WORK/three" "$MP -dir $WORK/three"; do
  # shellcheck disable=SC2086 # the command is split on purpose
  strace -f -e trace=%file,getrandom -o "$WORK/startup.strace" $prog >/dev/null
  echo "  ${prog%% *}:"
  grep -E '"/|getrandom' "$WORK/startup.strace" | grep -v -E '\.so|execve|/three' |
    sed 's/^[0-9]* */    /' || true
done

echo
echo "=== 10,000 small scripts with rollbacks, against the pipeline"
hyperfine -N --warmup 3 --runs 30 --export-json "$WORK/many.json" \
  -n migration-plan "$MP -dir $WORK/many" -n pipeline "bash $WORK/pipeline.sh $WORK/many" \
  -n "migration-plan -format json" "$MP -dir $WORK/many -format json" >/dev/null
means "$WORK/many.json"
ratio "$WORK/many.json" "pipeline / migration-plan"

echo
echo "=== 100,000 entries, 1 % forward scripts, against the pipeline"
hyperfine -N --warmup 3 --runs 20 --export-json "$WORK/wide.json" \
  -n migration-plan "$MP -dir $WORK/wide" -n pipeline "bash $WORK/pipeline.sh $WORK/wide" >/dev/null
means "$WORK/wide.json"
ratio "$WORK/wide.json" "pipeline / migration-plan"

echo
echo "=== system calls (strace -c -f)"
strace -c -f -o "$WORK/sys.1" "$MP" -dir "$WORK/one-2k" >/dev/null
strace -c -f -o "$WORK/sys.many" "$MP" -dir "$WORK/many" >/dev/null
strace -c -f -o "$WORK/sys.wide" "$MP" -dir "$WORK/wide" >/dev/null
strace -c -f -o "$WORK/sys.list" "$LIST" "$WORK/one-2k" >/dev/null
python3 - "$WORK" <<'EOF'
import sys
w = sys.argv[1]
def table(path):
    t = {}
    for line in open(path):
        f = line.split()
        if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
            t[f[-1]] = int(f[3])
    return t
one, many, wide, lst = (table("%s/sys.%s" % (w, n)) for n in ("1", "many", "wide", "list"))
tot = lambda t: sum(v for k, v in t.items() if k != "write")
print("run over one script: %d calls besides writes (listing only: %d)" % (tot(one), tot(lst)))
for name, t, n in (("10,000 scripts", many, 10000), ("100,000 entries, 1,000 scripts", wide, 1000)):
    per = (tot(t) - tot(one)) / (n - 1)
    print("%s: %d calls besides %d writes; %.2f per forward script beyond a one-script run"
          % (name, tot(t), t.get("write", 0), per))
    names = sorted(k for k in t if k != "write" and t[k] - one.get(k, 0) >= n // 2)
    print("  per script: " + ", ".join("%s %.2f" % (k, (t[k] - one.get(k, 0)) / (n - 1)) for k in names))
EOF

echo
echo "=== peak resident memory (/usr/bin/time -v)"
for t in one-2k one-2g many; do
  kib=$(/usr/bin/time -f '%M' "$MP" -dir "$WORK/$t" 2>&1 >/dev/null | tail -1)
  awk -v t="$t" -v k="$kib" 'BEGIN { printf "%-8s %6d KiB (%.1f MiB)\n", t, k, k / 1024 }'
done

echo
echo "=== hashing throughput against openssl dgst -sha256, same bytes"
hyperfine -N --warmup 1 --runs 10 --export-json "$WORK/large.json" \
  "$MP -dir $WORK/large" "openssl dgst -sha256 $(echo "$WORK"/large/*.up.sql)" >/dev/null
hyperfine -N --warmup 1 --runs 5 --export-json "$WORK/sparse.json" \
  "$MP -dir $WORK/one-2g" "openssl dgst -sha256 $WORK/one-2g/0001_seed.up.sql" >/dev/null
# The same 1 GiB read from the disk: each run starts with the files out of
# the page cache.
drop="bash -c 'for f in $WORK/large/*.up.sql; do dd if=\$f iflag=nocache count=0 status=none; done'"
hyperfine -N --runs 10 --prepare "$drop" --export-json "$WORK/cold.json" \
  "$MP -dir $WORK/large" "openssl dgst -sha256 $(echo "$WORK"/large/*.up.sql)" >/dev/null
python3 - "$WORK" <<'EOF'
import json, sys
w = sys.argv[1]
for name, size in (("large", 16 << 26), ("sparse", 2 << 30), ("cold", 16 << 26)):
    mp, ossl = json.load(open("%s/%s.json" % (w, name)))["results"][:2]
    cpu = lambda r: r["user"] + r["system"]
    mib = size / (1 << 20)
    print("%-6s %5d MiB: migration-plan %7.0f MiB/s (cpu %7.0f), openssl %7.0f MiB/s (cpu %7.0f): "
          "%.0f %% of openssl by wall time, %.0f %% by cpu time"
          % (name, mib, mib / mp["mean"], mib / cpu(mp), mib / ossl["mean"], mib / cpu(ossl),
             100 * ossl["mean"] / mp["mean"], 100 * cpu(ossl) / cpu(mp)))
EOF

echo
echo "=== micro-benchmarks"
"$BUILD/migration_plan_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  2>&1 | grep -E 'Benchmark|----|_median' || true
