#!/usr/bin/env python3
"""Stand-in for the usage-event reporter's analytics server, for tests and the demo.

Usage:
  analytics_server.py [--port N] [--host H] [--journal FILE] [--config JSON]

The server binds 127.0.0.1 (port 0 unless --port says otherwise) and prints the
port it got as the first line of standard output.

Routes.
  POST /getApi   the upload configuration: by default {"time": 60, "timestamp":
                 <this machine's clock in milliseconds>}; --config replaces it
                 with the JSON object given (no "timestamp" is added then).
  POST /bi       a batch of events: answers the text "200" (accepted).
  any other path answers 404 with the text "not found".

Journal. Every request to those routes is kept, in order: its number "seq"
(from 0), time, method, path, headers, the body as text and, when the body is
JSON, the parsed "json". Its reply follows as an entry {"answer_to": seq,
"status": ..., "body": ...}, written just before the reply, and again as
{"answer_to": seq, "dropped": true} when the reply is dropped or cannot be
written (the last answer of a request holds), so a reader tells the batches
the server took ("200") from those it did not. With --journal each
entry is also appended to the file as one JSON line.
GET /__journal answers the entries as a JSON array; DELETE /__journal forgets
them (the file is kept).

Misbehaviour. POST /__control with a JSON body
  {"rules": [{"path": "/bi", "mode": "reply" | "drop", "status": 200,
              "body": "500", "delay_ms": 0, "times": -1}]}
replaces the rules (DELETE /__control clears them, GET answers them). The
first rule whose path matches applies; "times" counts how often (-1: always).
"reply" answers `status` (200 by default) with `body` (the text as given; a
JSON value other than a text is sent as JSON); "drop" reads the request, starts a
reply and closes the connection before its body, as a lost network would. "delay_ms"
waits first, for either mode. Replies are "text/html; charset=utf-8".
"""

import argparse
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_common  # noqa: E402  (tools/, beside this folder)

CONTROL_PATH = "/__control"
JOURNAL_PATH = "/__journal"
ROUTES = ("/getApi", "/bi")
ACCEPTED = "200"
DEFAULT_INTERVAL_S = 60
CONTENT_TYPE = "text/html; charset=utf-8"


class State:
    """Rules and journal shared by the handler threads."""

    def __init__(self, journal_path, config):
        self.lock = threading.Lock()
        self.rules = []
        self.entries = []
        self.requests = 0
        self.config = config
        self.journal = standin_common.JournalFile(journal_path)

    def take_rule(self, path):
        with self.lock:
            return standin_common.take_rule(self.rules, path=path)

    def record(self, entry):
        """Keeps an entry; a request's gets its number, which is answered."""
        with self.lock:
            if "path" in entry:
                entry["seq"] = self.requests
                self.requests += 1
            self.entries.append(entry)
            self.journal.write(entry)
            return entry.get("seq")

    def config_reply(self):
        if self.config is not None:
            return json.dumps(self.config, ensure_ascii=False)
        return json.dumps({"time": DEFAULT_INTERVAL_S, "timestamp": int(time.time() * 1000)})


class Handler(standin_common.QuietHandler):
    server_version = "analytics-stand-in/1"
    state = None  # State, set before serving

    def send(self, status, text, content_type=CONTENT_TYPE):
        # One request per connection: a client never picks a kept connection
        # that is going away and sends a batch twice.
        self.close_connection = True
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Connection", "close")
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        state = self.state
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        body = self.read_body()
        if path == CONTROL_PATH:
            return self.handle_control(body)
        if path == JOURNAL_PATH:
            return self.handle_journal()
        if path not in ROUTES:
            return self.send(404, "not found")

        text = body.decode("utf-8", errors="replace")
        entry = {"time": time.time(), "method": self.command, "path": path,
                 "headers": {k: v for k, v in self.headers.items()}, "body": text}
        try:
            entry["json"] = json.loads(text)
        except ValueError:
            pass
        seq = state.record(entry)

        rule = state.take_rule(path) or {}
        standin_common.wait_rule_delay(rule)
        if rule.get("mode") == "drop":
            # A reply that breaks off after its head: a client cannot take a
            # connection closed before any byte for a stale one and send again.
            state.record({"time": time.time(), "answer_to": seq, "dropped": True})
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n")
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "body" in rule:
            reply = rule["body"]
            reply = reply if isinstance(reply, str) else json.dumps(reply, ensure_ascii=False)
        else:
            reply = state.config_reply() if path == "/getApi" else ACCEPTED
        status = int(rule.get("status", 200))
        # Journalled before it is written, so that a client that has read
        # the reply finds its answer there; a reply the client did not stay
        # for is answered again as dropped (the last answer holds).
        state.record({"time": time.time(), "answer_to": seq, "status": status, "body": reply})
        try:
            self.send(status, reply)
            self.wfile.flush()
        except OSError:
            state.record({"time": time.time(), "answer_to": seq, "dropped": True})
            raise

    def handle_control(self, body):
        state = self.state
        if self.command == "POST":
            try:
                doc = json.loads(body.decode("utf-8") or "{}")
                rules = [dict(r) for r in doc.get("rules", [])]
            except (ValueError, AttributeError, TypeError) as e:
                return self.send(400, json.dumps({"error": str(e)}), "application/json")
            with state.lock:
                state.rules = rules
        elif self.command == "DELETE":
            with state.lock:
                state.rules = []
        with state.lock:
            doc = {"rules": state.rules}
        self.send(200, json.dumps(doc), "application/json")

    def handle_journal(self):
        state = self.state
        with state.lock:
            if self.command == "DELETE":
                state.entries = []
            doc = list(state.entries)
        self.send(200, json.dumps(doc, ensure_ascii=False), "application/json")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    standin_common.add_server_arguments(ap)
    ap.add_argument("--config", help="JSON object that /getApi answers")
    args = ap.parse_args()

    config = json.loads(args.config) if args.config else None
    Handler.state = State(args.journal, config)
    server = standin_common.Server((args.host, args.port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.05)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
