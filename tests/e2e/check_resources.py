#!/usr/bin/env python3
"""Memory behaviour of the running process, seen from outside:

  - after a large request the resident size comes back near where it was;
  - when memory runs out (an address-space limit set on the live process),
    the request gets one failure reply and the next request is answered;
  - a long session of edits on a large document and the 50 workspace modules
    it imports (some rewritten along the way) keeps the resident size flat
    once the first requests have filled what is kept between requests.

Usage: check_resources.py BINARY [--sanitized]. Under a sanitizer the
allocator is not glibc's and the address space is reserved up front, so the
checks are reported as skipped.
"""
import json, os, random, resource, subprocess, sys, tempfile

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


def imported_module(m, variant=0):
    """About 1,000 lines whose variables the document imports."""
    out = ["from pyspark.sql import functions as F\nbase_%d = spark.read.table('orders')\n" % m]
    for i in range(110):
        out.append("df_%d = base_%d.withColumn('c_%d', F.lit(%d))\n" % (i, m, i, i + variant))
        out.append("sel_%d = df_%d.select('id', 'c_%d', F.col('amount').alias('amt'))\n" % (i, i, i))
        out.append("if sel_%d:\n    dropped_%d = sel_%d.drop('amt')\n" % (i, i, i))
        out.append("def helper_%d(frame):\n    return frame.select('id')\n" % i)
        out.append("out_%d = helper_%d(sel_%d)\n" % (i, i, i))
        out.append("renamed_%d = out_%d.withColumnRenamed('id', 'key')\n\n" % (i, i))
    return "".join(out)


def etl_document(lines):
    out = ["from pyspark.sql import functions as F\n"]
    out += ["from mod_%d import base_%d, out_3 as o%d\n" % (m, m, m) for m in range(50)]
    out.append("orders = spark.read.table('orders')\n")
    i = 0
    while len("".join(out).splitlines()) < lines:
        k = i
        out.append("df_%d = orders.withColumn('total_%d', F.round(F.col('amount'), 2))\n" % (k, k))
        out.append("df_%d = df_%d.withColumnRenamed('status', 'state_%d')\n" % (k, k, k))
        out.append("named_%d = df_%d.select('id', F.col('amount').alias('amt'))\n" % (k, k))
        out.append("joined_%d = o%d.join(named_%d, 'id')\n" % (k, k % 50, k))
        out.append("if joined_%d:\n    dropped_%d = joined_%d.drop('amt', 'missing_%d')\n" % (k, k, k, k))
        out.append("def helper_%d(frame):\n    return frame.select('id')\n" % k)
        out.append("out_%d = helper_%d(joined_%d)\n" % (k, k, k))
        i += 1
    return "".join(out)


def edited(text, rng):
    """One keystroke-sized edit somewhere in the text: a character typed or
    deleted, a name changed, or a bracket left open (a syntax error the next
    edit usually repairs, as the text goes on changing)."""
    at = rng.randrange(len(text))
    kind = rng.randrange(4)
    if kind == 0:
        return text[:at] + rng.choice("abc_1") + text[at:]
    if kind == 1:
        return text[:at] + text[at + 1:]
    if kind == 2:
        return text[:at] + "(" + text[at:]
    return text.replace("named_%d" % rng.randrange(50), "named_x%d" % rng.randrange(50), 1)


def memory_flat_over_edits(binary, failures):
    rng = random.Random(12)
    with tempfile.TemporaryDirectory() as tmp:
        for m in range(50):
            with open(os.path.join(tmp, "mod_%d.py" % m), "w") as f:
                f.write(imported_module(m))
        document = etl_document(5000)
        base = {"document_path": os.path.join(tmp, "main.py"),
                "datasets": {"orders": {"id": "LongType", "amount": "DoubleType", "status": "StringType"}}}
        s = Sidecar(binary)

        def session(requests):
            for n in range(requests):
                if n % 10 == 9:  # a module rewritten now and then: its record is replaced
                    m = rng.randrange(50)
                    with open(os.path.join(tmp, "mod_%d.py" % m), "w") as f:
                        f.write(imported_module(m, rng.randrange(1000)))
                text = edited(document, rng) if rng.randrange(3) else document
                reply = s.ask(json.dumps(dict(base, source=text)) + "\n")
                if not reply.startswith('{"variable_schemas":{"base_0":'):
                    return reply
            return None

        bad = session(20)
        early = status(s.p.pid, "VmRSS")
        bad = bad or session(60)
        late = status(s.p.pid, "VmRSS")
        check(bad is None, "80 edited requests on a 5,000-line document with 50 imports are answered"
              + ("" if bad is None else ": " + bad[:200]), failures)
        print("     resident after 20 requests %.1f MB, after 80 %.1f MB" % (early / 2**20, late / 2**20))
        check(late <= early + (8 << 20), "resident size stays within 8 MB over the last 60 requests", failures)
        check(s.close() == 0, "exit status 0", failures)


def main():
    binary = sys.argv[1]
    if "--sanitized" in sys.argv[2:] or testlib.WINDOWS:
        print("SKIPPED: memory checks need glibc's allocator, Linux's /proc and no sanitizer")
        return
    failures = []
    memory_returns(binary, failures)
    out_of_memory(binary, failures)
    memory_flat_over_edits(binary, failures)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
