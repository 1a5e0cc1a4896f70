#!/usr/bin/env python3
"""Generates internal/platform/text/unicode_tables.inc from the Unicode Character Database.

The tables are compiled into the program so that every build, on every host,
classifies characters the same way. Run it again whenever the database is
updated:

    python3 tools/gen_unicode_tables.py --ucd /usr/share/unicode \\
        --out internal/platform/text/unicode_tables.inc

The UCD directory must hold UnicodeData.txt and PropList.txt (Debian's
unicode-data package installs them in /usr/share/unicode). The version is
read from the header of PropList.txt (and DerivedAge.txt, when present, must
agree); --version names it for a database whose files lack that header.
--check compares instead of writing and exits with status 1 when the file
is out of date. The output depends only on the input files.
"""

import argparse
import os
import re
import sys

MAX_CODE_POINT = 0x10FFFF

# In the order of text::GeneralCategory in unicode.h.
CATEGORIES = (
    "Lu", "Ll", "Lt", "Lm", "Lo",
    "Mn", "Mc", "Me",
    "Nd", "Nl", "No",
    "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po",
    "Sm", "Sc", "Sk", "So",
    "Zs", "Zl", "Zp",
    "Cc", "Cf", "Cs", "Co", "Cn",
)

# The first line of most UCD files, e.g. "# PropList-15.0.0.txt".
VERSION_HEADER = re.compile(r"^#\s*\w+-(\d+\.\d+\.\d+)\.txt\s*$")


class UcdError(Exception):
    pass


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        raise UcdError(f"cannot read {path}: {e.strerror}") from e


def parse_code_point(text, path, line_no):
    try:
        cp = int(text, 16)
    except ValueError:
        raise UcdError(f"{path}:{line_no}: bad code point {text!r}") from None
    if cp > MAX_CODE_POINT:
        raise UcdError(f"{path}:{line_no}: code point {text} out of range")
    return cp


def read_categories(path):
    """Returns a list giving the general category of every code point.

    UnicodeData.txt lists large blocks (CJK ideographs, Hangul syllables,
    surrogates, private use, ...) as a pair of lines whose names end in
    ", First>" and ", Last>"; every code point it does not list is Cn.
    """
    categories = ["Cn"] * (MAX_CODE_POINT + 1)
    range_start = None
    previous = -1
    for line_no, line in enumerate(read_lines(path), 1):
        if not line.strip():
            continue
        fields = line.split(";")
        if len(fields) < 3:
            raise UcdError(f"{path}:{line_no}: expected at least 3 fields")
        cp = parse_code_point(fields[0], path, line_no)
        name, category = fields[1], fields[2]
        # Cn is what the file leaves out, never what it lists.
        if category not in CATEGORIES or category == "Cn":
            raise UcdError(f"{path}:{line_no}: unexpected general category {category!r}")
        if cp <= previous:
            raise UcdError(f"{path}:{line_no}: code points out of order")
        previous = cp
        if name.endswith(", First>"):
            if range_start is not None:
                raise UcdError(f"{path}:{line_no}: range opened twice")
            range_start = (cp, category)
            continue
        first = cp
        if name.endswith(", Last>"):
            if range_start is None or range_start[1] != category:
                raise UcdError(f"{path}:{line_no}: range end without a matching start")
            first = range_start[0]
            range_start = None
        elif range_start is not None:
            raise UcdError(f"{path}:{line_no}: range start without an end")
        for c in range(first, cp + 1):
            categories[c] = category
    if range_start is not None:
        raise UcdError(f"{path}: range start without an end at the end of the file")
    return categories


def read_property(path, prop):
    """Returns the sorted, merged (first, last) ranges that have prop in path."""
    points = set()
    for line_no, line in enumerate(read_lines(path), 1):
        data = line.split("#", 1)[0].strip()
        if not data:
            continue
        fields = [f.strip() for f in data.split(";")]
        if len(fields) != 2:
            raise UcdError(f"{path}:{line_no}: expected 2 fields")
        if fields[1] != prop:
            continue
        first, _, last = fields[0].partition("..")
        lo = parse_code_point(first, path, line_no)
        hi = parse_code_point(last, path, line_no) if last else lo
        if hi < lo:
            raise UcdError(f"{path}:{line_no}: empty range")
        points.update(range(lo, hi + 1))
    if not points:
        raise UcdError(f"{path}: no code point has {prop}")
    ranges = []
    for cp in sorted(points):
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return [tuple(r) for r in ranges]


def category_ranges(categories):
    """Returns the maximal (first, last, category) runs, leaving out Cn."""
    ranges = []
    start = 0
    for cp in range(1, MAX_CODE_POINT + 2):
        if cp > MAX_CODE_POINT or categories[cp] != categories[start]:
            if categories[start] != "Cn":
                ranges.append((start, cp - 1, categories[start]))
            start = cp
    return ranges


def file_version(path):
    """Returns the version in the first line of path, or None."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        match = VERSION_HEADER.match(f.readline())
    return match.group(1) if match else None


def find_version(ucd, requested):
    versions = {}
    for name in ("PropList.txt", "DerivedAge.txt"):
        version = file_version(os.path.join(ucd, name))
        if version:
            versions[name] = version
    found = set(versions.values())
    if len(found) > 1:
        raise UcdError(f"the UCD files disagree on their version: {versions}")
    if requested:
        if not re.fullmatch(r"\d+\.\d+\.\d+", requested):
            raise UcdError(f"--version must look like 15.0.0, not {requested!r}")
        if found and requested not in found:
            raise UcdError(f"--version {requested} but the files say {found.pop()}")
        return requested
    if not found:
        raise UcdError("the UCD files do not name their version: pass --version")
    return found.pop()


def shown_path(path):
    """Returns path relative to the repository's root when it lies inside it.

    The generated file names the command that made it; this keeps that text
    the same whichever directory the generator runs from.
    """
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    full = os.path.abspath(path)
    if os.path.commonpath([root, full]) == root:
        return os.path.relpath(full, root).replace(os.sep, "/")
    return path


def format_table(entries, per_line):
    lines = []
    for i in range(0, len(entries), per_line):
        lines.append("    " + " ".join(entries[i:i + per_line]))
    return "\n".join(lines)


def render(version, categories, white_space, command):
    """Returns the text of the .inc file; command is the list of its lines."""
    shown_command = "\n".join(f"//   {line}" for line in command)
    ranges = category_ranges(categories)
    latin1 = [f"k{categories[cp]}," for cp in range(0x100)]
    gc = [f"{{0x{lo:04X}, 0x{hi:04X}, k{cat}}}," for lo, hi, cat in ranges]
    ws = [f"{{0x{lo:04X}, 0x{hi:04X}}}," for lo, hi in white_space]
    return f"""\
// Generated from the Unicode Character Database {version} by running, from
// the repository's root:
{shown_command}
// Do not edit.
//
// Included by unicode.cc, which defines CategoryRange and CodePointRange.

const char kUnicodeVersion[] = "{version}";

namespace {{

using enum GeneralCategory;

// The general category of U+0000..U+00FF, indexed by code point.
constexpr GeneralCategory kLatin1Categories[256] = {{
{format_table(latin1, 16)}
}};

// Maximal runs of code points with the same general category, sorted and
// disjoint; code points in no run are Cn. {len(ranges)} runs.
constexpr CategoryRange kCategoryRanges[] = {{
{format_table(gc, 3)}
}};

// The code points with the White_Space property, sorted and disjoint.
constexpr CodePointRange kWhiteSpaceRanges[] = {{
{format_table(ws, 4)}
}};

}}  // namespace
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ucd", required=True, help="directory of the UCD files")
    parser.add_argument("--out", required=True, help="the .inc file to write")
    parser.add_argument("--version", help="the UCD version, e.g. 15.0.0")
    parser.add_argument("--check", action="store_true",
                        help="exit with status 1 if --out differs, write nothing")
    args = parser.parse_args()

    try:
        categories = read_categories(os.path.join(args.ucd, "UnicodeData.txt"))
        white_space = read_property(os.path.join(args.ucd, "PropList.txt"), "White_Space")
        version = find_version(args.ucd, args.version)
    except UcdError as e:
        print(f"gen_unicode_tables: {e}", file=sys.stderr)
        return 2

    # The command that reproduces the file, over two lines to fit in 100 columns.
    command = [f"python3 tools/gen_unicode_tables.py --ucd {shown_path(args.ucd)}",
               f"    --out {shown_path(args.out)}"]
    if args.version:
        command[-1] += f" --version {args.version}"
    text = render(version, categories, white_space, command)

    if args.check:
        try:
            with open(args.out, encoding="utf-8", newline="") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print(f"gen_unicode_tables: {args.out} is out of date", file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
