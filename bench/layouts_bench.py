#!/usr/bin/env python3
"""The check over 100,000 scripts of each layout, against as many scripts
of the default layout: wall time (median of the rounds) and peak resident
memory of `migration-plan-verify -layout NAME -dir DIR -format json`, with
no baseline, and then against the directory's own printed baseline.

  python3 bench/layouts_bench.py [--binary build-release/migration-plan-verify]
                                 [--scripts 100000] [--rounds 3] [--layouts a,b]

Needs GNU time (/usr/bin/time). Writes its trees under a temporary
directory and removes them. Not part of CI; docs/performance.md records what it printed last.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BODY = "create table t{n} (id bigint primary key, name text not null);\n"


def tree(layout, root, n):
    """Writes n migrations of layout under root; returns the -dir text."""
    def write(rel, text):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    d = {"golang-migrate": "migrations", "flyway": "db/migration", "goose": "migrations",
         "dbmate": "db/migrations", "sqlx": "migrations", "supabase": "supabase/migrations",
         "diesel": "migrations", "prisma": "prisma/migrations", "drizzle": "drizzle",
         "atlas": "migrations"}[layout]
    entries = []
    for i in range(1, n + 1):
        body = BODY.format(n=i)
        stamp = 20240101000000 + i
        if layout == "golang-migrate":
            write(f"{d}/{i:06d}_t.up.sql", body)
            write(f"{d}/{i:06d}_t.down.sql", f"drop table t{i};\n")
        elif layout == "flyway":
            write(f"{d}/v{i // 1000}/V{i}__t.sql", body)
        elif layout == "goose":
            write(f"{d}/{i:06d}_t.sql", f"-- +goose Up\n{body}-- +goose Down\ndrop table t{i};\n")
        elif layout == "dbmate":
            write(f"{d}/{stamp}_t.sql", f"-- migrate:up\n{body}\n-- migrate:down\ndrop table t{i};\n")
        elif layout == "sqlx":
            write(f"{d}/{stamp}_t.up.sql", body)
            write(f"{d}/{stamp}_t.down.sql", f"drop table t{i};\n")
        elif layout == "supabase":
            write(f"{d}/{stamp}_t.sql", body)
        elif layout == "diesel":
            write(f"{d}/{stamp}_t/up.sql", body)
            write(f"{d}/{stamp}_t/down.sql", f"drop table t{i};\n")
        elif layout == "prisma":
            write(f"{d}/{stamp}_t/migration.sql", body)
        elif layout == "drizzle":
            tag = f"{i - 1:04d}_t" if n < 10000 else f"{i - 1:06d}_t"
            write(f"{d}/{tag}.sql", body)
            entries.append({"idx": i - 1, "version": "6", "when": 1700000000000 + i, "tag": tag,
                            "breakpoints": True})
        elif layout == "atlas":
            write(f"{d}/{stamp}_t.sql", body)
    if layout == "drizzle":
        write(f"{d}/meta/_journal.json",
              json.dumps({"version": "7", "dialect": "sqlite", "entries": entries}, indent=2))
    if layout == "atlas":
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        sums = atlas_sum(os.path.join(root, d))
        write(f"{d}/atlas.sum", sums)
    return d


def atlas_sum(directory):
    """atlas.sum of directory's *.sql files, as Atlas writes it."""
    import base64
    import hashlib
    names = sorted(n for n in os.listdir(directory) if n.endswith(".sql"))
    running = hashlib.sha256()
    lines = []
    for name in names:
        running.update(name.encode())
        with open(os.path.join(directory, name), "rb") as f:
            running.update(f.read())
        lines.append((name, base64.b64encode(running.copy().digest()).decode()))
    total = hashlib.sha256()
    for name, h in lines:
        total.update(name.encode())
        total.update(h.encode())
    return "h1:" + base64.b64encode(total.digest()).decode() + "\n" + "".join(
        f"{name} h1:{h}\n" for name, h in lines)


def measure(cmd, cwd, rounds):
    """Median wall time and peak resident memory (KiB) of cmd, the peak as
    GNU time (/usr/bin/time, Debian's time package) reads it for the
    command alone."""
    walls, peak = [], 0
    for _ in range(rounds):
        start = time.monotonic()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        walls.append(time.monotonic() - start)
        lines = proc.stderr.decode().strip().split("\n")
        if proc.returncode not in (0, 3):
            sys.exit(f"{' '.join(cmd)}: status {proc.returncode}: {lines}")
        peak = max(peak, int(lines[-1]))
    return statistics.median(walls), peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build-release/migration-plan-verify")
    ap.add_argument("--scripts", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--layouts", default="golang-migrate,flyway,goose,dbmate,sqlx,supabase,"
                    "diesel,prisma,drizzle,atlas")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    rows = []
    scratch = tempfile.mkdtemp(prefix="mp-layouts-bench-")
    try:
        for layout in args.layouts.split(","):
            root = os.path.join(scratch, layout)
            d = tree(layout, root, args.scripts)
            cmd = [binary, "-layout", layout, "-dir", d]
            base = subprocess.run(cmd + ["-print-baseline"], cwd=root, capture_output=True)
            if base.returncode != 0:
                sys.exit(f"{layout}: -print-baseline: {base.stderr.decode()}")
            plan = os.path.join(root, "plan.json")
            with open(plan, "wb") as f:
                f.write(base.stdout)
            wall, peak = measure(cmd + ["-format", "json"], root, args.rounds)
            bwall, bpeak = measure(cmd + ["-baseline", plan, "-format", "json"], root, args.rounds)
            rows.append((layout, wall, peak, bwall, bpeak))
            shutil.rmtree(root)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    ref = rows[0] if rows and rows[0][0] == "golang-migrate" else None
    print(f"{args.scripts} scripts, median of {args.rounds} rounds")
    print("| layout | no baseline: wall | peak RSS | with its baseline: wall | peak RSS |"
          " wall vs golang-migrate |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for layout, wall, peak, bwall, bpeak in rows:
        ratio = f"{bwall / ref[3]:.2f}x" if ref else "-"
        print(f"| {layout} | {wall:.3f} s | {peak // 1024} MiB | {bwall:.3f} s |"
              f" {bpeak // 1024} MiB | {ratio} |")


if __name__ == "__main__":
    main()
