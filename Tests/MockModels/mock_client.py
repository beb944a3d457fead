"""Python-side helper for the mock model service: start it, script it, read its log, stop it."""

import json
import os
import subprocess
import sys
import urllib.error
import urllib.request

SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mock_models.py")


class MockModels:
    """One mock server process on 127.0.0.1. Use as a context manager or call start()/stop()."""

    def __init__(self, port_file=None):
        self.port_file = port_file
        self.process = None
        self.port = None

    def start(self, timeout=10.0):
        command = [sys.executable, SERVER_SCRIPT, "--port", "0"]
        if self.port_file:
            command += ["--port-file", self.port_file]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("LISTENING "):
            self.process.kill()
            self.process.wait(timeout)
            raise RuntimeError("mock model service did not start (first line %r)" % line)
        self.port = int(line.split()[1])
        return self

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.port

    def _call(self, method, path, value=None):
        data = None if value is None else json.dumps(value).encode("utf-8")
        request = urllib.request.Request(self.base_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read().decode("utf-8"))
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read().decode("utf-8"))

    def script(self, *replies):
        status, answer = self._call("POST", "/__control/script", {"replies": list(replies)})
        if status != 200:
            raise ValueError("script refused: %s" % answer["error"]["message"])
        return answer["pending_replies"]

    def requests(self):
        """The recorded model requests (oldest first) and the number of replies still queued."""
        _, answer = self._call("GET", "/__control/requests")
        return answer["requests"], answer["pending_replies"]

    def wait_for_requests(self, count, timeout_ms=10000):
        """Blocks until count model requests are recorded; the status (200, or 408 after the time-out) and the log."""
        return self._call("POST", "/__control/wait", {"requests": count, "timeout_ms": timeout_ms})

    def reset(self, strict=False):
        """Empties the queue and the log; strict: refuse what the real services refuse, stream their live shapes."""
        self._call("POST", "/__control/reset", {"strict": True} if strict else {})

    def stop(self, timeout=10.0):
        if self.process is None:
            return None
        try:
            self._call("POST", "/__control/shutdown", {})
            code = self.process.wait(timeout)
        except (OSError, subprocess.TimeoutExpired):
            self.process.terminate()
            code = self.process.wait(timeout)
        self.process.stdout.close()
        self.process = None
        return code

    def __enter__(self):
        return self.start()

    def __exit__(self, *_exc):
        self.stop()


def parse_sse(text):
    """Cut an event stream into (event name, data text) pairs, joining multi-line data with a
    line feed; an event without an "event:" line has the name None."""
    events = []
    name, data = None, []
    if text.startswith("\ufeff"):
        text = text[1:]
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if line == "":
            if data or name is not None:
                events.append((name, "\n".join(data)))
            name, data = None, []
        elif line.startswith("event:"):
            value = line[6:]
            name = value[1:] if value.startswith(" ") else value
        elif line.startswith("data:"):
            value = line[5:]
            data.append(value[1:] if value.startswith(" ") else value)
    if data or name is not None:
        events.append((name, "\n".join(data)))
    return events
