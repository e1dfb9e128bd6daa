#!/usr/bin/python3
"""An SMTP sink for the tests, on aiosmtpd (Debian's python3-aiosmtpd).

It listens on a free loopback port, writes that port into <folder>/port once it answers, and keeps every message
it accepts as <folder>/<n>.eml (the DATA bytes as they came, after the transport's dot-stuffing is undone) and
<folder>/<n>.env (the envelope: "from:", one "rcpt:" line per recipient, "tls:" 1 or 0, "auth:" the login that
authenticated, if any). Each AUTH attempt adds its login to <folder>/auth.log.

Options:
  --reply STAGE=TEXT   answer TEXT (a whole reply line, "550 5.1.1 No such user") at mail, rcpt or data
  --stall STAGE        answer nothing at mail, rcpt or data
  --tls starttls|implicit|none   offer STARTTLS, or talk TLS from the start (a certificate made with openssl into
                       <folder>/cert.pem, for 127.0.0.1 and localhost)
  --auth LOGIN:PASSWORD  take AUTH PLAIN and LOGIN with these credentials, and only after TLS

It stops on SIGTERM, and on its own when its parent ends.
"""

import argparse
import asyncio
import logging
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.rename(temporary, path)


class Handler:
    def __init__(self, folder, replies, stall):
        self.folder = folder
        self.replies = replies
        self.stall = stall
        self.count = 0
        self.lock = threading.Lock()

    async def _chosen(self, stage):
        if self.stall == stage:
            await asyncio.sleep(3600)
        return self.replies.get(stage)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        reply = await self._chosen("mail")
        if reply:
            return reply
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        reply = await self._chosen("rcpt")
        if reply:
            return reply
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        reply = await self._chosen("data")
        if reply:
            return reply
        with self.lock:
            self.count += 1
            number = self.count
        lines = ["from:" + (envelope.mail_from or "")]
        lines += ["rcpt:" + r for r in envelope.rcpt_tos]
        tls = session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None
        lines.append("tls:" + ("1" if tls else "0"))
        login = getattr(session, "auth_data", None)
        lines.append("auth:" + (login.decode() if isinstance(login, bytes) else (login or "")))
        base = os.path.join(self.folder, "%d" % number)
        write_atomically(base + ".eml", envelope.original_content or b"")
        write_atomically(base + ".env", ("\n".join(lines) + "\n").encode())
        return "250 Message accepted for delivery"


class Authenticator:
    def __init__(self, folder, login, password):
        self.folder = folder
        self.login = login
        self.password = password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode()
        with open(os.path.join(self.folder, "auth.log"), "a") as log:
            log.write(login + "\n")
        ok = login == self.login and auth_data.password.decode() == self.password
        return AuthResult(success=ok, handled=False, auth_data=login if ok else None)


class SinkController(Controller):
    def factory(self):
        return SMTP(self.handler, **self.SMTP_kwargs)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    # A client that gives up (a refused certificate, a time-out) is what the tests expect: no tracebacks.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--reply", action="append", default=[])
    parser.add_argument("--stall", default="")
    parser.add_argument("--tls", default="none", choices=["none", "starttls", "implicit"])
    parser.add_argument("--auth", default="")
    args = parser.parse_args()

    replies = {}
    for item in args.reply:
        stage, _, text = item.partition("=")
        replies[stage] = text
    handler = Handler(args.folder, replies, args.stall)
    # On implicit TLS the whole talk is encrypted, which aiosmtpd's own check does not see.
    smtp_args = {"auth_require_tls": args.tls != "implicit"}
    if args.auth:
        login, _, password = args.auth.partition(":")
        smtp_args["authenticator"] = Authenticator(args.folder, login, password)
    context = make_certificate(args.folder) if args.tls != "none" else None
    if args.tls == "starttls":
        smtp_args["tls_context"] = context

    controller = None
    for _ in range(20):
        port = free_port()
        controller = SinkController(handler, hostname="127.0.0.1", port=port,
                                    ssl_context=context if args.tls == "implicit" else None, **smtp_args)
        try:
            controller.start()
            break
        except Exception:
            controller = None
            time.sleep(0.1)
    if controller is None:
        print("smtp_sink: no port", file=sys.stderr)
        return 1
    write_atomically(os.path.join(args.folder, "port"), str(controller.port).encode())

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    parent = os.getppid()
    while not stop.wait(0.5):
        if os.getppid() != parent:
            break
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
