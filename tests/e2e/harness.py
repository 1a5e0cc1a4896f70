"""What every end-to-end table and JSON check shares: the host the built
commands run on (its path style and the emulator in front of them), the
common command line, fixtures, the expectations' placeholders, the run loop
with its hooks and snapshots, and one model of the plan migration-plan
makes of a fixture.

The tables (run_e2e.py, run_faults.py, run_verify.py, on_terminal.py and
the two checks in tests/json) hold their cases and import this module.

Placeholders in an expected stdout or stderr:
  {/}           the host's path separator
  {j/}          the same inside a JSON string ("\\" for a backslash)
  {time}        an RFC 3339 UTC timestamp as the JSON report writes it
  {sha:PATH}    the SHA-256 of the fixture file PATH (given with "/")
  {prog}        the program name the usage text shows
  {desc:NAME}   the host's description of a failure: exact on POSIX (NAME is
                the errno symbol), any one line under Windows, whose wording
                differs between wine and Windows
  {usage}       the whole usage text of the command the table runs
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
    """A fixture entry that is a symbolic link to target."""
    return ("<link>", target)


DESCRIPTIONS = {
    "ENOENT": "no such file or directory",
    "ENOTDIR": "not a directory",
    "EACCES": "permission denied",
    "EISDIR": "is a directory",
    "ENOSPC": "no space left on device",
    "EPIPE": "broken pipe",
    "EBADF": "bad file descriptor",
    "ENAMETOOLONG": "file name too long",
    "EFBIG": "file too large",
}

# The worked example: one rollback present, one missing.
EXAMPLE = {
    "db/0001_init.up.sql": "create table init (id int);\n",
    "db/0001_init.down.sql": "drop table init;\n",
    "db/0002_users.up.sql": "create table users (id int);\n",
}


def sha(data):
    """The SHA-256 of data (text as UTF-8), in lower-case hexadecimal."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    return hashlib.sha256(data).hexdigest()


def decode(data):
    return data.decode("utf-8", "surrogateescape")


# --- the plan of a fixture ----------------------------------------------------------

GENERATED_AT = "2030-03-01T09:30:00.25Z"  # a moment for documents made here


def shown(name):
    """A name as the JSON report shows it: each byte that is not UTF-8 (a
    lone surrogate here, as os.fsdecode makes of it) becomes U+FFFD."""
    return "".join("\ufffd" if "\udc80" <= c <= "\udcff" else c for c in name)


QUOTE_ESCAPES = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
                 '"': '"', "\\": "\\"}


def unquoted(text):
    """A word as the reports show it back to the name, as str with lone
    surrogates for invalid bytes: as it is, or (between double quotes) with
    the escapes of diagnostics undone."""
    if not text.startswith('"'):
        return text
    assert len(text) >= 2 and text.endswith('"'), text
    out, i, body = bytearray(), 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c != "\\":
            assert c != '"', text
            out += c.encode("utf-8", "surrogateescape")
            i += 1
            continue
        letter = body[i + 1]
        if letter in QUOTE_ESCAPES:
            out += QUOTE_ESCAPES[letter].encode()
            i += 2
        else:
            digits = {"x": 2, "u": 4, "U": 8}[letter]
            value = int(body[i + 2:i + 2 + digits], 16)
            out += bytes([value]) if letter == "x" else chr(value).encode("utf-8")
            i += 2 + digits
    return os.fsdecode(bytes(out))


def plan_entries(files, dir_text):
    """The plan migration-plan makes of the fixture files (path, given with
    "/", to contents; str or bytes) in the directory dir_text: one
    (version, up, down or None, contents as bytes) for each forward script
    directly in it, in plan order, paths joined with "/"."""
    prefix = dir_text.rstrip("/") + "/"
    names = {}
    for key, value in files.items():
        path = os.fsdecode(key)
        if path.startswith(prefix) and "/" not in path[len(prefix):]:
            names[path[len(prefix):]] = value
    ups = sorted((n for n, v in names.items() if n.endswith(".up.sql") and v != DIR), key=os.fsencode)
    entries = []
    for name in ups:
        version = name[:-len(".up.sql")]
        down = version + ".down.sql"
        data = names[name]
        entries.append((version, prefix + name, prefix + down if down in names else None,
                        data.encode("utf-8") if isinstance(data, str) else data))
    return entries


def plan_document(dir_text, entries, sep="/"):
    """The document migration-plan -format json prints for entries (as
    plan_entries gives them) under the -dir text dir_text, paths with the
    host's separator sep, parsed; generated_at is GENERATED_AT."""
    missing = [shown(version) for version, _, down, _ in entries if down is None]
    sequence = []
    for version, up, down, data in entries:
        entry = {"version": shown(version), "up_file": shown(up.replace("/", sep))}
        if down is not None:
            entry["down_file"] = shown(down.replace("/", sep))
        entry["checksum"] = sha(data)
        entry["rollback_available"] = down is not None
        sequence.append(entry)
    doc = {"generated_at": GENERATED_AT, "migrations_dir": shown(dir_text),
           "migration_count": len(sequence), "rollback_ready": not missing}
    if missing:
        doc["missing_rollbacks"] = missing
    doc["migration_sequence"] = sequence
    return doc


def plan_of(files, dir_text, sep="/"):
    """plan_document of the fixture files in dir_text."""
    return plan_document(dir_text, plan_entries(files, dir_text), sep)


# --- the JSON documents the commands print --------------------------------------------

def document_problems(out):
    """The checks of any indented document the commands print, out in bytes:
    it ends in one line feed after its closing brace, holds none of the
    characters the writer escapes, and parses. Returns the problems and the
    parsed document (None when it does not parse)."""
    problems = []
    if not out.endswith(b"\n}\n") or out.endswith(b"\n\n"):
        problems.append(f"document does not end in one line feed after '}}': {out[-20:]!r}")
    for raw in (b"\r", b"<", b">", b"&"):
        if raw in out:
            problems.append(f"raw {raw!r} in the document")
    try:
        return problems, json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return problems + [f"not a JSON document: {e}"], None


def schema_validator(label, schema_name):
    """The validator of docs/schema_name. Without the jsonschema module the
    check fails, saying so, rather than passing unchecked."""
    try:
        import jsonschema
    except ImportError:
        print(f"{label}: FAILED: the jsonschema module is missing for {sys.executable}; "
              "install python3-jsonschema (or pip install jsonschema) for this interpreter",
              file=sys.stderr)
        sys.exit(1)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                        schema_name)
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def schema_problems(validator, doc):
    """One line per schema error: where in the document, which rule."""
    problems = []
    for error in validator.iter_errors(doc):
        path = "/".join(str(p) for p in error.absolute_path)
        rule = "/".join(str(p) for p in error.schema_path)
        message = error.message if len(error.message) <= 200 else error.message[:200] + "..."
        problems.append(f"schema: at /{path} (rule {rule}): {message}")
    return problems


# --- the host ---------------------------------------------------------------------------

def parse_emulator(text):
    """The --emulator text as a command: CMake hands a list over joined by
    semicolons; anything else is split as a shell would."""
    return [a for a in text.split(";") if a] if ";" in text else shlex.split(text)


class Host:
    def __init__(self, style, binary, emulator, plan_binary=None, usage=""):
        self.style = style
        self.binary = binary
        self.plan_binary = plan_binary
        self.shared_binary = None
        self.emulator = emulator
        self.sep = "\\" if style == "windows" else "/"
        self.usage = usage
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

    def plan_command(self, args):
        """The command line of migration-plan (--plan-binary) for args."""
        return self.emulator + [self.plan_binary] + args

    def write_plan(self, root, dir_text, baseline):
        """Has migration-plan write the JSON report of dir_text into the file
        baseline, both relative to root; returns the problems."""
        with open(os.path.join(root, baseline), "wb") as f:
            proc = subprocess.run(self.plan_command(["-dir", dir_text, "-format", "json"]), cwd=root,
                                  stdout=f, stderr=subprocess.PIPE, timeout=120)
        if proc.returncode != 0:
            return [f"migration-plan exited {proc.returncode}: {proc.stderr!r}"]
        return []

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


def arguments(plan_binary=False, style="required", pattern=True):
    """A parser of the common arguments: --binary, --emulator, and as the
    table takes them --plan-binary, --style (required, or its default) and
    -k."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    if plan_binary:
        parser.add_argument("--plan-binary", required=True)
    if style == "required":
        parser.add_argument("--style", choices=["posix", "windows"], required=True)
    elif style:
        parser.add_argument("--style", choices=["posix", "windows"], default=style)
    parser.add_argument("--emulator", default="")
    if pattern:
        parser.add_argument("-k", dest="pattern", default="", help="run only cases whose name holds this")
    return parser


def host_of(opts, usage=""):
    plan_binary = getattr(opts, "plan_binary", None)
    return Host(opts.style, os.path.abspath(opts.binary), parse_emulator(opts.emulator),
                os.path.abspath(plan_binary) if plan_binary else None, usage)


# --- fixtures -----------------------------------------------------------------------------

def fs_name(path):
    return os.fsencode(path) if isinstance(path, str) else path


def make_fixture(root, files):
    """Makes files (path, given with "/", to contents; DIR, link(target) or
    ("<mode>", mode, contents)) under root; returns the contents of the
    regular files by path."""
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
    template = template.replace("{usage}", host.usage)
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
            out.append(sha(contents[part[5:-1]]))
        elif part.startswith("{desc:"):
            name = part[6:-1]
            out.append(re.escape(DESCRIPTIONS[name]) if host.style == "posix" else r"[^\n]+")
        else:
            out.append(re.escape(part))
    return "".join(out)


# --- running a case -------------------------------------------------------------------------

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
      setup         a function of the host and the directory, run after
                    files are made, for fixtures make_fixture cannot express;
                    the problems it returns, if any, end the case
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
        problems = case["setup"](host, root)
        if problems:
            return list(problems)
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


def show_failure(name, problems):
    """Prints a failed case and its problems, one indented block each."""
    print(f"FAIL {name}")
    for p in problems:
        print("  " + p.replace("\n", "\n  "))


def main(cases, label, usage="", plan_binary=False, style="required", pattern=True):
    """Parses the common arguments (see arguments) and runs cases with
    run_case, skipping those "only" for the other style and those run as
    another "user" when this is not root; prints one line per failing case
    and a summary. usage is what {usage} stands for."""
    opts = arguments(plan_binary, style, pattern).parse_args()
    host = host_of(opts, usage)
    wanted = getattr(opts, "pattern", "")

    scratch = tempfile.mkdtemp(prefix=f"mp-{label}-")
    os.chmod(scratch, 0o755)
    passed = failed = skipped = 0
    try:
        for case in cases:
            if wanted and wanted not in case["name"]:
                continue
            only = case.get("only")
            if only and only != opts.style or (case.get("user") and os.geteuid() != 0):
                skipped += 1
                continue
            problems = run_case(host, case, scratch)
            if problems:
                failed += 1
                show_failure(case["name"], problems)
            else:
                passed += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if host.shared_binary:
            shutil.rmtree(os.path.dirname(host.shared_binary), ignore_errors=True)
    print(f"{label}: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0
