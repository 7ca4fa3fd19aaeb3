#!/usr/bin/env python3
"""Memory behaviour of the running process, seen from outside:

  - after a large request the resident size comes back near where it was;
  - when memory runs out (an address-space limit set on the live process),
    the request gets one failure reply and the next request is answered.

Usage: check_resources.py BINARY [--sanitized]. Under a sanitizer the
allocator is not glibc's and the address space is reserved up front, so the
checks are reported as skipped.
"""
import json, os, resource, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import testlib

SMALL = json.dumps({"source": "df = spark.read.table('t')\nx = df.select('a')\n",
                    "datasets": {"t": ["a"]}}) + "\n"
SMALL_REPLY = '{"variable_schemas":{"df":{"a":"UnknownType"},"x":{"a":"UnknownType"}},"diagnostics":[]}'
OOM_REPLY = '{"error":"the request could not be answered: out of memory"}'


def status(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024
    raise KeyError(key)


class Sidecar:
    def __init__(self, binary):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("FOUNDRY_", "QUORLEX_"))}
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def ask(self, line):
        self.p.stdin.write(line.encode() if isinstance(line, str) else line)
        self.p.stdin.flush()
        return self.p.stdout.readline().decode().rstrip("\n")

    def close(self):
        self.p.stdin.close()
        rc = self.p.wait(timeout=600)
        return rc


def check(cond, what, failures):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def memory_returns(binary, failures):
    s = Sidecar(binary)
    for _ in range(3):
        s.ask(SMALL)
    before = status(s.p.pid, "VmRSS")
    big = "".join("df%d = spark.read.table('t')\nout%d = df%d.withColumn('b', F.lit(1))\n" % (i, i, i)
                  for i in range(250000))
    reply = s.ask(json.dumps({"source": big, "datasets": {"t": ["a"]}}) + "\n")
    check(reply.startswith('{"variable_schemas":{"df0":'), "a %d MB request is answered" % (len(big) >> 20), failures)
    for _ in range(3):
        check(s.ask(SMALL) == SMALL_REPLY, "a small request after it is answered", failures)
    after = status(s.p.pid, "VmRSS")
    print("     resident before %.1f MB, after %.1f MB" % (before / 2**20, after / 2**20))
    check(after <= before + (16 << 20), "resident size returns within 16 MB", failures)
    check(s.close() == 0, "exit status 0", failures)


def out_of_memory(binary, failures):
    with tempfile.TemporaryDirectory() as tmp:
        # A sparse file whose footer announces 200 MiB of metadata: allowed by
        # the footer bound, more than the process may allocate below.
        path = os.path.join(tmp, "big.parquet")
        announced = 200 << 20
        with open(path, "wb") as f:
            f.truncate(announced + 1024)
            f.seek(announced + 1024 - 8)
            f.write(announced.to_bytes(4, "little") + b"PAR1")
        parquet = json.dumps({"source": "df = spark.read.parquet(%s)\n" % json.dumps(path)}) + "\n"
        many = json.dumps({"source": "x = 1\n" * 4000000}) + "\n"
        s = Sidecar(binary)
        check(s.ask(SMALL) == SMALL_REPLY, "answered before the limit", failures)
        limit = status(s.p.pid, "VmSize") + (96 << 20)
        resource.prlimit(s.p.pid, resource.RLIMIT_AS, (limit, limit))
        check(s.ask(parquet) == OOM_REPLY, "a footer larger than the memory left: one failure reply", failures)
        check(s.ask(SMALL) == SMALL_REPLY, "the next request is answered", failures)
        check(s.ask(many) == OOM_REPLY, "a source whose syntax tree does not fit: one failure reply", failures)
        check(s.ask(SMALL) == SMALL_REPLY, "the parser is usable again", failures)
        huge_line = b'{"source":"' + b"x" * (160 << 20) + b'"}\n'
        check(s.ask(huge_line) == OOM_REPLY, "a line larger than the memory left: one failure reply", failures)
        check(s.ask(SMALL) == SMALL_REPLY, "the line after it is answered", failures)
        check(s.close() == 0, "exit status 0", failures)


def main():
    binary = sys.argv[1]
    if "--sanitized" in sys.argv[2:] or testlib.WINDOWS:
        print("SKIPPED: memory checks need glibc's allocator, Linux's /proc and no sanitizer")
        return
    failures = []
    memory_returns(binary, failures)
    out_of_memory(binary, failures)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
