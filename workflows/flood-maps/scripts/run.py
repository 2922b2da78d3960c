#!/usr/bin/python3
"""Runs one step of the workflow and keeps its log.

    run.py LOG PROGRAM [ARGUMENT]...

Writes to LOG the command line (after '$ ', each argument quoted as a POSIX
shell would need, so it can be pasted to run the step again), then runs
PROGRAM with its standard output and standard error into LOG, in the order
they were written. Exits with PROGRAM's status; a program that cannot be
started, or that a signal stops, leaves a last line in LOG that says so
(exit status 127, or 128 + the signal's number). A TERM, INT or HUP that
reaches this script is passed on to PROGRAM.
"""

import os
import shlex
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floodmaps  # noqa: E402

FORWARDED = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    log, command = sys.argv[1], sys.argv[2:]
    os.makedirs(os.path.dirname(os.path.abspath(log)), exist_ok=True)
    with open(log, "w", encoding="utf-8", errors="replace") as out:
        out.write(f"{floodmaps.COMMAND_PREFIX}{shlex.join(command)}\n")
        out.flush()
        try:
            child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT)
        except OSError as error:
            out.write(f"run.py: cannot run {command[0]}: {error.strerror}\n")
            return 127
        for number in FORWARDED:
            signal.signal(number, lambda received, _: child.send_signal(received))
        status = child.wait()
        if status < 0:
            name = signal.Signals(-status).name
            out.write(f"run.py: {os.path.basename(command[0])} was stopped by {name}\n")
            return 128 - status
        return status


if __name__ == "__main__":
    sys.exit(main())
