#!/usr/bin/env python3
"""End-to-end table of migration-plan-verify -base: each case makes real git
repositories in a scratch directory (commits, branches, a merge, a shallow
clone, subdirectories, several migration directories), runs the built
command in one of them and compares its exact standard output, standard
error and exit status.

A case's "steps" build the repository "repo" (created with one empty
commit-less main branch):
  ("write", PATH, TEXT)   write a file of the work tree
  ("rm", PATH) / ("mv", OLD, NEW)
  ("commit", MESSAGE)     stage everything and commit
  ("branch", NAME)        make NAME from HEAD and check it out
  ("checkout", NAME) / ("merge", NAME)
  ("clone", ARGS...)      git clone ARGS... file://REPO clone; the case then
                          runs in "clone" unless its cwd says otherwise
"cwd" is where the command runs, relative to the scratch directory
("repo" by default). Placeholders in the expectations:
  {sha:PATH}     the SHA-256 of the work tree's file PATH (relative to cwd)
  {merge_base}   git merge-base of the case's "base" revision and HEAD
A case with "check" has it called on the standard output instead of an
exact "stdout". Every JSON report is checked against docs/verify.schema.json
as well, where the interpreter has jsonschema.

The Windows build would need git for Windows under wine: the table runs for
the POSIX build only, and says it skipped otherwise.

Usage: run_git.py --binary PATH --style posix|windows [--emulator CMD] [-k TEXT]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import arguments, host_of, sha  # noqa: E402

GIT_ENV = {
    "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.invalid",
    "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.invalid",
    "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull,
}

SHIPPED = [
    ("write", "db/0001_init.up.sql", "create table a (id int);\n"),
    ("write", "db/0001_init.down.sql", "drop table a;\n"),
    ("write", "db/0002_users.up.sql", "create table users (id int);\n"),
    ("commit", "shipped"),
]
NEW = ("write", "db/0003_roles.up.sql", "create table roles (id int);\n")
SHALLOW_HINT = ("fetch more history (git fetch --deepen=100, or git fetch --unshallow), or give "
                "actions/checkout fetch-depth: 0")


def text(dirs, lines_of, base="main"):
    """The text report: the base, then per directory its findings."""
    out = f"Base: {base}\nMerge base: {{merge_base}}\n"
    for d in dirs:
        lines = lines_of.get(d, [])
        out += f"Migration directory: {d}\nFindings: {len(lines)}\n" + "".join(
            line + "\n" for line in lines)
    return out


def one(d, lines, base="main"):
    return text([d], {d: lines}, base)


def sarif_states(expected):
    """A check of a SARIF log: the ruleId and baselineState of each result."""
    def check(out):
        results = json.loads(out)["runs"][0]["results"]
        got = [(r["ruleId"], r.get("baselineState")) for r in results]
        return [] if got == expected else [f"results {got}, expected {expected}"]
    return check


CASES = [
    # --- what a branch does to the scripts that shipped on main --------------------------
    dict(name="an edited script is changed",
         steps=SHIPPED + [("branch", "feature"), ("write", "db/0002_users.up.sql", "edited\n"),
                          ("commit", "edit")],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- changed 0002_users checksum={sha:db/0002_users.up.sql} baseline="
                           + sha("create table users (id int);\n")]),
         status=3),
    dict(name="a new script only is added",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "new")],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- added 0003_roles checksum={sha:db/0003_roles.up.sql}"]), status=0),
    dict(name="uncommitted work counts: the work tree is the other side",
         steps=SHIPPED + [("branch", "feature"), NEW],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- added 0003_roles checksum={sha:db/0003_roles.up.sql}"]), status=0),
    dict(name="from a subdirectory, -dir . is that directory",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "new")], cwd="repo/db",
         args=["-base", "main", "-dir", "."],
         stdout=one(".", ["- added 0003_roles checksum={sha:0003_roles.up.sql}"]), status=0),
    dict(name="from a subdirectory, a directory beside it",
         steps=SHIPPED + [("write", "app/readme", "x\n"), ("commit", "app"), ("branch", "feature"),
                          ("write", "db/0002_users.up.sql", "edited\n"), ("commit", "edit")],
         cwd="repo/app", args=["-base", "main", "../db"],
         stdout=one("../db", ["- changed 0002_users checksum={sha:../db/0002_users.up.sql} baseline="
                              + sha("create table users (id int);\n")]),
         status=3),
    dict(name="a rename is one renamed finding",
         steps=SHIPPED + [("branch", "feature"), ("mv", "db/0002_users.up.sql", "db/0002_people.up.sql"),
                          ("commit", "rename")],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- renamed 0002_people with=0002_users checksum={sha:db/0002_people.up.sql}"]),
         status=3),
    dict(name="a rename that keeps its number, for a runner that records numbers, passes",
         steps=SHIPPED + [("branch", "feature"), ("mv", "db/0002_users.up.sql", "db/0002_people.up.sql"),
                          ("commit", "rename")],
         args=["-base", "main", "-dir", "db", "-order", "numeric", "-format", "json"],
         check=lambda out: [] if json.loads(out)["findings"] == [
             {"kind": "renamed", "version": "0002_people", "number": "2", "with": ["0002_users"],
              "checksum": sha("create table users (id int);\n")}] and '"drift": false' in out
         else [f"unexpected {out}"],
         status=0),
    dict(name="the base is the merge base: what main did since is not the branch's",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "roles"), ("checkout", "main"),
                          ("write", "db/0004_main.up.sql", "m\n"), ("commit", "main moves on"),
                          ("checkout", "feature")],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- added 0003_roles checksum={sha:db/0003_roles.up.sql}"]), status=0),
    dict(name="after merging main in, main's scripts are shipped and the branch's are new",
         steps=SHIPPED + [("branch", "feature"), ("write", "db/0005_feature.up.sql", "f\n"),
                          ("commit", "feature"), ("checkout", "main"),
                          ("write", "db/0004_main.up.sql", "m\n"), ("commit", "main moves on"),
                          ("checkout", "feature"), ("merge", "main")],
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- added 0005_feature checksum={sha:db/0005_feature.up.sql}"]), status=0),
    dict(name="the directory absent at the base: every script new, no error",
         steps=[("write", "README", "x\n"), ("commit", "first"), ("branch", "feature")] + SHIPPED,
         args=["-base", "main", "-dir", "db"],
         stdout=one("db", ["- added 0001_init checksum={sha:db/0001_init.up.sql}",
                           "- added 0002_users checksum={sha:db/0002_users.up.sql}"]),
         status=0),
    dict(name="a commit id as the base",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "new")],
         args=["-base", "HEAD~1", "-dir", "db"],
         stdout=one("db", ["- added 0003_roles checksum={sha:db/0003_roles.up.sql}"], base="HEAD~1"),
         status=0),

    # --- known findings ------------------------------------------------------------------
    dict(name="a duplicate already on main is known and passes",
         steps=SHIPPED + [("write", "db/0002_roles.up.sql", "r\n"), ("commit", "dup on main"),
                          ("branch", "feature"), NEW, ("commit", "new")],
         args=["-base", "main", "-dir", "db", "-order", "numeric"],
         stdout=one("db", ["- duplicate-version 0002_roles number=2 with=0002_users known",
                           "- duplicate-version 0002_users number=2 with=0002_roles known",
                           "- added 0003_roles checksum={sha:db/0003_roles.up.sql}"]),
         status=0),
    dict(name="a new script joining a known duplicate fails",
         steps=SHIPPED + [("write", "db/0002_roles.up.sql", "r\n"), ("commit", "dup on main"),
                          ("branch", "feature"), ("write", "db/0002_zones.up.sql", "z\n"),
                          ("commit", "third")],
         args=["-base", "main", "-dir", "db", "-order", "numeric"],
         stdout=one("db", ["- duplicate-version 0002_roles number=2 with=0002_users with=0002_zones",
                           "- duplicate-version 0002_users number=2 with=0002_roles with=0002_zones",
                           "- duplicate-version 0002_zones number=2 with=0002_roles with=0002_users"]),
         status=3),
    dict(name="known findings in SARIF are unchanged, new ones new",
         steps=SHIPPED + [("write", "db/0009_x_up.sql", ""), ("commit", "misnamed on main"),
                          ("branch", "feature"), ("write", "db/0002_users.up.sql", "edited\n"),
                          ("commit", "edit")],
         args=["-base", "main", "-dir", "db", "-format", "sarif"],
         check=sarif_states([("MPV001", "new"), ("MPV011", "unchanged")]), status=3),
    dict(name="known findings in JSON",
         steps=SHIPPED + [("write", "db/0009_x_up.sql", ""), ("commit", "misnamed on main"),
                          ("branch", "feature")],
         args=["-base", "main", "-dir", "db", "-format", "json"],
         stdout=('{\n  "base": "main",\n  "merge_base": "{merge_base}",\n  "migrations_dir": "db",\n'
                 '  "drift": false,\n  "findings": [\n    {\n      "kind": "misnamed",\n'
                 '      "name": "0009_x_up.sql",\n      "known": true\n    }\n  ]\n}\n'),
         status=0),

    # --- several directories ---------------------------------------------------------------
    dict(name="three directories in one run, each finding naming its own",
         steps=[("write", f"{d}/1_a.up.sql", f"a {d}\n") for d in ("one", "two", "three")]
         + [("commit", "three dirs"), ("branch", "feature"), ("write", "one/1_a.up.sql", "edited\n"),
            ("write", "three/2_b.up.sql", "b\n"), ("commit", "work")],
         args=["-base", "main", "one", "two", "three"],
         stdout=text(["one", "two", "three"], {
             "one": ["- changed 1_a checksum={sha:one/1_a.up.sql} baseline=" + sha("a one\n")],
             "three": ["- added 2_b checksum={sha:three/2_b.up.sql}"]}),
         status=3),
    dict(name="three directories in JSON",
         steps=[("write", f"{d}/1_a.up.sql", f"a {d}\n") for d in ("one", "two", "three")]
         + [("commit", "three dirs"), ("branch", "feature"), ("write", "three/2_b.up.sql", "b\n"),
            ("commit", "work")],
         args=["-base", "main", "-format", "json", "one", "two", "three"],
         stdout=('{\n  "base": "main",\n  "merge_base": "{merge_base}",\n  "migrations_dirs": [\n'
                 '    "one",\n    "two",\n    "three"\n  ],\n  "drift": false,\n  "findings": [\n'
                 '    {\n      "migrations_dir": "three",\n      "kind": "added",\n'
                 '      "version": "2_b",\n      "checksum": "{sha:three/2_b.up.sql}"\n    }\n  ]\n}\n'),
         status=0),

    # --- what stops the check ----------------------------------------------------------------
    dict(name="outside a repository", steps=None, cwd=".", args=["-base", "main"],
         stdout="", stderr="-base: not inside a git repository\n", status=1),
    dict(name="an unknown revision", steps=SHIPPED, args=["-base", "nope", "-dir", "db"],
         stdout="", stderr='-base: unknown revision "nope"\n', status=1),
    dict(name="git not installed", steps=SHIPPED, args=["-base", "main", "-dir", "db"],
         env={"PATH": "/nonexistent"},
         stdout="", stderr="-base: git is not installed (or not on PATH)\n", status=1),
    dict(name="a shallow clone without the merge base says how to fetch it",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "new"), ("checkout", "main"),
                          ("write", "db/0004_main.up.sql", "m\n"), ("commit", "main moves on"),
                          ("clone", "--depth", "1", "--no-single-branch", "--branch", "feature")],
         args=["-base", "origin/main", "-dir", "db"], stdout="",
         stderr='-base: the shallow clone lacks the merge base of "origin/main" and HEAD: '
                + SHALLOW_HINT + "\n",
         status=1),
    dict(name="a shallow clone deep enough works",
         steps=SHIPPED + [("branch", "feature"), NEW, ("commit", "new"),
                          ("clone", "--depth", "2", "--no-single-branch", "--branch", "feature")],
         args=["-base", "origin/main", "-dir", "db"],
         stdout=one("db", ["- added 0003_roles checksum={sha:db/0003_roles.up.sql}"], base="origin/main"),
         status=0),
    dict(name="a revision that reads as an option is refused",
         steps=SHIPPED, args=["-base", "--output=x", "-dir", "db"], stdout="",
         stderr_start='invalid value "--output=x" for flag -base: a revision does not start with -\n',
         status=2),
]


def git(cwd, *args, env=None):
    proc = subprocess.run(["git", *args], cwd=cwd, capture_output=True, env=env, timeout=120)
    if proc.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode()


def build(scratch, steps, env):
    repo = os.path.join(scratch, "repo")
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main", env=env)
    ran_in = "repo"
    for step in steps:
        op, rest = step[0], step[1:]
        if op == "write":
            path = os.path.join(repo, rest[0])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(rest[1].encode())
        elif op == "rm":
            os.remove(os.path.join(repo, rest[0]))
        elif op == "mv":
            git(repo, "mv", rest[0], rest[1], env=env)
        elif op == "commit":
            git(repo, "add", "-A", env=env)
            git(repo, "commit", "-q", "--allow-empty", "-m", rest[0], env=env)
        elif op == "branch":
            git(repo, "checkout", "-q", "-b", rest[0], env=env)
        elif op == "checkout":
            git(repo, "checkout", "-q", rest[0], env=env)
        elif op == "merge":
            git(repo, "merge", "-q", "--no-edit", rest[0], env=env)
        elif op == "clone":
            git(scratch, "clone", "-q", *rest, "file://" + repo, "clone", env=env)
            ran_in = "clone"
        else:
            raise ValueError(op)
    return ran_in


def expand(template, cwd, base, env):
    out = template
    while "{sha:" in out:
        start = out.index("{sha:")
        end = out.index("}", start)
        with open(os.path.join(cwd, out[start + 5:end]), "rb") as f:
            digest = sha(f.read())
        out = out[:start] + digest + out[end + 1:]
    if "{merge_base}" in out:
        head = git(cwd, "merge-base", base, "HEAD", env=env).strip()
        out = out.replace("{merge_base}", head)
    return out


def run_case(host, case, scratch):
    env = dict(os.environ, **GIT_ENV)
    ran_in = build(scratch, case["steps"], env) if case["steps"] is not None else "."
    cwd = os.path.join(scratch, case.get("cwd", ran_in))
    run_env = dict(env, **case.get("env", {}))
    proc = subprocess.run(host.command(case["args"]), cwd=cwd, capture_output=True, env=run_env,
                          timeout=120)
    out = proc.stdout.decode("utf-8", "surrogateescape")
    err = proc.stderr.decode("utf-8", "surrogateescape")
    problems = []
    if proc.returncode != case["status"]:
        problems.append(f"status {proc.returncode}, expected {case['status']}")
    base = case["args"][case["args"].index("-base") + 1]
    if "check" in case:
        problems += case["check"](out)
    else:
        want = expand(case["stdout"], cwd, base, env)
        if out != want:
            problems.append(f"stdout\n{out}\nexpected\n{want}")
    if "-format" in case["args"] and case["args"][case["args"].index("-format") + 1] == "json" \
            and VALIDATOR is not None and out:
        problems += [f"schema: {e.message}" for e in VALIDATOR.iter_errors(json.loads(out))]
    if "stderr_start" in case:
        if not err.startswith(case["stderr_start"]):
            problems.append(f"stderr {err!r}, expected to start {case['stderr_start']!r}")
    elif err != case.get("stderr", ""):
        problems.append(f"stderr {err!r}, expected {case.get('stderr', '')!r}")
    return problems


def schema_validator():
    try:
        import jsonschema
    except ImportError:
        return None
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                        "verify.schema.json")
    with open(path) as f:
        return jsonschema.Draft202012Validator(json.load(f))


VALIDATOR = schema_validator()


def main():
    opts = arguments().parse_args()
    host = host_of(opts)
    if opts.style != "posix" or shutil.which("git") is None:
        print("git: skipped (the table needs git and the POSIX build)")
        return 0
    passed = failed = 0
    for case in CASES:
        if opts.pattern and opts.pattern not in case["name"]:
            continue
        scratch = tempfile.mkdtemp(prefix="mp-git-")
        try:
            problems = run_case(host, case, scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        if problems:
            failed += 1
            print(f"FAIL {case['name']}:\n  " + "\n  ".join(problems))
        else:
            passed += 1
    print(f"git: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
