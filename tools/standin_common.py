"""Plumbing shared by the HTTP stand-in servers of tools/.

The API server and the analytics server both run a threading HTTP server on
loopback, read plain and chunked request bodies, keep a journal file of one JSON
line per request and misbehave by rules posted to /__control, each rule applying
"times" times after waiting "delay_ms". This module holds those parts; each
server keeps its own routes, replies and rule modes. The functions are safe on
any handler thread; take_rule wants the lock that guards the rule list held.
"""

import http.server
import json
import socketserver
import threading
import time
import urllib.error
import urllib.request

# The longest a rule may hold a reply back, so that no test waits for ever.
MAX_DELAY_MS = 120_000


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Connections waiting to be accepted. A client that opens dozens at once
    # (a test's burst of requests) would otherwise overflow the default five,
    # and the connections dropped wait for the client's SYN to be sent again,
    # one to fifteen seconds later.
    request_queue_size = 128


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """Sends GET, POST and DELETE to handle_any(); logs nothing (the journal is
    the record)."""

    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def handle_any(self):
        raise NotImplementedError

    def read_body(self):
        """The request body, plain (Content-Length) or chunked."""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""


class JournalFile:
    """Appends one JSON line per entry to a file; does nothing without a path."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, entry):
        if not self.file:
            return
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock:
            self.file.write(line + "\n")
            self.file.flush()


def take_rule(rules, **fields):
    """The first rule that matches every field given (a field the rule leaves out
    matches anything) and still has "times" left (-1: always); counts the use and
    answers a copy. Nothing when no rule applies."""
    for rule in rules:
        if any(rule.get(name) not in (None, value) for name, value in fields.items()):
            continue
        times = int(rule.get("times", -1))
        if times == 0:
            continue
        if times > 0:
            rule["times"] = times - 1
        return dict(rule)
    return None


def wait_rule_delay(rule):
    """Waits the rule's "delay_ms", at most MAX_DELAY_MS."""
    delay_ms = min(int(rule.get("delay_ms", 0)), MAX_DELAY_MS)
    if delay_ms > 0:
        time.sleep(delay_ms / 1000.0)


def serve(server):
    """Prints the server's port as the first line of standard output (what a
    test or the demo reads) and serves until the process is killed."""
    print(server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.05)


def add_server_arguments(parser):
    """The options every stand-in takes: where to listen and the journal file."""
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--journal", help="file that receives one JSON line per request")


SMS_TIMEOUT_S = 5


def read_private_key(path):
    """The key kept in a file only its owner may read (as a start-up writes it,
    mode 0600): its text without the line end. A file others may read, or an
    empty one, is refused (ValueError), so that a key is never taken from where
    any local user could have read or put it."""
    import os
    import stat
    info = os.stat(path)
    if info.st_mode & (stat.S_IRWXG | stat.S_IRWXO):
        raise ValueError("%s may be read by others (it must be 0600)" % path)
    with open(path, encoding="utf-8") as f:
        key = f.read().strip()
    if not key:
        raise ValueError("%s holds no key" % path)
    return key


def deliver_sms(url, mobile, text):
    """Hands an SMS to the SMS stand-in, when there is one. A lost text is the
    phone's business: the reply to the app does not change."""
    if not url:
        return
    body = json.dumps({"mobile": mobile, "text": text}, ensure_ascii=False).encode("utf-8")
    request = urllib.request.Request(url, data=body, method="POST",
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        urllib.request.urlopen(request, timeout=SMS_TIMEOUT_S).close()
    except (OSError, urllib.error.URLError):
        pass
