#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder its own folder must not use.

The folders of src/ form layers: each may include only from the folders listed for it here, so the
dependencies can be drawn as a stack with the driver and the dialog on top.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": set(),
    "platform": {"core"},
    "encoding": {"core", "platform"},
    "settings": {"core", "platform", "encoding"},
    "net": {"core", "platform", "encoding"},
    "message": {"core", "platform", "encoding", "net"},
    "oauth": {"core", "platform", "encoding", "settings"},
    "protocol": {"core", "platform", "encoding", "settings", "net", "message", "oauth"},
    "driver": {"core", "platform", "encoding", "settings", "net", "message", "oauth", "protocol"},
    "setup_gui": {"core", "platform", "encoding", "settings", "oauth", "driver"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.MULTILINE)


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            faults.append(f"{path}: folder '{folder}' has no place in the layer table")
            continue
        for used in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if used != folder and used not in ALLOWED[folder]:
                faults.append(f"{path}: {folder} must not include from {used}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
