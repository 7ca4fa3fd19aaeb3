#!/usr/bin/env python3
"""The request loop's fatal stops, seen from outside: a reply that cannot be
written and an input that cannot be read end the process with the message on
standard error and a non-zero exit status.

Usage: check_loop_failures.py BINARY
"""
import os, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import testlib

REQUEST = b'{"source":"x = 1\\n"}\n'


def main():
    binary = sys.argv[1]
    if testlib.WINDOWS:
        # Wine's pipes and a directory as standard input behave unlike Windows' own.
        print("SKIPPED: the fatal stops are checked against the Linux program")
        return
    failures = []

    # Standard output whose reader is gone: the write fails.
    read_end, write_end = os.pipe()
    os.close(read_end)
    p = subprocess.run([binary], input=REQUEST, stdout=write_end, stderr=subprocess.PIPE, timeout=60)
    os.close(write_end)
    err = p.stderr.decode()
    if p.returncode == 0 or "quorlex-sidecar: write stdout: " not in err or "(os error" not in err:
        failures.append("closed stdout: exit %d, stderr %r" % (p.returncode, err))

    # Standard input that is a directory: the read fails.
    fd = os.open("/", os.O_RDONLY)
    p = subprocess.run([binary], stdin=fd, capture_output=True, timeout=60)
    os.close(fd)
    err = p.stderr.decode()
    if p.returncode == 0 or "quorlex-sidecar: read stdin: " not in err or p.stdout:
        failures.append("unreadable stdin: exit %d, stderr %r" % (p.returncode, err))

    for f in failures:
        print("FAIL " + f)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
