#!/usr/bin/env python3
"""Runs Prisma Migrate itself on small trees of migration directories and
compares what it does with what `migration-plan-verify -layout prisma` says.

  tools/prisma_differential.py [--binary build/migration-plan-verify]
                               [--prisma-dir DIR] [--version 7.10.1]

Installs the prisma package from npm into DIR (build/.npm-prisma by default;
kept between runs), then for each tree: `prisma migrate deploy` on a new
SQLite file, and the check on the same tree. They agree when Prisma stops
(exit status not 0) exactly when the check fails (status 3), and the
migrations Prisma applied, in the order it applied them, are the versions
of the check's baseline in its order. Prints one line per tree and exits 1
on any disagreement. Needs node and npm.
"""
import argparse
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

SCHEMA = 'datasource db {\n  provider = "sqlite"\n}\n'
CONFIG = ('module.exports = { schema: "prisma/schema.prisma", '
          'datasource: { url: "file:./dev.db" } };\n')

# name: {path under prisma/migrations: contents}; a path ending in "/" is an
# empty directory.
TREES = {
    "ordinary": {
        "migration_lock.toml": 'provider = "sqlite"\n',
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240102000000_users/migration.sql": "CREATE TABLE b (id INTEGER);\n",
        "20240103000000_posts/migration.sql": "CREATE TABLE c (id INTEGER);\n",
    },
    "names that are no timestamps": {
        "0_baseline/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "init/migration.sql": "CREATE TABLE b (id INTEGER);\n",
        "20240101000000_x/migration.sql": "CREATE TABLE c (id INTEGER);\n",
    },
    "a hidden directory is a migration": {
        ".draft/migration.sql": "CREATE TABLE d (id INTEGER);\n",
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
    },
    "files beside the directories are passed over": {
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240102000000_flat.sql": "CREATE TABLE f (id INTEGER);\n",
        "README.md": "notes\n",
    },
    "other files in a directory are not read": {
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240101000000_init/down.sql": "DROP TABLE a;\n",
    },
    "a directory without migration.sql": {
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240102000000_broken/down.sql": "DROP TABLE a;\n",
    },
    "an empty directory": {
        "20240101000000_init/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240102000000_empty/": "",
    },
    "Migration.sql is not migration.sql": {
        "20240101000000_init/Migration.sql": "CREATE TABLE a (id INTEGER);\n",
        "20240102000000_x/migration.sql": "CREATE TABLE b (id INTEGER);\n",
    },
}

# Trees on which the check is known to part from Prisma, each with why;
# printed, not counted.
KNOWN = {
    "one timestamp, names that differ in case": (
        {
            "20240101000000_B/migration.sql": "CREATE TABLE b (id INTEGER);\n",
            "20240101000000_a/migration.sql": "CREATE TABLE a (id INTEGER);\n",
        },
        "Prisma orders by locale collation (a before B), the check by bytes (B before a)",
    ),
}


def install(prefix, version):
    prisma = os.path.join(prefix, "node_modules", ".bin", "prisma")
    if not os.path.exists(prisma):
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund",
                        f"prisma@{version}"], check=True, stdout=subprocess.DEVNULL)
    return prisma


def lay(root, tree):
    for path, contents in tree.items():
        full = os.path.join(root, "prisma", "migrations", path)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8", newline="") as f:
            f.write(contents)
    with open(os.path.join(root, "prisma", "schema.prisma"), "w") as f:
        f.write(SCHEMA)
    with open(os.path.join(root, "prisma.config.js"), "w") as f:
        f.write(CONFIG)


def applied(root):
    path = os.path.join(root, "dev.db")
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(path)
    try:
        rows = db.execute("SELECT migration_name FROM _prisma_migrations "
                          "WHERE finished_at IS NOT NULL ORDER BY started_at, rowid").fetchall()
    except sqlite3.OperationalError:
        rows = []
    db.close()
    return [name for (name,) in rows]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build/migration-plan-verify")
    ap.add_argument("--prisma-dir", default="build/.npm-prisma")
    ap.add_argument("--version", default="7.10.1")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    prisma = install(os.path.abspath(args.prisma_dir), args.version)
    disagreements = 0
    cases = [(name, tree, None) for name, tree in TREES.items()]
    cases += [(name, tree, why) for name, (tree, why) in KNOWN.items()]
    for name, tree, known in cases:
        with tempfile.TemporaryDirectory() as root:
            lay(root, tree)
            deploy = subprocess.run([prisma, "migrate", "deploy"], cwd=root,
                                    capture_output=True, text=True)
            ran = applied(root)
            check = subprocess.run([binary, "-layout", "prisma"], cwd=root,
                                   capture_output=True, text=True)
            printed = subprocess.run([binary, "-layout", "prisma", "-print-baseline"], cwd=root,
                                     capture_output=True, text=True)
            versions = []
            if printed.returncode == 0:
                versions = [e["version"] for e in json.loads(printed.stdout)["migration_sequence"]]
        refused = deploy.returncode != 0
        failed = check.returncode == 3
        same_order = refused or ran == versions
        agree = refused == failed and same_order
        if known is not None:
            print(f"known {'agreement' if agree else 'difference'}: {name}: {known}; prisma "
                  f"applies {', '.join(ran)}, baseline order {', '.join(versions)}")
            continue
        disagreements += not agree
        print(f"{'agree' if agree else 'DISAGREE'}: {name}: prisma "
              f"{'refuses' if refused else 'applies ' + ', '.join(ran)}; check status "
              f"{check.returncode}" + ("" if same_order else f", baseline order {versions}"))
        if not agree:
            print("  prisma: " + (deploy.stdout + deploy.stderr).strip().replace("\n", "\n  prisma: "))
            print("  check: " + (check.stdout + check.stderr).strip().replace("\n", "\n  check: "))
    print(f"{len(TREES) - disagreements} of {len(TREES)} trees agree")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
