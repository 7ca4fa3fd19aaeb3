#!/usr/bin/env python3
"""Reads every sample of ../shared/samples/parquet through the binary with the
program df = spark.read.parquet('<absolute path>') and compares with
expected.json. Prints 'N passed, N failed'; says SKIPPED when the folder is missing."""
import json, os, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import testlib

def main():
    binary, samples = sys.argv[1], sys.argv[2]
    expected_file = os.path.join(samples, "expected.json")
    if not os.path.exists(expected_file):
        print("SKIPPED: no samples at %s" % samples)
        return 0
    entries = json.load(open(expected_file, encoding="utf-8"))
    lines = []
    for e in entries:
        path = testlib.host_path(os.path.join(samples, e["file"]))
        src = "df = spark.read.parquet(%s)\n" % json.dumps(path)
        lines.append(json.dumps({"source": src}))
    p = subprocess.run(testlib.command(binary), input=("\n".join(lines) + "\n").encode(), capture_output=True,
                       timeout=600, env=testlib.child_env())
    replies = p.stdout.decode("utf-8").splitlines()
    failed = 0
    for e, reply in zip(entries, replies):
        r = json.loads(reply)
        path = testlib.host_path(os.path.join(samples, e["file"]))
        start = len("df = spark.read.parquet(\"")
        if e["columns"] is not None:
            ok = r["variable_schemas"].get("df") == e["columns"] and r["diagnostics"] == []
        else:
            want = {"message": "Could not read Parquet schema from '%s': %s" % (path, e["error"]),
                    "start_byte": start, "end_byte": start + len(path.encode())}
            ok = r["variable_schemas"].get("df") == {} and r["diagnostics"] == [want]
        if not ok:
            failed += 1
            print("FAIL %s\n   got: %s\n  want: %s" % (e["file"], json.dumps(r)[:600],
                  json.dumps(e["columns"] if e["columns"] is not None else e["error"])[:600]))
    if len(replies) != len(entries) or p.returncode != 0:
        print("replies %d for %d samples, exit %d" % (len(replies), len(entries), p.returncode))
        failed += 1
    print("%d passed, %d failed" % (len(entries) - failed, failed))
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
