#!/usr/bin/env python3
"""The examples of README.md and of the manual pages, run: each block that
shows a session (`$ COMMAND`, its output, and when it goes on with
`$ echo $?` the status)
is run by the built commands on a fixture made to match what the text
describes, and must print what the block shows, standard output then
standard error. A checksum the text leaves out (`<64 hex digits ...>`, or
shortened as `8f1a...07c2`) stands for any 64 hexadecimal digits. A block
without a fixture here fails, so that a new example gets one.

Usage: doc_examples.py --binary PATH --plan-binary PATH [--emulator TEXT]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import arguments, parse_emulator, show_failure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = ["README.md", "docs/migration-plan.1", "docs/migration-plan-verify.1"]
PLAN = "db/migrations.plan.json"


def scripts(*names, d="db/migrations"):
    """Files of d: NAME.up.sql for each name, NAME.down.sql for NAME+down,
    and a name with a suffix of its own as it is."""
    files = {}
    for name in names:
        if name.endswith("+down"):
            name = name[:-5]
            files[f"{d}/{name}.down.sql"] = f"-- undo {name}\n"
        if name.endswith(".sql"):
            files[f"{d}/{name}"] = ""
        else:
            files[f"{d}/{name}.up.sql"] = f"-- {name}\n"
    return files


SHIPPED = scripts("0001_init", "0002_users")
EDITED = {"db/migrations/0002_users.up.sql": "-- 0002_users, edited\n"}
NUMBERED = scripts("0004_index+down", "0005_add_orders+down")
OWN_RULES = scripts("0001_init+down", "0008_old_name.down.sql", "0021_add_index_up.sql")

FLYWAY_DIR = "src/main/resources/db/migration"
FLYWAY_THEN = {f"{FLYWAY_DIR}/V1__init.sql": "create table users (id int);\n",
               f"{FLYWAY_DIR}/sub/V1_1__email.sql": "alter table users add email text;\n",
               f"{FLYWAY_DIR}/R__views.sql": "create view v as select 1;\n"}
FLYWAY_NOW = dict(FLYWAY_THEN, **{
    f"{FLYWAY_DIR}/sub/V1_1__email.sql": "alter table users add email varchar(200);\n",
    f"{FLYWAY_DIR}/R__views.sql": "create view v as select 2;\n",
    f"{FLYWAY_DIR}/V1.0__index.sql": "create index i on users (id);\n",
    f"{FLYWAY_DIR}/V5_one.sql": "select 1;\n"})

# (document, command) -> (files the baseline PLAN is made of, or None for
# no baseline; files of the directory now[; the command that prints the
# baseline, and where it goes]). None for both: run in the checkout itself.
FIXTURES = {
    ("README.md", "migration-plan -dir examples/migrations -require-rollback"): None,
    ("README.md", f"migration-plan-verify -baseline {PLAN} -order numeric -require-rollback"):
        (NUMBERED, dict(NUMBERED, **scripts("0005_add_users+down"))),
    ("README.md", "migration-plan-verify -dir db/migrations"): (None, OWN_RULES),
    ("README.md", f"migration-plan-verify -baseline {PLAN}"):
        (SHIPPED, dict(SHIPPED, **EDITED, **scripts("0004_orders"))),
    ("README.md", "migration-plan-verify -baseline db.plan.json"):
        (FLYWAY_THEN, FLYWAY_NOW, ["migration-plan-verify", "-layout", "flyway", "-print-baseline"],
         "db.plan.json"),
    ("docs/migration-plan.1", "migration-plan -dir db"):
        (None, scripts("0001_init+down", "0002_users", d="db")),
    ("docs/migration-plan-verify.1", f"migration-plan-verify -baseline {PLAN}"):
        (SHIPPED, dict(SHIPPED, **EDITED)),
    ("docs/migration-plan-verify.1",
     f"migration-plan-verify -baseline {PLAN} -order numeric -require-rollback"):
        (NUMBERED, dict(NUMBERED, **scripts("0005_add_users"))),
    ("docs/migration-plan-verify.1", "migration-plan-verify -dir db/migrations -order numeric"):
        (None, OWN_RULES),
}


def troff_text(line):
    return line.replace("\\-", "-").replace("\\(dq", '"').replace("\\e", "\\")


def sessions(doc):
    """(command, output lines, status or None) of each session of doc."""
    with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, block = [], None
    manual = doc.endswith(".1")
    for line in lines:
        start, end = (".EX", ".EE") if manual else ("```", "```")
        if block is None:
            if line.strip() == start or (not manual and line.startswith("```") and
                                         line[3:].strip() in ("", "sh", "console")):
                block = []
            continue
        if line.strip() == end:
            blocks.append(block)
            block = None
            continue
        block.append(troff_text(line) if manual else line)
    found = []
    for block in blocks:
        if not block or not block[0].startswith("$ "):
            continue
        i = 0
        while i < len(block):
            assert block[i].startswith("$ ") and block[i] != "$ echo $?", (doc, block[i])
            command, output = block[i][2:], []
            i += 1
            while i < len(block) and not block[i].startswith("$ "):
                output.append(block[i])
                i += 1
            status = None
            if i + 1 < len(block) and block[i] == "$ echo $?":
                status = int(block[i + 1])
                i += 2
            found.append((command, output, status))
    return found


def pattern_of(lines):
    """A regular expression for the shown output lines."""
    text = "".join(line + "\n" for line in lines)
    parts = re.split(r"(<64 hex digits[^>]*>|[0-9a-f]{4}\.\.\.[0-9a-f]{4})", text)
    return "".join("[0-9a-f]{64}" if i % 2 else re.escape(p) for i, p in enumerate(parts))


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", newline="") as f:
            f.write(text)


def run_example(opts, doc, command, output, status, scratch):
    key = (doc, command)
    if key not in FIXTURES:
        return [f"no fixture for this example of {doc}: {command!r}"]
    emulator = parse_emulator(opts.emulator)
    binaries = {"migration-plan": os.path.abspath(opts.plan_binary),
                "migration-plan-verify": os.path.abspath(opts.binary)}
    fixture = FIXTURES[key]
    cwd = ROOT
    if fixture is not None:
        cwd = tempfile.mkdtemp(dir=scratch)
        then, now = fixture[:2]
        make = ["migration-plan", "-dir", "db/migrations", "-format", "json"]
        plan = PLAN
        if len(fixture) > 2:
            make, plan = fixture[2], fixture[3]
        if then is not None:
            write(cwd, then)
            with open(os.path.join(cwd, plan), "wb") as f:
                subprocess.run(emulator + [binaries[make[0]]] + make[1:], cwd=cwd, stdout=f,
                               check=True, timeout=120)
            for path in then:
                os.remove(os.path.join(cwd, path))
        write(cwd, now)
    args = shlex.split(command)
    proc = subprocess.run(emulator + [binaries[args[0]]] + args[1:], cwd=cwd, capture_output=True,
                          timeout=120)
    got = (proc.stdout + proc.stderr).decode("utf-8", "replace")
    problems = []
    if not re.fullmatch(pattern_of(output), got):
        problems.append("output\n" + got + "want\n" + "\n".join(output))
    if status is not None and proc.returncode != status:
        problems.append(f"status {proc.returncode}, want {status}")
    return problems


def main():
    opts, _ = arguments(plan_binary=True, style=None, pattern=False).parse_known_args()
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="mp-docs-") as scratch:
        for doc in DOCS:
            for command, output, status in sessions(doc):
                problems = run_example(opts, doc, command, output, status, scratch)
                if problems:
                    failed += 1
                    show_failure(f"{doc}: $ {command}", problems)
                else:
                    passed += 1
    if passed + failed < len(FIXTURES):
        failed += 1
        show_failure("the fixtures", [f"{len(FIXTURES)} fixtures, {passed + failed} examples found"])
    print(f"doc_examples: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
