#!/usr/bin/env python3
"""The server's memory with 200 documents open: starts `quorlex server` in the
folder `quorlex_ratios trees DIR` wrote, opens every document there, waits for
each one's diagnostics and for the workspace's indexing to end, and prints the
server's resident memory as
`server_memory_rss_kib N` (Linux). scripts/bench-ratios holds it to the trees'
own memory that `quorlex_ratios trees` printed.
    bench/server_memory.py BINARY DIR"""
import glob, os, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "lsp"))
from lspclient import Server, file_uri, frame


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    binary, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    docs = sorted(glob.glob(os.path.join(folder, "doc_*.py")))
    server = Server(binary, cwd=folder)
    try:
        # The workspace is indexed on the worker once the open documents are
        # analyzed: memory is read after its progress ends, not during it.
        server.initialize(folder, {"window": {"workDoneProgress": True}})
        create = server.take(lambda m: m.get("method") == "window/workDoneProgress/create",
                             "the progress token request")
        server.send_raw(frame({"jsonrpc": "2.0", "id": create["id"], "result": None}))
        token = create["params"]["token"]
        for path in docs:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            server.notify("textDocument/didOpen", {"textDocument": {
                "uri": file_uri(path), "languageId": "python", "version": 1, "text": text}})
        for path in docs:
            server.diagnostics(file_uri(path))
        server.take(lambda m: m.get("method") == "$/progress" and m["params"]["token"] == token
                    and m["params"]["value"]["kind"] == "end", "the end of the workspace's indexing")
        # Whatever the worker frees after its last reply is given back first.
        time.sleep(1)
        print("server_memory_rss_kib %d" % resident_kib(server.proc.pid))
    finally:
        server.close()


if __name__ == "__main__":
    main()
