#!/usr/bin/env python3
"""End-to-end table: runs the built migration-plan on small fixture
directories and compares its exact standard output, standard error and exit
status.

The same table serves the Linux and the Windows build. Expectations are
written with the placeholders of harness.py, which follow each host's rules;
{usage} is this command's usage text.

Usage: run_e2e.py --binary PATH --style posix|windows [--emulator CMD] [-k TEXT]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DIR, EXAMPLE, link, main  # noqa: E402

USAGE = (
    "Usage of {prog}:\n"
    "  -dir string\n"
    "    \tdirectory containing .up.sql and .down.sql migration files (default \"migrations\")\n"
    "  -format string\n"
    "    \toutput format: text or json (default \"text\")\n"
    "  -require-rollback\n"
    "    \texit non-zero when any migration is missing a matching .down.sql rollback file\n"
)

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
# harness.run_case lists every key a case may hold.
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


if __name__ == "__main__":
    sys.exit(main(CASES, "e2e", USAGE))
