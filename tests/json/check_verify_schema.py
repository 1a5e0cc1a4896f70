#!/usr/bin/env python3
"""Checks the JSON report of the built migration-plan-verify against real
directories and baselines.

Usage: check_verify_schema.py --binary PATH --plan-binary PATH
                              [--style posix|windows] [--emulator CMD]

For each case, makes a migration directory, has the built migration-plan
write its baseline (-format json), changes the directory, runs
migration-plan-verify -format json on the end-to-end loop of
tests/e2e/harness.py, parses what it printed with the json module,
validates it against docs/verify.schema.json, checks the exit status
against "drift", and compares the findings with the changes made. Needs the
jsonschema module (Debian: python3-jsonschema); without it the check fails
rather than passing unchecked.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import harness  # noqa: E402
from harness import document_problems, schema_problems, sha  # noqa: E402

TOP_KEYS = ["baseline", "migrations_dir", "drift", "findings"]
FINDING_KEYS = ["kind", "version", "name", "number", "with", "checksum", "baseline_checksum"]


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


def drifted(want):
    return any(kind in ("changed", "removed", "inserted", "rollback-removed") for kind, *_ in want)


def baseline_then(changes):
    """The setup of a case: migration-plan writes plan.json of db, then db
    takes the changes."""
    def setup(host, root):
        problems = host.write_plan(root, "db", "plan.json")
        if not problems:
            write_files(os.path.join(root, "db"), changes)
        return problems
    return setup


def report_check(validator, want):
    """The check of the report for the findings want."""
    drift = drifted(want)

    def check(host, out):
        problems, doc = document_problems(out)
        if doc is None:
            return problems
        problems += schema_problems(validator, doc)
        if list(doc) != TOP_KEYS:
            problems.append(f"members out of order: {list(doc)}")
        findings = doc.get("findings", [])
        for finding in findings:
            if isinstance(finding, dict) and list(finding) != [k for k in FINDING_KEYS if k in finding]:
                problems.append(f"finding members out of order: {list(finding)}")
        got = [(f.get("kind"), f.get("version", f.get("name")), f.get("checksum"),
                f.get("baseline_checksum"))
               for f in findings if isinstance(f, dict)]
        if got != want or doc.get("drift") != drift or doc.get("baseline") != "plan.json" \
                or doc.get("migrations_dir") != "db":
            problems.append(f"findings differ:\n  got  {doc!r}\n  want {want!r}")
        return problems

    return check


def main():
    validator = harness.schema_validator("verify_schema", "verify.schema.json")
    table = [dict(name=name, files={f"db/{n}": v for n, v in shipped.items()},
                  setup=baseline_then(changes), args=["-baseline", "plan.json", "-format", "json"],
                  stdout_check=report_check(validator, want), stderr="",
                  status=3 if drifted(want) else 0, timeout=120)
             for name, shipped, changes, want in cases()]
    return harness.main(table, "verify_schema", plan_binary=True, style="posix", pattern=False)


if __name__ == "__main__":
    sys.exit(main())
