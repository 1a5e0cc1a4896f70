#!/usr/bin/env python3
"""Checks the JSON report of the built binary against its schema.

Usage: check_schema.py --binary PATH --style posix|windows [--emulator CMD] [-k TEXT]

First a table of documents the program can never print, each of which the
schema (or, for what the schema language cannot say, this script's own
check) must refuse, beside a few it can print, which both must accept. Then
a few small migration directories, run by the end-to-end loop of
tests/e2e/harness.py with -format json and judged by a check that parses
the document, validates it against docs/plan.schema.json and compares every
value with the plan harness.plan_of makes of the directory (versions,
paths, SHA-256 checksums, rollback flags). Needs the jsonschema module (Debian: the
python3-jsonschema package); without it the check fails rather than
passing unchecked.
"""

import copy
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import harness  # noqa: E402
from harness import DIR, document_problems, plan_document, plan_of, schema_problems  # noqa: E402

TOP_KEYS = ["generated_at", "migrations_dir", "migration_count", "rollback_ready",
            "missing_rollbacks", "migration_sequence"]
ENTRY_KEYS = ["version", "up_file", "down_file", "checksum", "rollback_available"]


# Each directory: a name, the directory to make, its files (name to bytes;
# DIR makes a directory), and the style it is for (None: both). Windows
# cannot hold < > " or control characters in a file name, so its odd names
# are milder.
DIRECTORIES = [
    ("every rollback present", "all", {
        "0001_init.up.sql": b"create table a (id int);\n",
        "0001_init.down.sql": b"drop table a;\n",
        "0002_users.up.sql": b"create table users (id int);\r\n",
        "0002_users.down.sql": b"drop table users;\n",
        "README.md": b"not a migration\n",
        "0003_skipped.up.sql": DIR,
    }, None),
    ("rollbacks missing", "missing", {
        "0001_init.up.sql": b"create table a (id int);\n",
        "0001_init.down.sql": b"drop table a;\n",
        "0002_users.up.sql": b"",
        "0003_roles.up.sql": bytes(range(256)),
    }, None),
    ("odd names", "odd <&> \"dir\"\t\u00e9", {
        "a<b>&c.up.sql": b"select '<&>';\r\n",
        "quote\"s.up.sql": b"select '\"';\n",
        "quote\"s.down.sql": b"",
        "tab\there.up.sql": b"\t\n",
        "caf\u00e9.up.sql": "-- caf\u00e9\n".encode(),
        "caf\u00e9.down.sql": b"drop table cafe;\n",
        "back\\slash.up.sql": b"\\\n",
    }, "posix"),
    ("odd names", "odd & dir \u00e9", {
        "a&b.up.sql": b"select '&';\r\n",
        "it's.up.sql": b"select 1;\n",
        "it's.down.sql": b"",
        "caf\u00e9.up.sql": "-- caf\u00e9\n".encode(),
        "caf\u00e9.down.sql": b"drop table cafe;\n",
    }, "windows"),
    # Names that are not UTF-8 lose their odd bytes in the document: all
    # three versions read U+FFFD, and two of them are missing, so the
    # program prints the same version twice in missing_rollbacks.
    ("names that are not UTF-8", "lossy", {
        "\udcfe.up.sql": b"1\n",
        "\udcff.up.sql": b"2\n",
        "\ufffd.up.sql": b"3\n",
        "\ufffd.down.sql": b"",
    }, "posix"),
]


def invariant_problems(doc):
    """What the schema language cannot say about a document."""
    problems = []
    sequence = doc.get("migration_sequence", [])
    if doc.get("migration_count") != len(sequence):
        problems.append(f"migration_count {doc.get('migration_count')} "
                        f"for {len(sequence)} entries")
    missing = [e.get("version") for e in sequence if e.get("rollback_available") is False]
    if doc.get("missing_rollbacks", []) != missing:
        problems.append(f"missing_rollbacks {doc.get('missing_rollbacks')} where the "
                        f"entries without a rollback are {missing}, in this order")
    return problems


def entry(version, rollback):
    """A forward script of db, empty, with its rollback or without."""
    return (version, f"db/{version}.up.sql", f"db/{version}.down.sql" if rollback else None, b"")


def document(*entries):
    """A document as the program prints it for these entries."""
    return plan_document("db", entries)


READY = document(entry("0001_init", True), entry("0002_users", True))
NOT_READY = document(entry("0001_init", True), entry("0002_users", False),
                     entry("0003_roles", False))


def changed(doc, **members):
    """A copy of doc with members set, or dropped where the value is None;
    entry_<index>_<key> names a member of an entry."""
    doc = copy.deepcopy(doc)
    for key, value in members.items():
        target = doc
        if key.startswith("entry_"):
            _, index, key = key.split("_", 2)
            target = doc["migration_sequence"][int(index)]
        if value is None:
            del target[key]
        else:
            target[key] = value
    return doc


# Documents the program can print, beside the refused ones below.
ACCEPTED = [
    ("every rollback present", READY),
    ("rollbacks missing", NOT_READY),
    # Two names that differ only in bytes that are not UTF-8.
    ("a version twice, both U+FFFD",
     document(entry("\ufffd", False), entry("\ufffd", False))),
]

# Documents the program can never print, and the rule that refuses each: a
# rule of the schema, by its path there, or "own check" for what only
# invariant_problems can see. A refusal by any other rule fails the row, so
# a slip in a row cannot pass for a refusal.
REFUSED = [
    ("rollback_ready true beside an entry without its rollback",
     changed(READY, entry_1_down_file=None, entry_1_rollback_available=False),
     "then/properties/migration_sequence/items/properties/rollback_available/const"),
    ("rollback_ready false while every entry has its rollback",
     changed(READY, rollback_ready=False, missing_rollbacks=["0002_users"]),
     "else/properties/migration_sequence/contains"),
    ("rollback_ready false without missing_rollbacks",
     changed(NOT_READY, missing_rollbacks=None),
     "else/required"),
    ("missing_rollbacks beside rollback_ready true",
     changed(READY, missing_rollbacks=["0002_users"]),
     "then/not"),
    ("missing_rollbacks empty",
     changed(NOT_READY, missing_rollbacks=[]),
     "properties/missing_rollbacks/minItems"),
    ("missing_rollbacks with a version twice",
     changed(NOT_READY, missing_rollbacks=["0002_users", "0002_users"]),
     "properties/missing_rollbacks/then/uniqueItems"),
    ("down_file on an entry without its rollback",
     changed(NOT_READY, entry_1_down_file="db/0002_users.down.sql"),
     "properties/migration_sequence/items/else/not"),
    ("no down_file on an entry with its rollback",
     changed(NOT_READY, entry_0_down_file=None),
     "properties/migration_sequence/items/then/required"),
    ("migration_count not the number of entries",
     changed(NOT_READY, migration_count=2),
     "own check"),
    ("missing_rollbacks out of plan order",
     changed(NOT_READY, missing_rollbacks=["0003_roles", "0002_users"]),
     "own check"),
    ("missing_rollbacks naming an entry that has its rollback",
     changed(NOT_READY, missing_rollbacks=["0001_init", "0003_roles"]),
     "own check"),
]


def check_documents(validator):
    """The ACCEPTED and REFUSED tables; returns (passed, failed)."""
    passed = failed = 0
    for name, doc in ACCEPTED:
        problems = schema_problems(validator, doc) + invariant_problems(doc)
        passed, failed = report(f"accepted: {name}", problems, passed, failed)
    for name, doc, rule in REFUSED:
        if rule == "own check":
            # The schema cannot see these; it must not be what refuses them.
            problems = schema_problems(validator, doc)
            if not invariant_problems(doc):
                problems.append("the own check accepted it")
        else:
            # Releases of jsonschema differ on whether a path names the $ref
            # it went through; compare without it.
            rules = {"/".join(str(p) for p in e.schema_path if p != "$ref")
                     for e in validator.iter_errors(doc)}
            problems = [] if rules == {rule} else [
                f"refused by {sorted(rules) or 'no rule'}, not by {rule} alone"]
        passed, failed = report(f"refused: {name}", problems, passed, failed)
    return passed, failed


def report(name, problems, passed, failed):
    if problems:
        print(f"FAIL {name}")
        for p in problems:
            print(f"  {p}")
        return passed, failed + 1
    print(f"ok   {name}")
    return passed + 1, failed


def document_check(validator, dir_name, files):
    """The check of the end-to-end loop for the JSON report of dir_name, of
    the fixture files: returns the problems found in the document the
    binary printed."""

    def check(host, out):
        problems, doc = document_problems(out)
        if doc is None:
            return problems

        problems += schema_problems(validator, doc) + invariant_problems(doc)

        # Members in their fixed order, whichever are present.
        keys = list(doc)
        if keys != [k for k in TOP_KEYS if k in doc]:
            problems.append(f"members out of order: {keys}")
        for entry in doc.get("migration_sequence", []):
            if isinstance(entry, dict) and list(entry) != [k for k in ENTRY_KEYS if k in entry]:
                problems.append(f"entry members out of order: {list(entry)}")

        got = {k: v for k, v in doc.items() if k != "generated_at"}
        want = plan_of(files, dir_name, host.sep)
        del want["generated_at"]
        if got != want:
            problems.append("values differ from the directory:\n  got  "
                            + json.dumps(got, ensure_ascii=False)
                            + "\n  want " + json.dumps(want, ensure_ascii=False))
        return problems

    return check


def main():
    validator = harness.schema_validator("json_schema", "plan.schema.json")

    passed, failed = check_documents(validator)
    print(f"json_schema documents: {passed} passed, {failed} failed")
    cases = []
    for name, dir_name, files, only in DIRECTORIES:
        fixture = {f"{dir_name}/{n}": v for n, v in files.items()}
        cases.append(dict(name=name, files=fixture, args=["-dir", dir_name, "-format", "json"],
                          stdout_check=document_check(validator, dir_name, fixture), stderr="",
                          status=0, only=only))
    status = harness.main(cases, "json_schema")
    return 1 if failed or status else 0


if __name__ == "__main__":
    sys.exit(main())
