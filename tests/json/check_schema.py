#!/usr/bin/env python3
"""Checks the JSON report of the built binary against real directories.

Usage: check_schema.py --binary PATH [--style posix|windows] [--emulator CMD]

For each of a few small migration directories made here, runs the binary
with -format json, parses what it printed with the json module, compares
every value with what the directory holds (versions, paths, SHA-256
checksums, rollback flags) and validates the document against
docs/plan.schema.json. Needs the jsonschema module (Debian: the
python3-jsonschema package); without it the check fails rather than
passing unchecked.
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
    print(f"json_schema: FAILED: the jsonschema module is missing for {sys.executable}; "
          "install python3-jsonschema (or pip install jsonschema) for this interpreter",
          file=sys.stderr)
    sys.exit(1)

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           os.pardir, os.pardir, "docs", "plan.schema.json")

TOP_KEYS = ["generated_at", "migrations_dir", "migration_count", "rollback_ready",
            "missing_rollbacks", "migration_sequence"]
ENTRY_KEYS = ["version", "up_file", "down_file", "checksum", "rollback_available"]


def cases(style):
    """Each case: a name, the directory to make, and its files (name to bytes).

    A name ending in "/" is made as a directory. Windows cannot hold
    < > " or control characters in a file name, so its odd names are milder.
    """
    if style == "windows":
        odd_dir = "odd & dir \u00e9"
        odd_files = {
            "a&b.up.sql": b"select '&';\r\n",
            "it's.up.sql": b"select 1;\n",
            "it's.down.sql": b"",
            "caf\u00e9.up.sql": "-- caf\u00e9\n".encode(),
            "caf\u00e9.down.sql": b"drop table cafe;\n",
        }
    else:
        odd_dir = "odd <&> \"dir\"\t\u00e9"
        odd_files = {
            "a<b>&c.up.sql": b"select '<&>';\r\n",
            "quote\"s.up.sql": b"select '\"';\n",
            "quote\"s.down.sql": b"",
            "tab\there.up.sql": b"\t\n",
            "caf\u00e9.up.sql": "-- caf\u00e9\n".encode(),
            "caf\u00e9.down.sql": b"drop table cafe;\n",
            "back\\slash.up.sql": b"\\\n",
        }
    return [
        ("every rollback present", "all", {
            "0001_init.up.sql": b"create table a (id int);\n",
            "0001_init.down.sql": b"drop table a;\n",
            "0002_users.up.sql": b"create table users (id int);\r\n",
            "0002_users.down.sql": b"drop table users;\n",
            "README.md": b"not a migration\n",
            "0003_skipped.up.sql/": None,
        }),
        ("rollbacks missing", "missing", {
            "0001_init.up.sql": b"create table a (id int);\n",
            "0001_init.down.sql": b"drop table a;\n",
            "0002_users.up.sql": b"",
            "0003_roles.up.sql": bytes(range(256)),
        }),
        ("odd names", odd_dir, odd_files),
    ]


def make_directory(root, dir_name, files):
    path = os.path.join(root, dir_name)
    os.mkdir(path)
    for name, contents in files.items():
        if name.endswith("/"):
            os.mkdir(os.path.join(path, name[:-1]))
            continue
        with open(os.path.join(path, name), "wb") as f:
            f.write(contents)


def expected_document(dir_name, files, sep):
    """The parsed document the binary should print, without generated_at."""
    ups = sorted((n for n in files if n.endswith(".up.sql")),
                 key=lambda n: n.encode())
    sequence, missing = [], []
    for name in ups:
        version = name[:-len(".up.sql")]
        entry = {"version": version, "up_file": dir_name + sep + name}
        down = version + ".down.sql"
        if down in files:
            entry["down_file"] = dir_name + sep + down
        else:
            missing.append(version)
        entry["checksum"] = hashlib.sha256(files[name]).hexdigest()
        entry["rollback_available"] = down in files
        sequence.append(entry)
    doc = {"migrations_dir": dir_name, "migration_count": len(sequence),
           "rollback_ready": not missing}
    if missing:
        doc["missing_rollbacks"] = missing
    doc["migration_sequence"] = sequence
    return doc


def check_case(command, validator, root, name, dir_name, files, sep):
    """Returns a list of problems; empty when the case passed."""
    make_directory(root, dir_name, files)
    proc = subprocess.run(command + ["-dir", dir_name, "-format", "json"], cwd=root,
                          capture_output=True, timeout=120)
    if proc.returncode != 0:
        return [f"exit status {proc.returncode}, stderr {proc.stderr!r}"]
    out = proc.stdout
    problems = []
    if not out.endswith(b"\n}\n") or out.endswith(b"\n\n"):
        problems.append(f"document does not end in one line feed after '}}': {out[-20:]!r}")
    for raw in (b"\r", b"<", b">", b"&"):
        if raw in out:
            problems.append(f"raw {raw!r} in the document")
    try:
        doc = json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return problems + [f"not a JSON document: {e}"]

    for error in validator.iter_errors(doc):
        path = "/".join(str(p) for p in error.absolute_path)
        rule = "/".join(str(p) for p in error.schema_path)
        message = error.message if len(error.message) <= 200 else error.message[:200] + "..."
        problems.append(f"schema: at /{path} (rule {rule}): {message}")

    # Members in their fixed order, whichever are present.
    keys = list(doc)
    if keys != [k for k in TOP_KEYS if k in doc]:
        problems.append(f"members out of order: {keys}")
    for entry in doc.get("migration_sequence", []):
        if isinstance(entry, dict) and list(entry) != [k for k in ENTRY_KEYS if k in entry]:
            problems.append(f"entry members out of order: {list(entry)}")

    got = {k: v for k, v in doc.items() if k != "generated_at"}
    want = expected_document(dir_name, files, sep)
    if got != want:
        problems.append("values differ from the directory:\n  got  "
                        + json.dumps(got, ensure_ascii=False)
                        + "\n  want " + json.dumps(want, ensure_ascii=False))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--style", choices=["posix", "windows"], default="posix")
    parser.add_argument("--emulator", default="")
    opts = parser.parse_args()
    # CMake hands the emulator over as a list, joined by semicolons.
    emulator = ([a for a in opts.emulator.split(";") if a] if ";" in opts.emulator
                else shlex.split(opts.emulator))
    command = emulator + [os.path.abspath(opts.binary)]
    sep = "\\" if opts.style == "windows" else "/"

    with open(SCHEMA_PATH, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="mp-json-") as root:
        for name, dir_name, files in cases(opts.style):
            problems = check_case(command, validator, root, name, dir_name, files, sep)
            if problems:
                failed += 1
                print(f"FAIL {name}")
                for p in problems:
                    print(f"  {p}")
            else:
                passed += 1
                print(f"ok   {name}")
    print(f"json_schema: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
