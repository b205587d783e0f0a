#!/usr/bin/python3
"""Assemble forms/gui.ui from the fragments in forms/gui/.

Starts at forms/gui/frame.xml and expands include markers (lines holding only
a marker), see forms/gui/README.md:

    <!-- include: NAME -->             the fragment must exist
    <!-- include-if-present: NAME -->  skipped while the fragment is missing
    <!-- include-all: PATTERN -->      every matching fragment, sorted by name

Fragments are inserted verbatim (no re-indentation, so multi-line texts keep
their exact content). The result must be
well-formed XML with unique widget/layout names. Output is UTF-8 with LF line
ends and a final newline, so running the tool twice gives identical bytes.

    assemble_gui_form.py            write forms/gui.ui
    assemble_gui_form.py --check    exit 1 if forms/gui.ui differs from the fragments
    assemble_gui_form.py --stdout   print the assembled form
    assemble_gui_form.py --git-base --take 'eegsetup*.xml' ...
        write forms/gui.ui from the fragments committed in HEAD, except those
        matching a --take pattern, which come from the working tree: the gui.ui
        to commit together with those fragments while other engineers' fragments
        are still uncommitted in the shared tree.
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAGMENTS = os.path.join(ROOT, "forms", "gui")
OUTPUT = os.path.join(ROOT, "forms", "gui.ui")
START = "frame.xml"

MARKER = re.compile(r"^(?P<indent>[ \t]*)<!--\s*(?P<kind>include|include-if-present|include-all)"
                    r":\s*(?P<name>[^\s]+)\s*-->\s*$")
SAFE_NAME = re.compile(r"^[A-Za-z0-9_.*\-]+$")


class AssemblyError(Exception):
    pass


class Source:
    """Where fragments come from: the working tree, or HEAD with some files taken from the working tree."""

    def __init__(self, git_base=False, take=()):
        self.git_base = git_base
        self.take = list(take)
        self.head = set()
        if git_base:
            out = subprocess.run(["git", "-C", ROOT, "ls-tree", "--name-only", "HEAD", "forms/gui/"],
                                 check=True, capture_output=True, text=True).stdout
            self.head = {os.path.basename(line) for line in out.splitlines() if line}

    def taken(self, name):
        return any(fnmatch.fnmatchcase(name, pattern) for pattern in self.take)

    def names(self):
        local = set(os.listdir(FRAGMENTS))
        if not self.git_base:
            return local
        return {n for n in self.head if not self.taken(n)} | {n for n in local if self.taken(n)}

    def exists(self, name):
        return name in self.names()

    def read(self, name):
        if self.git_base and not self.taken(name):
            return subprocess.run(["git", "-C", ROOT, "show", "HEAD:forms/gui/" + name],
                                  check=True, capture_output=True).stdout
        with open(os.path.join(FRAGMENTS, name), "rb") as f:
            return f.read()


SOURCE = Source()


def read_fragment(name):
    data = SOURCE.read(name)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise AssemblyError(f"{name}: not UTF-8 ({e})")
    return text.replace("\r\n", "\n").replace("\r", "\n")


def expand(name, indent, stack, out):
    if name in stack:
        raise AssemblyError("include cycle: " + " -> ".join(stack + [name]))
    text = read_fragment(name)
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        m = MARKER.match(line)
        if not m:
            # Verbatim: re-indenting would change the text of multi-line strings.
            out.append(line)
            continue
        target = m.group("name")
        if not SAFE_NAME.match(target) or "/" in target:
            raise AssemblyError(f"{name}:{number}: bad fragment name {target!r}")
        inner = ""
        kind = m.group("kind")
        if kind == "include-all":
            matches = sorted(f for f in SOURCE.names() if fnmatch.fnmatchcase(f, target))
            for f in matches:
                expand(f, inner, stack + [name], out)
            continue
        if not SOURCE.exists(target):
            if kind == "include-if-present":
                continue
            raise AssemblyError(f"{name}:{number}: missing fragment {target}")
        expand(target, inner, stack + [name], out)


def assemble():
    out = []
    expand(START, "", [], out)
    text = "\n".join(out) + "\n"
    try:
        root = ET.fromstring(text.encode("utf-8"))
    except ET.ParseError as e:
        line = e.position[0]
        context = out[line - 1] if 0 < line <= len(out) else ""
        raise AssemblyError(f"assembled form is not well-formed XML: {e}\n  line {line}: {context.strip()}")
    seen = {}
    for element in root.iter():
        if element.tag in ("widget", "layout") and "name" in element.attrib:
            n = element.attrib["name"]
            seen[n] = seen.get(n, 0) + 1
    repeated = sorted(n for n, c in seen.items() if c > 1)
    if repeated:
        raise AssemblyError("object names used more than once: " + ", ".join(repeated))
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--check", action="store_true", help="compare with forms/gui.ui instead of writing")
    group.add_argument("--stdout", action="store_true", help="print the assembled form")
    parser.add_argument("--git-base", action="store_true",
                        help="read fragments from HEAD, except those matching --take")
    parser.add_argument("--take", nargs="*", default=[], metavar="PATTERN",
                        help="with --git-base: fragments taken from the working tree")
    args = parser.parse_args()
    global SOURCE
    try:
        SOURCE = Source(args.git_base, args.take)
        text = assemble()
    except (AssemblyError, OSError, subprocess.CalledProcessError) as e:
        print(f"assemble_gui_form: {e}", file=sys.stderr)
        return 2
    data = text.encode("utf-8")
    if args.stdout:
        sys.stdout.buffer.write(data)
        return 0
    if args.check:
        try:
            with open(OUTPUT, "rb") as f:
                current = f.read()
        except OSError:
            current = None
        if current != data:
            print("assemble_gui_form: forms/gui.ui does not match the fragments in forms/gui/; "
                  "run tools/assemble_gui_form.py", file=sys.stderr)
            return 1
        return 0
    tmp = OUTPUT + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
