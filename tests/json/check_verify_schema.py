#!/usr/bin/env python3
"""Checks the JSON report of the built migration-plan-verify against real
directories and baselines.

Usage: check_verify_schema.py --binary PATH --plan-binary PATH
                              [--style posix|windows] [--emulator CMD]

For each case, makes a migration directory, has the built migration-plan
write its baseline (-format json), changes the directory, runs
migration-plan-verify -format json, parses what it printed with the json
module, validates it against docs/verify.schema.json, checks the exit
status against "drift", and compares the findings with the changes made.
Needs the jsonschema module (Debian: python3-jsonschema); without it the
check fails rather than passing unchecked.
"""

import argparse
import hashlib
import json
import os
import shlex
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print(f"verify_schema: FAILED: the jsonschema module is missing for {sys.executable}; "
          "install python3-jsonschema (or pip install jsonschema) for this interpreter",
          file=sys.stderr)
    sys.exit(1)

import check_schema  # noqa: E402  (beside this file)

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           os.pardir, os.pardir, "docs", "verify.schema.json")

TOP_KEYS = ["baseline", "migrations_dir", "drift", "findings"]
FINDING_KEYS = ["kind", "version", "name", "number", "with", "checksum", "baseline_checksum"]


def sha(data):
    return hashlib.sha256(data).hexdigest()


SHIPPED = {
    "0001_init.up.sql": b"create table a (id int);\n",
    "0001_init.down.sql": b"drop table a;\n",
    "0002_users.up.sql": b"create table users (id int);\r\n",
    "0003_roles.up.sql": b"create table roles (id int);\n",
    "0003_roles.down.sql": b"",
    "README.md": b"not a migration\n",
}


def cases():
    """Each case: a name, the directory as it shipped, the changes made
    after (name to bytes, None to delete) and the findings expected, as
    (kind, version, checksum now or None, checksum then or None)."""
    s = SHIPPED
    edited = b"create table users (id bigint);\n"
    return [
        ("no change", s, {}, []),
        ("each failing kind", s,
         {"0001_init.up.sql": edited, "0002_users.up.sql": None, "0002_a&b.up.sql": b"x",
          "0003_roles.down.sql": None},
         [("changed", "0001_init", sha(edited), sha(s["0001_init.up.sql"])),
          ("inserted", "0002_a&b", sha(b"x"), None),
          ("removed", "0002_users", None, sha(s["0002_users.up.sql"])),
          ("rollback-removed", "0003_roles", None, None)]),
        ("only kinds that do not fail", s,
         {"0002_users.down.sql": b"drop table users;\n", "0004_caf\u00e9.up.sql": b"y"},
         [("rollback-added", "0002_users", None, None),
          ("added", "0004_caf\u00e9", sha(b"y"), None)]),
        ("line endings, a misnamed script and an orphaned rollback", s,
         {"0002_users.up.sql": b"create table users (id int);\n", "0001.UP.SQL": b"x",
          "0007_gone.down.sql": b""},
         [("line-endings", "0002_users", sha(b"create table users (id int);\n"),
           sha(s["0002_users.up.sql"])),
          ("misnamed", "0001.UP.SQL", None, None),
          ("orphan-rollback", "0007_gone.down.sql", None, None)]),
    ]


def write_files(directory, files):
    for name, data in files.items():
        path = os.path.join(directory, name)
        if data is None:
            os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(data)


def check_case(verify, plan, validator, root, name, shipped, changes, want):
    work = os.path.join(root, name.replace(" ", "_"))
    os.makedirs(os.path.join(work, "db"))
    write_files(os.path.join(work, "db"), shipped)
    with open(os.path.join(work, "plan.json"), "wb") as f:
        proc = subprocess.run(plan + ["-dir", "db", "-format", "json"], cwd=work, stdout=f,
                              stderr=subprocess.PIPE, timeout=120)
    if proc.returncode != 0:
        return [f"migration-plan exited {proc.returncode}: {proc.stderr!r}"]
    write_files(os.path.join(work, "db"), changes)

    proc = subprocess.run(verify + ["-baseline", "plan.json", "-format", "json"], cwd=work,
                          capture_output=True, timeout=120)
    problems, doc = check_schema.document_problems(proc.stdout)
    if proc.stderr:
        problems.append(f"stderr {proc.stderr!r}")
    if doc is None:
        return problems
    problems += check_schema.schema_problems(validator, doc)
    if list(doc) != TOP_KEYS:
        problems.append(f"members out of order: {list(doc)}")
    findings = doc.get("findings", [])
    for finding in findings:
        if isinstance(finding, dict) and list(finding) != [k for k in FINDING_KEYS if k in finding]:
            problems.append(f"finding members out of order: {list(finding)}")

    drift = any(kind in ("changed", "removed", "inserted", "rollback-removed")
                for kind, *_ in want)
    if proc.returncode != (3 if drift else 0):
        problems.append(f"exit status {proc.returncode} with drift {drift}")
    got = [(f.get("kind"), f.get("version", f.get("name")), f.get("checksum"),
            f.get("baseline_checksum"))
           for f in findings if isinstance(f, dict)]
    if got != want or doc.get("drift") != drift or doc.get("baseline") != "plan.json" \
            or doc.get("migrations_dir") != "db":
        problems.append(f"findings differ:\n  got  {doc!r}\n  want {want!r}")
    return problems


def command(emulator, binary):
    return emulator + [os.path.abspath(binary)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--plan-binary", required=True)
    parser.add_argument("--style", choices=["posix", "windows"], default="posix")
    parser.add_argument("--emulator", default="")
    opts = parser.parse_args()
    # CMake hands the emulator over as a list, joined by semicolons.
    emulator = ([a for a in opts.emulator.split(";") if a] if ";" in opts.emulator
                else shlex.split(opts.emulator))
    verify = command(emulator, opts.binary)
    plan = command(emulator, opts.plan_binary)

    with open(SCHEMA_PATH, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="mp-verify-json-") as root:
        for name, shipped, changes, want in cases():
            problems = check_case(verify, plan, validator, root, name, shipped, changes, want)
            if problems:
                failed += 1
                print(f"FAIL {name}")
                for p in problems:
                    print(f"  {p}")
            else:
                passed += 1
                print(f"ok   {name}")
    print(f"verify_schema: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
