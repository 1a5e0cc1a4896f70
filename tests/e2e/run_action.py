#!/usr/bin/env python3
"""The GitHub Action (action.yml) run here as the runner runs a composite
action's steps: each `run` step in bash with its `env` mapping resolved,
INPUT_* variables, GITHUB_ACTION_PATH, and GITHUB_OUTPUT and
GITHUB_STEP_SUMMARY as files in a scratch directory; a step's outputs are
read back from its GITHUB_OUTPUT file for the steps after it, and a failed
step skips the rest. `uses` steps (the cache) are the runner's own and are
left out.

The action gets the built migration-plan-verify through its `binary`
input, so its build step does not build the project again; the build
itself (tools/install-deps.sh build, the release preset) runs only on
GitHub.

Each case is a fixture repository, a baseline made by migration-plan, the
action's inputs, and what must come of them: the status, the annotations,
the step summary, the SARIF log.

Usage: run_action.py --binary PATH --plan-binary PATH [-k TEXT]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import show_failure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXPRESSION = re.compile(r"\$\{\{\s*(.*?)\s*\}\}")


class Unmodelled(Exception):
    pass


def value_of(expr, inputs, steps):
    """The value of one expression of the kinds action.yml uses."""
    m = re.fullmatch(r"inputs\.([\w-]+)", expr)
    if m:
        return inputs[m.group(1)]
    m = re.fullmatch(r"steps\.([\w-]+)\.outputs\.([\w-]+)", expr)
    if m:
        return steps.get(m.group(1), {}).get(m.group(2), "")
    if expr == "github.action_path":
        return ROOT
    raise Unmodelled(f"expression {expr!r}")


def condition(expr, inputs, steps):
    m = re.fullmatch(r"(.+?)\s*(==|!=)\s*'(.*)'", expr)
    if not m:
        raise Unmodelled(f"condition {expr!r}")
    equal = value_of(m.group(1), inputs, steps) == m.group(3)
    return equal if m.group(2) == "==" else not equal


def substitute(text, inputs, steps):
    return EXPRESSION.sub(lambda m: value_of(m.group(1), inputs, steps), str(text))


def run_action(given, workspace, scratch):
    """Runs the action's steps with the inputs given (the others at their
    defaults) in workspace; returns (status, stdout, summary, outputs)."""
    with open(os.path.join(ROOT, "action.yml")) as f:
        action = yaml.safe_load(f)
    inputs = {name: str(declared.get("default", "")) for name, declared in action["inputs"].items()}
    unknown = set(given) - set(inputs)
    if unknown:
        raise Unmodelled(f"no inputs {sorted(unknown)}")
    inputs.update(given)
    summary = os.path.join(scratch, "step_summary.md")
    open(summary, "w").close()
    steps, stdout, status = {}, "", 0
    for i, step in enumerate(action["runs"]["steps"]):
        if "if" in step and not condition(step["if"], inputs, steps):
            continue
        if "uses" in step:
            continue
        output = os.path.join(scratch, f"output{i}")
        open(output, "w").close()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("INPUT_", "GITHUB_"))}
        env.update({f"INPUT_{name.upper()}": value for name, value in inputs.items()})
        env.update(GITHUB_ACTION_PATH=ROOT, GITHUB_OUTPUT=output, GITHUB_STEP_SUMMARY=summary,
                   GITHUB_WORKSPACE=workspace, RUNNER_OS="Linux")
        env.update({k: substitute(v, inputs, steps) for k, v in step.get("env", {}).items()})
        script = os.path.join(scratch, f"step{i}.sh")
        with open(script, "w") as f:
            f.write(substitute(step["run"], inputs, steps))
        proc = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", script],
                              cwd=workspace, env=env, capture_output=True, text=True, timeout=300)
        stdout += proc.stdout
        with open(output) as f:
            steps[step.get("id", str(i))] = dict(line.split("=", 1) for line in f.read().splitlines())
        if proc.returncode != 0:
            status = proc.returncode
            break
    with open(summary) as f:
        return status, stdout, f.read(), steps.get("verify", {})


SCRIPTS = {"db/0001_init.up.sql": "create table a (id int);\n",
           "db/0001_init.down.sql": "drop table a;\n",
           "db/0002_users.up.sql": "create table users (id int);\n"}

CASES = [
    dict(name="no drift", edits={}, inputs={"baseline": "plan.json", "sarif-file": "out.sarif"},
         status=0, annotations=[], summary="**migration-plan-verify: the check passes.** "
         "No findings in `db`.\n", sarif_results=[]),
    dict(name="an edited script", edits={"db/0002_users.up.sql": "create table users (id bigint);\n"},
         inputs={"baseline": "plan.json", "sarif-file": "out.sarif"}, status=3,
         annotations=[("error", "db/0002_users.up.sql", "changed")],
         summary="**migration-plan-verify: the check fails.** 1 finding in `db`, 1 failing: "
         "1 changed.\n",
         sarif_results=[("MPV001", "db/0002_users.up.sql")]),
    dict(name="no SARIF file, an added script and -require-rollback",
         edits={"db/0003_roles.up.sql": "create table roles (id int);\n",
                "db/0003_roles.down.sql": "drop table roles;\n"},
         inputs={"baseline": "plan.json", "require-rollback": "true", "dir": "db"}, status=3,
         annotations=[("error", "db/0002_users.up.sql", "rollback-missing"),
                      ("notice", "db/0003_roles.up.sql", "added")],
         summary="**migration-plan-verify: the check fails.** 2 findings in `db`, 1 failing: "
         "1 added, 1 rollback-missing.\n",
         sarif_results=None),
    dict(name="numeric order without a baseline", edits={"db/seed.up.sql": "select 1;\n"},
         inputs={"order": "numeric", "dir": "db"}, status=3,
         annotations=[("error", "db/seed.up.sql", "unnumbered")],
         summary="**migration-plan-verify: the check fails.** 1 finding in `db`, 1 failing: "
         "1 unnumbered.\n",
         sarif_results=None),
    dict(name="require-rollback must be true or false", edits={},
         inputs={"baseline": "plan.json", "require-rollback": "yes"}, status=2,
         annotations=[], summary="", sarif_results=None),
]


def check(case, binary, plan_binary, scratch):
    workspace = os.path.join(scratch, "repo")
    for path, text in SCRIPTS.items():
        os.makedirs(os.path.join(workspace, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(workspace, path), "w") as f:
            f.write(text)
    with open(os.path.join(workspace, "plan.json"), "wb") as f:
        subprocess.run([plan_binary, "-dir", "db", "-format", "json"], cwd=workspace, stdout=f,
                       check=True)
    for path, text in case["edits"].items():
        with open(os.path.join(workspace, path), "w") as f:
            f.write(text)
    status, stdout, summary, outputs = run_action(dict(case["inputs"], binary=binary), workspace,
                                                  scratch)
    problems = []
    if status != case["status"]:
        problems.append(f"status {status}, want {case['status']}\n{stdout}")
    if status in (0, 3) and outputs.get("status") != str(status):
        problems.append(f"output status {outputs.get('status')!r}")
    annotations = re.findall(r"^::(\w+) file=([^,]*),line=1,title=([\w-]+)%3A", stdout, re.M)
    if annotations != case["annotations"]:
        problems.append(f"annotations {annotations}, want {case['annotations']}\n{stdout}")
    if not summary.startswith(case["summary"]) or (case["summary"] == "") != (summary == ""):
        problems.append(f"summary {summary!r}, want it to start {case['summary']!r}")
    sarif = os.path.join(workspace, "out.sarif")
    if case["sarif_results"] is None:
        if os.path.exists(sarif):
            problems.append("a SARIF log without sarif-file")
    else:
        with open(sarif) as f:
            results = json.load(f)["runs"][0]["results"]
        got = [(r["ruleId"], r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"])
               for r in results]
        if got != case["sarif_results"]:
            problems.append(f"SARIF results {got}, want {case['sarif_results']}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--plan-binary", required=True)
    parser.add_argument("-k", dest="pattern", default="")
    # What add_script_test passes every table; the action runs on Linux only.
    parser.add_argument("--style", default="posix")
    parser.add_argument("--emulator", default="")
    opts = parser.parse_args()
    binary, plan_binary = os.path.abspath(opts.binary), os.path.abspath(opts.plan_binary)
    passed = failed = 0
    for case in CASES:
        if opts.pattern not in case["name"]:
            continue
        scratch = tempfile.mkdtemp(prefix="mp-action-")
        try:
            problems = check(case, binary, plan_binary, scratch)
        except Unmodelled as e:
            problems = [f"action.yml uses what this test does not model: {e}"]
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        if problems:
            failed += 1
            show_failure(case["name"], problems)
        else:
            passed += 1
    print(f"action: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
