#!/usr/bin/env python3
"""Runs the golden end-to-end cases against the built binary.

Each case is a folder under cases/ holding:
  request.jsonl    the input lines, sent as they stand (a case may also give
                   request.py and request.json: the Python file and the rest of
                   the request, joined into one line with "source" set to the file)
  expected.jsonl   the exact reply lines
  env              optional KEY=VALUE lines added to the environment
  stderr.txt       optional: the exact standard error
  workspace/       optional folder; "$WORKSPACE" in the request is replaced by its
                   absolute path
Prints 'N passed, N failed' and exits non-zero on any failure. With --update
CASE..., rewrites those cases' expected.jsonl from what the binary answers
(review the diff before committing it).
"""
import json, os, subprocess, sys

def build_input(case):
    ws = os.path.join(case, "workspace")
    raw = None
    if os.path.exists(os.path.join(case, "request.jsonl")):
        raw = open(os.path.join(case, "request.jsonl"), "rb").read()
    else:
        req = {}
        if os.path.exists(os.path.join(case, "request.json")):
            req = json.load(open(os.path.join(case, "request.json"), encoding="utf-8"))
        req["source"] = open(os.path.join(case, "request.py"), encoding="utf-8").read()
        raw = (json.dumps(req, ensure_ascii=False) + "\n").encode("utf-8")
    return raw.replace(b"$WORKSPACE", json.dumps(os.path.abspath(ws))[1:-1].encode("utf-8"))

def main():
    binary, root = sys.argv[1], sys.argv[2]
    update = sys.argv[4:] if len(sys.argv) > 3 and sys.argv[3] == "--update" else None
    passed = failed = 0
    for name in sorted(os.listdir(root)):
        case = os.path.join(root, name)
        if not os.path.isdir(case) or (update is not None and name not in update):
            continue
        env = {k: v for k, v in os.environ.items() if not k.startswith(("FOUNDRY_", "QUORLEX_"))}
        if os.path.exists(os.path.join(case, "env")):
            for line in open(os.path.join(case, "env"), encoding="utf-8"):
                if "=" in line:
                    k, v = line.rstrip("\n").split("=", 1)
                    env[k] = v
        p = subprocess.run([binary], input=build_input(case), capture_output=True, timeout=120, env=env)
        if update is not None:
            ws = json.dumps(os.path.abspath(os.path.join(case, "workspace")))[1:-1].encode("utf-8")
            open(os.path.join(case, "expected.jsonl"), "wb").write(p.stdout.replace(ws, b"$WORKSPACE"))
            print("updated %s" % name)
            continue
        want = open(os.path.join(case, "expected.jsonl"), "rb").read().replace(
            b"$WORKSPACE", json.dumps(os.path.abspath(os.path.join(case, "workspace")))[1:-1].encode("utf-8"))
        problems = []
        if p.stdout != want:
            problems.append("stdout differs:\n   got: %r\n  want: %r" % (p.stdout[:2000], want[:2000]))
        stderr_file = os.path.join(case, "stderr.txt")
        if os.path.exists(stderr_file):
            if p.stderr != open(stderr_file, "rb").read():
                problems.append("stderr differs:\n   got: %r" % p.stderr[:2000])
        if p.returncode != 0:
            problems.append("exit status %d" % p.returncode)
        if problems:
            failed += 1
            print("FAIL %s\n  %s" % (name, "\n  ".join(problems)))
        else:
            passed += 1
    if update is not None:
        return
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed or passed == 0 else 0)

if __name__ == "__main__":
    main()
