#!/usr/bin/env python3
"""Fails when a module includes a header of a layer above its own.

The shared sources are layered (lms/README.md): each folder may include the
headers of its own folder and of the folders it stands on, never those of a
higher one. The build enforces the same through the include directories of
the layer libraries; this check also catches what the build cannot see: a
header reached by a relative path, and two headers of the same name in two
folders (the include spelling "name.h" would then depend on the search path).
It also keeps the module map of lms/README.md whole: one row per file of the
layer folders, and no row for a file that is gone.

Usage: check_layers.py SOURCE_DIR
Exit status 0 when every include goes downward (or within a folder) and the
map is whole, else 1.
"""
import re
import sys
from pathlib import Path

# Each folder and the folders whose headers it may include besides its own.
BASE, PROTO, DATA, LANG, CMD = "lms/base", "lms/proto", "lms/data", "lms/lang", "lms/cmd"
LAUNCH, LISTENER = "lms/launch", "lmlistener"
ALLOWED = {
    BASE: [],
    PROTO: [BASE],
    DATA: [PROTO, BASE],
    LANG: [DATA, PROTO, BASE],
    CMD: [LANG, DATA, PROTO, BASE],
    LAUNCH: [PROTO, BASE],
    LISTENER: [PROTO, BASE],
    # The deliverables built on a part of the layers.
    "lmclient": [LAUNCH, PROTO, BASE],
    "lmlistenerinstaller": [LAUNCH, PROTO, BASE],
    "tests/scripted_client": [PROTO, BASE],
    "tests/clienthost": [PROTO, BASE],
    # The client library has nothing of the interpreter or the data layer.
    "lmclientdll": [PROTO, BASE],
    "lmclientdll/core": [PROTO, BASE],
    "lmclientdll/gui": [PROTO, BASE],
    "tests/lmsession": [PROTO, BASE],
}
# Folders whose headers are library headers (the include targets).
LIBRARY_FOLDERS = [BASE, PROTO, DATA, LANG, CMD, LAUNCH, LISTENER]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
MAP_ROW = re.compile(r'^\| `([^`]+\.(?:h|cpp))` \|', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def check_module_map(root):
    """The files of the layer folders against the rows of lms/README.md."""
    listed = set(MAP_ROW.findall((root / "lms/README.md").read_text(encoding="utf-8")))
    present = {source.name for folder in LIBRARY_FOLDERS for source in (root / folder).iterdir()
               if source.suffix in SOURCE_SUFFIXES}
    return ([f"lms/README.md: no row for {name}" for name in sorted(present - listed)] +
            [f"lms/README.md: a row for {name}, which is not in any layer folder" for name in sorted(listed - present)])


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(sys.argv[1]).resolve()
    owner = {}  # header name -> folder
    problems = []
    for folder in LIBRARY_FOLDERS:
        for header in sorted((root / folder).glob("*.h")):
            if header.name in owner:
                problems.append(f"{header.name} is in both {owner[header.name]} and {folder}")
            owner[header.name] = folder
    checked = 0
    for folder, lower in ALLOWED.items():
        for source in sorted((root / folder).iterdir()):
            if source.suffix not in SOURCE_SUFFIXES:
                continue
            checked += 1
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                spelled = match.group(1)
                target = (source.parent / spelled).resolve()
                if "/" in spelled and target.exists():
                    relative = target.relative_to(root).parent.as_posix() if target.is_relative_to(root) else None
                    home = relative if relative in LIBRARY_FOLDERS else None
                else:
                    home = owner.get(Path(spelled).name)
                if home is None or home == folder or home in lower:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"{source.relative_to(root)}:{line}: includes {spelled} of {home}, "
                                f"above {folder} (allowed: {', '.join([folder] + lower)})")
    problems += check_module_map(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layering or its map")
        return 1
    print(f"{checked} files checked: every include goes downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
