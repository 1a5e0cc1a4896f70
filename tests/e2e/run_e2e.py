#!/usr/bin/env python3
"""End-to-end table: runs the built migration-plan on small fixture
directories and compares its exact standard output, standard error and exit
status.

The same table serves the Linux and the Windows build. Expectations are
written with placeholders that follow each host's rules:
  {/}           the host's path separator
  {j/}          the same inside a JSON string ("\\" for a backslash)
  {time}        an RFC 3339 UTC timestamp as the JSON report writes it
  {sha:PATH}    the SHA-256 of the fixture file PATH (given with "/")
  {prog}        the program name the usage text shows
  {desc:NAME}   the host's description of a failure: exact on POSIX (NAME is
                the errno symbol), any one line under Windows, whose wording
                differs between wine and Windows
  {usage}       the whole usage text

Usage: run_e2e.py --binary PATH --style posix|windows [--emulator CMD]
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

DIR = "<dir>"  # a fixture entry that is a directory


def link(target):
    return ("<link>", target)


DESCRIPTIONS = {
    "ENOENT": "no such file or directory",
    "ENOTDIR": "not a directory",
    "EACCES": "permission denied",
    "EISDIR": "is a directory",
    "ENOSPC": "no space left on device",
    "EPIPE": "broken pipe",
    "EBADF": "bad file descriptor",
}

USAGE = (
    "Usage of {prog}:\n"
    "  -dir string\n"
    "    \tdirectory containing .up.sql and .down.sql migration files (default \"migrations\")\n"
    "  -format string\n"
    "    \toutput format: text or json (default \"text\")\n"
    "  -require-rollback\n"
    "    \texit non-zero when any migration is missing a matching .down.sql rollback file\n"
)

# The worked example: one rollback present, one missing.
EXAMPLE = {
    "db/0001_init.up.sql": "create table init (id int);\n",
    "db/0001_init.down.sql": "drop table init;\n",
    "db/0002_users.up.sql": "create table users (id int);\n",
}
EXAMPLE_TEXT = (
    "Migration directory: db\n"
    "Migration count: 2\n"
    "Rollback ready: false\n"
    "- 0001_init checksum={sha:db/0001_init.up.sql} up=db{/}0001_init.up.sql"
    " rollback=db{/}0001_init.down.sql\n"
    "- 0002_users checksum={sha:db/0002_users.up.sql} up=db{/}0002_users.up.sql rollback=missing\n"
)
READY = {
    "db/0001_init.up.sql": "create table init (id int);\n",
    "db/0001_init.down.sql": "drop table init;\n",
}
READY_TEXT = (
    "Migration directory: db\n"
    "Migration count: 1\n"
    "Rollback ready: true\n"
    "- 0001_init checksum={sha:db/0001_init.up.sql} up=db{/}0001_init.up.sql"
    " rollback=db{/}0001_init.down.sql\n"
)
GATE = "missing rollback files for: [0002_users]\n"
EXAMPLE_JSON = (
    "{\n"
    '  "generated_at": "{time}",\n'
    '  "migrations_dir": "db",\n'
    '  "migration_count": 2,\n'
    '  "rollback_ready": false,\n'
    '  "missing_rollbacks": [\n'
    '    "0002_users"\n'
    "  ],\n"
    '  "migration_sequence": [\n'
    "    {\n"
    '      "version": "0001_init",\n'
    '      "up_file": "db{j/}0001_init.up.sql",\n'
    '      "down_file": "db{j/}0001_init.down.sql",\n'
    '      "checksum": "{sha:db/0001_init.up.sql}",\n'
    '      "rollback_available": true\n'
    "    },\n"
    "    {\n"
    '      "version": "0002_users",\n'
    '      "up_file": "db{j/}0002_users.up.sql",\n'
    '      "checksum": "{sha:db/0002_users.up.sql}",\n'
    '      "rollback_available": false\n'
    "    }\n"
    "  ]\n"
    "}\n"
)

NO_DB = "migration plan error: read migrations directory {d}: open {d}: {{desc:ENOENT}}\n"
ORDERED = ["10_a", "2_b", "1", "1-a", "1_a", "B", "a"]

# Each case: name, files, args, and the expected stdout, stderr and status.
# Optional: "stdout_mode" (closed, full, broken_pipe), "only" (posix or
# windows), "user" (run as an unprivileged user), "json" (stdout is a JSON
# document compared after its generated_at is checked and blanked),
# "timeout" (seconds a run may take, for cases that used to hang; 600 else).
# run_case lists every key a case may hold.
CASES = [
    # --- the report and the gate ---------------------------------------------------
    dict(name="worked example with the gate", files=EXAMPLE, args=["-dir", "db", "-require-rollback"],
         stdout=EXAMPLE_TEXT, stderr=GATE, status=2),
    dict(name="gate off reports missing and succeeds", files=EXAMPLE, args=["-dir", "db"],
         stdout=EXAMPLE_TEXT, stderr="", status=0),
    dict(name="gate on, every rollback present", files=READY, args=["--dir=db", "--require-rollback"],
         stdout=READY_TEXT, stderr="", status=0),
    dict(name="gate lists every missing version in plan order",
         files={"d/0005_b.up.sql": "b", "d/0002_a.up.sql": "a", "d/0003_c.up.sql": "c",
                "d/0003_c.down.sql": ""},
         args=["-dir=d", "-require-rollback=true"],
         stdout=("Migration directory: d\nMigration count: 3\nRollback ready: false\n"
                 "- 0002_a checksum={sha:d/0002_a.up.sql} up=d{/}0002_a.up.sql rollback=missing\n"
                 "- 0003_c checksum={sha:d/0003_c.up.sql} up=d{/}0003_c.up.sql"
                 " rollback=d{/}0003_c.down.sql\n"
                 "- 0005_b checksum={sha:d/0005_b.up.sql} up=d{/}0005_b.up.sql rollback=missing\n"),
         stderr="missing rollback files for: [0002_a 0005_b]\n", status=2),
    dict(name="later occurrence wins; false then bare flag turns the gate on", files=EXAMPLE,
         args=["-dir", "x", "-dir", "db", "-require-rollback=false", "-require-rollback"],
         stdout=EXAMPLE_TEXT, stderr=GATE, status=2),
    dict(name="gate turned off explicitly", files=EXAMPLE,
         args=["-dir", "db", "-require-rollback", "-require-rollback=F"],
         stdout=EXAMPLE_TEXT, stderr="", status=0),
    dict(name="bool never takes the next argument; positional ends options", files=EXAMPLE,
         args=["-dir", "db", "-require-rollback", "false", "-format", "json"],
         stdout=EXAMPLE_TEXT, stderr=GATE, status=2),
    dict(name="options end at --", files=EXAMPLE, args=["-dir", "db", "--", "-format", "json"],
         stdout=EXAMPLE_TEXT, stderr="", status=0),
    dict(name="a positional argument ends the options at once", files={"migrations/1.up.sql": "x"},
         args=["db", "-format", "json"],
         stdout=("Migration directory: migrations\nMigration count: 1\nRollback ready: false\n"
                 "- 1 checksum={sha:migrations/1.up.sql} up=migrations{/}1.up.sql rollback=missing\n"),
         stderr="", status=0),
    dict(name="lone dash ends the options", files={"migrations/1.up.sql": "x"},
         args=["-", "-dir", "nope"],
         stdout=("Migration directory: migrations\nMigration count: 1\nRollback ready: false\n"
                 "- 1 checksum={sha:migrations/1.up.sql} up=migrations{/}1.up.sql rollback=missing\n"),
         stderr="", status=0),
    dict(name="empty -dir plans migrations and shows the empty text",
         files={"migrations/0001_x.up.sql": ""}, args=["-dir="],
         stdout=("Migration directory: \nMigration count: 1\nRollback ready: false\n"
                 "- 0001_x checksum=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                 " up=migrations{/}0001_x.up.sql rollback=missing\n"),
         stderr="", status=0),
    dict(name="blanks around -dir are trimmed for planning, kept in the report", files=READY,
         args=["-dir", " \tdb \u3000"],
         stdout=READY_TEXT.replace("directory: db", "directory:  \tdb \u3000"), stderr="", status=0),
    dict(name="messy directory text is cleaned in the paths", files=READY,
         args=["-dir", "./db//"], stdout=READY_TEXT.replace("directory: db", "directory: ./db//"),
         stderr="", status=0),
    dict(name="nested directory with a trailing separator",
         files={"db/migrations/0001_init.up.sql": "x"}, args=["-dir", "./db//migrations/"],
         stdout=("Migration directory: ./db//migrations/\nMigration count: 1\nRollback ready: false\n"
                 "- 0001_init checksum={sha:db/migrations/0001_init.up.sql}"
                 " up=db{/}migrations{/}0001_init.up.sql rollback=missing\n"),
         stderr="", status=0),
    dict(name="-dir . gives bare names", files={"0001_a.up.sql": "a", "0001_a.down.sql": "b"},
         args=["-dir", "."],
         stdout=("Migration directory: .\nMigration count: 1\nRollback ready: true\n"
                 "- 0001_a checksum={sha:0001_a.up.sql} up=0001_a.up.sql rollback=0001_a.down.sql\n"),
         stderr="", status=0),
    dict(name="byte-wise order, never numeric",
         files={f"d/{v}.up.sql": v for v in ORDERED},
         args=["-dir", "d"],
         stdout=("Migration directory: d\nMigration count: 7\nRollback ready: false\n" + "".join(
             f"- {v} checksum={{sha:d/{v}.up.sql}} up=d{{/}}{v}.up.sql rollback=missing\n"
             for v in ["1-a", "1", "10_a", "1_a", "2_b", "B", "a"])),
         stderr="", status=0),
    dict(name="empty version, double suffix, directory as rollback, hidden script",
         files={"d/.up.sql": "", "d/.down.sql": "", "d/a.up.sql.up.sql": "a",
                "d/a.up.sql.down.sql": DIR, "d/.hidden.up.sql": "h", "d/9_drop.down.sql": "",
                "d/notes.txt": "", "d/sub.up.sql/x.up.sql": "nested"},
         args=["-dir", "d"],
         stdout=("Migration directory: d\nMigration count: 3\nRollback ready: false\n"
                 "- .hidden checksum={sha:d/.hidden.up.sql} up=d{/}.hidden.up.sql rollback=missing\n"
                 "-  checksum={sha:d/.up.sql} up=d{/}.up.sql rollback=d{/}.down.sql\n"
                 "- a.up.sql checksum={sha:d/a.up.sql.up.sql} up=d{/}a.up.sql.up.sql"
                 " rollback=d{/}a.up.sql.down.sql\n"),
         stderr="", status=0),
    dict(name="two runs print the same text (no time in the text report)", files=EXAMPLE,
         args=["-dir", "db"], stdout=EXAMPLE_TEXT, stderr="", status=0, repeat=2),

    # --- the JSON report ------------------------------------------------------------
    dict(name="JSON report of the worked example, then the gate", files=EXAMPLE,
         args=["-dir", "db", "-format", "json", "-require-rollback"],
         stdout=EXAMPLE_JSON, stderr=GATE, status=2),
    dict(name="JSON report with every rollback present", files=READY,
         args=["-format=json", "-dir=db"],
         stdout=("{\n"
                 '  "generated_at": "{time}",\n'
                 '  "migrations_dir": "db",\n'
                 '  "migration_count": 1,\n'
                 '  "rollback_ready": true,\n'
                 '  "migration_sequence": [\n'
                 "    {\n"
                 '      "version": "0001_init",\n'
                 '      "up_file": "db{j/}0001_init.up.sql",\n'
                 '      "down_file": "db{j/}0001_init.down.sql",\n'
                 '      "checksum": "{sha:db/0001_init.up.sql}",\n'
                 '      "rollback_available": true\n'
                 "    }\n"
                 "  ]\n"
                 "}\n"),
         stderr="", status=0),
    dict(name="JSON report keeps the -dir text and escapes it", files={"<&>/1.up.sql": "1"},
         args=["-format", "json", "-dir", " <&>\t"],
         stdout=("{\n"
                 '  "generated_at": "{time}",\n'
                 '  "migrations_dir": " \\u003c\\u0026\\u003e\\t",\n'
                 '  "migration_count": 1,\n'
                 '  "rollback_ready": false,\n'
                 '  "missing_rollbacks": [\n'
                 '    "1"\n'
                 "  ],\n"
                 '  "migration_sequence": [\n'
                 "    {\n"
                 '      "version": "1",\n'
                 '      "up_file": "\\u003c\\u0026\\u003e/1.up.sql",\n'
                 '      "checksum": "{sha:<&>/1.up.sql}",\n'
                 '      "rollback_available": false\n'
                 "    }\n"
                 "  ]\n"
                 "}\n"),
         stderr="", status=0, only="posix"),
    dict(name="JSON report: empty -dir, empty version, escaped names",
         files={"migrations/.up.sql": "", "migrations/a&b.up.sql": "x"},
         args=["-format", "json", "-dir="],
         stdout=("{\n"
                 '  "generated_at": "{time}",\n'
                 '  "migrations_dir": "",\n'
                 '  "migration_count": 2,\n'
                 '  "rollback_ready": false,\n'
                 '  "missing_rollbacks": [\n'
                 '    "",\n'
                 '    "a\\u0026b"\n'
                 "  ],\n"
                 '  "migration_sequence": [\n'
                 "    {\n"
                 '      "version": "",\n'
                 '      "up_file": "migrations{j/}.up.sql",\n'
                 '      "checksum": "{sha:migrations/.up.sql}",\n'
                 '      "rollback_available": false\n'
                 "    },\n"
                 "    {\n"
                 '      "version": "a\\u0026b",\n'
                 '      "up_file": "migrations{j/}a\\u0026b.up.sql",\n'
                 '      "checksum": "{sha:migrations/a&b.up.sql}",\n'
                 '      "rollback_available": false\n'
                 "    }\n"
                 "  ]\n"
                 "}\n"),
         stderr="", status=0),

    # --- planning failures -----------------------------------------------------------
    dict(name="missing directory", files={}, args=["-dir", "db/migrations"],
         stdout="", stderr=NO_DB.format(d="db/migrations"), status=1),
    dict(name="missing default directory", files={}, args=[],
         stdout="", stderr=NO_DB.format(d="migrations"), status=1),
    dict(name="white-space-only -dir falls back to migrations", files={}, args=["-dir", " \t\u00a0\u3000"],
         stdout="", stderr=NO_DB.format(d="migrations"), status=1),
    dict(name="zero-width space is not white space", files={}, args=["-dir", "\u200bdb"],
         stdout="", stderr=NO_DB.format(d="\u200bdb"), status=1),
    dict(name="planning failure wins over format and gate", files={},
         args=["-dir", "nope", "-format", "xml", "-require-rollback"],
         stdout="", stderr=NO_DB.format(d="nope"), status=1),
    dict(name="-dir naming a regular file", files={"plain.txt": "x"}, args=["-dir", "plain.txt"],
         stdout="",
         stderr="migration plan error: read migrations directory plain.txt: open plain.txt: {desc:ENOTDIR}\n",
         status=1),
    dict(name="nothing qualifies",
         files={"d/0001_init.down.sql": "", "d/0002_users.up.sql": DIR, "d/0003_seed.UP.SQL": "",
                "d/readme": ""},
         args=["-dir", " d/ "], stdout="", stderr="migration plan error: no .up.sql migrations found in d/\n",
         status=1),
    dict(name="empty directory", files={"d/": DIR}, args=["-dir", "d"], stdout="",
         stderr="migration plan error: no .up.sql migrations found in d\n", status=1),
    dict(name="unreadable forward script stops the plan",
         files={"d/0001_a.up.sql": "a", "d/0002_b.up.sql": ("<mode>", 0o000, "b"), "d/0003_c.up.sql": "c"},
         args=["-dir", "d"], user="nobody", stdout="",
         stderr=("migration plan error: read migration d/0002_b.up.sql: "
                 "open d/0002_b.up.sql: permission denied\n"),
         status=1, only="posix"),
    dict(name="forward script link to a directory fails at the read",
         files={"d/target/": DIR, "d/0001_x.up.sql": link("target")}, args=["-dir", "d"], stdout="",
         stderr=("migration plan error: read migration d/0001_x.up.sql: "
                 "read d/0001_x.up.sql: is a directory\n"),
         status=1, only="posix"),
    dict(name="forward script link is read through; dangling rollback link is absent",
         files={"d/real.sql": "real", "d/0001_x.up.sql": link("real.sql"),
                "d/0001_x.down.sql": link("gone.sql")},
         args=["-dir", "d"],
         stdout=("Migration directory: d\nMigration count: 1\nRollback ready: false\n"
                 "- 0001_x checksum={sha:d/real.sql} up=d/0001_x.up.sql rollback=missing\n"),
         stderr="", status=0, only="posix"),
    dict(name="names with odd bytes are printed unchanged",
         files={"d/a b\tc\"<&>.up.sql": "x", b"d/\xff\xfe.up.sql": "y"}, args=["-dir", "d"],
         stdout=("Migration directory: d\nMigration count: 2\nRollback ready: false\n"
                 "- a b\tc\"<&> checksum={sha:d/a b\tc\"<&>.up.sql} up=d/a b\tc\"<&>.up.sql rollback=missing\n"
                 "- \udcff\udcfe checksum={sha:d/\udcff\udcfe.up.sql} up=d/\udcff\udcfe.up.sql rollback=missing\n"),
         stderr="", status=0, only="posix"),
    dict(name="letter case of the rollback suffix is ignored where names ignore it",
         files={"d/0001_init.up.sql": "x", "d/0001_init.DOWN.SQL": "", "d/0002_seed.UP.SQL": ""},
         args=["-dir", "d"],
         stdout=("Migration directory: d\nMigration count: 1\nRollback ready: true\n"
                 "- 0001_init checksum={sha:d/0001_init.up.sql} up=d\\0001_init.up.sql"
                 " rollback=d\\0001_init.down.sql\n"),
         stderr="", status=0, only="windows"),

    # --- names Windows keeps for devices or trims, which checkouts made elsewhere hold --
    dict(name="reserved device names are ordinary scripts",
         files={f"db/{v}.up.sql": f"select '{v}';\n" for v in ["nul", "aux", "com1", "con", "prn"]},
         args=["-dir", "db"], timeout=60,
         stdout=("Migration directory: db\nMigration count: 5\nRollback ready: false\n" + "".join(
             f"- {v} checksum={{sha:db/{v}.up.sql}} up=db{{/}}{v}.up.sql rollback=missing\n"
             for v in ["aux", "com1", "con", "nul", "prn"])),
         stderr="", status=0),
    dict(name="directory and script names ending in a dot or a blank",
         files={"d. /e./1.up.sql": "one", "d. /e./1.down.sql": "", "d. /e./2 .up.sql": "two",
                "d/e/1.up.sql": "not this one"},
         args=["-dir", "d. /e."], timeout=60,
         stdout=("Migration directory: d. /e.\nMigration count: 2\nRollback ready: false\n"
                 "- 1 checksum={sha:d. /e./1.up.sql} up=d. {/}e.{/}1.up.sql"
                 " rollback=d. {/}e.{/}1.down.sql\n"
                 "- 2  checksum={sha:d. /e./2 .up.sql} up=d. {/}e.{/}2 .up.sql rollback=missing\n"),
         stderr="", status=0),

    # --- format selection --------------------------------------------------------------
    *[dict(name=f"unsupported format {fmt!r}", files=EXAMPLE,
           args=["-dir", "db", "-require-rollback", "-format", fmt], stdout="",
           stderr=f"unsupported format {quoted}\n", status=1)
      for fmt, quoted in [("JSON", '"JSON"'), ("", '""'), ("text ", '"text "'),
                          ('a"b\\c', '"a\\"b\\\\c"'), ("t\u00e9\u00a0", '"t\u00e9\\u00a0"')]],

    # --- options: help and malformed command lines ---------------------------------------
    *[dict(name=f"help {args}", files={}, args=args, stdout="", stderr="{usage}", status=0)
      for args in (["-h"], ["-help"], ["--h"], ["--help"], ["-help=no"], ["-dir", "x", "-h"],
                   ["-h", "-x"])],
    *[dict(name=f"malformed {args}", files={}, args=args, stdout="", stderr=message + "\n{usage}",
           status=2)
      for args, message in [
          (["-x", "-h"], "flag provided but not defined: -x"),
          (["-Dir", "x"], "flag provided but not defined: -Dir"),
          (["-Help"], "flag provided but not defined: -Help"),
          (["--verbose=1"], "flag provided but not defined: -verbose"),
          (["---dir", "x"], "bad flag syntax: ---dir"),
          (["-=x"], "bad flag syntax: -=x"),
          (["--=x"], "bad flag syntax: --=x"),
          (["-format"], "flag needs an argument: -format"),
          (["-dir", "db", "--format"], "flag needs an argument: -format"),
          (["-require-rollback=yes"], 'invalid boolean value "yes" for -require-rollback: parse error'),
          (["-require-rollback="], 'invalid boolean value "" for -require-rollback: parse error'),
          (["--require-rollback=tRUE"], 'invalid boolean value "tRUE" for -require-rollback: parse error'),
          (["-require-rollback=\t\u00e9\x01"],
           'invalid boolean value "\\t\u00e9\\x01" for -require-rollback: parse error'),
      ]],

    # --- standard output that refuses the text report --------------------------------------
    *[dict(name=f"text report to {mode} stdout{' with gate' if gate else ''}", files=EXAMPLE,
           args=["-dir", "db"] + (["-require-rollback"] if gate else []), stdout_mode=mode,
           stdout=None, stderr=GATE if gate else "", status=2 if gate else 0)
      for mode in ("closed", "full", "broken_pipe") for gate in (False, True)],
    dict(name="closed stderr with a failing gate keeps status 2", files=EXAMPLE,
         args=["-dir", "db", "-require-rollback"], stderr_mode="closed",
         stdout=EXAMPLE_TEXT, stderr=None, status=2),
    dict(name="closed stderr after a parse failure keeps status 2", files={}, args=["-x"],
         stderr_mode="closed", stdout="", stderr=None, status=2),
]


class Host:
    def __init__(self, style, binary, emulator):
        self.style = style
        self.binary = binary
        self.shared_binary = None
        self.emulator = emulator
        self.sep = "\\" if style == "windows" else "/"
        self.prog = None

    def command(self, args, user=None):
        """The command line for args; for a case run as another user, a copy
        of the binary that such a user can reach (the build tree may lie in
        a directory only its owner can enter)."""
        binary = self.binary
        if user:
            if self.shared_binary is None:
                shared = tempfile.mkdtemp(prefix="mp-bin-")
                os.chmod(shared, 0o755)
                self.shared_binary = os.path.join(shared, os.path.basename(self.binary))
                shutil.copy2(self.binary, self.shared_binary)
                os.chmod(self.shared_binary, 0o755)
            binary = self.shared_binary
        return self.emulator + [binary] + args

    def program_name(self):
        """The program name the usage text shows. On POSIX it is the path
        the binary was invoked by; under wine it is whatever wine hands on
        as the first element of the command line, which must name the exe."""
        if self.prog is None:
            if self.style == "posix":
                self.prog = self.binary
            else:
                result = subprocess.run(self.command(["-h"]), capture_output=True, timeout=120)
                first = result.stderr.decode("utf-8", "surrogateescape").split("\n", 1)[0]
                m = re.fullmatch(r"Usage of (.+):", first)
                if not m or not m.group(1).lower().endswith(os.path.basename(self.binary).lower()):
                    raise SystemExit(f"unexpected usage header under wine: {first!r}")
                self.prog = m.group(1)
        return self.prog


def fs_name(path):
    return os.fsencode(path) if isinstance(path, str) else path


def make_fixture(root, files):
    contents = {}
    for path, value in files.items():
        full = os.path.join(fs_name(root), fs_name(path).rstrip(b"/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if value == DIR:
            os.makedirs(full, exist_ok=True)
        elif isinstance(value, tuple) and value[0] == "<link>":
            os.symlink(value[1], full)
        else:
            mode = None
            if isinstance(value, tuple) and value[0] == "<mode>":
                mode, value = value[1], value[2]
            data = value.encode("utf-8") if isinstance(value, str) else value
            with open(full, "wb") as f:
                f.write(data)
            if mode is not None:
                os.chmod(full, mode)
            key = fs_name(path).decode("utf-8", "surrogateescape")
            contents[key] = data
    return contents


def expand(host, template, contents):
    """Turns an expectation into a regular expression over the output."""
    template = template.replace("{usage}", USAGE)
    parts = re.split(r"(\{[^{}]*\})", template)
    out = []
    for part in parts:
        if part == "{/}":
            out.append(re.escape(host.sep))
        elif part == "{j/}":
            out.append(re.escape(json.dumps(host.sep)[1:-1]))
        elif part == "{time}":
            out.append(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]*[1-9])?Z")
        elif part == "{prog}":
            out.append(re.escape(host.program_name()))
        elif part.startswith("{sha:"):
            key = part[5:-1]
            out.append(hashlib.sha256(contents[key]).hexdigest())
        elif part.startswith("{desc:"):
            name = part[6:-1]
            out.append(re.escape(DESCRIPTIONS[name]) if host.style == "posix" else r"[^\n]+")
        else:
            out.append(re.escape(part))
    return "".join(out)


def decode(data):
    return data.decode("utf-8", "surrogateescape")


def child_setup_for(case):
    """What the child does before it runs the command: take the case's
    file-size limit, close the streams the case closes, and drop to the
    case's user."""
    stdout_mode = case.get("stdout_mode")
    stderr_mode = case.get("stderr_mode")
    user = case.get("user")
    limit = case.get("stdout_limit")

    def child_setup():
        if limit is not None:
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if stdout_mode == "closed":
            os.close(1)
        if stderr_mode == "closed":
            os.close(2)
        if user:
            import pwd
            entry = pwd.getpwnam(user)
            os.setgroups([])
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)

    return child_setup


def stdout_target(mode):
    """Where the child's standard output goes for a stdout_mode, and what
    closes the parent's end of it once the child has started."""
    if mode == "full":
        full = open("/dev/full", "wb")
        return full, full.close
    if mode == "broken_pipe":
        pipe_read, pipe_write = os.pipe()
        os.close(pipe_read)
        return pipe_write, lambda: os.close(pipe_write)
    if mode == "closed":
        return None, lambda: None  # the child closes descriptor 1 itself
    return subprocess.PIPE, lambda: None


def read_slowly(proc, read_end, timeout):
    """Everything proc writes into the pipe read_end: nothing for a while,
    then small pieces with pauses between them, until proc has ended and
    the pipe is empty."""
    os.set_blocking(read_end, False)
    deadline = time.monotonic() + timeout
    time.sleep(0.3)
    chunks = []
    while True:
        try:
            chunk = os.read(read_end, 16384)
        except BlockingIOError:
            if proc.poll() is not None:
                break
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(proc.args, timeout)
            time.sleep(0.005)
            continue
        if not chunk:
            break
        chunks.append(chunk)
        time.sleep(0.001)
    return b"".join(chunks)


def run_once(host, case, root, scratch):
    """Runs the case's command once in root; returns (status, stdout,
    stderr, problems, finished). stdout is None when the case's reader left
    early; finished is false when the run was stopped for taking too long."""
    timeout = case.get("timeout", 600)
    limit = case.get("stdout_limit")
    nonblocking = case.get("stdout_nonblocking")
    stderr_target = None if case.get("stderr_mode") == "closed" else subprocess.PIPE
    out_file = err_file = pipe_read = pipe_write = None
    if limit is not None:
        # A file, so the limit applies to what the command writes.
        out_file = tempfile.TemporaryFile(dir=scratch)
        target, close_target = out_file, lambda: None
    elif nonblocking:
        # The parent keeps the write end, so the reader sees no end of file:
        # it stops once the child has ended and the pipe is empty. Standard
        # error goes to a file, as a pipe of its own could fill meanwhile.
        pipe_read, pipe_write = os.pipe()
        os.set_blocking(pipe_write, False)
        target, close_target = pipe_write, lambda: None
        err_file = tempfile.TemporaryFile(dir=scratch)
        stderr_target = err_file
    else:
        target, close_target = stdout_target(case.get("stdout_mode"))
    stdin_data = case.get("stdin")
    if isinstance(stdin_data, str):
        stdin_data = stdin_data.encode("utf-8")
    try:
        proc = subprocess.Popen(host.command(case["args"], case.get("user")), cwd=root,
                                stdin=subprocess.DEVNULL if stdin_data is None else subprocess.PIPE,
                                stdout=target, stderr=stderr_target,
                                preexec_fn=child_setup_for(case))
    finally:
        close_target()
    problems = []
    out = err = None
    finished = True
    try:
        leave_after = case.get("reader_leaves_after")
        if nonblocking:
            out = read_slowly(proc, pipe_read, timeout)
            proc.wait(timeout=timeout)
            if os.get_blocking(pipe_write):
                problems.append("standard output was left blocking")
        elif limit is not None:
            _, err = proc.communicate(input=stdin_data, timeout=timeout)
            out_file.seek(0)
            out = out_file.read()
        elif leave_after is not None:
            head = proc.stdout.read(leave_after)
            proc.stdout.close()
            err = proc.stderr.read() if proc.stderr else b""
            proc.wait(timeout=timeout)
            if len(head) != leave_after:
                problems.append(f"the reader got {len(head)} bytes before leaving")
        else:
            out, err = proc.communicate(input=stdin_data, timeout=timeout)
    except subprocess.TimeoutExpired:
        problems.append(f"no exit within {timeout} seconds")
        finished = False
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        for fd in (pipe_read, pipe_write):
            if fd is not None:
                os.close(fd)
        if out_file is not None:
            out_file.close()
        if err_file is not None:
            err_file.seek(0)
            err = err_file.read()
            err_file.close()
    return proc.returncode, out, err, problems, finished


def run_case(host, case, scratch):
    """Runs one case in a fresh directory under scratch and returns the
    problems found. Besides name, args and status, a case may hold:
      files         the fixture (make_fixture)
      setup         a function of the directory, run after files are made,
                    for fixtures make_fixture cannot express
      deep          compare the directory by descriptors (deep_snapshot), for
                    trees deeper than a path can reach
      stdout        the expected text with placeholders (expand); None or
                    absent: not compared
      stdout_check  a function (host, stdout bytes) returning problems, for
                    output too large or too particular for one text
      stderr        as stdout
      stdin         bytes or text for standard input, which is otherwise
                    empty (/dev/null)
      stdout_mode   closed, full or broken_pipe
      stdout_limit  N: standard output is a file, under a file-size limit of N
                    bytes
      stdout_nonblocking  standard output is a non-blocking pipe that a slow
                    reader drains; it must still be non-blocking afterwards
      stderr_mode   closed
      reader_leaves_after  N: the reader of standard output leaves after N bytes
      repeat        how many runs, each judged alike (1)
      timeout       seconds a run may take (600)
      user, only    see main
    After the runs the directory must be as it was."""
    root = tempfile.mkdtemp(dir=scratch)
    os.chmod(root, 0o755)
    contents = make_fixture(root, case.get("files", {}))
    if case.get("setup"):
        case["setup"](root)
    state = deep_snapshot if case.get("deep") else snapshot
    before = state(root)

    failures = []
    for _ in range(case.get("repeat", 1)):
        status, out, err, problems, finished = run_once(host, case, root, scratch)
        failures.extend(problems)
        if not finished:
            break
        if status != case["status"]:
            failures.append(f"status {status}, want {case['status']}")
        for stream, data in (("stdout", out), ("stderr", err)):
            want = case.get(stream)
            if want is None:
                continue
            text = decode(data or b"")
            if not re.fullmatch(expand(host, want, contents), text, re.S):
                failures.append(f"{stream}:\n  got  {text[:600]!r}\n  want {want[:600]!r}")
        if case.get("stdout_check") is not None:
            failures.extend(case["stdout_check"](host, out or b""))
        if b"\r" in (out or b"") + (err or b""):
            failures.append("output holds a carriage return")
    if state(root) != before:
        failures.append("the migration directory changed")
    return failures


def snapshot(root):
    state = []
    for dirpath, dirnames, filenames in os.walk(fs_name(root)):
        dirnames.sort()
        for name in sorted(dirnames + filenames):
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            data = b""
            if os.path.isfile(full) and not os.path.islink(full) and st.st_mode & 0o444:
                try:
                    with open(full, "rb") as f:
                        data = f.read()
                except PermissionError:
                    pass
            state.append((full, st.st_mode, st.st_size, st.st_mtime_ns, data))
    return state


def deep_snapshot(root):
    """snapshot for trees deeper than a path can reach: walks by directory
    descriptors and names each entry relative to root."""
    state = []
    for dirpath, dirnames, filenames, dirfd in os.fwalk(root, follow_symlinks=False):
        rel = os.path.relpath(dirpath, root)
        dirnames.sort()
        for name in sorted(dirnames + filenames):
            st = os.stat(name, dir_fd=dirfd, follow_symlinks=False)
            data = b""
            if os.path.stat.S_ISREG(st.st_mode) and st.st_mode & 0o444:
                f = os.open(name, os.O_RDONLY, dir_fd=dirfd)
                try:
                    data = os.read(f, st.st_size + 1)
                finally:
                    os.close(f)
            state.append((os.path.join(rel, name), st.st_mode, st.st_size, st.st_mtime_ns, data))
    return state


def main(cases=CASES, label="e2e"):
    """Runs cases with run_case, skipping those "only" for the other style
    and those run as another "user" when this is not root; prints one line
    per failing case and a summary."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--style", choices=["posix", "windows"], required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("-k", dest="pattern", default="", help="run only cases whose name holds this")
    opts = parser.parse_args()
    emulator = [a for a in re.split(r";", opts.emulator) if a] if ";" in opts.emulator \
        else shlex.split(opts.emulator)
    host = Host(opts.style, os.path.abspath(opts.binary), emulator)

    scratch = tempfile.mkdtemp(prefix=f"mp-{label}-")
    os.chmod(scratch, 0o755)
    passed = failed = skipped = 0
    try:
        for case in cases:
            if opts.pattern and opts.pattern not in case["name"]:
                continue
            only = case.get("only")
            if only and only != opts.style or (case.get("user") and os.geteuid() != 0):
                skipped += 1
                continue
            problems = run_case(host, case, scratch)
            if problems:
                failed += 1
                print(f"FAIL {case['name']}")
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                passed += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if host.shared_binary:
            shutil.rmtree(os.path.dirname(host.shared_binary), ignore_errors=True)
    print(f"{label}: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
