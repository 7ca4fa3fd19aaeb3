#!/usr/bin/env python3
"""The dataset-schema service client end to end: the program (Linux or, under
Wine, Windows) asks servers on this machine for a transform input's schema.

  - a dataset path resolved and its schema fetched, with the bearer token;
  - a redirect to another host: followed, without the token;
  - a proxy named by HTTP_PROXY: the request goes through it;
  - a server that accepts and never answers: the time limit (30 s) ends it;
  - a TLS server with a self-signed certificate: refused.

Usage: check_service.py BINARY
"""
import http.server, json, os, socket, ssl, subprocess, sys, tempfile, threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import testlib

TOKEN = "secret-token-abcdefghijklmnop-XYZ"
SCHEMA = json.dumps({"fieldSchemaList": [{"name": "id", "type": "LONG"}, {"name": "price", "type": "decimal(10,2)"}]})
COLUMNS = {"id": "LongType", "price": "decimal(10,2)"}


class Recorder(http.server.BaseHTTPRequestHandler):
    seen = []  # (server name, path, authorization)
    redirect_to = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        Recorder.seen.append((self.server.name, self.path, self.headers.get("Authorization", "")))
        if "getByPath" in self.path:
            body = json.dumps({"rid": "ri.foundry.main.dataset.x"})
        elif "moved" in self.path:
            self.send_response(302)
            self.send_header("Location", Recorder.redirect_to)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        else:
            body = SCHEMA
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve(name, host="127.0.0.1", tls=None):
    server = http.server.ThreadingHTTPServer((host, 0), Recorder)
    server.name = name
    if tls:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def ask(binary, base_url, reference, extra_env=None):
    source = "@transform_df(Output('/o'), src=Input('%s'))\ndef f(src):\n    pass\n" % reference
    env = {"FOUNDRY_TOKEN": TOKEN, "FOUNDRY_API_URL": base_url}
    env.update(extra_env or {})
    p = subprocess.run(testlib.command(binary), input=(json.dumps({"source": source}) + "\n").encode(),
                       capture_output=True, timeout=120, env=testlib.child_env(env))
    return json.loads(p.stdout.decode().splitlines()[0])


def check(cond, what, failures):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def main():
    binary = sys.argv[1]
    failures = []
    main_server = serve("main")
    other = serve("other")
    port = main_server.server_address[1]
    Recorder.redirect_to = "http://localhost:%d/elsewhere" % other.server_address[1]

    reply = ask(binary, "http://127.0.0.1:%d" % port, "/data/orders")
    check(reply["variable_schemas"].get("src") == COLUMNS and not reply["diagnostics"], "a path is resolved and fetched",
          failures)
    check([s for s in Recorder.seen if s[0] == "main"] == [
        ("main", "/api/v2/filesystem/resources/getByPath?path=%2Fdata%2Forders&preview=true", "Bearer " + TOKEN),
        ("main", "/api/v2/datasets/ri.foundry.main.dataset.x/getSchema", "Bearer " + TOKEN)],
          "the exact requests, each with the token", failures)

    Recorder.seen.clear()
    reply = ask(binary, "http://127.0.0.1:%d" % port, "ri.foundry.main.dataset.moved")
    check(reply["variable_schemas"].get("src") == COLUMNS, "a redirect is followed", failures)
    check([s for s in Recorder.seen if s[0] == "other"] == [("other", "/elsewhere", "")],
          "the token does not go to another host", failures)

    # The proxy is the same recording server: a request through it names the whole URL.
    Recorder.seen.clear()
    reply = ask(binary, "http://service.invalid", "ri.foundry.main.dataset.1",
                {"HTTP_PROXY": "http://127.0.0.1:%d" % other.server_address[1]})
    check(reply["variable_schemas"].get("src") == COLUMNS, "HTTP_PROXY is used", failures)
    check([s[1] for s in Recorder.seen] == ["http://service.invalid/api/v2/datasets/ri.foundry.main.dataset.1/getSchema"],
          "the proxy is asked for the service's URL", failures)

    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)
    url = "http://127.0.0.1:%d" % silent.getsockname()[1]
    reply = ask(binary, url, "ri.foundry.main.dataset.slow")
    want = ("Warning: Could not resolve schema for @transform_df input 'src' (table 'ri.foundry.main.dataset.slow'): "
            "Foundry request failed: error sending request for url (%s/api/v2/datasets/ri.foundry.main.dataset.slow/getSchema)"
            % url)
    check([d["message"] for d in reply["diagnostics"]] == [want], "a server that never answers: the time limit", failures)
    silent.close()

    with tempfile.TemporaryDirectory() as tmp:
        key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"],
                       check=True, capture_output=True)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        Recorder.seen.clear()
        secure = serve("tls", "127.0.0.1", tls)
        url = "https://localhost:%d" % secure.server_address[1]
        reply = ask(binary, url, "ri.foundry.main.dataset.1")
        want = ("Warning: Could not resolve schema for @transform_df input 'src' (table 'ri.foundry.main.dataset.1'): "
                "Foundry request failed: error sending request for url (%s/api/v2/datasets/ri.foundry.main.dataset.1/getSchema)"
                % url)
        check([d["message"] for d in reply["diagnostics"]] == [want], "a self-signed certificate is refused", failures)
        check(not Recorder.seen, "nothing reaches the untrusted server", failures)

    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
