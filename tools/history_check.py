#!/usr/bin/env python3
"""Runs the check over the history of a real repository: for each of the
last N commits that touched a migration directory, the baseline of the
directory at the commit's first parent (-print-baseline) against the
directory at the commit, and tallies the findings by kind.

  tools/history_check.py --git GITDIR --dir DIR --layout NAME [--pairs N]
                         [--binary build/migration-plan-verify] [--show KIND...]

GITDIR may be a bare repository (such as a fetched mirror). Prints one line
per commit pair with a finding that fails or is named by --show, then the
totals. Needs git and tar; reads only, into a temporary directory.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile


def export(git, commit, path, dest):
    """The tree of path at commit under dest (absent there: nothing)."""
    os.makedirs(dest, exist_ok=True)
    archive = subprocess.run(["git", "--git-dir", git, "archive", commit, "--", path],
                             capture_output=True)
    if archive.returncode != 0:
        return False
    subprocess.run(["tar", "-x", "-C", dest], input=archive.stdout, check=True)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--git", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--layout", required=True)
    ap.add_argument("--pairs", type=int, default=50)
    ap.add_argument("--binary", default="build/migration-plan-verify")
    ap.add_argument("--show", nargs="*", default=[])
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    log = subprocess.run(["git", "--git-dir", args.git, "log", "--format=%H %P", "-n",
                          str(args.pairs), "--first-parent", "HEAD", "--", args.dir],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    totals = collections.Counter()
    statuses = collections.Counter()
    pairs = 0
    for line in filter(None, log):
        fields = line.split()
        if len(fields) < 2:
            continue
        commit, parent = fields[0], fields[1]
        with tempfile.TemporaryDirectory() as tmp:
            before, after = os.path.join(tmp, "before"), os.path.join(tmp, "after")
            if not export(args.git, commit, args.dir, after):
                continue
            pairs += 1
            cmd = [binary, "-layout", args.layout, "-dir", args.dir]
            if export(args.git, parent, args.dir, before):
                base = subprocess.run(cmd + ["-print-baseline"], cwd=before, capture_output=True)
                if base.returncode != 0:
                    statuses["baseline failed"] += 1
                    print(f"{commit[:10]} baseline at parent failed: "
                          f"{base.stderr.decode(errors='replace').strip()}")
                    continue
                plan = os.path.join(tmp, "base.json")
                with open(plan, "wb") as f:
                    f.write(base.stdout)
                cmd += ["-baseline", plan]
            run = subprocess.run(cmd + ["-format", "json"], cwd=after, capture_output=True)
            statuses[run.returncode] += 1
            if run.returncode not in (0, 3):
                print(f"{commit[:10]} status {run.returncode}: "
                      f"{run.stderr.decode(errors='replace').strip()}")
                continue
            report = json.loads(run.stdout)
            kinds = collections.Counter(f["kind"] for f in report["findings"])
            totals.update(kinds)
            shown = [f for f in report["findings"]
                     if f["kind"] in args.show or run.returncode == 3 and f["kind"] not in
                     ("added", "rollback-added", "misnamed", "orphan-rollback", "line-endings",
                      "repeatable-changed")]
            for f in shown:
                print(f"{commit[:10]} {f['kind']} {f.get('version', f.get('name'))}"
                      + (f" ({f['detail']})" if "detail" in f else ""))
    print(f"pairs: {pairs}; statuses: {dict(statuses)}; findings: {dict(totals)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
