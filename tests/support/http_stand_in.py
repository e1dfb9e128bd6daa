#!/usr/bin/python3
"""An HTTP stand-in of an outside service for the tests (tests/support/HttpStandIn.h starts one per test).

It listens on a free loopback port (written to the --ready file once it listens) and answers each path as the
--script file says, read again for every request so that a test may change it while the stand-in runs:

  {"/path": {"status": 200, "reason": "OK", "headers": [["Content-Type", "text/xml"]],
             "body_b64": "...", "repeat": 1, "delay_ms": 0, "redirect": "http://...",
             "user": "name", "password": "secret", "omit_length": false}, "*": {...}}

"*" answers every path not listed; a path matches without its query. With "user", a request whose Basic
credentials differ gets 401. "redirect" sets the Location header (the status stays as given, 302 by default).
Each request received is appended to the --requests file as one line of tab-separated base64 fields: method,
target, headers ("Name: value" lines), body. With --cert and --key it speaks TLS.
"""

import argparse
import base64
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()


def b64(data):
    return base64.b64encode(data).decode("ascii")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def override(self, body):
        """An answer that replaces the scripted one (None: the script answers); for stand-ins built on this one."""
        return None

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        headers = "".join(f"{name}: {value}\n" for name, value in self.headers.items()).encode("utf-8")
        with LOCK:
            with open(self.server.requests_file, "a", encoding="ascii") as out:
                out.write("\t".join([b64(self.command.encode("utf-8")), b64(self.path.encode("utf-8")),
                                     b64(headers), b64(body)]) + "\n")
            try:
                with open(self.server.script_file, encoding="utf-8") as script_in:
                    script = json.load(script_in)
            except (OSError, ValueError):
                script = {}
        path = self.path.split("?", 1)[0]
        entry = script.get(path, script.get("*"))
        if entry is None:
            entry = {"status": 404, "reason": "Not Found", "body_b64": b64(b"no such path")}
        if "user" in entry:
            expected = "Basic " + b64(f"{entry['user']}:{entry.get('password', '')}".encode("utf-8"))
            if self.headers.get("Authorization") != expected:
                entry = {"status": 401, "reason": "Unauthorized",
                         "headers": [["WWW-Authenticate", 'Basic realm="stand-in"']], "body_b64": b64(b"denied")}
        replaced = self.override(body)
        if replaced is not None:
            entry = replaced
        if entry.get("delay_ms"):
            time.sleep(entry["delay_ms"] / 1000.0)
        status = entry.get("status", 302 if "redirect" in entry else 200)
        payload = base64.b64decode(entry.get("body_b64", "")) * int(entry.get("repeat", 1))
        try:
            self.send_response(status, entry.get("reason"))
            for name, value in entry.get("headers", []):
                self.send_header(name, value)
            if "redirect" in entry:
                self.send_header("Location", entry["redirect"])
            if not entry.get("omit_length"):
                self.send_header("Content-Length", str(len(payload)))
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                for start in range(0, len(payload), 1 << 20):
                    self.wfile.write(payload[start:start + (1 << 20)])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = answer


def main(handler=None, add_arguments=None, configure=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), handler or Handler)
    if configure:
        configure(server, args)
    server.daemon_threads = True
    server.script_file = args.script
    server.requests_file = args.requests
    open(args.requests, "a").close()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.ready + ".part", "w", encoding="ascii") as ready:
        ready.write(str(server.server_address[1]))
    os.replace(args.ready + ".part", args.ready)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
