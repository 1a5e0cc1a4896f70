#!/usr/bin/env python3
"""The dbmate layout against dbmate itself.

Installs dbmate (pinned) from npm into a cache directory, then for each
case writes a migration tree, runs `dbmate up` on a fresh SQLite database
and `migration-plan-verify -layout dbmate` on the same tree, and reports
whether the two agree: where dbmate refuses a tree (a non-zero exit, such
as a UNIQUE failure when it records a duplicate version), the check must
fail it (status 3); where dbmate takes it, the check must not fail it.

Cases with a baseline run in two steps: the first tree is applied and its
baseline printed by the check, then the second tree is run with
`dbmate up --strict` (dbmate's own refusal of a version below an applied
one) and checked against that baseline.

Exit status: 0 when every case agrees, 1 on a disagreement or an error of
the check, 77 (a skip) when dbmate cannot be installed here (no npm, no
registry, another platform), 2 for a bad command line.
"""

import argparse
import os
import platform
import shutil
import subprocess
import sys
import tempfile

DBMATE_VERSION = "2.36.0"
SKIP = 77

UP_DOWN = "-- migrate:up\ncreate table {t} (id integer);\n-- migrate:down\ndrop table {t};\n"


def both(table):
    return UP_DOWN.format(t=table)


# name, files of the first tree, files added, replaced or (None) removed
# for a second step (None: one step), what dbmate does with it in words.
CASES = [
    ("clean", {"001_a.sql": both("a"), "002_b.sql": both("b")}, None, "takes both files"),
    ("duplicate version", {"001_a.sql": both("a"), "001_b.sql": both("b")}, None,
     "runs 001_b, then fails to record version 001 again"),
    ("same number, other text", {"1_a.sql": both("a"), "001_b.sql": both("b")}, None,
     "takes both: 1 and 001 are two versions"),
    ("missing up block", {"001_a.sql": both("a"), "002_b.sql": "create table b (id integer);\n"},
     None, "refuses 002_b"),
    ("missing down marker", {"001_a.sql": "-- migrate:up\ncreate table a (id integer);\n"}, None,
     "refuses a file without its down line"),
    ("statements before up",
     {"001_a.sql": "create table x (id integer);\n" + both("a")}, None,
     "refuses a statement before the up line"),
    ("two down markers",
     {"001_a.sql": both("a") + "-- migrate:down\nselect 1;\n"}, None, "refuses the second down"),
    ("two blocks in one file", {"001_a.sql": both("a") + both("b")}, None,
     "fails to record the version of the second block"),
    ("empty down block", {"001_a.sql": "-- migrate:up\ncreate table a (id integer);\n"
                                       "-- migrate:down\n"}, None, "takes it"),
    ("files it passes over", {"001_a.sql": both("a"), "x.sql": "not sql", "README.md": "notes",
                              "003_c.SQL": "not sql"}, None, "takes 001_a alone"),
    ("out of order", {"002_b.sql": both("b")}, {"001_a.sql": both("a")},
     "refuses 001 below the applied 002 with --strict"),
    ("added after the last", {"001_a.sql": both("a")}, {"002_b.sql": both("b")},
     "takes 002 after 001 with --strict"),
    ("renamed with its version kept", {"001_a.sql": both("a")},
     {"001_a.sql": None, "001_renamed.sql": both("a")}, "takes it: it records versions, not names"),
    ("edited after it shipped, then a new file", {"001_a.sql": both("a")},
     {"001_a.sql": both("a") + "-- edited\n", "002_b.sql": both("b")},
     "takes it: dbmate keeps no checksum; the check fails it on purpose"),
]

# Cases where the check fails a tree dbmate takes, by design.
STRICTER = {"edited after it shipped, then a new file"}


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def install(cache):
    """The path of the dbmate binary in cache, installing it when missing."""
    if platform.system() != "Linux" or platform.machine() not in ("x86_64", "AMD64"):
        skip("dbmate's npm binary is for Linux x64 here, not %s %s"
             % (platform.system(), platform.machine()))
    binary = os.path.join(cache, "node_modules", "@dbmate", "linux-x64", "bin", "dbmate")
    if os.access(binary, os.X_OK) and version_of(binary) == DBMATE_VERSION:
        return binary
    npm = shutil.which("npm")
    if npm is None:
        skip("npm is not installed")
    os.makedirs(cache, exist_ok=True)
    # The platform binary is an optional dependency of the package: keep
    # optional dependencies. Nothing needs an install script.
    command = [npm, "install", "--prefix", cache, "--no-audit", "--no-fund", "--ignore-scripts",
               "--save-exact", "--fetch-retries=1", "--fetch-timeout=30000",
               "dbmate@" + DBMATE_VERSION]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=300)
    except subprocess.TimeoutExpired:
        skip("npm did not install dbmate within 300 seconds")
    if done.returncode != 0:
        lines = [line for line in done.stderr.splitlines()
                 if line.strip() and "complete log" not in line]
        last = lines[0] if lines else "no message"
        skip("npm could not install dbmate@%s: %s" % (DBMATE_VERSION, last))
    if not os.access(binary, os.X_OK):
        skip("the installed dbmate package has no binary at " + binary)
    return binary


def version_of(binary):
    try:
        done = subprocess.run([binary, "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    words = done.stdout.split()
    return words[-1] if words else None


def write_tree(root, files):
    os.makedirs(root, exist_ok=True)
    for name, text in files.items():
        if text is None:
            os.remove(os.path.join(root, name))
            continue
        with open(os.path.join(root, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)


def clean_env():
    env = {k: v for k, v in os.environ.items()
           if k != "DATABASE_URL" and not k.startswith("DBMATE_")}
    return env


def run_dbmate(dbmate, work, strict):
    """dbmate up on work/db.sqlite3 with work/m: (exit status, stderr)."""
    command = [dbmate, "--url", "sqlite:" + os.path.join(work, "db.sqlite3"),
               "--migrations-dir", os.path.join(work, "m"), "--no-dump-schema",
               "--env-file", os.path.join(work, "no.env"), "up"]
    if strict:
        command.append("--strict")
    done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120, env=clean_env())
    return done.returncode, done.stderr.strip()


def run_check(binary, work, extra):
    command = [binary, "-layout", "dbmate", "-dir", os.path.join(work, "m")] + extra
    done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def run_case(dbmate, binary, scratch, index, case):
    name, first, second, words = case
    work = os.path.join(scratch, "case%02d" % index)
    m = os.path.join(work, "m")
    write_tree(m, first)
    baseline = []
    if second is not None:
        status, err = run_dbmate(dbmate, work, strict=False)
        if status != 0:
            return False, "the first step failed in dbmate: " + err
        status, out, err = run_check(binary, work, ["-print-baseline"])
        if status != 0:
            return False, "the check printed no baseline (status %d): %s" % (status, err.strip())
        path = os.path.join(work, "baseline.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(out)
        baseline = ["-baseline", path]
        write_tree(m, second)
    dbmate_status, dbmate_err = run_dbmate(dbmate, work, strict=second is not None)
    check_status, out, err = run_check(binary, work, baseline)
    if check_status not in (0, 3):
        return False, "the check ended with status %d: %s" % (check_status, err.strip())
    refused = dbmate_status != 0
    failed = check_status == 3
    said = "dbmate %s (%s), check status %d" % (
        "refused" if refused else "took it", dbmate_err.splitlines()[-1] if refused and dbmate_err
        else "exit %d" % dbmate_status, check_status)
    findings = [line.strip() for line in out.splitlines() if line.startswith("- ")]
    said += "; " + ("; ".join(findings) if findings else "no findings") + " [" + words + "]"
    if refused:
        return failed, said
    return failed == (name in STRICTER), said


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the built migration-plan-verify")
    parser.add_argument("--cache", required=True, help="where dbmate is installed from npm")
    parser.add_argument("--dbmate", help="a dbmate binary to use instead of installing one")
    args = parser.parse_args()
    dbmate = args.dbmate or install(os.path.abspath(args.cache))
    disagree = 0
    with tempfile.TemporaryDirectory(prefix="dbmate-differential-") as scratch:
        for index, case in enumerate(CASES):
            try:
                agree, said = run_case(dbmate, os.path.abspath(args.binary), scratch, index, case)
            except (OSError, subprocess.TimeoutExpired) as e:
                agree, said = False, "could not run: %s" % e
            print("%s %s: %s" % ("agree" if agree else "DISAGREE", case[0], said))
            disagree += 0 if agree else 1
    print("dbmate %s differential: %d cases, %d agree, %d disagree"
          % (DBMATE_VERSION, len(CASES), len(CASES) - disagree, disagree))
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
