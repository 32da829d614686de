#!/usr/bin/env python3
"""Fails when a program needs a shared library of a layer it does not stand on.

The launchers, the listener and the client library are built on the common
services and the link only (lms/README.md); the data layer's libraries
(libcurl, the ODBC driver manager, libmicrohttpd) belong to the runtime. A
program that links a higher layer by mistake still builds and runs, so the
check reads what the dynamic loader is told to load: the NEEDED entries of
the ELF dynamic section (readelf -d).

Usage: check_linked_libraries.py --forbid NAME[,NAME...] FILE...
NAME is the start of a library's file name (libcurl matches libcurl.so.4).
Exit status 0 when no FILE needs a forbidden library, else 1.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

NEEDED = re.compile(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]")


def needed_libraries(path):
    """The NEEDED entries of an ELF file, or None when it cannot be read."""
    result = subprocess.run(["readelf", "-d", "-W", str(path)], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return NEEDED.findall(result.stdout)


def forbidden_match(library, forbidden):
    """The forbidden name that library's file name is, or None."""
    for name in forbidden:
        if library == name or library.startswith(name + ".") or library.startswith(name + "-"):
            return name
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--forbid", required=True, help="comma-separated library names")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()
    forbidden = [name.strip() for name in args.forbid.split(",") if name.strip()]
    problems = []
    for path in args.files:
        libraries = needed_libraries(path)
        if libraries is None:
            problems.append(f"{path}: not a readable ELF file")
            continue
        for library in libraries:
            if forbidden_match(library, forbidden):
                problems.append(f"{path.name} needs {library}, a library of a layer it does not stand on")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(args.files)} files checked: none needs {', '.join(forbidden)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
