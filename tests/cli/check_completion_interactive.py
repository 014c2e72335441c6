#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bash completion as a user meets it: an interactive bash on a pseudo
terminal, with the completion file sourced, is sent a partial command line
and the Tab key, and what it shows (the candidates it lists, or what it puts
on the line) is read back.

Usage: check_completion_interactive.py COMPLETION_FILE
"""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

completion = os.path.realpath(sys.argv[1])
if not os.path.exists("/bin/bash"):
    print("no bash here")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="detcalc-completion-")
failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


try:
    for name in ("-dash.txt", "-x.txt", "abc.txt"):
        open(os.path.join(work, name), "w").close()

    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "dumb", "INPUTRC": "/dev/null",
               "PS1": "$ ", "LC_ALL": "C"}
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
    # Wide enough that every list of candidates takes one row.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 250, 0, 0))

    def read_until(done, limit=10.0):
        """What bash writes until done(text) holds, or until a quiet spell
        of half a second once done is None."""
        text = b""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                if done is None:
                    break
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            text += chunk
            if done is not None and done(text):
                break
        return text.decode("utf-8", "replace")

    def settle():
        """Waits for what was sent so far to be done with, by a marker that
        only the echo command's output (not its typed line) holds."""
        os.write(fd, b"echo @@MA''RK@@\n")
        read_until(lambda t: b"\n@@MARK@@" in t.replace(b"\r", b""))

    for line in ("source '%s'" % completion,
                 "bind 'set show-all-if-ambiguous on'",
                 "bind 'set completion-query-items 10000'",
                 "bind 'set page-completions off'",
                 "bind 'set bell-style none'",
                 "bind 'set enable-bracketed-paste off'",
                 "bind 'set colored-stats off'"):
        os.write(fd, line.encode() + b"\n")
    settle()

    def tab(partial):
        """What the Tab key shows after `partial`; the line is then emptied."""
        os.write(fd, partial.encode() + b"\t")
        shown = read_until(None)
        os.write(fd, b"\x15")  # Ctrl-U: the line is dropped
        settle()
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r|\x07", "", shown)

    options = ["--exact", "--no-output", "--strict", "--replay", "--help", "--version"]

    # A lone - lists the options, and no file.
    shown = tab("detcalc-cli -")
    for option in options:
        if option not in shown:
            fail("'detcalc-cli -' and Tab does not offer %s: %r" % (option, shown))
    if "dash.txt" in shown or "x.txt" in shown:
        fail("'detcalc-cli -' and Tab offers a file: %r" % shown)

    # A word of its own: the one file that does not start with -.
    shown = tab("detcalc-cli ")
    if "abc.txt" not in shown or "dash.txt" in shown or "x.txt" in shown:
        fail("'detcalc-cli ' and Tab should give abc.txt alone: %r" % shown)

    # After -- the files that start with - are offered.
    shown = tab("detcalc-cli -- -d")
    if "-dash.txt" not in shown:
        fail("'detcalc-cli -- -d' and Tab should give -dash.txt: %r" % shown)

    # An option completes, also after a file.
    shown = tab("detcalc-cli abc.txt --ex")
    if "--exact" not in shown:
        fail("'detcalc-cli abc.txt --ex' and Tab should give --exact: %r" % shown)

    # The window's program: its own options on -, the same rule for files.
    shown = tab("detcalc -")
    if "--help" not in shown or "--version" not in shown or "dash.txt" in shown:
        fail("'detcalc -' and Tab should offer --help and --version only: %r" % shown)

    os.write(fd, b"exit\n")
    read_until(None, 2.0)
    os.close(fd)
    os.waitpid(pid, 0)
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("bash -i completes options on -, and files that start with - only after --")
