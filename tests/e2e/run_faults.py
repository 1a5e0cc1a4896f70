#!/usr/bin/env python3
"""Fault cases end to end: the built migration-plan where the host pushes
back. Standard streams that refuse the JSON report, standard error gone, a
reader that leaves in the middle of a report, a directory of 100,000
entries, names of the longest length a file system takes, names that JSON
must escape, paths at the host's length limit, permissions that stop the
listing or the read, a file-size limit on standard output, a non-blocking
standard output, forward scripts that are FIFOs or devices, and a directory
whose path the system resolves otherwise than the lexical rules.

Runs on the loop of harness.py (the same Host, fixtures, placeholders,
hooks and snapshots) and takes run_e2e.py's arguments. Cases whose output is too
large or too particular for one expected text have a check function
instead; JSON documents are parsed, never compared byte for byte. After
every run the fixture directory must be as it was.

Usage: run_faults.py --binary PATH --style posix|windows [--emulator CMD] [-k TEXT]
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DIR, EXAMPLE, decode, link, main, plan_document, plan_entries, sha  # noqa: E402

PATH_MAX = 4096  # Linux: a path handed to the kernel holds at most 4095 bytes and its NUL
NAME_MAX = 255   # ext4, tmpfs and most others: bytes in one name


def encode_error(name):
    return "encode migration plan: write /dev/stdout: {desc:" + name + "}\n"


def text_report(sep, dir_text, entries):
    """The text report for entries given as (version, up, down or None, data),
    paths with "/" between their elements, shown with the separator sep."""
    missing = [e for e in entries if e[2] is None]
    lines = [f"Migration directory: {dir_text}", f"Migration count: {len(entries)}",
             f"Rollback ready: {'false' if missing else 'true'}"]
    for version, up, down, data in entries:
        rollback = down.replace("/", sep) if down else "missing"
        lines.append(f"- {version} checksum={sha(data)} up={up.replace('/', sep)}"
                     f" rollback={rollback}")
    return "\n".join(lines) + "\n"


def gate_line(entries):
    return "missing rollback files for: [" + " ".join(e[0] for e in entries if e[2] is None) + "]\n"


RFC3339 = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?Z")


def check_plan_document(host, raw, dir_text, entries):
    """Parses raw as the JSON report and compares its values with the plan
    of entries (as harness.plan_entries gives them).
    Returns the problems found."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"the document is not UTF-8: {e}"]
    try:
        doc = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    except ValueError as e:
        return [f"the document does not parse: {e}: {text[:300]!r}"]
    problems = []
    for ch in "<>&\u2028\u2029":
        if ch in text:
            problems.append(f"raw {ch!r} in the document")
    if not text.endswith("}\n"):
        problems.append("the document does not end in a line feed after its object")

    def as_dict(pairs, where):
        keys = [k for k, _ in pairs]
        if len(set(keys)) != len(keys):
            problems.append(f"repeated keys in {where}: {keys}")
        return dict(pairs)

    top = as_dict(doc, "the document")
    want_doc = plan_document(dir_text, entries, host.sep)
    want_keys = list(want_doc)
    if [k for k, _ in doc] != want_keys:
        problems.append(f"keys {[k for k, _ in doc]}, want {want_keys}")
    if not isinstance(top.get("generated_at"), str) or not RFC3339.fullmatch(top["generated_at"]):
        problems.append(f"generated_at {top.get('generated_at')!r}")
    want_top = {k: v for k, v in want_doc.items() if k not in ("generated_at", "migration_sequence")}
    for key, want in want_top.items():
        if top.get(key) != want or type(top.get(key)) is not type(want):
            problems.append(f"{key}: got {top.get(key)!r}, want {want!r}")
    sequence = top.get("migration_sequence")
    if not isinstance(sequence, list) or len(sequence) != len(entries):
        return problems + [f"migration_sequence holds {len(sequence or [])}, want {len(entries)}"]
    for got_pairs, want in zip(sequence, want_doc["migration_sequence"]):
        got = as_dict(got_pairs, "an entry")
        if got != want:
            problems.append(f"entry: got {got!r}\n  want {want!r}")
    return problems


# --- fixtures made by hand --------------------------------------------------------------

def make_nested(root, parts, files):
    """Makes the directories parts (one name each, nested) under root, and in
    the innermost one files (name to bytes), through directory descriptors, so
    that no path handed to the host is longer than one name: the tree may run
    deeper than a path can reach. Returns the relative path of the innermost
    directory."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for part in parts:
            os.mkdir(part, dir_fd=fd)
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        for name, data in files.items():
            f = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd)
            try:
                os.write(f, data)
            finally:
                os.close(f)
    finally:
        os.close(fd)
    return "/".join(parts)


def components(total, width=NAME_MAX - 5):
    """Directory names of at most width bytes that join with "/" into a
    relative path of exactly total bytes."""
    parts = []
    remaining = total
    while remaining > width:
        take = min(width, remaining - 2)  # leaves a separator and at least one byte
        parts.append("p" * take)
        remaining -= take + 1
    parts.append("q" * remaining)
    assert len("/".join(parts)) == total and all(0 < len(p) <= NAME_MAX for p in parts)
    return parts


def deep_script_case(name, script_path_length, with_rollback, expect_ok):
    """A forward script whose relative path is script_path_length bytes long,
    in a directory nested deep enough for it, after a short-named one."""
    version_length = 40
    script = "v" * version_length + ".up.sql"
    dir_parts = components(script_path_length - 1 - len(script))
    dir_text = "/".join(dir_parts)
    files = {"a.up.sql": b"first", script: b"deep script"}
    if with_rollback:
        files["v" * version_length + ".down.sql"] = b""
    up = f"{dir_text}/{script}"
    assert len(up.encode()) == script_path_length

    def setup(host, root):
        make_nested(root, dir_parts, files)

    entries = [("a", f"{dir_text}/a.up.sql", None, b"first"),
               ("v" * version_length, up,
                f"{dir_text}/{'v' * version_length}.down.sql" if with_rollback and expect_ok else None,
                b"deep script")]
    if expect_ok:
        return dict(name=name, setup=setup, deep=True, args=["-dir", dir_text],
                    stdout_check=lambda host, out: expect_text(out, text_report(host.sep, dir_text, entries)),
                    stderr="", status=0, only="posix")
    return dict(name=name, setup=setup, deep=True, args=["-dir", dir_text], stdout="",
                stderr=f"migration plan error: read migration {up}: open {up}: {{desc:ENAMETOOLONG}}\n",
                status=1, only="posix")


def expect_text(out, want):
    got = decode(out)
    if got == want:
        return []
    got_lines, want_lines = got.split("\n"), want.split("\n")
    for i, (g, w) in enumerate(zip(got_lines, want_lines)):
        if g != w:
            return [f"stdout line {i + 1}:\n  got  {g[:400]!r}\n  want {w[:400]!r}"]
    return [f"stdout has {len(got_lines)} lines, want {len(want_lines)}"]


# --- a directory of 100,000 entries ----------------------------------------------------

BIG_ENTRIES = 100_000
BIG_SCRIPTS = 1_000


def big_directory():
    """BIG_SCRIPTS forward scripts, rollbacks for the even ones, a few
    directories named like forward scripts, and other files up to
    BIG_ENTRIES entries, made in an order unlike the plan's."""
    scripts = [(f"{(i * 7919) % BIG_SCRIPTS:05d}_m{i % 3}", f"select {i};\n".encode())
               for i in range(BIG_SCRIPTS)]
    dirs = [f"{i:05d}_dir.up.sql" for i in range(100)]
    rollbacks = [v for v, _ in scripts if int(v[:5]) % 2 == 0]
    others = BIG_ENTRIES - len(scripts) - len(dirs) - len(rollbacks)

    def setup(host, root):
        d = os.path.join(root, "d")
        os.mkdir(d)
        fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for version, data in scripts:
                f = os.open(version + ".up.sql", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd)
                os.write(f, data)
                os.close(f)
            for version in rollbacks:
                os.close(os.open(version + ".down.sql", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
            for name in dirs:
                os.mkdir(name, dir_fd=fd)
            for i in range(others):
                os.close(os.open(f"n{i:06d}.up.sql.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
        finally:
            os.close(fd)
        assert len(os.listdir(d)) == BIG_ENTRIES

    have_rollback = set(rollbacks)
    entries = sorted((v, f"d/{v}.up.sql", f"d/{v}.down.sql" if v in have_rollback else None, data)
                     for v, data in scripts)
    return setup, entries


def big_case():
    setup, entries = big_directory()

    def check(host, out):
        text = decode(out)
        lines = text.split("\n")
        problems = []
        if lines[1:2] != [f"Migration count: {BIG_SCRIPTS}"]:
            problems.append(f"count line {lines[1:2]!r}")
        versions = [line.split(" ", 2)[1] for line in lines[3:] if line.startswith("- ")]
        if versions != [e[0] for e in entries]:
            problems.append(f"{len(versions)} versions, out of order or wrong: {versions[:5]!r}...")
        return problems + expect_text(out, text_report(host.sep, "d", entries))

    return dict(name=f"a directory of {BIG_ENTRIES} entries, {BIG_SCRIPTS} of them forward scripts",
                setup=setup, args=["-dir", "d", "-require-rollback"], stdout_check=check,
                stderr=gate_line(entries), status=2)


# --- a reader that leaves in the middle of a report --------------------------------------

def many_scripts(count):
    files = {f"d/{i:04d}_{'x' * 180}.up.sql": f"-- {i}\n" for i in range(count)}
    files.update({f"d/{i:04d}_{'x' * 180}.down.sql": "" for i in range(0, count, 2)})
    return files, plan_entries(files, "d")


# --- standard output with a size limit, or non-blocking -------------------------------------

FSIZE_LIMIT = 8192  # what "ulimit -f 8" allows


def prefix_of(want_text, limit):
    """Standard output cut at limit bytes of the whole report."""
    def check(host, out):
        want = want_text(host).encode("utf-8", "surrogateescape")
        if len(want) <= limit:
            return ["the report fits the limit: the case shows nothing"]
        if out != want[:limit]:
            return [f"stdout holds {len(out)} bytes, not the report's first {limit}"]
        return []
    return check


def wide_scripts(count):
    """count forward scripts, rollbacks for every third, with names and a
    directory long enough that the JSON report runs to several MiB."""
    d = "w" * 200
    files = {}
    for i in range(count):
        version = f"{i:05d}_{'y' * 200}"
        files[f"{d}/{version}.up.sql"] = f"-- {i}\n"
        if i % 3 == 0:
            files[f"{d}/{version}.down.sql"] = ""
    return d, files, plan_entries(files, d)


def fifo_at(*paths):
    def setup(host, root):
        for path in paths:
            os.mkfifo(os.path.join(root, path))
    return setup


# --- names JSON must escape ---------------------------------------------------------------

ODD_POSIX = {
    b"line\nfeed": b"1", b"tab\there": b"2", b'quo"te': b"3", b"<&>": b"4",
    b"bad\xff\xfe": b"5", b"cut\xe2\x82x": b"6", b"back\\slash": b"7",
    "caf\u00e9".encode(): b"8", b"ctl\x01\x1f\x7f": b"9",
}
ODD_POSIX_ROLLBACKS = {b"<&>", b"bad\xff\xfe"}
ODD_ANY = {"a&b": b"1", "line\u2028sep": b"2", "caf\u00e9": b"3", "it's": b"4"}


def odd_names_case(name, odd, rollbacks, dir_text, escapes, only=None):
    files = {}
    for version, data in odd.items():
        vb = version if isinstance(version, bytes) else version.encode()
        files[os.fsencode(dir_text) + b"/" + vb + b".up.sql"] = data
        if vb in rollbacks:
            files[os.fsencode(dir_text) + b"/" + vb + b".down.sql"] = b""
    entries = plan_entries(files, dir_text)

    def check(host, out):
        problems = check_plan_document(host, out, dir_text, entries)
        for escape in escapes:
            if escape.encode() not in out:
                problems.append(f"no {escape} in the document")
        return problems

    return dict(name=name, files=files, args=["-dir", dir_text, "-format", "json"],
                stdout_check=check, stderr="", status=0, only=only)


# --- the cases ------------------------------------------------------------------------------

EXAMPLE_ENTRIES = plan_entries(EXAMPLE, "db")
STREAM_ERRORS = {"closed": "EBADF", "full": "ENOSPC", "broken_pipe": "EPIPE"}
LONG_VERSION = "a" * (NAME_MAX - len(".up.sql"))           # its forward script's name is 255 bytes
LONG_PAIRED = "b" * (NAME_MAX - len(".down.sql"))          # its rollback's name is 255 bytes
MANY_FILES, MANY_ENTRIES = many_scripts(2000)             # reports well past a pipe's buffer
WIDE_DIR, WIDE_FILES, WIDE_ENTRIES = wide_scripts(4000)   # a JSON report of several MiB


def example_json(host, out):
    return check_plan_document(host, out, "db", EXAMPLE_ENTRIES)


def modes_setup(modes):
    def setup(host, root):
        for path, mode in modes.items():
            os.chmod(os.path.join(root, path), mode)
    return setup


CASES = [
    # --- standard output that refuses the JSON report -------------------------------------
    *[dict(name=f"JSON report to {mode} stdout{' with gate' if gate else ''}", files=EXAMPLE,
           args=["-dir", "db", "-format", "json"] + (["-require-rollback"] if gate else []),
           stdout_mode=mode, stdout=None, stderr=encode_error(error), status=1)
      for mode, error in STREAM_ERRORS.items() for gate in (False, True)],

    # --- standard error gone on the JSON path ---------------------------------------------------
    dict(name="JSON report with closed stderr and a failing gate keeps status 2", files=EXAMPLE,
         args=["-dir", "db", "-format", "json", "-require-rollback"], stderr_mode="closed",
         stdout_check=example_json, stderr=None, status=2),
    # Under wine, with both descriptors closed, wine's own connection to its
    # server takes descriptor 1 and the program's "standard output" is that:
    # the case says nothing about the Windows build there.
    *[dict(name=f"JSON report to {mode} stdout with closed stderr keeps status 1", files=EXAMPLE,
           args=["-dir", "db", "-format", "json", "-require-rollback"], stdout_mode=mode,
           stderr_mode="closed", stdout=None, stderr=None, status=1,
           only="posix" if mode == "closed" else None)
      for mode in STREAM_ERRORS],
    dict(name="planning failure with closed stderr keeps status 1", files={},
         args=["-dir", "nope", "-format", "json"], stderr_mode="closed", stdout="", stderr=None,
         status=1),

    # --- a reader that leaves after the first bytes ----------------------------------------------
    dict(name="text report to a reader that leaves early keeps the gate", files=MANY_FILES,
         args=["-dir", "d", "-require-rollback"], reader_leaves_after=100,
         stderr=gate_line(MANY_ENTRIES), status=2),
    dict(name="JSON report to a reader that leaves early fails as a broken pipe", files=MANY_FILES,
         args=["-dir", "d", "-format", "json", "-require-rollback"], reader_leaves_after=100,
         stderr=encode_error("EPIPE"), status=1),
    dict(name="a report past a pipe's buffer reaches a reader that stays", files=MANY_FILES,
         args=["-dir", "d", "-format", "json"],
         stdout_check=lambda host, out: check_plan_document(host, out, "d", MANY_ENTRIES),
         stderr="", status=0),

    # --- a file-size limit on standard output ------------------------------------------------
    # The write that reaches the limit takes what fits; the next fails with
    # EFBIG, which must come back as an error and not end the process.
    dict(name="JSON report past the file-size limit fails as too large",
         files=MANY_FILES, args=["-dir", "d", "-format", "json"], stdout_limit=FSIZE_LIMIT,
         stdout_check=lambda host, out: [] if len(out) == FSIZE_LIMIT and out.startswith(b"{\n")
         else [f"stdout holds {len(out)} bytes"],
         stderr=encode_error("EFBIG"), status=1, only="posix"),
    *[dict(name=f"text report past the file-size limit keeps status {status}", files=MANY_FILES,
           args=["-dir", "d"] + gate, stdout_limit=FSIZE_LIMIT,
           stdout_check=prefix_of(lambda host: text_report(host.sep, "d", MANY_ENTRIES), FSIZE_LIMIT),
           stderr=gate_line(MANY_ENTRIES) if gate else "", status=status, only="posix")
      for gate, status in [([], 0), (["-require-rollback"], 2)]],

    # --- a non-blocking standard output ---------------------------------------------------------
    # The reader starts late and drains slowly, so the pipe fills and a write
    # meets EAGAIN; the report must still arrive whole and the pipe's flags
    # stay as they were handed over.
    dict(name="JSON report of several MiB through a slow non-blocking pipe", files=WIDE_FILES,
         args=["-dir", WIDE_DIR, "-format", "json"], stdout_nonblocking=True,
         stdout_check=lambda host, out: check_plan_document(host, out, WIDE_DIR, WIDE_ENTRIES),
         stderr="", status=0, only="posix"),
    dict(name="text report through a slow non-blocking pipe, then the gate", files=WIDE_FILES,
         args=["-dir", WIDE_DIR, "-require-rollback"], stdout_nonblocking=True,
         stdout_check=lambda host, out: expect_text(out, text_report(host.sep, WIDE_DIR, WIDE_ENTRIES)),
         stderr=gate_line(WIDE_ENTRIES), status=2, only="posix"),

    # --- forward scripts that are no regular files ----------------------------------------------
    # Each would hang the run (a FIFO without a writer, an endless device) or
    # pass for an empty script (/dev/null, a FIFO opened without waiting).
    *[dict(name=f"forward script that is {what}", files={"d/0001_a.up.sql": "a", **files},
           setup=setup, args=["-dir", "d"], timeout=60, stdout="",
           stderr=("migration plan error: read migration d/0002_b.up.sql: "
                   "read d/0002_b.up.sql: not a regular file\n"),
           status=1, only="posix")
      for what, files, setup in [
          ("a FIFO", {}, fifo_at("d/0002_b.up.sql")),
          ("a link to /dev/zero", {"d/0002_b.up.sql": link("/dev/zero")}, None),
          ("a link to /dev/null", {"d/0002_b.up.sql": link("/dev/null")}, None),
          ("a link to a FIFO", {"d/0002_b.up.sql": link("pipe")}, fifo_at("d/pipe")),
      ]],
    dict(name="rollback script that is a FIFO counts as present", files={"d/0001_a.up.sql": "a"},
         setup=fifo_at("d/0001_a.down.sql"), args=["-dir", "d", "-require-rollback"], timeout=60,
         stdout=text_report("/", "d",
                            [("0001_a", "d/0001_a.up.sql", "d/0001_a.down.sql", b"a")]),
         stderr="", status=0, only="posix"),

    # --- reading what was listed -----------------------------------------------------------------
    # work/link/.. is real/ to the system (the link points at ../real/sub)
    # but work/ to the lexical rules the paths follow. The scripts read and
    # the rollbacks found must be real/'s, the ones listed, under the
    # lexical paths; work/ holds others by the same names.
    dict(name="-dir through a link and .. reads and queries the directory it lists",
         files={"real/sub/": DIR, "work/link": link("../real/sub"),
                "real/0001_a.up.sql": "listed", "real/0001_a.down.sql": "",
                "real/0002_b.up.sql": "listed too",
                "work/0001_a.up.sql": "lexical namesake", "work/0002_b.up.sql": "namesake",
                "work/0002_b.down.sql": ""},
         args=["-dir", "work/link/..", "-require-rollback"],
         stdout=("Migration directory: work/link/..\nMigration count: 2\nRollback ready: false\n"
                 "- 0001_a checksum={sha:real/0001_a.up.sql} up=work/0001_a.up.sql"
                 " rollback=work/0001_a.down.sql\n"
                 "- 0002_b checksum={sha:real/0002_b.up.sql} up=work/0002_b.up.sql rollback=missing\n"),
         stderr="missing rollback files for: [0002_b]\n", status=2, only="posix"),

    # --- sizes ------------------------------------------------------------------------------------
    big_case(),
    dict(name="names of the longest length, forward script and rollback",
         files={f"d/{LONG_VERSION}.up.sql": "long", f"d/{LONG_PAIRED}.up.sql": "paired",
                f"d/{LONG_PAIRED}.down.sql": ""},
         args=["-dir", "d", "-require-rollback"],
         # The rollback of a 255-byte forward script would need 257 bytes: no
         # file system takes that name, and its status query counts as absent.
         stdout=text_report("/", "d", [
             (LONG_VERSION, f"d/{LONG_VERSION}.up.sql", None, b"long"),
             (LONG_PAIRED, f"d/{LONG_PAIRED}.up.sql", f"d/{LONG_PAIRED}.down.sql", b"paired")]),
         stderr=f"missing rollback files for: [{LONG_VERSION}]\n", status=2, only="posix"),
    deep_script_case("forward script path of 4000 bytes", 4000, with_rollback=True, expect_ok=True),
    deep_script_case(f"forward script path of {PATH_MAX - 1} bytes, the longest there is; "
                     "its rollback's name is too long and counts as absent",
                     PATH_MAX - 1, with_rollback=False, expect_ok=True),
    deep_script_case(f"forward script path of {PATH_MAX} bytes is too long to open", PATH_MAX,
                     with_rollback=False, expect_ok=False),
    *[dict(name=f"directory path {what} is too long to list", files={}, args=["-dir", d],
           stdout="", stderr=(f"migration plan error: read migrations directory {d}: open {d}: "
                              "{desc:ENAMETOOLONG}\n"),
           status=1, only="posix")
      for what, d in [(f"of {PATH_MAX} bytes", "a/" * (PATH_MAX // 2)),
                      (f"with a name of {NAME_MAX + 1} bytes", "n" * (NAME_MAX + 1))]],

    # --- names JSON must escape -------------------------------------------------------------------
    odd_names_case("names with line feeds, tabs, quotes, <>&, controls and bad UTF-8 in JSON",
                   ODD_POSIX, ODD_POSIX_ROLLBACKS, "d<\n>\t\"&x",
                   ["\\n", "\\t", '\\"', "\\\\", "\\u003c", "\\u003e", "\\u0026", "\\ufffd",
                    "\\u0001", "\\u001f", "\u00e9", "\x7f"], only="posix"),
    odd_names_case("names any host takes, with & and U+2028, in JSON", ODD_ANY, {"a&b".encode()},
                   "d & e", ["\\u0026", "\\u2028", "\u00e9"]),

    # --- permissions ----------------------------------------------------------------------------
    dict(name="unreadable forward script with the JSON report prints nothing on stdout",
         files={"d/0001_a.up.sql": "a", "d/0002_b.up.sql": ("<mode>", 0o000, "b")},
         args=["-dir", "d", "-format", "json", "-require-rollback"], user="nobody", stdout="",
         stderr=("migration plan error: read migration d/0002_b.up.sql: "
                 "open d/0002_b.up.sql: {desc:EACCES}\n"),
         status=1, only="posix"),
    dict(name="forward script link to a directory with the JSON report",
         files={"d/target/": DIR, "d/0001_x.up.sql": link("target")},
         args=["-dir", "d", "-format", "json"], stdout="",
         stderr=("migration plan error: read migration d/0001_x.up.sql: "
                 "read d/0001_x.up.sql: {desc:EISDIR}\n"),
         status=1, only="posix"),
    dict(name="unreadable rollback script still counts as present",
         files={"d/0001_a.up.sql": "a", "d/0001_a.down.sql": ("<mode>", 0o000, "")},
         args=["-dir", "d", "-require-rollback"], user="nobody",
         stdout=text_report("/", "d",
                            [("0001_a", "d/0001_a.up.sql", "d/0001_a.down.sql", b"a")]),
         stderr="", status=0, only="posix"),
    *[dict(name=f"migration directory of mode {mode:03o}", files={"d/0001_a.up.sql": "a"},
           setup=modes_setup({"d": mode}), args=["-dir", "d"], user="nobody", stdout="",
           stderr=stderr, status=1, only="posix")
      for mode, stderr in [
          (0o000, "migration plan error: read migrations directory d: open d: {desc:EACCES}\n"),
          (0o311, "migration plan error: read migrations directory d: open d: {desc:EACCES}\n"),
          # Names can be listed, but nothing in it can be reached.
          (0o644, "migration plan error: read migration d/0001_a.up.sql: "
                  "open d/0001_a.up.sql: {desc:EACCES}\n"),
      ]],
]


if __name__ == "__main__":
    sys.exit(main(CASES, "faults"))
