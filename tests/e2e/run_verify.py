#!/usr/bin/env python3
"""End-to-end table of migration-plan-verify: runs the built command on
small fixture directories and baselines and compares its exact standard
output, standard error and exit status.

Runs on the loop of harness.py (the same Host, fixtures, placeholders,
snapshots and case keys) and serves the Linux and the Windows build alike.
Besides run_e2e.py's arguments it takes --plan-binary, the built
migration-plan, for the cases whose baseline migration-plan writes itself.

A case's "baseline" becomes the fixture file plan.json: the plan of the
fixture's scripts as harness.plan_of models it (see baseline_of), or any text.
"{usage}" stands for this command's usage text.

Usage: run_verify.py --binary PATH --plan-binary PATH --style posix|windows
                     [--emulator CMD] [-k TEXT]
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DIR, decode, main, plan_of, sha, shown, unquoted  # noqa: E402

USAGE = (
    "Usage of {prog}:\n"
    "  -baseline string\n"
    "    \tplan written by migration-plan -format json to compare with; - reads standard input; without it only the directory's own rules are checked\n"
    "  -dir string\n"
    "    \tdirectory of the migrations (the baseline's migrations_dir when not given, else the layout's own: migrations for golang-migrate, see docs/layouts.md)\n"
    "  -format string\n"
    "    \toutput format: text, json, sarif, github (workflow commands), markdown or codequality (GitLab) (default \"text\")\n"
    "  -layout string\n"
    "    \thow the runner keeps its migrations: golang-migrate, flyway, goose, dbmate, sqlx, supabase, diesel, prisma, drizzle or atlas (the baseline's layout when not given) (default \"golang-migrate\")\n"
    "  -order string\n"
    "    \torder in which the runner takes the scripts: bytes (by file name) or numeric (by the number before the first _) (default \"bytes\")\n"
    "  -print-baseline\n"
    "    \tprint the baseline of the directory as it is now, to commit and compare with later, and check nothing\n"
    "  -require-rollback\n"
    "    \tfail when a migration is missing a matching .down.sql rollback file\n"
)


def baseline_of(files, dir_text="db", sep="/"):
    """The baseline of a directory as it was: the document migration-plan
    -format json writes for the scripts of files under dir_text, paths
    with the host's separator sep."""
    return json.dumps(plan_of(files, dir_text, sep), indent=2) + "\n"


def without(files, *paths):
    return {p: v for p, v in files.items() if p not in paths}


def findings_text(baseline, dir_text, lines):
    return (f"Baseline: {baseline}\nMigration directory: {dir_text}\nFindings: {len(lines)}\n"
            + "".join(line + "\n" for line in lines))


# The directory as it shipped: three scripts, two with rollbacks.
SHIPPED = {
    "db/0001_init.up.sql": "create table a (id int);\n",
    "db/0001_init.down.sql": "drop table a;\n",
    "db/0002_users.up.sql": "create table users (id int);\n",
    "db/0003_roles.up.sql": "create table roles (id int);\n",
    "db/0003_roles.down.sql": "drop table roles;\n",
}
BASELINE = baseline_of(SHIPPED)
OLD_USERS = "create table users (id bigint);\n"
EDITED = dict(SHIPPED, **{"db/0002_users.up.sql": OLD_USERS})  # shipped, then edited back to now
A = "a" * 64
INVALID = "invalid baseline plan.json"
NO_DIR = "migration plan error: read migrations directory {d}: open {d}: {{desc:ENOENT}}\n"

CASES = [
    # --- the comparison -----------------------------------------------------------------
    dict(name="no drift", files=SHIPPED, baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", []), stderr="", status=0),
    dict(name="no drift, JSON", files=SHIPPED, baseline=BASELINE,
         args=["--baseline=plan.json", "-format", "json"],
         stdout=('{\n  "baseline": "plan.json",\n  "migrations_dir": "db",\n  "drift": false,\n'
                 '  "findings": []\n}\n'),
         stderr="", status=0),
    dict(name="changed", files=SHIPPED, baseline=baseline_of(EDITED),
         args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- changed 0002_users checksum={sha:db/0002_users.up.sql} baseline=" + sha(OLD_USERS)]),
         stderr="", status=3),
    dict(name="removed", files=without(SHIPPED, "db/0002_users.up.sql"), baseline=BASELINE,
         args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- removed 0002_users baseline=" + sha(SHIPPED["db/0002_users.up.sql"])]),
         stderr="", status=3),
    dict(name="inserted before the last shipped script",
         files=dict(SHIPPED, **{"db/0002_users_index.up.sql": "create index i on users (id);\n"}),
         baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- inserted 0002_users_index checksum={sha:db/0002_users_index.up.sql}"]),
         stderr="", status=3),
    dict(name="rollback removed", files=without(SHIPPED, "db/0003_roles.down.sql"),
         baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", ["- rollback-removed 0003_roles"]),
         stderr="", status=3),
    dict(name="added after the last shipped script does not fail",
         files=dict(SHIPPED, **{"db/0004_orders.up.sql": "create table orders (id int);\n"}),
         baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- added 0004_orders checksum={sha:db/0004_orders.up.sql}"]),
         stderr="", status=0),
    dict(name="rollback added does not fail",
         files=dict(SHIPPED, **{"db/0002_users.down.sql": "drop table users;\n"}),
         baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", ["- rollback-added 0002_users"]),
         stderr="", status=0),
    dict(name="several at once, in plan order",
         files={"db/0000_pre.up.sql": "p", "db/0001_init.up.sql": "edited", "db/0002_users.up.sql":
                SHIPPED["db/0002_users.up.sql"], "db/0002_users.down.sql": "", "db/0005_new.up.sql": "n"},
         baseline=BASELINE, args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- inserted 0000_pre checksum={sha:db/0000_pre.up.sql}",
             "- changed 0001_init checksum={sha:db/0001_init.up.sql} baseline="
             + sha(SHIPPED["db/0001_init.up.sql"]),
             "- rollback-removed 0001_init",
             "- rollback-added 0002_users",
             "- removed 0003_roles baseline=" + sha(SHIPPED["db/0003_roles.up.sql"]),
             "- added 0005_new checksum={sha:db/0005_new.up.sql}"]),
         stderr="", status=3),
    dict(name="several at once, JSON",
         files={"db/0001_init.up.sql": "edited", "db/0001_init.down.sql": "",
                "db/0003_roles.up.sql": SHIPPED["db/0003_roles.up.sql"], "db/0004_<&>.up.sql": "x"},
         baseline=BASELINE, args=["-format=json", "-baseline=plan.json"],
         stdout=('{\n'
                 '  "baseline": "plan.json",\n'
                 '  "migrations_dir": "db",\n'
                 '  "drift": true,\n'
                 '  "findings": [\n'
                 '    {\n'
                 '      "kind": "changed",\n'
                 '      "version": "0001_init",\n'
                 '      "checksum": "{sha:db/0001_init.up.sql}",\n'
                 f'      "baseline_checksum": "{sha(SHIPPED["db/0001_init.up.sql"])}"\n'
                 '    },\n'
                 '    {\n'
                 '      "kind": "removed",\n'
                 '      "version": "0002_users",\n'
                 f'      "baseline_checksum": "{sha(SHIPPED["db/0002_users.up.sql"])}"\n'
                 '    },\n'
                 '    {\n'
                 '      "kind": "rollback-removed",\n'
                 '      "version": "0003_roles"\n'
                 '    },\n'
                 '    {\n'
                 '      "kind": "added",\n'
                 '      "version": "0004_\\u003c\\u0026\\u003e",\n'
                 '      "checksum": "{sha:db/0004_<&>.up.sql}"\n'
                 '    }\n'
                 '  ]\n'
                 '}\n'),
         stderr="", status=3, only="posix"),
    dict(name="order is that of the script names, never numeric",
         files={"d/9_a.up.sql": "9", "d/10_b.up.sql": "10", "d/9-fix.up.sql": "f", "d/9_b.up.sql": "b"},
         baseline=baseline_of({"d/9_a.up.sql": "9"}, "d"), args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "d", [
             "- inserted 10_b checksum={sha:d/10_b.up.sql}",
             "- inserted 9-fix checksum={sha:d/9-fix.up.sql}",
             "- added 9_b checksum={sha:d/9_b.up.sql}"]),
         stderr="", status=3),

    # --- where the baseline and the directory come from ---------------------------------------
    dict(name="baseline from standard input", files=SHIPPED, stdin=BASELINE,
         args=["-baseline", "-"], stdout=findings_text("-", "db", []), stderr="", status=0),
    dict(name="empty standard input", files=SHIPPED, stdin="", args=["-baseline", "-"], stdout="",
         stderr=("invalid baseline /dev/stdin:1:1: syntax error while parsing value - unexpected end"
                 " of input; expected '[', '{', or a literal\n"),
         status=1),
    dict(name="-dir overrides the baseline's directory",
         files={("moved/" + p[3:]): v for p, v in SHIPPED.items()},
         baseline=BASELINE, args=["-baseline", "plan.json", "-dir", "./moved/"],
         stdout=findings_text("plan.json", "./moved/", []), stderr="", status=0),
    dict(name="-dir is planned as migration-plan plans it: trimmed, empty means migrations",
         files={("migrations/" + p[3:]): v for p, v in SHIPPED.items()},
         baseline=BASELINE, args=["-dir=", "-baseline", "plan.json"],
         stdout=findings_text("plan.json", "", []), stderr="", status=0),
    dict(name="the baseline's directory is planned as given, blanks trimmed", files=SHIPPED,
         baseline=baseline_of(SHIPPED).replace('"migrations_dir": "db"', '"migrations_dir": " db "'),
         args=["-baseline", "plan.json"], stdout=findings_text("plan.json", " db ", []),
         stderr="", status=0),
    dict(name="a baseline made on Windows against this directory", files=SHIPPED,
         baseline=baseline_of(SHIPPED, sep="\\"), args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", []), stderr="", status=0),
    dict(name="a Windows baseline of db\\migrations, with -dir",
         files={("db/migrations/" + p[3:]): v for p, v in EDITED.items()},
         baseline=baseline_of({("db/migrations/" + p[3:]): v for p, v in SHIPPED.items()},
                                "db/migrations", sep="\\").replace(
             '"migrations_dir": "db/migrations"', '"migrations_dir": "db\\\\migrations"'),
         args=["-baseline", "plan.json", "-dir", "db/migrations"],
         stdout=findings_text("plan.json", "db/migrations", [
             "- changed 0002_users checksum={sha:db/migrations/0002_users.up.sql} baseline="
             + sha(SHIPPED["db/0002_users.up.sql"])]),
         stderr="", status=3),
    dict(name="a name with invalid UTF-8 matches its baseline",
         files={b"d/caf\xff.up.sql": "x", "d/z.up.sql": "z"},
         baseline=json.dumps({
             "migrations_dir": "d", "migration_sequence": [
                 {"version": "caf\ufffd", "checksum": sha("x"), "rollback_available": False},
                 {"version": "z", "checksum": sha("z"), "rollback_available": False}]}),
         args=["-baseline", "plan.json"], stdout=findings_text("plan.json", "d", []),
         stderr="", status=0, only="posix"),
    dict(name="names that differ only in invalid bytes cannot be matched",
         files={b"d/x\xfe.up.sql": "1", b"d/x\xff.up.sql": "2"},
         baseline=json.dumps({"migrations_dir": "d", "migration_sequence": [
             {"version": "a", "checksum": A, "rollback_available": False}]}),
         args=["-baseline", "plan.json"], stdout="",
         stderr='ambiguous versions in d: "x\\xfe" and "x\\xff" both read "x\ufffd"\n',
         status=1, only="posix"),

    # --- a baseline that is not a plan ----------------------------------------------------------
    dict(name="truncated baseline", files=SHIPPED, baseline=BASELINE[:BASELINE.index('"migration_seq')],
         args=["-baseline", "plan.json"], stdout="",
         stderr=INVALID + ":9:3: syntax error while parsing object key - unexpected end of input;"
                          " expected string literal\n",
         status=1),
    dict(name="trailing garbage", files=SHIPPED, baseline=BASELINE + "]\n",
         args=["-baseline", "plan.json"], stdout="",
         stderr=INVALID + f":{BASELINE.count(chr(10)) + 1}:1: syntax error while parsing value -"
                          " unexpected ']'; expected end of input\n",
         status=1),
    dict(name="not an object", files=SHIPPED, baseline='[{"version": "0001_init"}]\n',
         args=["-baseline", "plan.json"], stdout="", stderr=INVALID + ": not a JSON object\n", status=1),
    dict(name="duplicate version", files=SHIPPED,
         baseline=BASELINE.replace('"version": "0003_roles"', '"version": "0001_init"'),
         args=["-baseline", "plan.json"], stdout="",
         stderr=INVALID + ': migration_sequence[2].version: "0001_init" twice, first at'
                          " migration_sequence[0]\n",
         status=1),
    dict(name="no migration_sequence", files=SHIPPED, baseline='{"migrations_dir": "db"}',
         args=["-baseline", "plan.json"], stdout="", stderr=INVALID + ": migration_sequence: missing\n",
         status=1),
    dict(name="checksum in capitals", files=SHIPPED,
         baseline=BASELINE.replace(sha(SHIPPED["db/0002_users.up.sql"]),
                                   sha(SHIPPED["db/0002_users.up.sql"]).upper()),
         args=["-baseline", "plan.json"], stdout="",
         stderr=INVALID + ": migration_sequence[1].checksum: not 64 lower-case hexadecimal digits\n",
         status=1),
    dict(name="a text report is not a baseline", files=SHIPPED,
         baseline="Migration directory: db\nMigration count: 3\n", args=["-baseline", "plan.json"],
         stdout="", stderr=INVALID + ":1:1: syntax error while parsing value - invalid literal\n",
         status=1),

    # --- the check cannot be made ----------------------------------------------------------------
    dict(name="missing baseline file", files=SHIPPED, args=["-baseline", "nope.json"], stdout="",
         stderr="read baseline nope.json: open nope.json: {desc:ENOENT}\n", status=1),
    dict(name="baseline is a directory", files=SHIPPED, args=["-baseline", "db"], stdout="",
         stderr="read baseline db: read db: {desc:EISDIR}\n", status=1, only="posix"),
    dict(name="the baseline's directory is gone", files={}, baseline=BASELINE,
         args=["-baseline", "plan.json"], stdout="", stderr=NO_DIR.format(d="db"), status=1),
    dict(name="the directory holds no forward script", files={"db/": DIR}, baseline=BASELINE,
         args=["-baseline", "plan.json"], stdout="",
         stderr="migration plan error: no .up.sql migrations found in db\n", status=1),
    dict(name="an unsupported format is refused before anything is read", files={},
         args=["-baseline", "nope.json", "-format", "JSON"], stdout="",
         stderr='unsupported format "JSON"\n', status=1),
    dict(name="a failed write of the text report", files=SHIPPED,
         baseline=baseline_of(EDITED),
         args=["-baseline", "plan.json"], stdout_mode="full", stdout=None,
         stderr="write verify report: write /dev/stdout: {desc:ENOSPC}\n", status=1),
    dict(name="a failed write of the JSON report", files=SHIPPED, baseline=BASELINE,
         args=["-baseline", "plan.json", "-format", "json"], stdout_mode="broken_pipe", stdout=None,
         stderr="write verify report: write /dev/stdout: {desc:EPIPE}\n", status=1),

    # --- the command line -----------------------------------------------------------------------
    *[dict(name=f"help {args}", files={}, args=args, stdout="", stderr="{usage}", status=0)
      for args in (["-h"], ["--help"], ["-baseline", "x", "-help=0"])],
    *[dict(name=f"malformed {args}", files={}, args=args, stdout="", stderr=message + "\n{usage}",
           status=2)
      for args, message in [
          (["-baseline="], "flag required but not provided: -baseline"),
          (["-baseline"], "flag needs an argument: -baseline"),
          (["-baseline", "plan.json", "-strict"], "flag provided but not defined: -strict"),
          (["---baseline", "x"], "bad flag syntax: ---baseline"),
      ]],
    dict(name="a positional argument ends the options", files=SHIPPED, baseline=BASELINE,
         args=["-baseline", "plan.json", "extra", "-format", "json"],
         stdout=findings_text("plan.json", "db", []), stderr="", status=0),

]


# --- the directory's own rules, line endings and no baseline: helpers ---------------------------

def report_text(dir_text, lines):
    """The text report of a run without a baseline."""
    return f"Migration directory: {dir_text}\nFindings: {len(lines)}\n" + "".join(
        line + "\n" for line in lines)


def scripts(dir_text, versions, down=()):
    """A directory of forward scripts, each holding its own version, and
    rollbacks for the versions in down."""
    files = {f"{dir_text}/{v}.up.sql": f"-- {v}\n" for v in versions}
    files.update({f"{dir_text}/{v}.down.sql": "" for v in down})
    return files


def lf(text):
    return text.replace("\r\n", "\n")


def crlf(text):
    return lf(text).replace("\n", "\r\n")


STASH_LIKE = scripts("d", ["1_initial", "9_scenes", "12_tags", "75_galleries", "76_images"])
STASH_BASELINE = baseline_of(scripts("d", ["1_initial", "9_scenes", "12_tags"]), "d")
SIXTY = "9" * 60
REBASED = scripts("db", ["0004_index", "0005_add_orders", "0005_add_users"])
REBASED_BASELINE = baseline_of(scripts("db", ["0004_index", "0005_add_orders"]))
LF_SCRIPTS = {"db/0001_init.up.sql": "create table a (id int);\nalter table a add b int;\n",
              "db/0002_users.up.sql": "create table users (id int);\n"}
CRLF_SCRIPTS = {p: crlf(v) for p, v in LF_SCRIPTS.items()}
MISNAMED = dict(SHIPPED, **{"db/30_ignore_autotag.up..sql": "x", "db/0021_x_up.sql": "x",
                            "db/7-x-down.sql": "", "db/0001.UP.SQL": "x", "db/0009_gone.down.sql": "",
                            "db/README.md": "", "db/sub_up.sql/": DIR})
NUMERIC = ["-order", "numeric"]

RULE_CASES = [
    dict(name="numeric: unpadded numbers are added in the runner's order, not inserted",
         files=STASH_LIKE, baseline=STASH_BASELINE, args=["-baseline", "plan.json"] + NUMERIC,
         stdout=findings_text("plan.json", "d", [
             "- added 75_galleries checksum={sha:d/75_galleries.up.sql}",
             "- added 76_images checksum={sha:d/76_images.up.sql}"]),
         stderr="", status=0),
    dict(name="bytes, the default, still reads them as inserted", files=STASH_LIKE,
         baseline=STASH_BASELINE, args=["-baseline", "plan.json", "-order=bytes"],
         stdout=findings_text("plan.json", "d", [
             "- inserted 75_galleries checksum={sha:d/75_galleries.up.sql}",
             "- inserted 76_images checksum={sha:d/76_images.up.sql}"]),
         stderr="", status=3),
    dict(name="numeric: padded and unpadded side by side, a number of 60 digits",
         files=scripts("d", ["0001_a", "2_b", "0003_c", "10_d", SIXTY + "_e", "1" + SIXTY + "_f"]),
         baseline=baseline_of(scripts("d", ["0001_a", "0003_c", SIXTY + "_e"]), "d"),
         args=["-baseline", "plan.json"] + NUMERIC,
         stdout=findings_text("plan.json", "d", [
             "- inserted 2_b checksum={sha:d/2_b.up.sql}",
             "- inserted 10_d checksum={sha:d/10_d.up.sql}",
             f"- added 1{SIXTY}_f checksum={{sha:d/1{SIXTY}_f.up.sql}}"]),
         stderr="", status=3),
    dict(name="numeric: 0005_a beside 5_b, leading zeros do not count", files=scripts(
        "migrations", ["0004_x", "0005_a", "5_b", "0" * 59 + "4_c"]), args=NUMERIC,
         stdout=report_text("migrations", [
             "- duplicate-version 0" + "0" * 58 + "4_c number=4 with=0004_x",
             "- duplicate-version 0004_x number=4 with=" + "0" * 59 + "4_c",
             "- duplicate-version 0005_a number=5 with=5_b",
             "- duplicate-version 5_b number=5 with=0005_a"]),
         stderr="", status=3),
    dict(name="duplicate-version: two branches claimed 0005", files=REBASED,
         baseline=REBASED_BASELINE, args=["-baseline", "plan.json"] + NUMERIC,
         stdout=findings_text("plan.json", "db", [
             "- duplicate-version 0005_add_orders number=5 with=0005_add_users",
             "- duplicate-version 0005_add_users number=5 with=0005_add_orders"]),
         stderr="", status=3),
    dict(name="duplicate-version, JSON", files=REBASED, baseline=REBASED_BASELINE,
         args=["-baseline", "plan.json", "-format", "json"] + NUMERIC,
         stdout=('{\n  "baseline": "plan.json",\n  "migrations_dir": "db",\n  "drift": true,\n'
                 '  "findings": [\n'
                 '    {\n      "kind": "duplicate-version",\n      "version": "0005_add_orders",\n'
                 '      "number": "5",\n      "with": [\n        "0005_add_users"\n      ]\n    },\n'
                 '    {\n      "kind": "duplicate-version",\n      "version": "0005_add_users",\n'
                 '      "number": "5",\n      "with": [\n        "0005_add_orders"\n      ]\n    }\n'
                 '  ]\n}\n'),
         stderr="", status=3),
    dict(name="unnumbered: a script no numbering runner runs",
         files=scripts("db", ["0001_init", "seed", "0002.5_x"]), args=["-dir", "db"] + NUMERIC,
         stdout=report_text("db", ["- unnumbered 0002.5_x", "- unnumbered seed"]),
         stderr="", status=3),
    dict(name="rollback-missing, not repeated where rollback-removed says it",
         files=without(SHIPPED, "db/0003_roles.down.sql"), baseline=BASELINE,
         args=["-baseline", "plan.json", "-require-rollback"],
         stdout=findings_text("plan.json", "db", [
             "- rollback-missing 0002_users", "- rollback-removed 0003_roles"]),
         stderr="", status=3),
    dict(name="rollback-missing without a baseline, and every rollback present",
         files=dict(SHIPPED, **{"db/0002_users.down.sql": ""}), args=["-dir=db", "-require-rollback"],
         stdout=report_text("db", []), stderr="", status=0),
    dict(name="misnamed and orphan-rollback do not fail", files=MISNAMED, baseline=BASELINE,
         args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- misnamed 0001.UP.SQL", "- orphan-rollback 0009_gone.down.sql",
             "- misnamed 0021_x_up.sql", "- misnamed 30_ignore_autotag.up..sql",
             "- misnamed 7-x-down.sql"]),
         stderr="", status=0),
    dict(name="misnamed, JSON, without a baseline",
         files={"db/0001_a.up.sql": "a", "db/0021_x_up.sql": "x"}, args=["-dir", "db", "-format=json"],
         stdout=('{\n  "migrations_dir": "db",\n  "drift": false,\n  "findings": [\n'
                 '    {\n      "kind": "misnamed",\n      "name": "0021_x_up.sql"\n    }\n  ]\n}\n'),
         stderr="", status=0),
    dict(name="text: a name with a control character or a separator is quoted, one line a finding",
         files={"db/0002_a\nb.up.sql": "", "db/0003_a\tb.up.sql": "", "db/0004_x\u2028y.up.sql": "",
                'db/"q".up.sql': "", "db/0005_a b.up.sql": "", "db/0009_\x7f.down.sql": ""},
         args=["-dir", "db", "-require-rollback"],
         stdout=report_text("db", [
             r'- rollback-missing "\"q\""', r'- rollback-missing "0002_a\nb"',
             r'- rollback-missing "0003_a\tb"', r'- rollback-missing "0004_x\u2028y"',
             "- rollback-missing 0005_a b", r'- orphan-rollback "0009_\x7f.down.sql"']),
         stderr="", status=3, only="posix"),
    dict(name="line-endings: a CRLF checkout against a baseline of LF files", files=CRLF_SCRIPTS,
         baseline=baseline_of(LF_SCRIPTS), args=["-baseline", "plan.json"],
         stdout=findings_text("plan.json", "db", [
             "- line-endings 0001_init checksum={sha:db/0001_init.up.sql} baseline="
             + sha(LF_SCRIPTS["db/0001_init.up.sql"]),
             "- line-endings 0002_users checksum={sha:db/0002_users.up.sql} baseline="
             + sha(LF_SCRIPTS["db/0002_users.up.sql"])]),
         stderr="", status=0),
    dict(name="line-endings: an LF checkout against a baseline of CRLF files, one really edited",
         files=dict(LF_SCRIPTS, **{"db/0002_users.up.sql": "create table users (id bigint);\n"}),
         baseline=baseline_of(CRLF_SCRIPTS), args=["-baseline", "plan.json", "-format", "json"],
         stdout=('{\n  "baseline": "plan.json",\n  "migrations_dir": "db",\n  "drift": true,\n'
                 '  "findings": [\n'
                 '    {\n      "kind": "line-endings",\n      "version": "0001_init",\n'
                 '      "checksum": "{sha:db/0001_init.up.sql}",\n'
                 f'      "baseline_checksum": "{sha(CRLF_SCRIPTS["db/0001_init.up.sql"])}"\n    }},\n'
                 '    {\n      "kind": "changed",\n      "version": "0002_users",\n'
                 '      "checksum": "{sha:db/0002_users.up.sql}",\n'
                 f'      "baseline_checksum": "{sha(CRLF_SCRIPTS["db/0002_users.up.sql"])}"\n    }}\n'
                 '  ]\n}\n'),
         stderr="", status=3),
    dict(name="every new kind together, in the runner's order",
         files=dict(scripts("db", ["0001_init", "2_users", "0002_roles", "notes", "0004_new"],
                            down=["0001_init"]),
                    **{"db/0001_init.up.sql": "a\r\nb\r\n", "db/0003_gone.down.sql": "",
                       "db/0005_x_up.sql": ""}),
         baseline=baseline_of(dict(scripts("db", ["0002_roles"]),
                                     **{"db/0001_init.up.sql": "a\nb\n", "db/0001_init.down.sql": "",
                                        "db/0003_old.up.sql": "o"})),
         args=["-baseline", "plan.json", "-require-rollback"] + NUMERIC,
         stdout=findings_text("plan.json", "db", [
             "- line-endings 0001_init checksum={sha:db/0001_init.up.sql} baseline=" + sha("a\nb\n"),
             "- duplicate-version 0002_roles number=2 with=2_users",
             "- rollback-missing 0002_roles",
             "- duplicate-version 2_users number=2 with=0002_roles",
             "- rollback-missing 2_users",
             "- removed 0003_old baseline=" + sha("o"),
             "- added 0004_new checksum={sha:db/0004_new.up.sql}",
             "- rollback-missing 0004_new",
             "- unnumbered notes",
             "- rollback-missing notes",
             "- orphan-rollback 0003_gone.down.sql",
             "- misnamed 0005_x_up.sql"]),
         stderr="", status=3),
    dict(name="no baseline, no -dir: the directory migrations", files=scripts("migrations", ["1_a"]),
         args=[], stdout=report_text("migrations", []), stderr="", status=0),
    dict(name="no baseline, and no migrations directory", files={}, args=["-format", "json"],
         stdout="", stderr=NO_DIR.format(d="migrations"), status=1),
    dict(name="no baseline: a positional argument ends the options", files={},
         args=["-format", "json", "plan.json"], stdout="", stderr=NO_DIR.format(d="migrations"),
         status=1),
    *[dict(name=f"malformed {args}", files={}, args=args, stdout="", stderr=message + "\n{usage}",
           status=2)
      for args, message in [
          (["-order", "number"], 'invalid value "number" for flag -order: must be bytes or numeric'),
          (["-order="], 'invalid value "" for flag -order: must be bytes or numeric'),
          (["-baseline=", "-order", "numeric"], "flag required but not provided: -baseline"),
      ]],
]
CASES += RULE_CASES


# --- cases with a setup of their own -----------------------------------------------------------

def recipe_case():
    """The README's recipe: migration-plan writes the baseline, a shipped
    script is edited, migration-plan-verify catches it."""
    added = b"alter table users add column email text;\n"
    now = SHIPPED["db/0002_users.up.sql"].encode() + added

    def setup(host, root):
        problems = host.write_plan(root, "db", "db.plan.json")
        with open(os.path.join(root, "db", "0002_users.up.sql"), "ab") as f:
            f.write(added)
        return problems

    return dict(name="the recipe: a plan from migration-plan catches an edited script",
                files=SHIPPED, setup=setup, args=["-baseline", "db.plan.json"],
                stdout=findings_text("db.plan.json", "db", [
                    f"- changed 0002_users checksum={sha(now)} baseline="
                    + sha(SHIPPED["db/0002_users.up.sql"])]),
                stderr="", status=3)


BIG = 100_000
KEPT = 1_000


def big_case():
    """A baseline of 100,000 entries against a directory that kept every
    hundredth script and edited one of them: 99,000 removed and one
    changed, as one JSON document."""
    versions = [f"{i:06d}_m" for i in range(BIG)]
    kept = versions[::BIG // KEPT]
    edited = kept[KEPT // 2]

    def contents(v):
        return b"edited\n" if v == edited else f"select {v};\n".encode()

    def setup(host, root):
        d = os.path.join(root, "big")
        os.mkdir(d)
        for v in kept:
            with open(os.path.join(d, v + ".up.sql"), "wb") as f:
                f.write(contents(v))
        doc = {"migrations_dir": "big", "migration_sequence": [
            {"version": v, "up_file": f"big/{v}.up.sql", "checksum": sha(f"select {v};\n"),
             "rollback_available": False} for v in reversed(versions)]}
        with open(os.path.join(root, "plan.json"), "w") as f:
            json.dump(doc, f, indent=2)

    def check(host, out):
        try:
            doc = json.loads(out.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            return [f"not a JSON document: {e}"]
        want = [{"kind": "changed", "version": v, "checksum": sha(contents(v)),
                 "baseline_checksum": sha(f"select {v};\n")} if v == edited else
                {"kind": "removed", "version": v, "baseline_checksum": sha(f"select {v};\n")}
                for v in versions if v not in kept or v == edited]
        problems = []
        if doc.get("drift") is not True:
            problems.append(f"drift {doc.get('drift')!r}")
        if doc.get("findings") != want:
            got = doc.get("findings") or []
            problems.append(f"{len(got)} findings, want {len(want)}; first {got[:2]!r}")
        return problems

    return dict(name=f"a baseline of {BIG} entries", files={}, setup=setup,
                args=["-baseline", "plan.json", "-format", "json"], stdout_check=check,
                stdout=None, stderr="", status=3)


SARIF_CAP = 25_000
RENAMED_DIR = "renamed"


def sarif_cap_case(dir_text):
    """25,001 findings against code scanning's 25,000 results a run: five
    scripts that gained a rollback script (rollback-added, which passes)
    and 24,996 removed ones after them. The log keeps the 24,996 failing
    findings first, then four of the others in report order, and says that
    one is left out; the status is the check's. dir_text names the
    directory: the line hashes are the same under any name."""
    kept = [f"{i:06d}_k" for i in range(5)]
    gone = [f"{i:06d}_m" for i in range(5, SARIF_CAP + 1)]
    files = {f"{dir_text}/{v}.up.sql": f"select {v};\n" for v in kept}

    def setup(host, root):
        for v in kept:
            with open(os.path.join(root, dir_text, v + ".down.sql"), "w") as f:
                f.write("")
        doc = plan_of(files, dir_text)
        doc["migration_sequence"] += [
            {"version": v, "up_file": f"{dir_text}/{v}.up.sql", "checksum": sha(f"select {v};\n"),
             "rollback_available": False} for v in gone]
        with open(os.path.join(root, "plan.json"), "w") as f:
            json.dump(doc, f, indent=2)

    def check(host, out):
        try:
            run = json.loads(out.decode("utf-8"))["runs"][0]
        except (UnicodeDecodeError, json.JSONDecodeError, KeyError, IndexError) as e:
            return [f"not a SARIF log: {e}"]
        results = run.get("results", [])
        want = [("MPV002", v) for v in gone] + [("MPV006", v) for v in kept[:4]]
        got = [(r["ruleId"], r["message"]["text"].split("'")[1]) for r in results]
        problems = []
        if got != want:
            first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), None)
            problems.append(f"{len(got)} results, want {len(want)}; first difference at {first}")
        hashes = [r["partialFingerprints"].get("primaryLocationLineHash", "") for r in results]
        if len(set(hashes)) != len(results) or not all(h.endswith(":1") for h in hashes):
            problems.append(f"line hashes not one a finding: {hashes[:3]}")
        # The hashes of the first and the last result, as any directory name gives them.
        if hashes[:1] + hashes[-1:] != ["561e52fec1d00c24:1", "58538f15db502b63:1"]:
            problems.append(f"line hashes {hashes[:1] + hashes[-1:]} depend on the directory")
        notes = [n["message"]["text"] for inv in run.get("invocations", [])
                 for n in inv.get("toolExecutionNotifications", [])]
        if (len(notes) != 1 or not notes[0].startswith("1 of 25001 findings are left out")
                or "-format json" not in notes[0]):
            problems.append(f"notifications {notes!r}")
        if run.get("properties") != {"findings": SARIF_CAP + 1, "resultsLeftOut": 1}:
            problems.append(f"properties {run.get('properties')!r}")
        if "%SRCROOT%" not in run.get("originalUriBaseIds", {}):
            problems.append(f"originalUriBaseIds {run.get('originalUriBaseIds')!r}")
        return problems

    return dict(name=f"-format sarif: {SARIF_CAP + 1} findings under {dir_text}/, at most "
                     f"{SARIF_CAP} results", files=files, setup=setup,
                args=["-baseline", "plan.json", "-format", "sarif"], stdout_check=check,
                stdout=None, stderr="", status=3)


CASES += [recipe_case(), big_case(), sarif_cap_case("db"), sarif_cap_case(RENAMED_DIR)]


# --- the renderings for a pull request ----------------------------------------------------------
# One table of findings, checked in every format: each format's document is
# read back (SARIF and Code Quality as JSON, the workflow commands line by
# line, the Markdown table cell by cell) to (kind, subject, path, line), and
# must give the findings of the table, with names that need escaping.

FORMATS = ["sarif", "github", "markdown", "codequality"]
RULE_IDS = ["changed", "removed", "inserted", "rollback-removed", "added", "rollback-added",
            "line-endings", "duplicate-version", "unnumbered", "rollback-missing", "misnamed",
            "orphan-rollback", "repeatable-changed", "malformed", "renamed", "out-of-order",
            "missing-script", "unlisted", "sum-mismatch", "sum-missing"]  # MPV001, MPV002, ... in this order
PASSING = {"added", "rollback-added", "line-endings", "misnamed", "orphan-rollback",
           "repeatable-changed"}


def pr_fixture(names):
    """A baseline and a directory that give one finding of every kind the
    comparison has, plus misnamed and orphan-rollback, with the versions
    named by names (bytes order keys a to h)."""
    n = names
    then = {f"db/{n['a']}.up.sql": "one\n", f"db/{n['a']}.down.sql": "",
            f"db/{n['b']}.up.sql": "two\n", f"db/{n['c']}.up.sql": "three\n",
            f"db/{n['d']}.up.sql": "a\nb\n", "db/0006_last.up.sql": "last\n"}
    now = dict(without(then, f"db/{n['a']}.down.sql", f"db/{n['b']}.up.sql"),
               **{f"db/{n['a']}.up.sql": "one, edited\n", f"db/{n['c']}.down.sql": "",
                  f"db/{n['d']}.up.sql": "a\r\nb\r\n", f"db/{n['e']}.up.sql": "in\n",
                  f"db/{n['f']}.up.sql": "new\n", f"db/{n['g']}": "", f"db/{n['h']}": ""})
    found = [("changed", n["a"], f"db/{n['a']}.up.sql"),
             ("rollback-removed", n["a"], f"db/{n['a']}.down.sql"),
             ("removed", n["b"], f"db/{n['b']}.up.sql"),
             ("rollback-added", n["c"], f"db/{n['c']}.down.sql"),
             ("line-endings", n["d"], f"db/{n['d']}.up.sql"),
             ("inserted", n["e"], f"db/{n['e']}.up.sql"),
             ("added", n["f"], f"db/{n['f']}.up.sql"),
             ("misnamed", n["g"], f"db/{n['g']}"),
             ("orphan-rollback", n["h"], f"db/{n['h']}")]
    return then, now, found


PORTABLE = dict(a="0001 init%", b="0002_a,b", c="0003_c\u2028d", d="0004_e", e="0005_ins",
                f="0007_new x", g="0008 x_up.sql", h="0009_%20gone.down.sql")
POSIX_ONLY = dict(a="0001_a:b|c<d", b="0002_new\nline", c="0003_<b>&", d="0004_`x`",
                  e="0005_\udcff", f="0007_x|y", g="0008_\ra_up.sql", h="0009_:,.down.sql")
RULES = {"db/0001_a b.up.sql": "a", "db/1_c%d.up.sql": "c", "db/seed,x:y.up.sql": "s",
         "db/seed,x:y.down.sql": ""}
RULES_FOUND = [("duplicate-version", "0001_a b", "db/0001_a b.up.sql"),
               ("rollback-missing", "0001_a b", "db/0001_a b.up.sql"),
               ("duplicate-version", "1_c%d", "db/1_c%d.up.sql"),
               ("rollback-missing", "1_c%d", "db/1_c%d.up.sql"),
               ("unnumbered", "seed,x:y", "db/seed,x:y.up.sql")]


def version_line(baseline, version):
    """The line of the "version" member of version's entry in baseline."""
    member = '"version": ' + json.dumps(version)
    for i, line in enumerate(baseline.split("\n"), 1):
        if line.strip().rstrip(",") == member:
            return i
    raise AssertionError(f"no entry {version!r}")


def md_cells(line):
    """The cells of a Markdown table row, the kind as it is and each other
    a code span (or empty) read back to its text: cells split at each "|" without a backslash, "\\|"
    taken as "|", the fence and its padding taken off, the word unquoted."""
    assert line.startswith("| ") and line.endswith(" |"), line
    cells = re.split(r"(?<!\\)\|", line[1:-1])
    out = [cells[0].strip(" ")]
    assert re.fullmatch("[a-z-]+", out[0]), line
    for cell in cells[1:]:
        cell = cell.strip(" ").replace("\\|", "|")
        if not cell:
            out.append("")
            continue
        m = re.fullmatch(r"(`+)(.*?)(`+)", cell, re.S)
        assert m and len(m.group(1)) == len(m.group(3)), f"not a code span: {cell!r} in {line!r}"
        body = m.group(2)
        assert "`" * len(m.group(1)) not in body, line
        if body.startswith(" ") and body.endswith(" ") and body.strip(" "):
            body = body[1:-1]
        out.append(body if re.fullmatch("[0-9a-f]{64}", body) else unquoted(body))
    return out


def unescape_command(text):
    return (text.replace("%0D", "\r").replace("%0A", "\n").replace("%3A", ":")
            .replace("%2C", ",").replace("%25", "%"))


def read_back(fmt, out):
    """(kind, subject, path, line) for each finding in out, the document of
    fmt, and a list of problems; paths as str (invalid bytes as lone
    surrogates where the format keeps them, else U+FFFD)."""
    from urllib.parse import unquote_to_bytes
    text = decode(out)
    got, problems = [], []
    if fmt in ("sarif", "codequality"):
        try:
            doc = json.loads(out.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            return [], [f"not JSON: {e}"]
    if fmt == "sarif":
        run = doc["runs"][0]
        rules = run["tool"]["driver"]["rules"]
        if [r["id"] for r in rules] != [f"MPV{i:03d}" for i in range(1, len(RULE_IDS) + 1)]:
            problems.append(f"rules {[r['id'] for r in rules]}")
        for r in run["results"]:
            kind = RULE_IDS[r["ruleIndex"]]
            art = r["locations"][0]["physicalLocation"]["artifactLocation"]
            if art.get("uriBaseId") != "%SRCROOT%" or r["ruleId"] != rules[r["ruleIndex"]]["id"]:
                problems.append(f"result {r!r}")
            if not all(0x20 < ord(c) < 0x7F and c not in '|<>"\\ ' for c in art["uri"]):
                problems.append(f"uri {art['uri']!r} needs escaping")
            path = os.fsdecode(unquote_to_bytes(art["uri"]))
            line = r["locations"][0]["physicalLocation"]["region"]["startLine"]
            got.append((kind, r["message"]["text"], path, line))
    elif fmt == "codequality":
        for issue in doc:
            if set(issue) != {"description", "check_name", "fingerprint", "severity", "location"}:
                problems.append(f"members {sorted(issue)}")
            want = "info" if issue["check_name"] in PASSING else "major"
            if issue["severity"] != want:
                problems.append(f"severity {issue['severity']} of {issue['check_name']}")
            loc = issue["location"]
            got.append((issue["check_name"], issue["description"], loc["path"], loc["lines"]["begin"]))
    elif fmt == "github":
        lines = text.split("\n")
        if lines[-1] != "" or not lines[-2].startswith("migration-plan-verify: "):
            problems.append(f"summary line {lines[-2:]!r}")
        pattern = re.compile(r"::(error|warning|notice) file=([^,:]*),line=(\d+),title=([^,:]*)::(.*)")
        for line in lines[:-2]:
            m = pattern.fullmatch(line)
            if not m:
                problems.append(f"not a workflow command: {line!r}")
                continue
            kind = unescape_command(m.group(4)).split(":")[0]
            level = "error" if kind not in PASSING else m.group(1)
            if m.group(1) != level or (kind in PASSING and level == "error"):
                problems.append(f"{m.group(1)} for {kind}")
            got.append((kind, unescape_command(m.group(5)), unescape_command(m.group(2)),
                        int(m.group(3))))
    else:
        lines = text.split("\n")
        if not lines[0].startswith("**migration-plan-verify: the check "):
            problems.append(f"first line {lines[0]!r}")
        rows = [line for line in lines[4:] if line]
        for row in rows:
            cells = md_cells(row)
            if len(cells) != 5:
                problems.append(f"{len(cells)} cells in {row!r}")
                continue
            got.append((cells[0], cells[1], cells[2], None))
    return got, problems


def pr_check(fmt, want):
    """A stdout_check: the document of fmt holds the findings want, each
    (kind, subject, path, line, script) with paths as given to the fixture:
    path and line where the finding is shown, script the path of its
    script."""
    def check(host, out):
        try:
            got, problems = read_back(fmt, out)
        except (AssertionError, KeyError, IndexError, TypeError, ValueError) as e:
            return [f"cannot read the {fmt} document back: {e!r}\n{decode(out)[:2000]}"]
        expected = []
        for kind, subject, path, line, script in want:
            if fmt == "markdown":
                path = script  # the script's column, also for a removed one
            if fmt == "codequality":
                path, subject = shown(path), shown(subject)
            if fmt == "markdown":
                subject, line = shown(subject), None
            expected.append((kind, subject, path, line))
        if fmt == "markdown":
            expected = ([e for e in expected if e[0] not in PASSING]
                        + [e for e in expected if e[0] in PASSING])
        for g, e in zip(got, expected):
            text_ok = (g[1] == e[1]) if fmt == "markdown" else ("'" + shown(e[1]) + "'") in g[1]
            if g[0] != e[0] or g[2] != e[2] or g[3] != e[3] or not text_ok:
                problems.append(f"got {g!r}\n  want {e!r}")
        if len(got) != len(expected):
            problems.append(f"{len(got)} findings, want {len(expected)}")
        return problems
    return check


def pr_cases():
    cases = []
    for label, names, only in (("portable names", PORTABLE, None),
                               ("names only POSIX allows", POSIX_ONLY, "posix")):
        then, now, found = pr_fixture(names)
        baseline = baseline_of(then)
        for source in ("file", "stdin"):
            want = []
            for kind, subject, path in found:
                if kind in ("removed", "rollback-removed") and source == "file":
                    line = version_line(baseline, shown(subject))
                    want.append((kind, subject, "plan.json", line, path))
                else:
                    want.append((kind, subject, path, 1, path))
            for fmt in FORMATS:
                case = dict(name=f"-format {fmt}: every kind, {label}, baseline from {source}",
                            files=now, args=["-baseline", "plan.json" if source == "file" else "-",
                                             "-format", fmt],
                            stdout=None, stdout_check=pr_check(fmt, want), stderr="", status=3)
                if source == "file":
                    case["baseline"] = baseline
                else:
                    case["stdin"] = baseline
                if only:
                    case["only"] = only
                cases.append(case)
    for fmt in FORMATS:
        cases.append(dict(name=f"-format {fmt}: the directory's own rules, numeric", files=RULES,
                          args=["-dir", "db", "-format", fmt, "-require-rollback"] + NUMERIC,
                          stdout=None, stdout_check=pr_check(fmt, [f + (1, f[2]) for f in RULES_FOUND]),
                          stderr="", status=3))
        cases.append(dict(name=f"-format {fmt}: no findings", files=SHIPPED, baseline=BASELINE,
                          args=["-baseline", "plan.json", "-format", fmt], stdout=None,
                          stdout_check=pr_check(fmt, []), stderr="", status=0))
    return cases


CASES += pr_cases()


# --- layouts and the printed baseline -----------------------------------------------------------

PRINTED = (
    '{\n  "layout": "golang-migrate",\n  "migrations_dir": "db",\n  "migration_count": 3,\n'
    '  "rollback_ready": false,\n  "missing_rollbacks": [\n    "0002_users"\n  ],\n'
    '  "migration_sequence": [\n'
    '    {\n      "version": "0001_init",\n      "up_file": "db{j/}0001_init.up.sql",\n'
    '      "down_file": "db{j/}0001_init.down.sql",\n'
    '      "checksum": "{sha:db/0001_init.up.sql}",\n      "rollback_available": true\n    },\n'
    '    {\n      "version": "0002_users",\n      "up_file": "db{j/}0002_users.up.sql",\n'
    '      "checksum": "{sha:db/0002_users.up.sql}",\n      "rollback_available": false\n    },\n'
    '    {\n      "version": "0003_roles",\n      "up_file": "db{j/}0003_roles.up.sql",\n'
    '      "down_file": "db{j/}0003_roles.down.sql",\n'
    '      "checksum": "{sha:db/0003_roles.up.sql}",\n      "rollback_available": true\n    }\n'
    '  ]\n}\n')
FLYWAY_BASELINE = BASELINE.replace('{\n', '{\n  "layout": "flyway",\n', 1)

CASES += [
    dict(name="an unknown layout is a malformed command line", args=["-layout", "liquibase"],
         stdout="", stderr='invalid value "liquibase" for flag -layout: must be one of '
         "golang-migrate, flyway, goose, dbmate, sqlx, supabase, diesel, prisma, drizzle, atlas\n"
         "{usage}", status=2),
    dict(name="-order is the default layout's", args=["-layout", "flyway", "-order", "numeric"],
         stdout="", stderr="flag -order applies to -layout golang-migrate only: -layout flyway "
         "orders as its runner does\n{usage}", status=2),
    dict(name="no rollbacks to require", args=["-layout", "prisma", "-require-rollback"],
         stdout="", stderr="flag -require-rollback does not apply to -layout prisma: its runner "
         "has no rollback scripts\n{usage}", status=2),
    dict(name="the baseline printed, without a time", files=SHIPPED,
         args=["-dir", "db", "-print-baseline"], stdout=PRINTED, stderr="", status=0),
    dict(name="a baseline made for another layout", files=SHIPPED, baseline=FLYWAY_BASELINE,
         args=["-baseline", "plan.json", "-layout", "golang-migrate"], stdout="",
         stderr='baseline plan.json was made for -layout "flyway", not -layout golang-migrate\n',
         status=1),
]


def default_layout_cases(cases):
    """Every case that reads a directory again with -layout golang-migrate
    given: the default layout named gives the same bytes as no -layout."""
    named = []
    for case in cases:
        args = case["args"]
        if any(a.startswith("-layout") for a in args) or case["name"].startswith("a baseline of "):
            continue
        if not any(a.startswith(("-baseline", "-dir", "-dir=")) for a in args):
            continue
        named.append(dict(case, name="-layout golang-migrate, " + case["name"],
                          args=["-layout", "golang-migrate"] + args))
    return named


CASES += default_layout_cases(CASES)


# --- running ------------------------------------------------------------------------------------

def prepared(case):
    """case in harness.py's terms: the baseline as a fixture file."""
    case = dict(case)
    if "baseline" in case:
        case["files"] = dict(case.get("files", {}), **{"plan.json": case.pop("baseline")})
    return case


if __name__ == "__main__":
    sys.exit(main([prepared(c) for c in CASES], "verify", USAGE, plan_binary=True))
