#!/usr/bin/env python3
"""Every case of the migration-plan-verify table that writes a report, run
again with -format sarif, and each log checked by the SARIF multitool
(validate --rule-kind "Sarif;Gh"). The logs must draw no error and no
warning but the one for the missing informationUri: the project has no
public home page to point at yet.

The multitool is @microsoft/sarif-multitool-linux from npm, which
tools/install-deps.sh sarif installs (pinned) under build/.npm; --multitool
names its Sarif.Multitool binary. Without it the test fails saying so.

The case with a baseline of 100,000 entries is left out: its log of
99,001 results says nothing the others do not, and takes the multitool
minutes. Of the two logs of 25,000 results (the most code scanning takes)
the one under the renamed directory is left out too; the other is
checked like the rest, so the multitool is told to read files that big.

Usage: validate_sarif.py --binary PATH --plan-binary PATH --style posix|windows
                         --multitool PATH [--emulator CMD] [-k TEXT]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import arguments, host_of, run_case, show_failure  # noqa: E402
from run_verify import CASES, prepared  # noqa: E402

# A report's statuses; the other cases write no report.
REPORTED = (0, 3)
SKIPPED = ("a baseline of ", "-format sarif: 25001 findings under renamed/")
FORMAT_FLAG = re.compile(r"--?format(=.*)?")
VERDICT = re.compile(r"^(?P<file>.*)\((?P<where>[\d,]+)\): (?P<level>error|warning|note) "
                     r"(?P<rule>[A-Z0-9]+(\.[A-Za-z]+)?): (?P<text>.*)$")
ALLOWED = ("SARIF2005", "informationUri")


def as_sarif(case):
    """The case with -format sarif in front of its arguments and any other
    -format taken out, or None when it writes no report (it fails, prints
    the usage text, prints a baseline, or meets a broken stream)."""
    if (case["status"] not in REPORTED or case.get("stdout") == ""
            or "-print-baseline" in case["args"]
            or any(s in case["name"] for s in SKIPPED)):
        return None
    if any(case.get(k) for k in ("stdout_mode", "stdout_limit", "reader_leaves_after",
                                 "stdout_nonblocking", "stderr_mode")):
        return None
    args, i = [], 0
    while i < len(case["args"]):
        arg = case["args"][i]
        if FORMAT_FLAG.fullmatch(arg):
            i += 1 if "=" in arg else 2
            continue
        args.append(arg)
        i += 1
    case = dict(case, args=["-format", "sarif"] + args, stdout=None)
    case.pop("stdout_check", None)
    return case


def main():
    parser = arguments(plan_binary=True)
    parser.add_argument("--multitool", required=True)
    opts = parser.parse_args()
    if not (os.path.isfile(opts.multitool) and os.access(opts.multitool, os.X_OK)):
        print(f"sarif: the SARIF multitool is missing: no executable {opts.multitool}; install it "
              "with tools/install-deps.sh sarif (npm @microsoft/sarif-multitool-linux@5.7.0)")
        return 1
    host = host_of(opts)
    scratch = tempfile.mkdtemp(prefix="mp-sarif-")
    logs = os.path.join(scratch, "logs")
    os.mkdir(logs)
    failed = 0
    names = {}
    try:
        for case in CASES:
            case = as_sarif(prepared(case))
            if case is None or opts.pattern not in case["name"]:
                continue
            if case.get("only", opts.style) != opts.style or (case.get("user") and os.geteuid()):
                continue
            log = os.path.join(logs, f"case{len(names):03d}.sarif")
            names[log] = case["name"]

            def keep(host, out, log=log):
                with open(log, "wb") as f:
                    f.write(out)
                return [] if out else ["no SARIF log"]

            case["stdout_check"] = keep
            problems = run_case(host, case, scratch)
            if problems:
                failed += 1
                show_failure(case["name"], problems)
        written = sorted(p for p in names if os.path.exists(p))
        if not written:
            print("sarif: no log to validate")
            return 1
        proc = subprocess.run([opts.multitool, "validate", "--rule-kind", "Sarif;Gh",
                               "--max-file-size-in-kb", "65536"] + written,
                              capture_output=True, text=True, timeout=600)
        verdicts = [VERDICT.match(line) for line in proc.stdout.splitlines()]
        checked = {os.path.abspath(p) for p in written}
        for m in filter(None, verdicts):
            if m["level"] == "note":
                continue
            if m["rule"] == ALLOWED[0] and ALLOWED[1] in m["text"]:
                checked.discard(os.path.abspath(m["file"]))  # seen by the validator
                continue
            failed += 1
            print(f"FAIL {names.get(m['file'], m['file'])}: {m['level']} {m['rule']}: {m['text']}")
        if proc.returncode != 0 or "Analysis completed successfully" not in proc.stdout:
            failed += 1
            print(f"FAIL the multitool exited {proc.returncode}:\n{proc.stdout}{proc.stderr}")
        if checked:
            # Every log lacks informationUri: one the validator did not
            # mention was not validated.
            failed += 1
            print(f"FAIL logs the multitool did not report on: {sorted(checked)[:5]}")
        print(f"sarif: {len(written)} logs validated, {failed} failures")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
