#!/usr/bin/env python3
"""The Markdown summary as GitHub renders it: migration-plan-verify
-format markdown on directories of hostile names, rendered by cmark-gfm
(CommonMark with GitHub's table and autolink extensions), and the HTML
read back.

- Hostile names: the HTML has no link and no element but the table's and
  the code spans; the table has a row of five cells a finding; each
  version and script cell is one code span whose text is the name, shown
  as the text report shows it (so every name reads differently), and
  reads back to the name.
- Many findings: the document stays within its budget, the table stops,
  and the paragraph after it counts what is left out.

Skips (status 77) when cmark-gfm is not installed (tools/install-deps.sh
test installs it).

Usage: render_markdown.py --binary PATH [--emulator TEXT] [--cmark PATH]
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import arguments, parse_emulator, show_failure, unquoted  # noqa: E402

SKIP = 77
BUDGET = 512 * 1024

# Forward scripts, each a rollback-missing finding: (version, as the table
# shows it). Under the autolink extension www., an e-mail address and a
# URL (the directory, https://example.com/db, shown as given above the
# table) would be links outside a code span; CR, LF, CRLF, U+2028 and U+2029 were all <br> once.
HOSTILE = [
    ("0001_a\nb", r'"0001_a\nb"'),
    ("0001_a\rb", r'"0001_a\rb"'),
    ("0001_a\r\nb", r'"0001_a\r\nb"'),
    ("0001_a\u2028b", r'"0001_a\u2028b"'),
    ("0001_a\u2029b", r'"0001_a\u2029b"'),
    ("0001_a\\nb", r"0001_a\nb"),
    ('"0001_a\\nb"', r'"\"0001_a\\nb\""'),
    ("0001_a\tb", r'"0001_a\tb"'),
    ("0001_a\x7fb", r'"0001_a\x7fb"'),
    ("0001_a\x85b", r'"0001_a\u0085b"'),
    ("0001_a\u00a0b", r'"0001_a\u00a0b"'),
    ("0004_www.example.com", "0004_www.example.com"),
    ("0005_x@example.com", "0005_x@example.com"),
    ("0006_http:", "0006_http:"),
    ("0007_*em*_", "0007_*em*_"),
    ("0007_**b**__u__", "0007_**b**__u__"),
    ("0008_<img src=x>", "0008_<img src=x>"),
    ("0008_<br>", "0008_<br>"),
    ("0009_a|b", "0009_a|b"),
    ("0009_a\\|b", "0009_a\\|b"),
    ("0009_|", "0009_|"),
    ("0011_`x`", "0011_`x`"),
    ("0011_``", "0011_``"),
    ("`0011", "`0011"),
    (" 0013 a ", " 0013 a "),
    ("0013_a  b", "0013_a  b"),
    ("0014_[x](y)", "0014_[x](y)"),
    ("0015_&amp;", "0015_&amp;"),
    ("0016_~~s~~", "0016_~~s~~"),
    ("0017_\\", "0017_\\"),
]
HOSTILE_DIR = "https://example.com/db"


class Html(html.parser.HTMLParser):
    """The elements of a rendered document, and of its table the cells of
    each row as lists of (tag or None for text, text)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.rows, self.cell, self.paragraphs, self.where = [], [], None, [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self.where.append(tag)
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = []
            self.rows[-1].append(self.cell)
        elif tag == "code" and self.cell is not None:
            self.cell.append(["code", ""])
        elif tag == "p":
            self.paragraphs.append("")

    def handle_endtag(self, tag):
        assert self.where and self.where[-1] == tag, (self.where, tag)
        self.where.pop()
        if tag in ("td", "th"):
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            if self.where[-1] == "code":
                self.cell[-1][1] += data
            elif data:
                self.cell.append([None, data])
        elif self.where and self.where[-1] in ("p", "strong", "code") and "p" in self.where:
            self.paragraphs[-1] += data


def run(host_command, root, args):
    proc = subprocess.run(host_command + args, cwd=root, capture_output=True, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def render(cmark, markdown):
    proc = subprocess.run([cmark, "-e", "table", "-e", "autolink"], input=markdown,
                          capture_output=True, timeout=120, check=True)
    doc = Html()
    doc.feed(proc.stdout.decode("utf-8"))
    doc.close()
    return proc.stdout.decode("utf-8"), doc


def table_problems(doc, want_rows):
    """Problems of the table's shape: a head of five cells, then rows of
    five cells, the kind as text and the others a code span or nothing."""
    problems = []
    head = [[t for _, t in cell] for cell in doc.rows[0]] if doc.rows else []
    if head != [["kind"], ["version"], ["script"], ["checksum"], ["baseline checksum"]]:
        problems.append(f"head {head!r}")
    if len(doc.rows) - 1 != want_rows:
        problems.append(f"{len(doc.rows) - 1} rows, want {want_rows}")
    for row in doc.rows[1:]:
        if len(row) != 5 or len(row[0]) != 1 or row[0][0][0] is not None:
            problems.append(f"row {row!r}")
            continue
        for cell in row[1:]:
            if cell and (len(cell) != 1 or cell[0][0] != "code"):
                problems.append(f"cell {cell!r} is not one code span")
    return problems


def hostile_case(host_command, cmark, scratch):
    root = os.path.join(scratch, "hostile")
    os.makedirs(os.path.join(root, HOSTILE_DIR))
    for version, _ in HOSTILE:
        open(os.path.join(root, HOSTILE_DIR, version + ".up.sql"), "wb").close()
    status, out, err = run(host_command, root, ["-dir", HOSTILE_DIR, "-require-rollback",
                                               "-format", "markdown"])
    if status != 3 or err:
        return [f"status {status}, stderr {err!r}"]
    text, doc = render(cmark, out)
    problems = []
    if "<a" in text:
        problems.append("a link in the HTML")
    unexpected = set(doc.tags) - {"p", "strong", "code", "table", "thead", "tbody", "tr", "th", "td"}
    if unexpected:
        problems.append(f"elements {sorted(unexpected)}")
    if doc.paragraphs[:1] != [f"migration-plan-verify: the check fails. {len(HOSTILE)} findings in "
                              f"{HOSTILE_DIR}, {len(HOSTILE)} failing: {len(HOSTILE)} "
                              "rollback-missing."]:
        problems.append(f"first paragraph {doc.paragraphs[:1]!r}")
    problems += table_problems(doc, len(HOSTILE))
    if problems:
        return problems + [text]
    want = sorted(HOSTILE, key=lambda v: os.fsencode(v[0]))
    versions, scripts = [], []
    for row, (version, display) in zip(doc.rows[1:], want):
        kind, shown_version, shown_script = row[0][0][1], row[1][0][1], row[2][0][1]
        versions.append(shown_version)
        scripts.append(shown_script)
        path = f"{HOSTILE_DIR.replace('//', '/')}/{version}.up.sql"  # as the plan names it
        if (kind, shown_version, unquoted(shown_script)) != ("rollback-missing", display, path):
            problems.append(f"row {(kind, shown_version, shown_script)!r}, want "
                            f"{('rollback-missing', display, path)!r}")
        if unquoted(shown_version) != version:
            problems.append(f"{shown_version!r} does not read back to {version!r}")
    if len(set(versions)) != len(versions) or len(set(scripts)) != len(scripts):
        problems.append("two names render the same")
    return problems


def many_case(host_command, cmark, scratch):
    """1,200 findings of some 540 bytes a row: more than the budget holds."""
    root = os.path.join(scratch, "many")
    os.makedirs(os.path.join(root, "db"))
    count = 1200
    for i in range(count):
        open(os.path.join(root, "db", f"{i:04d}_{'x' * 230}.up.sql"), "wb").close()
    status, out, err = run(host_command, root, ["-dir", "db", "-require-rollback", "-format",
                                               "markdown"])
    if status != 3 or err:
        return [f"status {status}, stderr {err!r}"]
    problems = []
    if len(out) > BUDGET:
        problems.append(f"{len(out)} bytes, over {BUDGET}")
    text, doc = render(cmark, out)
    rows = len(doc.rows) - 1
    problems += table_problems(doc, rows)
    if not 0 < rows < count:
        problems.append(f"{rows} rows of {count}")
    left = count - rows
    want = [f"migration-plan-verify: the check fails. {count} findings in db, {count} failing: "
            f"{count} rollback-missing.",
            f"{left} findings more, {left} of them failing, are not shown here. The job log and "
            "the JSON report (-format json) list every finding."]
    if doc.paragraphs != want:
        problems.append(f"paragraphs {doc.paragraphs!r}, want {want!r}")
    return problems


def main():
    parser = arguments(style=None, pattern=False)
    parser.add_argument("--cmark", default="cmark-gfm")
    opts, _ = parser.parse_known_args()
    cmark = shutil.which(opts.cmark)
    if not cmark:
        print(f"render_markdown: SKIP, no {opts.cmark} (tools/install-deps.sh test installs it)")
        return SKIP
    host_command = parse_emulator(opts.emulator) + [os.path.abspath(opts.binary)]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="mp-md-") as scratch:
        for name, case in (("hostile names as plain text", hostile_case),
                           ("many findings within the budget", many_case)):
            problems = case(host_command, cmark, scratch)
            if problems:
                failed += 1
                show_failure(name, problems)
    print(f"render_markdown: {2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
