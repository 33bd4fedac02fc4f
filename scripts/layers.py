#!/usr/bin/env python3
"""Fails on any include of a source file that reaches from a lower folder into
a higher one. The folders read bottom up; a folder includes headers of its own
level or below only. Tests, fuzz targets, benchmarks and the test support may
include anything. Exceptions are listed in scripts/layers-allow.txt, one
"file -> include  # reason" a line.

Usage: layers.py [ROOT] [--allow FILE]"""

import os
import re
import sys

# Level of each folder of ours; platform/ includes none of ours.
LEVELS = {
    "platform": -1,
    "geometry": 0,
    "document": 1, "settings": 1,
    "motion": 2, "devices": 2, "drilling": 2,
    "editor": 3, "vision": 3,
    "cutting": 4,
    "facade": 5,
    "app": 6,
}
# Folders (anywhere in a path) whose files may include anything.
FREE_DIRS = {"tests", "fuzz"}
SOURCE_EXTS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"')


def read_allow(path):
    """{(file, include): reason} of the allow-list; a missing file allows nothing."""
    allowed = {}
    if not os.path.exists(path):
        return allowed, []
    errors = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)
            entry = line[0].strip()
            if not entry:
                continue
            parts = [p.strip() for p in entry.split("->")]
            if len(parts) != 2 or not all(parts):
                errors.append("%s:%d: expected 'file -> include  # reason'" % (path, number))
                continue
            if len(line) < 2 or not line[1].strip():
                errors.append("%s:%d: the entry gives no reason" % (path, number))
            allowed[(parts[0], parts[1])] = line[1].strip() if len(line) > 1 else ""
    return allowed, errors


def sources(root):
    for folder in sorted(LEVELS):
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if d not in FREE_DIRS)
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTS):
                    path = os.path.join(dirpath, name)
                    yield folder, os.path.relpath(path, root).replace(os.sep, "/")


def violations(root):
    """(file, line number, include) of every include into a higher folder."""
    found = []
    for folder, rel in sources(root):
        level = LEVELS[folder]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) not in LEVELS:
                    continue
                target = match.group(1)
                if LEVELS[target] > level or (folder == "platform" and target != "platform"):
                    found.append((rel, number, "%s/%s" % (target, match.group(2))))
    return found


def main(argv):
    args = argv[1:]
    allow_path = None
    if "--allow" in args:
        at = args.index("--allow")
        allow_path = args[at + 1]
        del args[at:at + 2]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    if allow_path is None:
        allow_path = os.path.join(root, "scripts", "layers-allow.txt")
    allowed, errors = read_allow(allow_path)
    for error in errors:
        print(error, file=sys.stderr)
    used = set()
    failed = False
    for rel, number, include in violations(root):
        if (rel, include) in allowed:
            used.add((rel, include))
            continue
        failed = True
        print("%s:%d: includes \"%s\" from a lower folder" % (rel, number, include), file=sys.stderr)
    for key in sorted(set(allowed) - used):
        print("note: allow-list entry no longer needed: %s -> %s" % key, file=sys.stderr)
    if failed or errors:
        print("layers: the folders read bottom up: " + ", ".join(
            "/".join(f for f in sorted(LEVELS) if LEVELS[f] == lv) for lv in sorted(set(LEVELS.values()))
            if lv >= 0), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
