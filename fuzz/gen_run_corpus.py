#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_run (fuzz/corpus/run): small trees and
command lines in the byte layout that Decode in fuzz/fuzz_run.cc reads.
Change the two together. Run from anywhere; it replaces the directory's
files with its own."""

import pathlib

# Indices into the decoder's tables.
ARGS = ["-dir", "--dir", "-dir=", "-format", "--format=", "-format=json", "-format=text",
        "-format=JSON", "-format=", "text", "json", "-require-rollback", "--require-rollback",
        "-require-rollback=false", "-require-rollback=true", "-require-rollback=1",
        "-require-rollback=x", "-h", "--help", "--", "-", "-x", "positional", "---dir"]
DIRS = ["migrations", "db", " db ", "db/", "./db", "", "a b", "\tdb\n", "C:\\m", "C:/m",
        b"d\xff", "m/sub", "\u2003db", "..", "\\\\srv\\share\\m"]
TOKENS = ["0001", "2", "10", "a", "_", "-", ".", ".up.sql", ".sql", ".down", ".down.sql", ".up",
          "/", "\\", " ", "\t", "\n", b"\xff", "\u00e9", "\u2028", "<", "&", '"', "..", "C:",
          b"\xc3", b"\xed\xa0\x80", "\ufffd", "UP", "%", "\r", "\u2003"]

FILE, DIRECTORY, LINK_TO_DIR, DANGLING, UNREADABLE, READ_FAILURE = range(6)
NO_FAULT, TEXT_OUT, JSON_OUT, BOTH_OUT, ERR = range(5)


def arg(a):
    """One argument: an option spelling, a -dir value, -dir=VALUE or raw bytes."""
    if isinstance(a, tuple):  # ("dir", text) or ("dir=", text)
        kind, text = a
        return bytes([len(ARGS) + (0 if kind == "dir" else len(DIRS)) + DIRS.index(text)])
    if a in ARGS:
        return bytes([ARGS.index(a)])
    raw = a.encode() if isinstance(a, str) else a
    return bytes([255, len(raw)]) + raw


def name(tokens):
    """A name of table tokens; any other text goes in byte by byte."""
    codes = b""
    count = 0
    for t in tokens:
        if t in TOKENS:
            codes += bytes([TOKENS.index(t)])
            count += 1
        else:
            for byte in t.encode() if isinstance(t, str) else t:
                codes += bytes([0xE0, byte])
                count += 1
    assert count < 7, tokens
    return bytes([count]) + codes


def entry(tokens, contents=b"", kind=FILE, after=0):
    out = bytes([0 if kind == FILE else 0x80 + kind - 1]) + name(tokens)
    out += bytes([len(contents)]) + contents
    if kind == READ_FAILURE:
        out += bytes([after])
    return out


def case(args, entries, windows=False, tree_dir=None, clock=(0, 0), nanos=0, read_chunk=0,
         listing_failure=0, fault=NO_FAULT, fault_how=(0, 0)):
    flags = (1 if windows else 0) | (2 if tree_dir is not None else 0)
    out = bytes([flags, DIRS.index(tree_dir) if tree_dir is not None else 0])
    mode, value = clock
    out += bytes([mode])
    if mode in (0, 1):
        out += bytes([value])
    elif mode == 2:
        out += value.to_bytes(8, "little", signed=True)
    out += bytes([nanos, read_chunk, listing_failure, fault])
    if fault != NO_FAULT:
        out += bytes(fault_how)
    out += bytes([len(args)]) + b"".join(arg(a) for a in args)
    out += bytes([len(entries)]) + b"".join(entries)
    return out


PAIR = [entry(["0001", "_", "a", ".up.sql"], b"up1"),
        entry(["0001", "_", "a", ".down.sql"], b"down")]

SEEDS = {
    # The plain case: one pair and one forward script alone, gate on.
    "gate_missing": case(["-dir", ("dir", "db"), "-require-rollback"],
                         PAIR + [entry(["2", "_", "a", ".up.sql"], b"up2")]),
    "gate_passes": case(["--require-rollback"], PAIR, nanos=2),
    # Byte order of whole names, not numbers: 10 before 2, 1-a before 1.
    "byte_order": case([("dir=", "db")],
                       [entry(["2", ".up.sql"], b"b"), entry(["10", ".up.sql"], b"a"),
                        entry(["0001", ".up.sql"], b"c"), entry(["0001", "-", "a", ".up.sql"], b"d"),
                        entry(["10", ".down.sql"])], clock=(1, 2)),
    "empty_version": case(["-require-rollback=true"], [entry([".up.sql"], b"x"),
                                                       entry([".down", ".sql"])]),
    # Names JSON must escape, and bytes that are not UTF-8.
    "escapes": case(["-dir", ("dir", b"d\xff")],
                    [entry(["<", "&", '"', ".up.sql"], b"1"), entry([b"\xff", ".up.sql"], b"2"),
                     entry(["\u2028", "\t", "\n", ".up.sql"]), entry([b"\xc3", ".up.sql"]),
                     entry([b"\xed\xa0\x80", ".down.sql"]), entry(["\u00e9", "\ufffd", ".up.sql"])]),
    # Entries that are not plain files.
    "kinds": case(["-format=json"],
                  [entry(["a", ".up.sql"], kind=DIRECTORY), entry(["0001", ".up.sql"], b"ok"),
                   entry(["0001", ".down.sql"], kind=DANGLING), entry(["2", ".down.sql"], kind=DIRECTORY),
                   entry(["2", ".up.sql"], b"two")]),
    "unreadable": case([], [entry(["0001", ".up.sql"], b"a"), entry(["2", ".up.sql"], kind=UNREADABLE),
                            entry(["10", ".up.sql"], kind=LINK_TO_DIR)]),
    "read_failure": case(["-dir", ("dir", "db")],
                         [entry(["0001", ".up.sql"], b"abcdefgh", kind=READ_FAILURE, after=5),
                          entry(["2", ".up.sql"], b"abcdefgh", kind=READ_FAILURE, after=9)],
                         read_chunk=3),
    "listing_fails": case([], PAIR, listing_failure=2),
    "nothing_forward": case(["-dir", " db ", "-format", "xml"],
                            [entry(["0001", ".sql"]), entry(["a", ".up"]), entry(["UP", ".sql"])]),
    "year_10000": case(["-require-rollback"], [entry(["0001", ".up.sql"])], clock=(1, 3)),
    "json_write_refused": case(["-require-rollback"], PAIR + [entry(["2", ".up.sql"])],
                               fault=JSON_OUT, fault_how=(1, 7)),
    "text_short_writes": case(["-require-rollback"], PAIR + [entry(["2", ".up.sql"])],
                              fault=BOTH_OUT, fault_how=(3, 4)),
    "windows": case(["-dir", ("dir", "C:/m")], PAIR + [entry(["a", "/", "b", ".up.sql"], b"x")],
                    windows=True),
    "help_and_errors": case(["-x", "-h"], PAIR),
}


def main():
    out = pathlib.Path(__file__).resolve().parent / "corpus" / "run"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    for seed_name, data in SEEDS.items():
        (out / seed_name).write_bytes(data)


if __name__ == "__main__":
    main()
