#!/usr/bin/env python3
"""Scripted loopback model service for the provider and agent tests.

Speaks the Anthropic Messages stream (also under MiniMax's "/anthropic" base)
and the OpenAI Responses stream (also for the Codex proxy route), replaying
replies that a test queued through the control API and recording every model
request. Standard library only. See README.md for the contract.
"""

import argparse
import base64
import json
import os
import select
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL_PREFIX = "/__control/"
ANTHROPIC_SUFFIX = "/v1/messages"
RESPONSES_SUFFIX = "/v1/responses"
MINIMAX_PREFIX = "/anthropic/"

STREAM_KINDS = ("anthropic_stream", "openai_stream")
ALL_KINDS = STREAM_KINDS + ("raw", "http_error")
DEFAULT_CHUNK = 7
# A hanging stream gives up after this long even when the client never goes away.
HANG_LIMIT_SECONDS = 60.0
# How long POST /__control/wait waits by default, and at most.
WAIT_DEFAULT_MS = 10000
WAIT_LIMIT_MS = 60000


# --------------------------------------------------------------------------------------------
# Error bodies

# Default error type per status, as the Anthropic Messages API names them (MiniMax's
# compatible endpoint uses the same words and adds a "code").
ANTHROPIC_ERROR_TYPES = {
    400: ("invalid_request_error", "Invalid request"),
    401: ("authentication_error", "invalid x-api-key"),
    403: ("permission_error", "Your API key does not have permission to use the specified resource."),
    404: ("not_found_error", "Not found"),
    408: ("timeout_error", "Request timed out"),
    409: ("conflict_error", "Conflict"),
    413: ("request_too_large", "Request exceeds the maximum allowed number of bytes."),
    429: ("rate_limit_error", "Number of request tokens has exceeded your per-minute rate limit"),
    500: ("api_error", "Internal server error"),
    503: ("api_error", "Service unavailable"),
    529: ("overloaded_error", "Overloaded"),
}

# OpenAI's error objects carry "message", "type", "param" and "code".
OPENAI_ERRORS = {
    400: ("invalid_request_error", None, "Invalid request"),
    401: ("invalid_request_error", "invalid_api_key", "Incorrect API key provided."),
    403: ("invalid_request_error", "unsupported_country_region_territory", "Country, region, or territory not supported"),
    404: ("invalid_request_error", "model_not_found", "The requested model does not exist."),
    429: ("requests", "rate_limit_exceeded", "Rate limit reached. Please try again in 1s."),
    500: ("server_error", None, "The server had an error while processing your request."),
    503: ("server_error", None, "The engine is currently overloaded, please try again later."),
}

PRESETS = ("prompt_too_long", "context_overflow", "insufficient_quota")


def wire_format(path, explicit=None):
    """Which service a request path belongs to: anthropic, minimax, openai or None."""
    if explicit:
        return explicit
    if path.endswith(RESPONSES_SUFFIX):
        return "openai"
    if path.endswith(ANTHROPIC_SUFFIX):
        return "minimax" if path.startswith(MINIMAX_PREFIX) else "anthropic"
    return None


def build_error_body(reply, fmt):
    """The (status, headers, body bytes) of an http_error reply in the given wire format."""
    status = int(reply["status"])
    preset = reply.get("preset")
    if fmt == "openai":
        input_tokens = int(reply.get("input_tokens", 130000))
        context_limit = int(reply.get("context_limit", 128000))
    else:
        input_tokens = int(reply.get("input_tokens", 200001 if preset == "prompt_too_long" else 195000))
        context_limit = int(reply.get("context_limit", 200000))
    max_tokens = int(reply.get("max_tokens", 8192))
    code = None
    if fmt == "openai":
        err_type, code, message = OPENAI_ERRORS.get(status, ("server_error", None, "Error"))
        if preset in ("context_overflow", "prompt_too_long"):
            err_type, code = "invalid_request_error", "context_length_exceeded"
            message = (
                "This model's maximum context length is %d tokens. However, your messages "
                "resulted in %d tokens." % (context_limit, input_tokens)
            )
        elif preset == "insufficient_quota":
            err_type, code = "insufficient_quota", "insufficient_quota"
            message = (
                "You exceeded your current quota, please check your plan and billing details."
            )
    else:
        err_type, message = ANTHROPIC_ERROR_TYPES.get(status, ("api_error", "Error"))
        if preset == "prompt_too_long":
            err_type = "invalid_request_error"
            message = "prompt is too long: %d tokens > %d maximum" % (input_tokens, context_limit)
        elif preset == "context_overflow":
            err_type = "invalid_request_error"
            message = (
                "input length and `max_tokens` exceed context limit: %d + %d > %d"
                % (input_tokens, max_tokens, context_limit)
            )
        elif preset == "insufficient_quota":
            err_type = "insufficient_quota"
            message = "Your credit balance is too low to access the API."
        if fmt == "minimax":
            code = str(1000 + status)
    err_type = reply.get("error_type", err_type)
    message = reply.get("message", message)
    code = reply.get("code", code)

    if fmt == "openai":
        body = {"error": {"message": message, "type": err_type, "param": None, "code": code}}
    else:
        error = {"type": err_type}
        if fmt == "minimax" and code is not None:
            error["code"] = code
        error["message"] = message
        body = {"type": "error", "error": error}
        if fmt == "anthropic":
            body["request_id"] = "req_mock_%06d" % status

    headers = {"Content-Type": "application/json"}
    retry_after = reply.get("retry_after", 1 if status in (429, 529) else None)
    if retry_after is not None:
        headers["retry-after"] = str(retry_after)
    headers.update(reply.get("headers", {}))
    return status, headers, json.dumps(body).encode("utf-8")


# --------------------------------------------------------------------------------------------
# Strict mode: the request rules the real services enforce, with their refusal texts

def _blocks(message):
    content = message.get("content") if isinstance(message, dict) else None
    return content if isinstance(content, list) else []


def _ids(blocks, block_type, key):
    return [b.get(key) for b in blocks if isinstance(b, dict) and b.get("type") == block_type]


def anthropic_request_problem(body):
    """Why the Messages API would refuse this body with 400, or None."""
    if not isinstance(body, dict):
        return "request body must be a JSON object"
    for index, tool in enumerate(body.get("tools") or []):
        schema = tool.get("input_schema") if isinstance(tool, dict) else None
        if not isinstance(schema, dict) or schema.get("type") != "object":
            return "tools.%d.custom.input_schema.type: Field required" % index
    messages = body.get("messages")
    if not isinstance(messages, list) or not messages:
        return "messages: at least one message is required"
    seen_tool_ids = set()
    for index, message in enumerate(messages):
        content = message.get("content") if isinstance(message, dict) else None
        final_assistant = index == len(messages) - 1 and message.get("role") == "assistant"
        if content in (None, "", []) and not final_assistant:
            return ("messages.%d: all messages must have non-empty content except for the optional final "
                    "assistant message" % index)
        if isinstance(content, str) and not content.strip():
            return "messages.%d: text content blocks must contain non-whitespace text" % index
        blocks = _blocks(message)
        for position, block in enumerate(blocks):
            if block.get("type") == "text" and not block.get("text"):
                return "messages.%d.content.%d.text: text content blocks must be non-empty" % (index, position)
            if block.get("type") == "text" and not str(block.get("text")).strip():
                return "messages.%d.content.%d.text: text content blocks must contain non-whitespace text" % (index, position)
            if block.get("type") == "tool_use":
                if block.get("id") in seen_tool_ids:
                    return "messages.%d.content.%d: `tool_use` ids must be unique" % (index, position)
                seen_tool_ids.add(block.get("id"))
        if message.get("role") == "assistant":
            calls = _ids(blocks, "tool_use", "id")
            following = messages[index + 1] if index + 1 < len(messages) else {}
            answered = set(_ids(_blocks(following), "tool_result", "tool_use_id")) if following.get("role") == "user" else set()
            missing = [call for call in calls if call not in answered]
            if missing:
                return ("messages.%d: `tool_use` ids were found without `tool_result` blocks immediately after: %s. Each "
                        "`tool_use` block must have a corresponding `tool_result` block in the next message."
                        % (index, ", ".join(missing)))
        elif message.get("role") == "user":
            previous = messages[index - 1] if index > 0 else {}
            offered = set(_ids(_blocks(previous), "tool_use", "id")) if previous.get("role") == "assistant" else set()
            for position, block in enumerate(blocks):
                if block.get("type") == "tool_result" and block.get("tool_use_id") not in offered:
                    return ("messages.%d.content.%d: unexpected `tool_use_id` found in `tool_result` blocks: %s. Each "
                            "`tool_result` block must have a corresponding `tool_use` block in the previous message."
                            % (index, position, block.get("tool_use_id")))
    return None


def strict_schema_problem(schema, context=()):
    """Why strict mode cannot take this JSON schema, in the Responses API's words, or None."""
    where = "In context=%s, " % (tuple(context),)
    if not isinstance(schema, dict):
        return where + "schema must be a JSON object."
    if not any(key in schema for key in ("type", "anyOf", "$ref", "enum", "const")):
        return where + "schema must have a 'type' key."
    kinds = schema.get("type")
    kinds = kinds if isinstance(kinds, list) else [kinds]
    if "object" in kinds:
        properties = schema.get("properties") or {}
        if schema.get("additionalProperties") is not False:
            return where + "'additionalProperties' is required to be supplied and to be false."
        required = schema.get("required") or []
        for name in properties:
            if name not in required:
                return (where + "'required' is required to be supplied and to be an array including every key in "
                        "properties. Missing '%s'." % name)
        for name, child in properties.items():
            problem = strict_schema_problem(child, tuple(context) + ("properties", name))
            if problem:
                return problem
    if "array" in kinds and "items" in schema:
        return strict_schema_problem(schema["items"], tuple(context) + ("items",))
    for position, choice in enumerate(schema.get("anyOf") or []):
        problem = strict_schema_problem(choice, tuple(context) + ("anyOf", str(position)))
        if problem:
            return problem
    return None


def responses_request_problem(body):
    """Why the Responses API would refuse this body with 400, or None."""
    if not isinstance(body, dict):
        return "request body must be a JSON object"
    for tool in body.get("tools") or []:
        # A function tool that leaves "strict" out is taken as strict.
        if isinstance(tool, dict) and tool.get("type") == "function" and tool.get("strict", True) is not False:
            problem = strict_schema_problem(tool.get("parameters"))
            if problem:
                return "Invalid schema for function '%s': %s" % (tool.get("name"), problem)
    items = body.get("input")
    if not isinstance(items, list):
        return "Missing required parameter: 'input'."
    calls = []
    outputs = set()
    for index, item in enumerate(items):
        if not isinstance(item, dict):
            return "Invalid type for 'input[%d]': expected an object." % index
        kind = item.get("type", "message")
        if kind == "message" and item.get("content") in (None, "", []):
            return "Invalid 'input[%d].content': empty content is not allowed." % index
        if kind == "function_call":
            if item.get("call_id") in calls:
                return "Duplicate value for 'call_id' of function_call: %s." % item.get("call_id")
            calls.append(item.get("call_id"))
        if kind == "function_call_output":
            if item.get("call_id") not in calls:
                return "No tool call found for function call output with call_id %s." % item.get("call_id")
            outputs.add(item.get("call_id"))
    for call in calls:
        if call not in outputs:
            return "No tool output found for function call %s." % call
    return None


def strict_refusal(fmt, body):
    """The (status, headers, body) a real service answers a rule-breaking request with, or None."""
    problem = responses_request_problem(body) if fmt == "openai" else anthropic_request_problem(body)
    if problem is None:
        return None
    reply = {"status": 400, "message": problem}
    if fmt == "openai":
        reply["code"] = None
    return build_error_body(reply, fmt)


# --------------------------------------------------------------------------------------------
# Splitting helpers

def split_text(text, chunk):
    """Cut text into pieces of at most chunk characters; an empty text gives no piece."""
    chunk = max(1, int(chunk))
    return [text[i:i + chunk] for i in range(0, len(text), chunk)]


def awkward_cuts(json_text, chunk):
    """Cut JSON text where a naive reader would trip: just after the opening brace, inside
    the first string value, between a backslash and the character it escapes, and every
    chunk characters besides."""
    cuts = set(range(chunk, len(json_text), max(1, int(chunk))))
    if len(json_text) > 2:
        cuts.add(1)
    value_start = json_text.find(':"')
    if value_start >= 0 and value_start + 3 < len(json_text):
        cuts.add(value_start + 3)
    backslash = json_text.find("\\")
    if backslash >= 0:
        cuts.add(backslash + 1)
    cuts = sorted(c for c in cuts if 0 < c < len(json_text))
    pieces = []
    last = 0
    for cut in cuts:
        pieces.append(json_text[last:cut])
        last = cut
    pieces.append(json_text[last:])
    return [p for p in pieces if p]


def compact_json(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def spaced_json(value):
    """JSON with a blank after every separator, as some live stacks print it."""
    return json.dumps(value, ensure_ascii=False)


def live_data_prefix(fmt):
    """The field prefix of a live stream's data lines: padded with a blank more than the one the
    format asks for (which belongs to the value then)."""
    return "data:  "


# --------------------------------------------------------------------------------------------
# Anthropic Messages stream

def anthropic_events(reply, request_json, seq, live=False):
    """The (event name, data object) list of an anthropic_stream reply. live: as the service sends it
    beyond its documented examples (an empty thinking delta before the signature, cumulative usage in
    message_delta)."""
    chunk = reply.get("chunk", DEFAULT_CHUNK)
    pings = reply.get("pings", True)
    usage = reply.get("usage", {})
    model = reply.get("model") or (request_json or {}).get("model") or "mock-model"
    events = [("message_start", {
        "type": "message_start",
        "message": {
            "id": "msg_mock_%04d" % seq,
            "type": "message",
            "role": "assistant",
            "model": model,
            "content": [],
            "stop_reason": None,
            "stop_sequence": None,
            "usage": {
                "input_tokens": usage.get("input_tokens", 0),
                "cache_creation_input_tokens": usage.get("cache_creation_input_tokens", 0),
                "cache_read_input_tokens": usage.get("cache_read_input_tokens", 0),
                "output_tokens": 1,
            },
        },
    })]
    if pings:
        events.append(("ping", {"type": "ping"}))
    for index, block in enumerate(reply.get("blocks", [])):
        btype = block["type"]
        if btype == "thinking":
            start = {"type": "thinking", "thinking": "", "signature": ""}
            deltas = [{"type": "thinking_delta", "thinking": p} for p in split_text(block.get("text", ""), chunk)]
            signature = block.get("signature")
            if signature:
                if live:
                    deltas.append({"type": "thinking_delta", "thinking": ""})
                deltas.append({"type": "signature_delta", "signature": signature})
        elif btype == "redacted_thinking":
            start = {"type": "redacted_thinking", "data": block.get("data", "RkFLRS1SRURBQ1RFRA==")}
            deltas = []
        elif btype == "text":
            start = {"type": "text", "text": ""}
            deltas = [{"type": "text_delta", "text": p} for p in split_text(block.get("text", ""), chunk)]
        elif btype == "tool_use":
            start = {"type": "tool_use", "id": block["id"], "name": block["name"], "input": {}}
            json_text = block["input_json"] if "input_json" in block else compact_json(block.get("input", {}))
            deltas = [{"type": "input_json_delta", "partial_json": p} for p in awkward_cuts(json_text, chunk)]
        else:
            raise ValueError("unknown anthropic block type %r" % btype)
        events.append(("content_block_start", {"type": "content_block_start", "index": index, "content_block": start}))
        for n, delta in enumerate(deltas):
            events.append(("content_block_delta", {"type": "content_block_delta", "index": index, "delta": delta}))
            if pings and n == 1:
                events.append(("ping", {"type": "ping"}))
        events.append(("content_block_stop", {"type": "content_block_stop", "index": index}))
    stop_reason = reply.get("stop_reason")
    if stop_reason is None:
        stop_reason = "tool_use" if any(b["type"] == "tool_use" for b in reply.get("blocks", [])) else "end_turn"
    final_usage = {"output_tokens": usage.get("output_tokens", 0)}
    if live:
        # The totals of the whole message so far, the input counts again among them.
        final_usage = {
            "input_tokens": usage.get("input_tokens", 0),
            "cache_creation_input_tokens": usage.get("cache_creation_input_tokens", 0),
            "cache_read_input_tokens": usage.get("cache_read_input_tokens", 0),
            "output_tokens": usage.get("output_tokens", 0),
        }
    events.append(("message_delta", {
        "type": "message_delta",
        "delta": {"stop_reason": stop_reason, "stop_sequence": None},
        "usage": final_usage,
    }))
    events.append(("message_stop", {"type": "message_stop"}))
    return events


def anthropic_stream_error(failure):
    return ("error", {"type": "error", "error": {
        "type": failure.get("type", "overloaded_error"),
        "message": failure.get("message", "Overloaded"),
    }})


# --------------------------------------------------------------------------------------------
# OpenAI Responses stream

def openai_events(reply, request_json, seq):
    """The (event name, data object) list of an openai_stream reply. Every data object
    carries its "type" and a running "sequence_number", as the service sends them."""
    chunk = reply.get("chunk", DEFAULT_CHUNK)
    model = reply.get("model") or (request_json or {}).get("model") or "mock-model"
    status = reply.get("status", "completed")
    usage = reply.get("usage", {})
    response_id = "resp_mock_%04d" % seq
    events = []

    def add(name, data):
        data = dict({"type": name}, **data)
        data["sequence_number"] = len(events)
        events.append((name, data))

    def overlap(calls):
        """The events of consecutive function calls played side by side, as a service that streams
        several calls at once sends them: every added event first, then the argument pieces of
        each call in turn, then each call's done events."""
        phases = [[], [], []]
        for call in calls:
            deltas = [e for e in call if e[0] == "response.function_call_arguments.delta"]
            phases[0] += [e for e in call if e[0] == "response.output_item.added"]
            phases[2] += [e for e in call if e[0] in ("response.function_call_arguments.done", "response.output_item.done")]
            phases[1].append(deltas)
        pieces = []
        for turn in range(max(len(deltas) for deltas in phases[1])):
            pieces += [deltas[turn] for deltas in phases[1] if turn < len(deltas)]
        return phases[0] + pieces + phases[2]

    def response_object(state, output):
        return {
            "id": response_id,
            "object": "response",
            "created_at": 1700000000 + seq,
            "status": state,
            "model": model,
            "output": output,
            "usage": None,
        }

    add("response.created", {"response": response_object("in_progress", [])})
    add("response.in_progress", {"response": response_object("in_progress", [])})
    finished = []
    item_events = []
    for index, item in enumerate(reply.get("items", [])):
        item_start = len(events)
        itype = item["type"]
        if itype == "reasoning":
            item_id = item.get("id", "rs_mock_%d" % index)
            summaries = item.get("summary", [])
            if isinstance(summaries, str):
                summaries = [summaries]
            add("response.output_item.added", {"output_index": index, "item": {"id": item_id, "type": "reasoning", "summary": []}})
            for si, text in enumerate(summaries):
                where = {"item_id": item_id, "output_index": index, "summary_index": si}
                add("response.reasoning_summary_part.added", dict(where, part={"type": "summary_text", "text": ""}))
                for piece in split_text(text, chunk):
                    add("response.reasoning_summary_text.delta", dict(where, delta=piece))
                add("response.reasoning_summary_text.done", dict(where, text=text))
                add("response.reasoning_summary_part.done", dict(where, part={"type": "summary_text", "text": text}))
            done = {"id": item_id, "type": "reasoning", "summary": [{"type": "summary_text", "text": t} for t in summaries]}
        elif itype == "message" and "refusal" in item:
            item_id = item.get("id", "msg_mock_%d" % index)
            refusal = item["refusal"]
            where = {"item_id": item_id, "output_index": index, "content_index": 0}
            add("response.output_item.added", {"output_index": index, "item": {
                "id": item_id, "type": "message", "status": "in_progress", "role": "assistant", "content": []}})
            add("response.content_part.added", dict(where, part={"type": "refusal", "refusal": ""}))
            for piece in split_text(refusal, chunk):
                add("response.refusal.delta", dict(where, delta=piece))
            add("response.refusal.done", dict(where, refusal=refusal))
            part = {"type": "refusal", "refusal": refusal}
            add("response.content_part.done", dict(where, part=part))
            done = {"id": item_id, "type": "message", "status": "completed", "role": "assistant", "content": [part]}
        elif itype == "message":
            item_id = item.get("id", "msg_mock_%d" % index)
            text = item.get("text", "")
            where = {"item_id": item_id, "output_index": index, "content_index": 0}
            add("response.output_item.added", {"output_index": index, "item": {
                "id": item_id, "type": "message", "status": "in_progress", "role": "assistant", "content": []}})
            add("response.content_part.added", dict(where, part={"type": "output_text", "text": "", "annotations": []}))
            for piece in split_text(text, chunk):
                add("response.output_text.delta", dict(where, delta=piece))
            add("response.output_text.done", dict(where, text=text))
            part = {"type": "output_text", "text": text, "annotations": []}
            add("response.content_part.done", dict(where, part=part))
            done = {"id": item_id, "type": "message", "status": "completed", "role": "assistant", "content": [part]}
        elif itype == "function_call":
            item_id = item.get("id", "fc_mock_%d" % index)
            arguments = item.get("arguments", {})
            if not isinstance(arguments, str):
                arguments = compact_json(arguments)
            added = {"id": item_id, "type": "function_call", "status": "in_progress",
                     "call_id": item["call_id"], "name": item["name"], "arguments": ""}
            add("response.output_item.added", {"output_index": index, "item": added})
            for piece in awkward_cuts(arguments, chunk):
                add("response.function_call_arguments.delta", {"item_id": item_id, "output_index": index, "delta": piece})
            add("response.function_call_arguments.done", {"item_id": item_id, "output_index": index, "arguments": arguments})
            done = dict(added, status="completed", arguments=arguments)
        else:
            raise ValueError("unknown openai item type %r" % itype)
        add("response.output_item.done", {"output_index": index, "item": done})
        finished.append(done)
        item_events.append((itype, events[item_start:]))
        del events[item_start:]

    played = []
    for itype, item in item_events:
        if reply.get("overlapping_calls") and itype == "function_call" and played and played[-1][0] == "function_call":
            played[-1][1].append(item)
        else:
            played.append((itype, [item]))
    for itype, group in played:
        for name, data in (overlap(group) if len(group) > 1 else group[0]):
            data["sequence_number"] = len(events)
            events.append((name, data))

    final = response_object(status, finished)
    final["usage"] = {
        "input_tokens": usage.get("input_tokens", 0),
        "input_tokens_details": {"cached_tokens": usage.get("cached_tokens", 0)},
        "output_tokens": usage.get("output_tokens", 0),
        "output_tokens_details": {"reasoning_tokens": usage.get("reasoning_tokens", 0)},
        "total_tokens": usage.get("input_tokens", 0) + usage.get("output_tokens", 0),
    }
    if status == "completed":
        add("response.completed", {"response": final})
    elif status == "incomplete":
        final["incomplete_details"] = {"reason": reply.get("incomplete_reason", "max_output_tokens")}
        add("response.incomplete", {"response": final})
    elif status == "failed":
        error = reply.get("error", {})
        final["error"] = {"code": error.get("code", "server_error"),
                          "message": error.get("message", "The model produced an internal error")}
        final["usage"] = None
        add("response.failed", {"response": final})
    else:
        raise ValueError("unknown openai stream status %r" % status)
    return events


def openai_stream_error(failure, sequence_number, live=False):
    """The documented flat error event, or (live, or "shape": "nested") the object the service really
    nests under "error" with a "type" of its own."""
    message = failure.get("message", "An error occurred while processing your request.")
    shape = failure.get("shape", "nested" if live else "flat")
    if shape == "nested":
        return ("error", {
            "type": "error",
            "error": {"type": failure.get("type", "server_error"), "code": failure.get("code"), "message": message, "param": None},
            "sequence_number": sequence_number,
        })
    return ("error", {
        "type": "error",
        "code": failure.get("code", "server_error"),
        "message": message,
        "param": None,
        "sequence_number": sequence_number,
    })


def with_stream_error(reply, events, live=False):
    """An in-stream error replaces the rest of the stream from its position: by default where
    the closing events would begin (message_delta, or the Responses terminal event)."""
    failure = reply.get("in_stream_error")
    if failure is None:
        return events
    if reply["kind"] == "anthropic_stream":
        after = failure.get("after_events", len(events) - 2)
        return events[:after] + [anthropic_stream_error(failure)]
    after = failure.get("after_events", len(events) - 1)
    return events[:after] + [openai_stream_error(failure, after, live)]


# --------------------------------------------------------------------------------------------
# Reply validation

def validate_reply(reply):
    """Reject a scripted reply the server could not play, so a test learns at scripting time."""
    if not isinstance(reply, dict):
        return "a reply must be a JSON object"
    kind = reply.get("kind")
    if kind not in ALL_KINDS:
        return "unknown reply kind %r (expected one of %s)" % (kind, ", ".join(ALL_KINDS))
    if kind in ("raw", "http_error") and not isinstance(reply.get("status"), int):
        return "%s reply needs an integer \"status\"" % kind
    if kind == "http_error" and reply.get("preset") not in (None,) + PRESETS:
        return "unknown http_error preset %r" % reply.get("preset")
    if kind != "raw" and "body" in reply:
        return "only raw replies take a \"body\""
    if kind not in STREAM_KINDS and any(key in reply for key in ("cut_after_events", "in_stream_error", "hang_after_events", "hang_pings_ms",
                                                                 "event_delay_ms")):
        return "cut_after_events, hang_after_events, hang_pings_ms, event_delay_ms and in_stream_error apply to stream replies only"
    if "data_prefix" in reply and (kind not in STREAM_KINDS or not str(reply["data_prefix"]).startswith("data:")):
        return "\"data_prefix\" applies to stream replies only and must begin with \"data:\""
    if "in_stream_error" in reply and not isinstance(reply["in_stream_error"], dict):
        return "\"in_stream_error\" must be an object"
    try:
        if kind == "anthropic_stream":
            with_stream_error(reply, anthropic_events(reply, None, 0))
        elif kind == "openai_stream":
            with_stream_error(reply, openai_events(reply, None, 0))
    except (KeyError, ValueError, TypeError, AttributeError) as exc:
        return "%s reply cannot be played: %s: %s" % (kind, type(exc).__name__, exc)
    return None


# --------------------------------------------------------------------------------------------
# Server state

class MockState:
    def __init__(self):
        self.lock = threading.Lock()
        self.recorded = threading.Condition(self.lock)
        self.replies = []
        self.requests = []
        self.served = 0
        # Refuse what the real services refuse, and stream in their live shapes.
        self.strict = False

    def reset(self, strict=False):
        with self.lock:
            self.replies.clear()
            self.requests.clear()
            self.strict = strict

    def queue(self, replies):
        with self.lock:
            self.replies.extend(replies)
            return len(self.replies)

    def record(self, entry):
        with self.lock:
            entry["index"] = len(self.requests)
            self.requests.append(entry)
            self.recorded.notify_all()

    def wait_for(self, count, timeout):
        """Blocks until at least count requests are recorded; False when timeout seconds pass first."""
        with self.lock:
            return self.recorded.wait_for(lambda: len(self.requests) >= count, timeout)

    def take(self):
        with self.lock:
            self.served += 1
            return (self.replies.pop(0) if self.replies else None), self.served

    def snapshot(self):
        with self.lock:
            return {"requests": list(self.requests), "pending_replies": len(self.replies)}


class MockHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MockModels/1.0"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("mock_models: " + (fmt % args) + "\n")

    # -- plumbing ----------------------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def begin_response(self, status, headers):
        """The status line and the server's own headers; a reply that gives its own Date keeps it alone."""
        if any(name.lower() == "date" for name in headers):
            self.log_request(status)
            self.send_response_only(status)
            self.send_header("Server", self.version_string())
        else:
            self.send_response(status)

    def send_bytes(self, status, headers, body):
        self.begin_response(status, headers)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def send_json(self, status, value):
        self.send_bytes(status, {"Content-Type": "application/json"}, json.dumps(value).encode("utf-8"))

    def send_problem(self, status, message):
        # Readable by every provider's error reader: an "error" object with type and message.
        self.send_json(status, {"type": "error", "error": {"type": "mock_error", "message": message}})

    def write_chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    # -- routes ------------------------------------------------------------------------------

    def do_GET(self):
        self.read_body()
        if self.path == CONTROL_PREFIX + "requests":
            self.send_json(200, self.server.state.snapshot())
        else:
            self.send_problem(404, "mock model service: no GET route %s" % self.path)

    def do_POST(self):
        body = self.read_body()
        try:
            if self.path.startswith(CONTROL_PREFIX):
                self.handle_control(self.path[len(CONTROL_PREFIX):], body)
            else:
                self.handle_model(body)
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up (a timeout or an abort under test); nothing left to answer.
            self.close_connection = True

    def handle_control(self, action, body):
        state = self.server.state
        if action == "script":
            try:
                replies = json.loads(body.decode("utf-8"))["replies"]
            except (ValueError, KeyError, TypeError):
                self.send_problem(400, "script body must be {\"replies\": [...]}")
                return
            if not isinstance(replies, list):
                self.send_problem(400, "\"replies\" must be an array")
                return
            for position, reply in enumerate(replies):
                problem = validate_reply(reply)
                if problem:
                    self.send_problem(400, "reply %d: %s" % (position, problem))
                    return
            self.send_json(200, {"pending_replies": state.queue(replies)})
        elif action == "wait":
            try:
                wanted = json.loads(body.decode("utf-8") or "{}")
                count = int(wanted["requests"])
                timeout_ms = int(wanted.get("timeout_ms", WAIT_DEFAULT_MS))
            except (ValueError, KeyError, TypeError):
                self.send_problem(400, "wait body must be {\"requests\": N[, \"timeout_ms\": T]}")
                return
            if state.wait_for(count, min(timeout_ms, WAIT_LIMIT_MS) / 1000.0):
                self.send_json(200, state.snapshot())
            else:
                self.send_problem(408, "mock model service: fewer than %d requests after %d ms" % (count, timeout_ms))
        elif action == "reset":
            try:
                options = json.loads(body.decode("utf-8") or "{}")
                strict = options.get("strict", False) is True if isinstance(options, dict) else False
            except ValueError:
                strict = False
            state.reset(strict)
            self.send_json(200, {"pending_replies": 0, "strict": strict})
        elif action == "shutdown":
            self.send_json(200, {"stopping": True})
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        else:
            self.send_problem(404, "mock model service: unknown control action %r" % action)

    def handle_model(self, body):
        text = body.decode("utf-8", errors="replace")
        try:
            parsed = json.loads(text)
        except ValueError:
            parsed = None
        headers = {}
        for name, value in self.headers.items():
            key = name.lower()
            headers[key] = headers[key] + ", " + value if key in headers else value
        self.server.state.record({
            "method": self.command,
            "path": self.path,
            "headers": headers,
            "body": text,
            "json": parsed,
        })

        fmt = wire_format(self.path)
        if fmt is None:
            self.send_problem(404, "mock model service: %s is no model endpoint (expected a path ending in %s or %s)"
                              % (self.path, ANTHROPIC_SUFFIX, RESPONSES_SUFFIX))
            return
        live = self.server.state.strict
        if live:
            refusal = strict_refusal(fmt, parsed)
            if refusal is not None:
                # Refused before any reply is made: the scripted one waits for the next request.
                self.send_bytes(*refusal)
                return
        reply, seq = self.server.state.take()
        if reply is None:
            self.send_problem(500, "mock model service: no scripted reply left for %s %s" % (self.command, self.path))
            return
        delay = reply.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        kind = reply["kind"]
        if kind == "raw":
            if "body_base64" in reply:
                raw = base64.b64decode(reply["body_base64"])
            else:
                raw = reply.get("body", "").encode("utf-8")
            self.send_bytes(reply["status"], reply.get("headers", {}), raw)
        elif kind == "http_error":
            status, err_headers, err_body = build_error_body(reply, wire_format(self.path, reply.get("format")))
            self.send_bytes(status, err_headers, err_body)
        elif kind == "anthropic_stream":
            if fmt == "openai":
                self.send_problem(500, "mock model service: an anthropic_stream reply was scripted but the request went to %s" % self.path)
                return
            events = with_stream_error(reply, anthropic_events(reply, parsed, seq, live), live)
            self.stream(reply, events, {"request-id": "req_mock_%04d" % seq}, live, fmt)
        elif kind == "openai_stream":
            if fmt != "openai":
                self.send_problem(500, "mock model service: an openai_stream reply was scripted but the request went to %s" % self.path)
                return
            events = with_stream_error(reply, openai_events(reply, parsed, seq), live)
            self.stream(reply, events, {"x-request-id": "req_mock_%04d" % seq}, live, fmt)

    def stream(self, reply, events, extra_headers, live=False, fmt=None):
        """Send events as a chunked event stream. A cut closes the connection without the
        final chunk, so the client sees a transfer that broke after the headers."""
        prefix = reply.get("data_prefix", live_data_prefix(fmt) if live else "data: ")
        if reply.get("field_blank", True) is False:
            prefix = "data:"
        # The Responses SDKs' own recordings carry no "event:" lines: the type is in each object.
        event_lines = reply.get("event_lines", not (live and fmt == "openai"))
        event_prefix = "event: " if reply.get("field_blank", True) is not False else "event:"
        encode = spaced_json if live else compact_json
        cut = reply.get("cut_after_events")
        hang = reply.get("hang_after_events")
        pause = reply.get("event_delay_ms", 0) / 1000.0
        self.begin_response(200, reply.get("headers", {}))
        self.send_header("Content-Type", "text/event-stream; charset=utf-8")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        for name, value in extra_headers.items():
            self.send_header(name, value)
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        if cut is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        for position, (name, data) in enumerate(events):
            if cut is not None and position >= cut:
                self.close_connection = True
                return
            if hang is not None and position >= hang:
                break
            if position > 0 and pause:
                time.sleep(pause)
            line = "%s%s\n\n" % (prefix, encode(data))
            if event_lines:
                line = "%s%s\n%s" % (event_prefix, name, line)
            if position == 0 and reply.get("bom"):
                line = "\ufeff" + line
            self.write_chunk(line.encode("utf-8"))
        if hang is not None:
            self.hang(reply)
            return
        self.write_chunk(b"")

    def hang(self, reply):
        """Keep the stream open without ending it (sending only pings when asked) until the client
        goes away, or HANG_LIMIT_SECONDS at most."""
        self.close_connection = True
        interval_ms = reply.get("hang_pings_ms")
        if interval_ms is None:
            ping = None
        elif reply["kind"] == "anthropic_stream":
            ping = b'event: ping\ndata: {"type":"ping"}\n\n'
        else:
            ping = b": keep-alive\n\n"
        interval = interval_ms / 1000.0 if interval_ms else 0.1
        deadline = time.monotonic() + HANG_LIMIT_SECONDS
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], interval)
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        return
                except OSError:
                    return
            if ping is not None:
                self.write_chunk(ping)


class MockServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, verbose=False):
        super().__init__(("127.0.0.1", port), MockHandler)
        self.state = MockState()
        self.verbose = verbose


def write_port_file(path, port):
    # Written whole under a temporary name first, so a reader never sees a partial number.
    temp = "%s.%d.tmp" % (path, os.getpid())
    with open(temp, "w", encoding="ascii") as handle:
        handle.write("%d\n" % port)
    os.replace(temp, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Scripted loopback model service for tests.")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--port-file", help="file that receives the chosen port")
    parser.add_argument("--verbose", action="store_true", help="log each request to stderr")
    args = parser.parse_args(argv)

    server = MockServer(args.port, args.verbose)
    port = server.server_address[1]

    def stop(_signum, _frame):
        # shutdown() waits for serve_forever, which runs on this very thread: hand it off.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.port_file:
        write_port_file(args.port_file, port)
    sys.stdout.write("LISTENING %d\n" % port)
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
