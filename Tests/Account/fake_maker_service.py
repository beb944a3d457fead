#!/usr/bin/env python3
"""A small stand-in for the maker's service, for tests and for trying the sign-in locally.

Answers the device sign-in ("/auth/plugin/start", "/auth/plugin/poll"), the session check
("/auth/plugin/me"), the telemetry acknowledgment, the telemetry and bug-report paths, and a release
service ("/functions/v1/releases-latest", archives a test uploads served under "/releases/"). The
"verification_url" of a code serves a page on which a user approves it. Tests can queue scripted
replies (a scripted reply's "pad" {"field", "bytes"} adds a string of that many bytes to its body)
and read back every request through "/__control/". Listens on 127.0.0.1 only.

    python3 fake_maker_service.py [--port N]

prints "LISTENING <port>" and the address to point SORVAN_BACKEND_URL at.
"""

import argparse
import html
import json
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL_PREFIX = "/__control/"
SINK_PATHS = (
    "/api/v1/telemetry/events",
    "/api/v1/telemetry/runs/start",
    "/api/v1/telemetry/runs/message",
    "/api/v1/telemetry/runs/end",
    "/api/v1/telemetry/crashes",
    "/api/v1/bugs/report",
)
CODE_LIFETIME_SECONDS = 600
POLL_INTERVAL_SECONDS = 2


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.codes = {}      # code -> {"confirm", "expires_at", "token", "user"}
        self.tokens = {}     # token -> user
        self.consented = {}  # token -> time stamp
        self.requests = []
        self.replies = []    # scripted: {"path", "status", "body" | "raw"}
        self.manifest = None  # the release service's reply, set by a test
        self.files = {}      # name -> bytes, served at /releases/<name>


STATE = State()


def new_user(email):
    name = email.split("@")[0] if "@" in email else email
    return {"id": "user-" + secrets.token_hex(4), "email": email, "display_name": name}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeMaker/1"

    def log_message(self, fmt, *args):
        pass

    # -- plumbing -------------------------------------------------------------------------
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, body=None, raw=None, content_type="application/json", extra=None):
        data = raw.encode("utf-8") if isinstance(raw, str) else (raw or b"")
        if body is not None:
            data = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(data)

    def json_body(self, raw):
        try:
            value = json.loads(raw.decode("utf-8") or "null")
        except (UnicodeDecodeError, ValueError):
            return None
        return value if isinstance(value, dict) else None

    def bearer(self):
        value = self.headers.get("Authorization") or ""
        return value[7:] if value.startswith("Bearer ") else ""

    def base_url(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def record(self, raw):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": raw.decode("utf-8", "replace"),
        }
        with STATE.lock:
            STATE.requests.append(entry)

    def scripted(self, path):
        with STATE.lock:
            for index, reply in enumerate(STATE.replies):
                if reply.get("path") == path:
                    return STATE.replies.pop(index)
        return None

    # -- dispatch -------------------------------------------------------------------------
    def do_GET(self):
        self.dispatch(b"")

    def do_POST(self):
        self.dispatch(self.read_body())

    def dispatch(self, raw):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        if path.startswith(CONTROL_PREFIX) and not path.startswith(CONTROL_PREFIX + "file/"):
            return self.control(path[len(CONTROL_PREFIX):], raw)
        if path in ("/device", "/device/approve"):
            return self.device_page(parsed, raw)
        if path.startswith(CONTROL_PREFIX + "file/") and self.command == "POST":
            # A release archive built by the test, stored as sent and served at /releases/<name>.
            with STATE.lock:
                STATE.files[path[len(CONTROL_PREFIX + "file/"):]] = raw
            return self.send(200, body={"ok": True})
        if path == "/__slow":
            time.sleep(min(int(urllib.parse.parse_qs(parsed.query).get("ms", ["1000"])[0]), 30000) / 1000.0)
            return self.send(200, body={"slow": True})
        if path == "/__redirect":
            query = urllib.parse.parse_qs(parsed.query)
            return self.send(int(query.get("status", ["302"])[0]), raw="", extra={"Location": query.get("to", ["/"])[0]})
        self.record(raw)
        reply = self.scripted(path)
        if reply is not None:
            body = reply.get("body")
            pad = reply.get("pad")
            if pad is not None:
                # A reply far larger than any the service gives, still well formed.
                body = dict(body or {})
                body[pad["field"]] = "a" * int(pad["bytes"])
            try:
                return self.send(reply.get("status", 200), body=body, raw=reply.get("raw"))
            except (BrokenPipeError, ConnectionResetError):
                # The client stopped reading, as it may with a reply this large.
                return None
        routes = {
            ("POST", "/auth/plugin/start"): self.start,
            ("POST", "/auth/plugin/poll"): self.poll,
            ("GET", "/auth/plugin/me"): self.me,
            ("POST", "/auth/plugin/telemetry/consent"): self.consent,
            ("GET", "/functions/v1/releases-latest"): self.release_manifest,
            ("GET", "/__echo"): self.echo,
            ("POST", "/__echo"): self.echo,
        }
        handler = routes.get((self.command, path))
        if handler is not None:
            return handler(raw)
        if self.command == "GET" and path.startswith("/releases/"):
            with STATE.lock:
                data = STATE.files.get(path[len("/releases/"):])
            if data is None:
                return self.send(404, body={"error": "not found"})
            return self.send(200, raw=data, content_type="application/zip")
        if self.command == "POST" and path in SINK_PATHS:
            return self.send(200, body={"ok": True}) if self.bearer() in STATE.tokens else self.send(401, body={"error": "unauthorized"})
        return self.send(404, body={"error": "not found"})

    # -- the service ----------------------------------------------------------------------
    def start(self, raw):
        body = self.json_body(raw)
        if body is None or not isinstance(body.get("machine_hint"), dict):
            return self.send(400, body={"error": "machine_hint required"})
        code = secrets.token_hex(4).upper()
        confirm = "%04d" % secrets.randbelow(10000)
        with STATE.lock:
            STATE.codes[code] = {"confirm": confirm, "expires_at": time.time() + CODE_LIFETIME_SECONDS, "token": "", "user": None}
        return self.send(200, body={
            "code": code,
            "confirm_number": confirm,
            "verification_url": "%s/device?code=%s" % (self.base_url(), code),
            "expires_in_seconds": CODE_LIFETIME_SECONDS,
            "poll_interval_seconds": POLL_INTERVAL_SECONDS,
        })

    def poll(self, raw):
        body = self.json_body(raw) or {}
        with STATE.lock:
            entry = STATE.codes.get(str(body.get("code", "")))
            if entry is None:
                return self.send(404, body={"error": "unknown code"})
            if time.time() > entry["expires_at"]:
                return self.send(410, body={"error": "expired"})
            if not entry["token"]:
                return self.send(200, body={"status": "pending"})
            return self.send(200, body={"status": "claimed", "token": entry["token"], "user": entry["user"]})

    def me(self, raw):
        token = self.bearer()
        with STATE.lock:
            user = STATE.tokens.get(token)
            consented = STATE.consented.get(token, "")
        if user is None:
            return self.send(401, body={"error": "unauthorized"})
        return self.send(200, body={
            "user": user,
            "telemetry": {"runs": True, "tool_calls": True, "errors": True, "crashes": True, "consented_at": consented or None},
        })

    def consent(self, raw):
        token = self.bearer()
        with STATE.lock:
            if token not in STATE.tokens:
                return self.send(401, body={"error": "unauthorized"})
            STATE.consented[token] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
        return self.send(200, body={"ok": True})

    def release_manifest(self, raw):
        with STATE.lock:
            manifest = STATE.manifest
        if manifest is None:
            return self.send(404, body={"error": "no release"})
        return self.send(200, body=manifest)

    def echo(self, raw):
        return self.send(200, body={"method": self.command, "headers": {k.lower(): v for k, v in self.headers.items()},
                                    "body": raw.decode("utf-8", "replace")})

    # -- the approval page ----------------------------------------------------------------
    def device_page(self, parsed, raw):
        if self.command == "POST":
            form = urllib.parse.parse_qs(raw.decode("utf-8", "replace"))
            code = form.get("code", [""])[0]
            email = form.get("email", ["user@example.invalid"])[0] or "user@example.invalid"
            with STATE.lock:
                entry = STATE.codes.get(code)
                if entry is not None and not entry["token"] and time.time() <= entry["expires_at"]:
                    entry["token"] = "tok-" + secrets.token_hex(16)
                    entry["user"] = new_user(email)
                    STATE.tokens[entry["token"]] = entry["user"]
                    message = "Approved. You can return to the editor."
                else:
                    message = "This code is unknown, expired or already used."
            return self.send(200, raw="<!doctype html><p id='result'>%s</p>" % html.escape(message), content_type="text/html; charset=utf-8")
        code = urllib.parse.parse_qs(parsed.query).get("code", [""])[0]
        with STATE.lock:
            entry = STATE.codes.get(code)
            confirm = entry["confirm"] if entry else ""
        page = (
            "<!doctype html><title>Approve sign-in</title>"
            "<h1>Approve sign-in</h1>"
            "<p>Code <b id='code'>%s</b>, confirmation number <b id='confirm'>%s</b></p>"
            "<form method='post' action='/device/approve'>"
            "<input type='hidden' name='code' value='%s'>"
            "<label>E-mail <input name='email' id='email' value='user@example.invalid'></label>"
            "<button id='approve' type='submit'>Approve</button></form>"
        ) % (html.escape(code), html.escape(confirm), html.escape(code, quote=True))
        return self.send(200, raw=page, content_type="text/html; charset=utf-8")

    # -- control --------------------------------------------------------------------------
    def control(self, name, raw):
        body = self.json_body(raw) or {}
        if name == "reset":
            with STATE.lock:
                STATE.reset()
            return self.send(200, body={"ok": True})
        if name == "script":
            with STATE.lock:
                STATE.replies.extend(r for r in body.get("replies", []) if isinstance(r, dict))
            return self.send(200, body={"ok": True})
        if name == "requests":
            with STATE.lock:
                return self.send(200, body={"requests": list(STATE.requests)})
        if name == "release":
            with STATE.lock:
                STATE.manifest = body.get("manifest")
            return self.send(200, body={"ok": True})
        if name == "expire":
            with STATE.lock:
                entry = STATE.codes.get(str(body.get("code", "")))
                if entry is not None:
                    entry["expires_at"] = 0
            return self.send(200 if entry is not None else 404, body={"ok": entry is not None})
        if name == "session":
            # A signed-in user made directly, for tests that start signed in.
            user = new_user(str(body.get("email", "user@example.invalid")))
            token = "tok-" + secrets.token_hex(16)
            with STATE.lock:
                STATE.tokens[token] = user
            return self.send(200, body={"token": token, "user": user})
        return self.send(404, body={"error": "unknown control"})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    # One write: a launcher that has read the first line may close its end of the pipe, and a later
    # write would then end the service.
    sys.stdout.write("LISTENING %d\nFake maker service at http://127.0.0.1:%d (set SORVAN_BACKEND_URL to it)\n" % (port, port))
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
