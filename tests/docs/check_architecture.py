#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every file, folder and symbol docs/ARCHITECTURE.md names in
backticks still exists: a path must be in the tree, a name must occur in a
source or build file (the document itself and the README do not count).

Usage: check_architecture.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

# Texts in backticks that are not names of this tree: shell commands, paths
# on an installed system, run-time files, and option spellings are written
# with spaces, angle brackets or a leading dash and are passed over below;
# what is left is a path or an identifier.
SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".inc", ".in", ".py", ".pyi", ".sh", ".txt",
                   ".ui", ".map", ".toml", ".cmake", ".supp", ".desktop", ".xml",
                   ".bash-completion")


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout
        return [f for f in out.splitlines() if os.path.exists(os.path.join(root, f))]
    except (OSError, subprocess.CalledProcessError):
        # A source tree outside git: everything but the build folders.
        found = []
        for folder, subfolders, names in os.walk(root):
            subfolders[:] = [d for d in subfolders if not d.startswith(("build", "."))]
            found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
        return found


def names_in(text):
    for token in re.findall(r"`([^`\n]+)`", text):
        token = token.strip()
        if not token or token[0] in "-<$." or "<" in token or " " in re.sub(r"\(.*\)$", "", token):
            continue
        yield token


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    doc_path = os.path.join(root, "docs", "ARCHITECTURE.md")
    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    files = tracked_files(root)
    paths = set(files)
    folders = {os.path.dirname(f) for f in files}
    folders |= {p for f in folders for p in [f.rsplit("/", 1)[0]] if "/" in f}
    basenames = {os.path.basename(f) for f in files}
    corpus = []
    for f in files:
        if f.startswith("docs/") or f == "README.md" or not (
                f.endswith(SOURCE_SUFFIXES) or os.path.basename(f) in ("CMakeLists.txt", "Makefile")):
            continue
        try:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
                corpus.append(src.read())
        except OSError:
            continue
    code = "\n".join(corpus)

    missing = []
    for token in sorted(set(names_in(doc))):
        name = re.sub(r"\(.*\)$", "", token)  # `Share(theirs, ours)` names Share
        if "/" in name or name.endswith(SOURCE_SUFFIXES + (".md", ".so", ".pc", ".deb")):
            path = name.rstrip("/")
            if path in paths or path in folders or name in basenames or name in code:
                continue
            missing.append(token)
        elif re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:.]*", name):
            last = name.split("::")[-1].split(".")[-1]
            # A fragment such as `_exact64` or `NO_MEMORY` stands for the
            # names it ends; any other name must stand as a whole word.
            whole = r"" if last.startswith("_") or last.isupper() else r"\b"
            if re.search(whole + re.escape(last) + r"\b", code):
                continue
            missing.append(token)
        elif name not in code:
            missing.append(token)
    if missing:
        print("docs/ARCHITECTURE.md names what the tree no longer has:")
        for m in missing:
            print("  `" + m + "`")
        print("Update the document with the change that renamed or removed them.")
        return 1
    print("docs/ARCHITECTURE.md: every name it gives exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
