"""Tests of the mock model service, driven through curl exactly as the model call drives it."""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mock_client import SERVER_SCRIPT, MockModels, parse_sse  # noqa: E402

CURL = shutil.which("curl")

TRICKY_INPUT = {
    "path": "/Game/BP_\"Quoted\"",
    "regex": "a\\b{2}",
    "note": "brace { and } inside, line\nbreak, caf\u00e9 \U0001F600",
    "nested": {"list": [1, 2.5, True, None], "empty": {}},
}


def boundary_states(pieces):
    """For each cut between pieces: (inside a JSON string, right after an escaping backslash)."""
    states = []
    in_string = escaped = False
    for piece in pieces[:-1]:
        for char in piece:
            if escaped:
                escaped = False
            elif char == "\\" and in_string:
                escaped = True
            elif char == '"':
                in_string = not in_string
        states.append((in_string, escaped))
    return states


def reassemble_anthropic(events):
    """Rebuild the reply from Anthropic stream events the way a client accumulates them."""
    blocks, pieces, open_block = [], {}, None
    reply = {"stop_reason": None, "usage": {}, "complete": False}
    for name, data in events:
        if name == "message_start":
            reply["usage"].update(data["message"]["usage"])
        elif name == "content_block_start":
            open_block = dict(data["content_block"])
            pieces = {"text": [], "thinking": [], "json": []}
        elif name == "content_block_delta":
            delta = data["delta"]
            if delta["type"] == "text_delta":
                pieces["text"].append(delta["text"])
            elif delta["type"] == "thinking_delta":
                pieces["thinking"].append(delta["thinking"])
            elif delta["type"] == "signature_delta":
                open_block["signature"] = delta["signature"]
            elif delta["type"] == "input_json_delta":
                pieces["json"].append(delta["partial_json"])
        elif name == "content_block_stop":
            if open_block["type"] == "text":
                open_block["text"] = "".join(pieces["text"])
            elif open_block["type"] == "thinking":
                open_block["thinking"] = "".join(pieces["thinking"])
            elif open_block["type"] == "tool_use":
                open_block["input"] = json.loads("".join(pieces["json"]))
            open_block["_pieces"] = pieces
            blocks.append(open_block)
            open_block = None
        elif name == "message_delta":
            reply["stop_reason"] = data["delta"]["stop_reason"]
            reply["usage"]["output_tokens"] = data["usage"]["output_tokens"]
        elif name == "message_stop":
            reply["complete"] = True
    reply["blocks"] = blocks
    return reply


def reassemble_responses(events):
    """Rebuild the reply from Responses stream events the way a client accumulates them."""
    text, reasoning, arguments, items = {}, {}, {}, []
    reply = {"terminal": None}
    for name, data in events:
        if name == "response.output_text.delta":
            text.setdefault(data["item_id"], []).append(data["delta"])
        elif name == "response.reasoning_summary_text.delta":
            reasoning.setdefault((data["item_id"], data["summary_index"]), []).append(data["delta"])
        elif name == "response.function_call_arguments.delta":
            arguments.setdefault(data["item_id"], []).append(data["delta"])
        elif name == "response.function_call_arguments.done":
            reply.setdefault("arguments_done", {})[data["item_id"]] = data["arguments"]
        elif name == "response.output_item.done":
            items.append(data["item"])
        elif name in ("response.completed", "response.incomplete", "response.failed", "error"):
            reply["terminal"] = (name, data)
    reply.update(text=text, reasoning=reasoning, arguments=arguments, items=items)
    return reply


@unittest.skipIf(CURL is None, "curl is not installed")
class MockModelsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mock = MockModels().start()
        cls.work = tempfile.mkdtemp(prefix="mock_models_test_")

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.mock.reset()

    def post(self, path, body='{"model":"mock-model","stream":true}', headers=(), extra=()):
        """POST like the model call does: body from a file, reply to a file, status on stdout."""
        request_file = os.path.join(self.work, "request_body.json")
        reply_file = os.path.join(self.work, "response_sse.txt")
        header_file = os.path.join(self.work, "headers.txt")
        for leftover in (reply_file, header_file):
            if os.path.exists(leftover):
                os.remove(leftover)
        with open(request_file, "w", encoding="utf-8") as handle:
            handle.write(body)
        command = [CURL, "-sN", "--http1.1", "--connect-timeout", "10", "--max-time", "30",
                   "-X", "POST", self.mock.base_url + path, "-H", "Content-Type: application/json"]
        for line in headers:
            command += ["-H", line]
        command += list(extra) + ["-d", "@" + request_file, "-o", reply_file, "-D", header_file,
                                  "-w", "%{http_code}"]
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        reply = b""
        if os.path.exists(reply_file):
            with open(reply_file, "rb") as handle:
                reply = handle.read()
        reply_headers = {}
        if os.path.exists(header_file):
            with open(header_file, encoding="latin-1") as handle:
                for line in handle.read().splitlines()[1:]:
                    if ":" in line:
                        name, value = line.split(":", 1)
                        reply_headers[name.strip().lower()] = value.strip()
        status = int(done.stdout.strip() or 0)
        return done.returncode, status, reply, reply_headers

    def stream(self, path, reply, request=None):
        self.mock.script(reply)
        code, status, body, headers = self.post(path, *([request] if request else []))
        self.assertEqual((code, status), (0, 200))
        self.assertTrue(headers["content-type"].startswith("text/event-stream"))
        # A stream without "event:" lines names each event by its object's "type" only.
        events = [(name if name is not None else json.loads(data)["type"], json.loads(data))
                  for name, data in parse_sse(body.decode("utf-8"))]
        for name, data in events:
            self.assertEqual(data["type"], name, "every data object names its own event")
        return events

    # -- Anthropic format --------------------------------------------------------------------

    def test_anthropic_stream_reassembles_to_scripted_blocks(self):
        blocks = [
            {"type": "thinking", "text": "Let me think about the graph first.", "signature": "sig_abc123"},
            {"type": "redacted_thinking", "data": "ZW5jcnlwdGVk"},
            {"type": "text", "text": "I will read the blueprint, then fix it."},
            {"type": "tool_use", "id": "toolu_01", "name": "read_blueprint", "input": TRICKY_INPUT},
        ]
        usage = {"input_tokens": 120, "output_tokens": 45, "cache_read_input_tokens": 30,
                 "cache_creation_input_tokens": 7}
        # The Anthropic path and MiniMax's "/anthropic" base speak the same stream.
        for path in ("/v1/messages", "/anthropic/v1/messages"):
            with self.subTest(path=path):
                events = self.stream(path, {"kind": "anthropic_stream", "blocks": blocks, "usage": usage, "chunk": 5})
                reply = reassemble_anthropic(events)
                self.assertEqual(events[0][0], "message_start")
                self.assertEqual(events[0][1]["message"]["model"], "mock-model")
                self.assertEqual(events[-1][0], "message_stop")
                self.assertIn("ping", [name for name, _ in events])
                self.assertTrue(reply["complete"])
                self.assertEqual(reply["stop_reason"], "tool_use")
                self.assertEqual(reply["usage"]["input_tokens"], 120)
                self.assertEqual(reply["usage"]["cache_read_input_tokens"], 30)
                self.assertEqual(reply["usage"]["cache_creation_input_tokens"], 7)
                self.assertEqual(reply["usage"]["output_tokens"], 45)

                thinking, redacted, text, tool = reply["blocks"]
                self.assertEqual((thinking["thinking"], thinking["signature"]), (blocks[0]["text"], "sig_abc123"))
                self.assertEqual(redacted, {"type": "redacted_thinking", "data": "ZW5jcnlwdGVk", "_pieces": redacted["_pieces"]})
                self.assertEqual(text["text"], blocks[2]["text"])
                self.assertGreater(len(text["_pieces"]["text"]), 3, "text arrives in several deltas")
                self.assertEqual((tool["id"], tool["name"], tool["input"]), ("toolu_01", "read_blueprint", TRICKY_INPUT))

                pieces = tool["_pieces"]["json"]
                states = boundary_states(pieces)
                self.assertIn((True, False), states, "a cut falls inside a string")
                self.assertIn((True, True), states, "a cut falls between a backslash and what it escapes")
                for piece in pieces:
                    with self.assertRaises(ValueError):
                        json.loads(piece)

    def test_anthropic_stop_reason_and_raw_tool_arguments(self):
        events = self.stream("/v1/messages", {
            "kind": "anthropic_stream", "stop_reason": "max_tokens", "pings": False,
            "blocks": [{"type": "text", "text": "Hi"},
                       {"type": "tool_use", "id": "t1", "name": "n", "input_json": "NOT JSON"}]})
        deltas = [d["delta"]["partial_json"] for name, d in events
                  if name == "content_block_delta" and d["delta"]["type"] == "input_json_delta"]
        self.assertEqual("".join(deltas), "NOT JSON")
        self.assertNotIn("ping", [name for name, _ in events])
        self.assertEqual([d for name, d in events if name == "message_delta"][0]["delta"]["stop_reason"], "max_tokens")

    # -- Responses format --------------------------------------------------------------------

    def test_openai_stream_reassembles_to_scripted_items(self):
        items = [
            {"type": "reasoning", "id": "rs_1", "summary": ["First I look.", "Then I act."]},
            {"type": "message", "id": "msg_1", "text": "The weather is fine today."},
            {"type": "function_call", "id": "fc_1", "call_id": "call_AbCdEf_123-456", "name": "get_weather",
             "arguments": TRICKY_INPUT},
        ]
        events = self.stream("/v1/responses", {
            "kind": "openai_stream", "items": items, "chunk": 4,
            "usage": {"input_tokens": 100, "output_tokens": 50, "cached_tokens": 20}})
        names = [name for name, _ in events]
        self.assertEqual(names[0], "response.created")
        self.assertEqual([d["sequence_number"] for _, d in events], list(range(len(events))))
        reply = reassemble_responses(events)

        self.assertEqual("".join(reply["reasoning"][("rs_1", 0)]), "First I look.")
        self.assertEqual("".join(reply["reasoning"][("rs_1", 1)]), "Then I act.")
        self.assertEqual(names.count("response.reasoning_summary_text.done"), 2)
        self.assertEqual("".join(reply["text"]["msg_1"]), items[1]["text"])
        self.assertGreater(len(reply["text"]["msg_1"]), 3)
        joined = "".join(reply["arguments"]["fc_1"])
        self.assertEqual(json.loads(joined), TRICKY_INPUT)
        self.assertEqual(reply["arguments_done"]["fc_1"], joined)
        self.assertIn((True, True), boundary_states(reply["arguments"]["fc_1"]))

        self.assertEqual([i["type"] for i in reply["items"]], ["reasoning", "message", "function_call"])
        call = reply["items"][2]
        self.assertEqual((call["call_id"], call["name"], call["arguments"]), ("call_AbCdEf_123-456", "get_weather", joined))
        self.assertEqual(reply["items"][1]["content"][0]["text"], items[1]["text"])
        terminal, data = reply["terminal"]
        self.assertEqual(terminal, "response.completed")
        usage = data["response"]["usage"]
        self.assertEqual((usage["input_tokens"], usage["output_tokens"], usage["input_tokens_details"]["cached_tokens"]),
                         (100, 50, 20))

    def test_stream_failures_end_the_stream(self):
        text = [{"type": "message", "text": "Partial answer"}]
        cases = [
            ("/v1/responses", {"kind": "openai_stream", "items": text, "status": "incomplete",
                               "incomplete_reason": "max_output_tokens", "usage": {"input_tokens": 200, "output_tokens": 4096}},
             "response.incomplete", lambda d: (d["response"]["incomplete_details"]["reason"], d["response"]["usage"]["output_tokens"]),
             ("max_output_tokens", 4096)),
            ("/v1/responses", {"kind": "openai_stream", "items": [], "status": "failed",
                               "error": {"code": "server_error", "message": "The model produced an internal error"}},
             "response.failed", lambda d: (d["response"]["error"]["code"], d["response"]["error"]["message"]),
             ("server_error", "The model produced an internal error")),
            ("/v1/responses", {"kind": "openai_stream", "items": text,
                               "in_stream_error": {"code": "rate_limit_exceeded", "message": "Too many requests"}},
             "error", lambda d: (d["code"], d["message"]), ("rate_limit_exceeded", "Too many requests")),
            ("/v1/messages", {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "Partial answer"}],
                              "in_stream_error": {"type": "overloaded_error", "message": "Overloaded"}},
             "error", lambda d: (d["error"]["type"], d["error"]["message"]), ("overloaded_error", "Overloaded")),
            ("/v1/messages", {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "Partial answer"}],
                              "in_stream_error": {"type": "api_error", "message": "boom", "after_events": 3}},
             "error", lambda d: (d["error"]["type"], d["error"]["message"]), ("api_error", "boom")),
        ]
        for path, reply, last_name, read, expected in cases:
            with self.subTest(path=path, last=last_name, reply=reply):
                events = self.stream(path, reply)
                self.assertEqual(events[-1][0], last_name)
                self.assertEqual(read(events[-1][1]), expected)
                names = [name for name, _ in events]
                self.assertNotIn("response.completed", names)
                self.assertNotIn("message_stop", names)
                if "after_events" in reply.get("in_stream_error", {}):
                    self.assertEqual(len(events), 4)

    # -- strict mode -------------------------------------------------------------------------

    def test_strict_mode_refuses_what_the_services_refuse(self):
        text = lambda t: {"type": "text", "text": t}
        use = lambda i: {"type": "tool_use", "id": i, "name": "read_blueprint", "input": {}}
        result = lambda i: {"type": "tool_result", "tool_use_id": i, "content": "ok"}
        loose = {"type": "object", "properties": {"a": {"type": "string"}, "b": {}}, "required": ["a"]}
        tight = {"type": "object", "properties": {"a": {"type": "string"}}, "required": ["a"], "additionalProperties": False}
        fn = lambda schema, **extra: dict({"type": "function", "name": "f", "description": "", "parameters": schema}, **extra)
        say = lambda role, content: {"role": role, "content": content}
        cases = [
            ("/v1/messages", [say("user", "a"), say("assistant", []), say("user", "b")], "messages.1: all messages must have non-empty content"),
            ("/v1/messages", [say("user", "")], "messages.0: all messages must have non-empty content"),
            ("/v1/messages", [say("user", "a"), say("assistant", [text(""), use("t1")]), say("user", [result("t1")])],
             "messages.1.content.0.text: text content blocks must be non-empty"),
            ("/anthropic/v1/messages", [say("user", "a"), say("assistant", [use("t1")]), say("user", "b")],
             "`tool_use` ids were found without `tool_result` blocks immediately after: t1"),
            ("/v1/messages", [say("user", [result("t9")])], "unexpected `tool_use_id` found in `tool_result` blocks: t9"),
            ("/v1/messages", [say("user", "a"), say("assistant", [use("t1")]), say("user", [result("t1")]),
                              say("assistant", [use("t1")]), say("user", [result("t1")])], "messages.3.content.0: `tool_use` ids must be unique"),
            ("/v1/messages", [say("user", "a"), say("assistant", [text("\n\n"), use("t1")]), say("user", [result("t1")])],
             "messages.1.content.0.text: text content blocks must contain non-whitespace text"),
            ("/v1/messages", [say("user", "   ")], "messages.0: text content blocks must contain non-whitespace text"),
            ("/v1/messages", [say("user", "a"), say("assistant", [use("t1"), use("t1")]), say("user", [result("t1")])],
             "messages.1.content.1: `tool_use` ids must be unique"),
            ("/v1/messages", [say("user", "a"), say("assistant", [text("b"), use("t1")]), say("user", [result("t1")])], None),
            ("/v1/responses", {"tools": [fn(loose)]}, "Invalid schema for function 'f': In context=(), 'additionalProperties' is required"),
            ("/v1/responses", {"tools": [fn(dict(loose, additionalProperties=False))]},
             "'required' is required to be supplied and to be an array including every key in properties. Missing 'b'."),
            ("/v1/responses", {"tools": [fn({"type": "object", "properties": {"v": {}}, "required": ["v"], "additionalProperties": False})]},
             "In context=('properties', 'v'), schema must have a 'type' key."),
            ("/v1/responses", {"tools": [fn(loose, strict=False), fn(tight)]}, None),
            ("/v1/responses", {"input": [{"role": "user", "content": ""}]}, "Invalid 'input[0].content'"),
            ("/v1/responses", {"input": [{"type": "function_call_output", "call_id": "c1", "output": "x"}]},
             "No tool call found for function call output with call_id c1."),
            ("/v1/responses", {"input": [{"type": "function_call", "call_id": "c1", "name": "f", "arguments": "{}"}]},
             "No tool output found for function call c1."),
        ]
        for path, body, refusal in cases:
            with self.subTest(path=path, body=body):
                self.mock.reset(strict=True)
                reply = {"kind": "openai_stream", "items": [{"type": "message", "text": "fine"}]} if path.endswith("responses") \
                    else {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "fine"}]}
                self.mock.script(reply)
                request = dict({"model": "m", "stream": True}, **(body if isinstance(body, dict) else {"messages": body}))
                request.setdefault("input", [{"role": "user", "content": "hi"}]) if path.endswith("responses") else None
                code, status, answer, _ = self.post(path, json.dumps(request))
                self.assertEqual(code, 0)
                if refusal is None:
                    self.assertEqual(status, 200, answer)
                    continue
                self.assertEqual(status, 400)
                error = json.loads(answer)["error"]
                self.assertEqual(error["type"], "invalid_request_error")
                self.assertIn(refusal, error["message"])
                # Refused before any reply was made: the scripted one is still queued.
                self.assertEqual(self.mock.requests()[1], 1)
        self.mock.reset()

    def test_strict_mode_streams_the_live_shapes(self):
        self.mock.reset(strict=True)
        messages = json.dumps({"model": "m", "stream": True, "messages": [{"role": "user", "content": "hi"}]})
        inputs = json.dumps({"model": "m", "stream": True, "input": [{"role": "user", "content": "hi"}]})
        thinking = {"kind": "anthropic_stream", "blocks": [{"type": "thinking", "text": "hm", "signature": "sig"}, {"type": "text", "text": "ok"}],
                    "usage": {"input_tokens": 10, "cache_read_input_tokens": 5, "output_tokens": 7}}
        events = self.stream("/v1/messages", thinking, messages)
        deltas = [d["delta"] for n, d in events if n == "content_block_delta" and d["index"] == 0]
        self.assertEqual(deltas[-2:], [{"type": "thinking_delta", "thinking": ""}, {"type": "signature_delta", "signature": "sig"}])
        final = [d for n, d in events if n == "message_delta"][0]["usage"]
        self.assertEqual(final, {"input_tokens": 10, "cache_creation_input_tokens": 0, "cache_read_input_tokens": 5, "output_tokens": 7})

        self.mock.script(thinking)
        _, status, body, _ = self.post("/anthropic/v1/messages", messages)
        self.assertEqual(status, 200)
        self.assertIn(b"\ndata:  {\"type\": \"message_start\"", body)

        refusal = self.stream("/v1/responses", {"kind": "openai_stream", "items": [
            {"type": "reasoning", "summary": []}, {"type": "message", "refusal": "I can't help with that."}]}, inputs)
        names = [n for n, _ in refusal]
        self.assertNotIn("response.reasoning_summary_part.added", names)
        self.assertEqual([d["refusal"] for n, d in refusal if n == "response.refusal.done"], ["I can't help with that."])
        self.assertEqual(refusal[-2][1]["item"]["content"], [{"type": "refusal", "refusal": "I can't help with that."}])

        nested = self.stream("/v1/responses", {"kind": "openai_stream", "items": [],
                                               "in_stream_error": {"type": "insufficient_quota", "code": None, "message": "No credit"}}, inputs)
        self.assertEqual(nested[-1][1]["error"], {"type": "insufficient_quota", "code": None, "message": "No credit", "param": None})
        self.mock.reset()

    def test_stream_dialects(self):
        inputs = json.dumps({"model": "m", "stream": True, "input": [{"role": "user", "content": "hi"}]})
        item = {"type": "message", "text": "ok"}
        cases = [
            ({}, b"event: response.created\ndata: {"),
            ({"event_lines": False}, b"data: {\"type\":\"response.created\""),
            ({"field_blank": False}, b"event:response.created\ndata:{"),
            ({"bom": True}, b"\xef\xbb\xbfevent: response.created\n"),
        ]
        for options, start in cases:
            with self.subTest(options=options):
                self.mock.script(dict({"kind": "openai_stream", "items": [item]}, **options))
                _, status, body, _ = self.post("/v1/responses", inputs)
                self.assertEqual(status, 200)
                self.assertTrue(body.startswith(start), body[:60])
                self.assertEqual(body.count(b"\xef\xbb\xbf"), 1 if options.get("bom") else 0)
                self.assertEqual(body.count(b"event:"), 0 if options.get("event_lines") is False else 9)
        # The SDKs' own recordings of the Responses stream, which the strict service plays.
        self.mock.reset(strict=True)
        self.mock.script({"kind": "openai_stream", "items": [item]})
        _, status, body, _ = self.post("/v1/responses", inputs)
        self.assertEqual((status, body.count(b"event:")), (200, 0))
        self.mock.reset()

    # -- errors, cuts, raw bytes -------------------------------------------------------------

    def test_error_replies_carry_each_services_body(self):
        overflow = "input length and `max_tokens` exceed context limit: 195000 + 8192 > 200000"
        openai_overflow = ("This model's maximum context length is 128000 tokens. "
                           "However, your messages resulted in 130000 tokens.")
        cases = [
            # path, reply, error type, code (None: absent or null), message (None: any), retry-after
            ("/v1/messages", {"status": 401}, "authentication_error", None, None, None),
            ("/v1/messages", {"status": 429}, "rate_limit_error", None, None, "1"),
            ("/v1/messages", {"status": 429, "retry_after": 7}, "rate_limit_error", None, None, "7"),
            ("/v1/messages", {"status": 500}, "api_error", None, None, None),
            ("/v1/messages", {"status": 529}, "overloaded_error", None, "Overloaded", "1"),
            ("/v1/messages", {"status": 400, "preset": "prompt_too_long"}, "invalid_request_error", None,
             "prompt is too long: 200001 tokens > 200000 maximum", None),
            ("/v1/messages", {"status": 400, "preset": "prompt_too_long", "input_tokens": 250000}, "invalid_request_error",
             None, "prompt is too long: 250000 tokens > 200000 maximum", None),
            ("/v1/messages", {"status": 400, "preset": "context_overflow"}, "invalid_request_error", None, overflow, None),
            ("/anthropic/v1/messages", {"status": 429}, "rate_limit_error", "1429", None, "1"),
            ("/anthropic/v1/messages", {"status": 401, "code": "1004", "message": "login fail", "retry_after": None},
             "authentication_error", "1004", "login fail", None),
            ("/v1/messages", {"status": 429, "retry_after": None}, "rate_limit_error", None, None, None),
            ("/v1/responses", {"status": 400, "preset": "context_overflow"},
             "invalid_request_error", "context_length_exceeded", openai_overflow, None),
            ("/v1/responses", {"status": 429}, "requests", "rate_limit_exceeded", None, "1"),
            ("/v1/responses", {"status": 429, "preset": "insufficient_quota"}, "insufficient_quota", "insufficient_quota", None, "1"),
            ("/v1/responses", {"status": 401}, "invalid_request_error", "invalid_api_key", None, None),
        ]
        for path, fields, err_type, code, message, retry_after in cases:
            with self.subTest(path=path, fields=fields):
                self.mock.script(dict({"kind": "http_error"}, **fields))
                exit_code, status, body, headers = self.post(path)
                self.assertEqual((exit_code, status), (0, fields["status"]))
                error = json.loads(body)["error"]
                self.assertEqual(error["type"], err_type)
                self.assertEqual(error.get("code"), code)
                self.assertTrue(error["message"])
                if message is not None:
                    self.assertEqual(error["message"], message)
                self.assertEqual(headers.get("retry-after"), retry_after)

    def test_a_reply_that_gives_its_date_is_sent_with_that_date_alone(self):
        """A Retry-After date counts from the reply's Date: a test fixes both for a wait it can know."""
        given = "Tue, 01 Apr 2025 10:00:00 GMT"
        for reply in ({"kind": "http_error", "status": 429, "retry_after": "Tue, 01 Apr 2025 10:00:04 GMT", "headers": {"Date": given}},
                      {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "hi"}], "headers": {"Date": given}},
                      {"kind": "http_error", "status": 429}):
            with self.subTest(reply=reply):
                self.mock.script(reply)
                self.post("/v1/messages")
                with open(os.path.join(self.work, "headers.txt"), encoding="latin-1") as handle:
                    dates = [line.split(":", 1)[1].strip() for line in handle.read().splitlines() if line.lower().startswith("date:")]
                self.assertEqual(len(dates), 1)
                if "headers" in reply:
                    self.assertEqual(dates[0], given)

    def test_cut_stream_breaks_the_transfer_after_n_events(self):
        for path, reply in (("/v1/messages", {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "abcdefghijklmnop"}]}),
                            ("/v1/responses", {"kind": "openai_stream", "items": [{"type": "message", "text": "abcdefghijklmnop"}]})):
            with self.subTest(path=path):
                self.mock.script(dict(reply, cut_after_events=3))
                code, status, body, _ = self.post(path)
                self.assertEqual(code, 18, "curl reports a transfer closed before its end")
                self.assertEqual(status, 200)
                self.assertEqual(len(parse_sse(body.decode("utf-8"))), 3)

    def test_hanging_stream_stays_open_after_n_events(self):
        reply = {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "abcdefghijklmnop"}], "pings": False}
        for hang, pings, events in ((2, None, 2), (99, None, 8), (2, 50, None)):
            with self.subTest(hang=hang, pings=pings):
                scripted = dict(reply, hang_after_events=hang)
                if pings is not None:
                    scripted["hang_pings_ms"] = pings
                self.mock.script(scripted)
                code, status, body, _ = self.post("/v1/messages", extra=["--max-time", "1"])
                self.assertEqual((code, status), (28, 200), "the body never ends")
                received = parse_sse(body.decode("utf-8"))
                if events is not None:
                    self.assertEqual(len(received), events)
                else:
                    self.assertGreater(len(received), 4, "pings keep arriving while it hangs")
                    self.assertEqual({name for name, _ in received[2:]}, {"ping"})

    def test_raw_reply_is_sent_byte_for_byte(self):
        text = "event: message_stop\r\ndata: {\"type\":\"message_stop\"}\r\n\r\n__SORVANIX_HTTP_CODE__429"
        binary = b"\xff\xfe not utf-8 \x00 end"
        cases = [({"status": 200, "headers": {"X-Mock": "yes"}, "body": text}, text.encode("utf-8")),
                 ({"status": 502, "body_base64": base64.b64encode(binary).decode("ascii")}, binary)]
        for reply, expected in cases:
            with self.subTest(status=reply["status"]):
                self.mock.script(dict({"kind": "raw"}, **reply))
                code, status, body, headers = self.post("/v1/messages")
                self.assertEqual((code, status, body), (0, reply["status"], expected))
                self.assertEqual(headers.get("x-mock"), reply.get("headers", {}).get("X-Mock"))

    def test_delay_holds_the_reply_back(self):
        self.mock.script({"kind": "anthropic_stream", "blocks": [], "delay_ms": 1500})
        code, status, _, _ = self.post("/v1/messages", extra=["--max-time", "0.3"])
        self.assertEqual((code, status), (28, 0))

    def test_event_delay_paces_a_stream_that_keeps_arriving(self):
        reply = {"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "abcdefghijklmn"}], "pings": False,
                 "event_delay_ms": 150}
        # 7 events, 6 pauses: about a second in all, so half a second ends it part way with events received.
        self.mock.script(reply)
        code, status, body, _ = self.post("/v1/messages", extra=["--max-time", "0.5"])
        self.assertEqual((code, status), (28, 200))
        self.assertLess(len(parse_sse(body.decode("utf-8"))), 7)
        self.assertGreater(len(parse_sse(body.decode("utf-8"))), 0)
        self.mock.script(reply)
        code, status, body, _ = self.post("/v1/messages")
        self.assertEqual((code, status, len(parse_sse(body.decode("utf-8")))), (0, 200, 7))
        status, answer = self.mock._call("POST", "/__control/script", {"replies": [{"kind": "raw", "status": 200, "event_delay_ms": 5}]})
        self.assertEqual(status, 400)
        self.assertIn("event_delay_ms", answer["error"]["message"])

    # -- recording and control ---------------------------------------------------------------

    def test_wait_returns_once_the_requests_are_recorded(self):
        status, answer = self.mock.wait_for_requests(1, timeout_ms=200)
        self.assertEqual(status, 408)
        self.assertIn("fewer than 1 requests", answer["error"]["message"])
        self.mock.script({"kind": "anthropic_stream", "blocks": [], "delay_ms": 300})
        client = subprocess.Popen([CURL, "-s", "-o", "/dev/null", "-X", "POST", self.mock.base_url + "/v1/messages", "-d", "{}"])
        try:
            # The request is recorded on arrival, before its reply's delay has passed.
            status, answer = self.mock.wait_for_requests(1, timeout_ms=5000)
            self.assertEqual((status, len(answer["requests"])), (200, 1))
        finally:
            client.wait(10)
        self.assertEqual(self.mock._call("POST", "/__control/wait", {"timeout_ms": 5})[0], 400)

    def test_requests_are_recorded_in_order(self):
        body = '{"model":"claude-sonnet-4-6","max_tokens":4096,"stream":true,"system":"caf\u00e9"}'
        self.mock.script({"kind": "anthropic_stream", "blocks": [{"type": "text", "text": "one"}]},
                         {"kind": "openai_stream", "items": []})
        # Replies are played first in, first out: each stream reaches the path of its format.
        answers = [self.post("/v1/messages", body, headers=["x-api-key: sk-test", "anthropic-version: 2023-06-01"]),
                   self.post("/v1/responses", "not json", headers=["Authorization: Bearer proxy-key", "OpenAI-Project: p1"])]
        self.assertEqual([(code, status) for code, status, _, _ in answers], [(0, 200), (0, 200)])
        requests, pending = self.mock.requests()
        self.assertEqual(pending, 0)
        self.assertEqual([(r["method"], r["path"]) for r in requests], [("POST", "/v1/messages"), ("POST", "/v1/responses")])
        first, second = requests
        self.assertEqual((first["body"], first["json"]), (body, json.loads(body)))
        self.assertEqual((first["headers"]["x-api-key"], first["headers"]["anthropic-version"]), ("sk-test", "2023-06-01"))
        self.assertEqual(first["headers"]["content-type"], "application/json")
        self.assertEqual((second["body"], second["json"]), ("not json", None))
        self.assertEqual((second["headers"]["authorization"], second["headers"]["openai-project"]), ("Bearer proxy-key", "p1"))

        self.mock.script({"kind": "raw", "status": 200, "body": ""})
        self.mock.reset()
        self.assertEqual(self.mock.requests(), ([], 0))

    def test_mistakes_fail_loudly(self):
        code, status, body, _ = self.post("/v1/messages")
        self.assertEqual(status, 500)
        self.assertIn("no scripted reply left for POST /v1/messages", json.loads(body)["error"]["message"])

        self.mock.script({"kind": "anthropic_stream", "blocks": []})
        _, status, body, _ = self.post("/v2/other")
        self.assertEqual(status, 404, "an unknown path is no model endpoint")
        _, status, body, _ = self.post("/v1/responses")
        self.assertEqual(status, 500, "an Anthropic stream scripted for a Responses request")
        self.assertIn("anthropic_stream", json.loads(body)["error"]["message"])
        self.assertEqual(len(self.mock.requests()[0]), 3, "every model request is recorded, answered or not")

        bad_replies = [{"kind": "nonsense"}, {"kind": "http_error"}, {"kind": "raw", "status": 200, "cut_after_events": 1},
                       {"kind": "anthropic_stream", "blocks": [{"type": "image"}]},
                       {"kind": "openai_stream", "items": [{"type": "function_call", "name": "no_call_id"}]},
                       {"kind": "http_error", "status": 400, "preset": "unknown"}]
        for reply in bad_replies:
            with self.subTest(reply=reply):
                with self.assertRaises(ValueError):
                    self.mock.script({"kind": "raw", "status": 200, "body": ""}, reply)
        self.assertEqual(self.mock.requests()[1], 0, "a refused script queues nothing")


class ProcessLifecycleTest(unittest.TestCase):
    def test_port_file_and_both_ways_of_stopping(self):
        work = tempfile.mkdtemp(prefix="mock_models_life_")
        self.addCleanup(shutil.rmtree, work, True)
        for how in ("sigterm", "control"):
            with self.subTest(how=how):
                port_file = os.path.join(work, how + ".port")
                mock = MockModels(port_file=port_file).start()
                with open(port_file, encoding="ascii") as handle:
                    self.assertEqual(int(handle.read()), mock.port)
                if how == "sigterm":
                    mock.process.send_signal(signal.SIGTERM)
                    code = mock.process.wait(10)
                    mock.process.stdout.close()
                else:
                    code = mock.stop()
                self.assertEqual(code, 0)
                with self.assertRaises(OSError):
                    socket.create_connection(("127.0.0.1", mock.port), timeout=2).close()

    def test_listens_on_loopback_only(self):
        process = subprocess.Popen([sys.executable, SERVER_SCRIPT, "--port", "0"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.terminate)
        port = int(process.stdout.readline().split()[1])
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        # Every 127/8 address reaches the loopback device: a wildcard listener would accept
        # this one, a listener bound to 127.0.0.1 alone refuses it.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", port), timeout=2).close()

if __name__ == "__main__":
    unittest.main()
