#!/usr/bin/env python3
"""Fails when the repository tracks an executable or object file (ELF), or
the root holds what neither the README's folder table nor the build names.

Build output belongs in build/, never in the sources: a committed binary
goes stale, bloats every clone and hides what it was built from. Scratch
files of manual runs left in the root are caught the same way: every root
folder is a row of the README's folder table, and the root's files are the
build's own (hidden files configure git and the tools).

Usage: check_tracked_files.py SOURCE_DIR
Exit status 0 when clean, 1 when a tracked file is ELF or the root holds an
unnamed entry, 77 (skipped) when SOURCE_DIR is not a git work tree (a source
archive has nothing tracked).
"""
import re
import subprocess
import sys
from pathlib import Path

ELF_MAGIC = b"\x7fELF"
SKIPPED = 77
ROOT_FILES = {"CMakeLists.txt", "CMakePresets.json", "README.md"}
FOLDER_ROW = re.compile(r"^\| `([^`/]+)/` \|", re.M)


def tracked_files(root):
    result = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True)
    if result.returncode != 0:
        return None
    return [name for name in result.stdout.decode("utf-8", "surrogateescape").split("\0") if name]


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == ELF_MAGIC
    except OSError:  # deleted in the work tree, or a dangling link
        return False


def unnamed_root_entries(root, names):
    """Tracked root entries that are neither a README folder row nor a build file."""
    readme = root / "README.md"
    folders = set(FOLDER_ROW.findall(readme.read_text(encoding="utf-8"))) if readme.exists() else set()
    problems = []
    for entry in sorted({name.split("/", 1)[0] + ("/" if "/" in name else "") for name in names}):
        if entry.startswith("."):
            continue
        if entry.endswith("/"):
            if entry[:-1] not in folders:
                problems.append(f"root folder {entry} has no row in the README's folder table")
        elif entry not in ROOT_FILES:
            problems.append(f"root file {entry} is not one of the build's ({', '.join(sorted(ROOT_FILES))})")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(sys.argv[1])
    names = tracked_files(root)
    if names is None:
        print(f"{root} is not a git work tree: nothing to check")
        return SKIPPED
    found = [name for name in names if is_elf(root / name)]
    for name in found:
        print(f"tracked ELF file: {name}")
    if found:
        print(f"{len(found)} binary file(s) tracked; remove them (git rm --cached) and ignore them")
    unnamed = unnamed_root_entries(root, names)
    for problem in unnamed:
        print(problem)
    if found or unnamed:
        return 1
    print(f"{len(names)} tracked files, none is an ELF binary; the root holds only named entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
