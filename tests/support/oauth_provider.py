#!/usr/bin/python3
"""A stand-in of a provider that speaks OAuth 1.0 (HMAC-SHA1), built on the HTTP stand-in (http_stand_in.py).

Besides what the HTTP stand-in takes, --credentials names a JSON file, read again for every request:

  {"consumers": {"<consumer key>": "<consumer secret>"}, "tokens": {"<token>": "<token secret>"},
   "paths": ["/status", ...]}

For a request to one of "paths" (all paths when the list is missing) it rebuilds the signature base string from
what it received (RFC 5849 3.4.1: the method, the URL without its query, the Authorization header's parameters less
oauth_signature and realm, the query's parameters and those of a form-encoded body), signs it with Python's own
hmac under the consumer's and the token's secrets and, when the signature does not match (or the key or the token
is unknown), answers 401 "Unauthorized" with the body "oauth_problem=signature_invalid" in place of the scripted
answer. Every request's verdict is appended to the --verdicts file, one line each in the order they came: "ok",
"bad" followed by a blank and the reason, or "unchecked". Token answers are scripted bodies such as
"oauth_token=...&oauth_token_secret=..." (RFC 5849 2.1, 2.3).
"""

import base64
import hashlib
import hmac
import json
import os
import sys
import urllib.parse

# The HTTP stand-in is imported from beside this file; no bytecode is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import http_stand_in  # noqa: E402


def encode(text):
    return urllib.parse.quote(text, safe="-._~")


def parse_header(value):
    if not value.startswith("OAuth "):
        return None
    params = []
    for part in value[len("OAuth "):].split(","):
        part = part.strip()
        if not part:
            continue
        name, sep, quoted = part.partition("=")
        if not sep or len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
            return None
        params.append((urllib.parse.unquote(name), urllib.parse.unquote(quoted[1:-1])))
    return params


def decode_form(text):
    pairs = []
    if not text:
        return pairs
    for part in text.split("&"):
        name, _, value = part.partition("=")
        pairs.append((urllib.parse.unquote_plus(name), urllib.parse.unquote_plus(value)))
    return pairs


class Provider(http_stand_in.Handler):
    def verdict(self, body):
        try:
            with open(self.server.credentials_file, encoding="utf-8") as source:
                credentials = json.load(source)
        except (OSError, ValueError):
            credentials = {}
        path, _, query = self.path.partition("?")
        paths = credentials.get("paths")
        if paths is not None and path not in paths:
            return "unchecked"
        header = parse_header(self.headers.get("Authorization") or "")
        if header is None:
            return "bad no OAuth Authorization header"
        protocol = dict(header)
        signature = protocol.pop("oauth_signature", None)
        protocol.pop("realm", None)
        if signature is None:
            return "bad no signature"
        consumer_secret = credentials.get("consumers", {}).get(protocol.get("oauth_consumer_key"))
        if consumer_secret is None:
            return "bad unknown consumer key"
        token_secret = ""
        if "oauth_token" in protocol:
            token_secret = credentials.get("tokens", {}).get(protocol["oauth_token"])
            if token_secret is None:
                return "bad unknown token"
        params = [(n, v) for n, v in header if n not in ("oauth_signature", "realm")]
        params += decode_form(query)
        content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if content_type == "application/x-www-form-urlencoded" and self.command != "GET":
            params += decode_form(body.decode("utf-8", "replace"))
        normalised = "&".join(f"{n}={v}" for n, v in sorted((encode(n), encode(v)) for n, v in params))
        host = (self.headers.get("Host") or "").lower()
        scheme = "https" if self.server.tls else "http"
        base = "&".join([self.command, encode(f"{scheme}://{host}{path}"), encode(normalised)])
        key = encode(consumer_secret) + "&" + encode(token_secret)
        expected = base64.b64encode(hmac.new(key.encode("utf-8"), base.encode("utf-8"), hashlib.sha1).digest())
        if not hmac.compare_digest(expected.decode("ascii"), signature):
            return "bad signature does not match"
        return "ok"

    def override(self, body):
        verdict = self.verdict(body)
        with http_stand_in.LOCK:
            with open(self.server.verdicts_file, "a", encoding="utf-8") as out:
                out.write(verdict + "\n")
        if verdict.startswith("bad"):
            return {"status": 401, "reason": "Unauthorized",
                    "body_b64": base64.b64encode(b"oauth_problem=signature_invalid").decode("ascii")}
        return None


def add_arguments(parser):
    parser.add_argument("--credentials", required=True)
    parser.add_argument("--verdicts", required=True)


def configure(server, args):
    server.credentials_file = args.credentials
    server.verdicts_file = args.verdicts
    server.tls = bool(args.cert)
    open(args.verdicts, "a").close()


if __name__ == "__main__":
    sys.exit(http_stand_in.main(Provider, add_arguments, configure))
