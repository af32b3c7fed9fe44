#!/usr/bin/env python3
"""Stand-in for the application's HTTP API, for tests and the demo.

Serves canned replies from folders of fixture files, keeps a journal of every
request it received, and can be told to misbehave per route.

Usage:
  api_server.py --fixtures DIR [--fixtures DIR ...] [--port N] [--journal FILE]
                [--control FILE] [--control-token T]

The server binds 127.0.0.1 (port 0 unless --port says otherwise) and prints the
port it got as the first line of standard output; later lines say "refusing" and
"listening" as the refuse switch (below) takes effect.

Routing. A request is named by its path, its `action` and its fields, read
from the form body (url-encoded or multipart) and the query string (the form
wins). Its reply is the first file found, in the order the fixture folders were
given, among
  <dir>/<path>/<action>/<field>=<value>.json   (with an action; for each field)
  <dir>/<path>/<field>=<value>.json            (without one; for each field)
  <dir>/<path>/<action>.json                   (when the request has an action)
  <dir>/<path>/default.json
  <dir>/<path>                                 (a plain file: a page, a picture)
where <path> is the request path without its leading "/" (for example
"api_v6/course_api.php/get_course_list.json", or
"api_v6/course_api.php/get_course_detail/id=1024.json" for the reply to the
course whose `id` is 1024), each ".json" may also be ".html", and fields are
tried in the order the request gave them. A reply is sent as it is, as
"text/html; charset=utf-8" like the PHP endpoints (a plain file and a path
naming a picture or page get the type of their extension); "{{base}}" in text is
replaced with this server's root URL ("http://127.0.0.1:<port>/"). No file gives
status 404 with a JSON envelope whose code is "404".

Journal. One JSON object per line per request: time, method, path, query,
headers, action, the decoded form fields (text fields; file parts by name, file
name, content type and size) and the raw body in Base64.

Misbehaviour. Rules come from the control file (read again whenever it
changes; its folder is its writer's) and from POST /__control with a JSON
body. Every request to /__control must carry the token given at start-up
(--control-token or the environment's API_SERVER_CONTROL_TOKEN) in the header
X-Control-Token, as the wallet gateway's control does; without a token the
control page is closed, so that no other local process moves the world's
clock or scripts its replies. Both hold
  {"rules": [{"path": "/api_v6/course_api.php", "action": "get_course_list",
              "mode": "delay" | "drop" | "lose" | "status" | "nonjson" | "gzip" | "deflate",
              "delay_ms": 0, "status": 500, "body": "...",
              "content_type": "...", "times": -1}],
   "refuse": false}
A rule matches when its path (and action, when given) match; "times" counts how
often it applies (-1: always). "delay" waits delay_ms and then answers normally
(delay_ms also applies before any other mode); a rule with "hold": true holds
the request before its mode until a control document with "release": true
comes (one posted after the rule was set; at most MAX_DELAY_MS), so a test can
act while a reply is known to be outstanding; "drop" closes the connection
without a reply (the request not acted on); "lose" acts on the request as
usual and then closes the connection without the reply (an answer lost on its
way back); "status" answers with `status` (500 by default) and `body`;
"nonjson" answers an HTML page; "refusal" answers the world's own refusal of
the request (refusal_codes.py: the "index"-th of the codes its handler gives,
counted round; as asked when it gives none), without acting on it;
"gzip"/"deflate" answer the fixture compressed
with that content encoding, followed by "pad_mb" MiB of blanks when given (a
small reply that inflates large). A rule with "with_action": true matches only
requests that carry an action (not the pictures and pages a screen shows), so
that a rule without a path meets the next request a control sends. A
"release" document is answered once every request it released has been
answered (or left unanswered by its mode), so that the world has acted on a
late request by then. "refuse": true stops listening (connections are
refused; the port stays the stand-in's) until it is set back to false (from the control file: the control endpoint cannot be
reached while refusing). GET /__control answers the rules in force (with
"?refusals=1", the refusals of every action the worlds answer, by "path
action", and the messages of their successes; with "?changes=1", the
worlds' record of their state: each request with an action after which a
part of a world's state differed, in order, with the parts it changed,
world_record.py);
DELETE /__control clears them.

Accounts. With --accounts USERS.json the user actions "login", "third_login"
(its signature checked with --union-login-salt when given) and "getInfo" are
answered from those users (account_actions.py) before the fixtures; rules
still come first. A user who signs in gets a session cookie (sessions.py);
the booking world hands a user's wallet keys out only within that user's own
session.

Orders. When a fixture folder holds orders.json, the order, contact and course
order actions of orders_actions.py answer from that world before the fixtures,
each user seeing only their own.

Booking. When a fixture folder holds booking.json, the booking road of
booking_actions.py (room types, cart, coupons, commit, the wallet's order body,
each user's wallet link and the gateway's paid notice) answers from that world,
kept per user, before the fixtures. --wallet-gateway (or {"wallet_gateway":
root} in a control document) names the wallet gateway, where users who have no
wallet member yet get one. --partner-key-file (or {"partner_key_file": path})
names the file (mode 0600) holding the partner's host key, which signs the
wallet's order bodies and the members' registration; the world holds none.

SMS codes. The account actions' codes (registration, password reset, phone
binding) go as text messages to --sms-url (or {"sms_url": address} in a
control document): the demo's SMS stand-in, tools/sms_standin. With a booking
world, the personal centre's coupon list page (h5_v6/couponlist.html?uid=) and
its count are the user's own coupons.

Courses and teachers. When a fixture folder holds discovery.json, the course
list (store, district, price order, pages), a store's course tab, the
more-teachers list (kind, pages), the course and teacher details (an unknown id
refused; `is_interest` as the asking user left it) and follow/unfollow
("interest", "uninterest", kept per user, with their account when --accounts
is given) and the search results page (made per keyword) answer from
discovery_actions.py. Pictures uploaded to FileWriterInner.php are then kept,
named after their bytes, and served from /pic/ with any size token.

The world's clock. {"start": seconds since 1970} in a control document pins the
clock of the stateful worlds at a test's virtual date and counts the ages and
days of their files from it; {"now": seconds} moves that clock on, {"now":
null} lets it run with the real one again (world_clock.py). The worlds lie in
Shanghai.

Organisation. When a fixture folder holds organisation.json, the organisation,
teacher-profile and published-course actions of org_actions.py answer from
that world before the fixtures; with --accounts, a user's getInfo counts the
organisations on their blacklist there.

Live view. The live view's reminders and teacher likes are kept per user
(live_actions.py); with discovery.json a like is a follow of the teacher, in
the same record as "interest" and the follow list. With orders.json the online
watch of a video password answers from its booking there, at the world's
time; {"venue_platform": {...}} in a control document names another venue
platform (address, port, account, camera) in that answer.
"""

import argparse
import base64
import hashlib
import hmac
import email.parser
import email.policy
import json
import os
import re
import socket
import sys
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_common  # noqa: E402  (tools/, beside this folder)
from account_actions import AccountActions  # noqa: E402  (beside this file)
from orders_actions import OrdersActions  # noqa: E402  (beside this file)
from booking_actions import BookingActions  # noqa: E402  (beside this file)
from discovery_actions import DiscoveryActions, SEARCH_PAGE  # noqa: E402  (beside this file)
from world_clock import WorldClock  # noqa: E402  (beside this file)
from live_actions import LiveActions  # noqa: E402  (beside this file)
from org_actions import OrgActions  # noqa: E402  (beside this file)
from sessions import Sessions  # noqa: E402  (beside this file)
from refusal_codes import refusals_of  # noqa: E402  (beside this file)
from world_record import WorldRecord  # noqa: E402  (beside this file)

CONTROL_PATH = "/__control"
CONTROL_TOKEN_HEADER = "X-Control-Token"
CONTROL_TOKEN_ENV = "API_SERVER_CONTROL_TOKEN"
COUPON_PAGE = "/h5_v6/couponlist.html"  # the personal centre's coupon list, made per user
UPLOAD_PATH = "/FileWriterInner.php"
UPLOAD_FIELD = "pfile"  # the picture, as a file part and as a plain field
UPLOAD_TYPE = "text/html; charset=utf-8"
PICTURE_PREFIX = "/pic/"
# The size token a picture is read back with: "_300X300_0_0_0" before the extension.
SIZE_TOKEN = re.compile(r"_\d+X\d+(?:_\d+)*(?=\.[A-Za-z]+$)")
CONTROL_POLL_S = 0.05
NON_JSON_BODY = "<html><body><h1>502 Bad Gateway</h1></body></html>"


def compressed(reply, mode, pad_mb):
    """The reply in that content encoding, pad_mb MiB of blanks after it."""
    z = zlib.compressobj(9, zlib.DEFLATED, 31 if mode == "gzip" else 15)
    parts = [z.compress(reply)]
    blanks = b" " * (1 << 20)
    parts += [z.compress(blanks) for _ in range(pad_mb)]
    parts.append(z.flush())
    return b"".join(parts)


class State:
    """Rules and journal shared by the handler threads."""

    def __init__(self, fixture_dirs, journal_path):
        self.fixture_dirs = fixture_dirs
        self.lock = threading.Lock()
        self.rules = []
        self.refuse = False
        self.releases = 0  # the "release" documents received; held requests wait for one more
        self.holding = 0  # held requests not yet answered
        self.refusals = {}  # "path action" -> the worlds' refusals and success messages (refusal_codes.py)
        self.released = threading.Condition(self.lock)
        self.journal = standin_common.JournalFile(journal_path)
        self.base = ""
        self.accounts = None  # AccountActions, when --accounts names a users file
        self.clock = WorldClock()  # the stateful worlds' time
        self.orders = None  # OrdersActions, when a fixture folder holds orders.json
        self.booking = None  # BookingActions, when a fixture folder holds booking.json
        self.discovery = None  # DiscoveryActions, when a fixture folder holds discovery.json
        self.uploads = {}  # picture name -> bytes of the pictures uploaded to FileWriterInner.php
        self.org = None  # OrgActions, when a fixture folder holds organisation.json
        self.live = LiveActions()  # the live view's reminders and teacher likes
        self.sessions = Sessions()  # who signed in, by session cookie
        self.record = WorldRecord()  # what each request changed of the worlds' state

    def set_control(self, doc):
        with self.lock:
            self.rules = [dict(r, _releases=self.releases) for r in doc.get("rules", [])]
            self.refuse = bool(doc.get("refuse", False))
            if doc.get("release"):
                self.releases += 1
                self.released.notify_all()
                # The world has acted on what was released before this is answered.
                self.released.wait_for(lambda: self.holding == 0, timeout=standin_common.MAX_DELAY_MS / 1000.0)
        if doc.get("start") is not None:
            self.clock.start(doc["start"])
        if "now" in doc:
            self.clock.pin(doc["now"])
        if "wallet_gateway" in doc and self.booking:
            self.booking.set_gateway(doc["wallet_gateway"])
        if "partner_key_file" in doc and self.booking:
            self.booking.set_partner_key(standin_common.read_private_key(doc["partner_key_file"]))
        if "venue_platform" in doc and self.orders:
            self.orders.set_venue_platform(doc["venue_platform"])
        if "sms_url" in doc and self.accounts:
            self.accounts.set_sms_url(doc["sms_url"])

    def upload(self, fields, files):
        """A picture sent to the file server: kept under a name made from its
        bytes (two pictures never share one) and served from /pic/ after."""
        data = next((f["data"] for f in files if f.get("name") == UPLOAD_FIELD and f.get("data")), None)
        if data is None and fields.get(UPLOAD_FIELD):
            data = fields[UPLOAD_FIELD].encode("utf-8", errors="surrogateescape")
        if not data:
            return json.dumps({"flag": 0, "result": {"msg": "没有收到图片"}}, ensure_ascii=False).encode()
        name = "up_" + hashlib.md5(data).hexdigest()[:16] + ".jpg"
        with self.lock:
            self.uploads[name] = data
        return json.dumps({"flag": 1, "result": {"pic_id": name}}).encode()

    def uploaded(self, path):
        """The bytes of an uploaded picture read back (any size token), or None."""
        if not path.startswith(PICTURE_PREFIX):
            return None
        name = SIZE_TOKEN.sub("", path[len(PICTURE_PREFIX):])
        with self.lock:
            return self.uploads.get(name)

    def take_rule(self, path, action):
        with self.lock:
            rules = self.rules if action else [r for r in self.rules if not r.get("with_action")]
            return standin_common.take_rule(rules, path=path, action=action)

    def hold(self, rule):
        """Waits until a release came after the rule was set (bounded); the
        caller answers and then calls unhold()."""
        with self.lock:
            self.holding += 1
            self.released.wait_for(lambda: self.releases > rule["_releases"],
                                   timeout=standin_common.MAX_DELAY_MS / 1000.0)

    def unhold(self):
        with self.lock:
            self.holding -= 1
            self.released.notify_all()

    def refusal(self, path, action, index):
        """The world's own refusal of the request, as a reply body; None when
        its handler gives none."""
        refusals = self.refusals.get("%s %s" % (path, action), {}).get("refusals", [])
        if not refusals:
            return None
        chosen = refusals[int(index) % len(refusals)]
        return json.dumps({"code": chosen["code"], "msg": chosen["msg"], "data": []}, ensure_ascii=False).encode()

    def fixture(self, path, action, fields):
        """(body, content type) of the reply file for a request, or None."""
        rel = path.lstrip("/")
        if ".." in rel.split("/"):
            return None
        stems = []
        if safe_name(action):
            stems += [action + "/" + k + "=" + v for k, v in fields.items()
                      if k != "action" and safe_name(k) and safe_name(v)]
        else:
            stems += [k + "=" + v for k, v in fields.items() if safe_name(k) and safe_name(v)]
        if safe_name(action):
            stems.append(action)
        stems.append("default")
        names = [os.path.join(rel, stem + ext) for stem in stems for ext in FIXTURE_EXTENSIONS]
        for name in names + [rel]:
            for d in self.fixture_dirs:
                candidate = os.path.join(d, name)
                if os.path.isfile(candidate):
                    with open(candidate, "rb") as f:
                        body = f.read()
                    ctype = content_type_of(path if name != rel else candidate)
                    if ctype.startswith("text/") or ctype.startswith("application/json"):
                        body = body.replace(b"{{base}}", self.base.encode())
                    return body, ctype
        return None


FIXTURE_EXTENSIONS = (".json", ".html")
TYPES_BY_EXTENSION = {
    ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png", ".gif": "image/gif",
    ".svg": "image/svg+xml", ".css": "text/css; charset=utf-8", ".html": "text/html; charset=utf-8",
}


def safe_name(text):
    """Whether text can be part of a fixture's file name."""
    return bool(text) and "/" not in text and "\\" not in text and "\0" not in text \
        and text not in (".", "..") and len(text) <= 100


def content_type_of(name):
    """The type a reply is sent as: by the extension of pictures, pages and
    styles; the PHP endpoints' HTML type otherwise."""
    return TYPES_BY_EXTENSION.get(os.path.splitext(name)[1].lower(), "text/html; charset=utf-8")


def parse_form(content_type, body):
    """Text fields and file parts of a url-encoded or multipart body."""
    fields, files = {}, []
    ctype = (content_type or "").split(";")[0].strip().lower()
    if ctype == "application/x-www-form-urlencoded":
        text = body.decode("utf-8", errors="replace")
        for k, v in urllib.parse.parse_qsl(text, keep_blank_values=True):
            fields[k] = v
    elif ctype == "multipart/form-data":
        head = ("Content-Type: " + content_type + "\r\nMIME-Version: 1.0\r\n\r\n").encode()
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        if msg.is_multipart():
            for part in msg.iter_parts():
                name = part.get_param("name", header="content-disposition")
                filename = part.get_param("filename", header="content-disposition")
                data = part.get_payload(decode=True) or b""
                if filename is not None:
                    files.append({"name": name, "filename": filename,
                                  "content_type": part.get_content_type(), "size": len(data), "data": data})
                else:
                    fields[name] = data.decode("utf-8", errors="replace")
    return fields, files


class Handler(standin_common.QuietHandler):
    server_version = "api-stand-in/1"
    state = None  # State, set before serving
    control_token = ""  # what /__control requests must carry (--control-token)

    def do_PUT(self):
        self.handle_any()

    def send(self, status, body, content_type="text/html; charset=utf-8", encoding=None, cookie=None):
        # The world has acted on the request (or refused it): what it changed
        # is noted with it, also when its answer is then lost.
        acted, self.acted = getattr(self, "acted", None), None
        if acted:
            self.state.record.note(*acted)
        if getattr(self, "lose_reply", False):
            # The world acted; its answer is lost on the way back.
            self.lose_reply = False
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if cookie:
            self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        state = self.state
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        body = self.read_body()
        if path == CONTROL_PATH:
            return self.handle_control(body, urllib.parse.parse_qs(url.query))

        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        try:
            fields, files = parse_form(self.headers.get("Content-Type"), body)
        except Exception:  # a malformed body is journalled, not fatal
            fields, files = {}, []
        action = fields.get("action", query.get("action"))
        state.journal.write({
            "time": time.time(), "method": self.command, "path": path, "query": query,
            "headers": {k: v for k, v in self.headers.items()}, "action": action,
            "form": {k: v for k, v in fields.items() if k != UPLOAD_FIELD},
            "files": [{k: v for k, v in f.items() if k != "data"} for f in files],
            "body_base64": base64.b64encode(body).decode(),
        })

        self.acted = (path, action) if action else None
        rule = state.take_rule(path, action) or {}
        if not rule.get("hold"):
            return self.answer(state, path, query, fields, files, action, rule, body)
        state.hold(rule)
        try:
            return self.answer(state, path, query, fields, files, action, rule, body)
        finally:
            state.unhold()

    def answer(self, state, path, query, fields, files, action, rule, body):
        mode = rule.get("mode", "")
        standin_common.wait_rule_delay(rule)
        if mode == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.lose_reply = mode == "lose"
        if mode == "status":
            text = rule.get("body", "Internal Server Error").encode()
            return self.send(int(rule.get("status", 500)), text,
                             rule.get("content_type", "text/html; charset=utf-8"))
        if mode == "nonjson":
            return self.send(200, NON_JSON_BODY.encode())
        refused = state.refusal(path, action, rule.get("index", 0)) if mode == "refusal" else None
        if refused is not None:
            return self.send(200, refused)

        if state.accounts:
            answer = state.accounts.answer(path, action, {**query, **fields}, state.base)
            if answer is not None:
                cookie = state.sessions.answered(action, answer, {k.lower(): v for k, v in self.headers.items()})
                return self.send(200, answer, cookie=cookie)
        if state.discovery:
            answer = state.discovery.answer(path, action, {**query, **fields}, state.base)
            if answer is not None:
                return self.send(200, answer)
        if state.discovery and path == SEARCH_PAGE:
            page = state.discovery.search_page(query.get("keyword", ""), state.base)
            if page is not None:
                return self.send(200, page)
        if state.discovery and path == UPLOAD_PATH and self.command == "POST":
            return self.send(200, state.upload(fields, files), UPLOAD_TYPE)
        picture = state.uploaded(path)
        if picture is not None:
            return self.send(200, picture, "image/jpeg")
        if state.booking and path == COUPON_PAGE:
            return self.send(200, state.booking.coupon_page(query.get("uid", ""), state.base),
                             "text/html; charset=utf-8")
        if state.booking:
            answer = state.booking.answer(path, action, {**query, **fields}, state.base, body,
                                          {k.lower(): v for k, v in self.headers.items()})
            if answer is not None:
                return self.send(200, answer)
        if state.orders:
            answer = state.orders.answer(path, action, {**query, **fields}, state.base)
            if answer is not None:
                return self.send(200, answer)
        if state.org:
            answer = state.org.answer(path, action, {**query, **fields}, state.base)
            if answer is not None:
                return self.send(200, answer)
        answer = state.live.answer(path, action, {**query, **fields},
                                   lambda: state.fixture(path, action, {**query, **fields}))
        if answer is not None:
            return self.send(200, answer)
        try:
            found = state.fixture(path, action, {**query, **fields})
        except (OSError, ValueError):  # a name the file system cannot take
            found = None
        if found is None:
            env = {"code": "404", "msg": "no fixture for " + path + " " + str(action), "data": {}}
            return self.send(404, json.dumps(env, ensure_ascii=False).encode())
        reply, ctype = found
        ctype = rule.get("content_type", ctype)
        if mode in ("gzip", "deflate"):
            return self.send(200, compressed(reply, mode, int(rule.get("pad_mb", 0))), ctype, mode)
        self.send(200, reply, ctype)

    def handle_control(self, body, query):
        # Only whoever started this stand-in (the test, the demo's start-up)
        # holds the token; any other local process is refused.
        given = self.headers.get(CONTROL_TOKEN_HEADER, "")
        if not self.control_token or not hmac.compare_digest(given.encode(), self.control_token.encode()):
            return self.send(403, b'{"error":"control token required"}', "application/json")
        state = self.state
        if self.command == "POST":
            try:
                state.set_control(json.loads(body.decode("utf-8") or "{}"))
            except (OSError, ValueError, AttributeError, TypeError) as e:
                return self.send(400, json.dumps({"error": str(e)}).encode(), "application/json")
        elif self.command == "DELETE":
            state.set_control({})
        with state.lock:
            doc = {"rules": [{k: v for k, v in r.items() if k != "_releases"} for r in state.rules],
                   "refuse": state.refuse}
        if query.get("refusals"):
            doc["refusals"] = state.refusals
        if query.get("changes"):
            doc["changes"] = state.record.noted()
        self.send(200, json.dumps(doc).encode(), "application/json")


class ListeningServer(standin_common.Server):
    """The stand-in's server: one socket for its whole life, which keeps the
    port while the stand-in refuses connections. It never shares its port: a
    port another program listens on (a first demo run's stand-in) is refused
    it, so that the demo moves elsewhere rather than splitting the requests
    between two worlds; and while it refuses, no other program may bind the
    port."""

    def server_bind(self):
        host, port = self.server_address[:2]
        if port:
            return super().server_bind()
        # A port the kernel chose goes back to the kernel when the socket stops
        # listening; bound by its number it stays with the socket. A second
        # socket, bound but not listening, holds the chosen port meanwhile.
        chooser = socket.socket(self.address_family, socket.SOCK_STREAM)
        try:
            chooser.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            chooser.bind((host, 0))
            self.server_address = (host, chooser.getsockname()[1])
            super().server_bind()
        finally:
            chooser.close()

    def stop_listening(self):
        """Connections are refused from now on; the port stays bound, and
        taking away the reuse of the address keeps others from binding it."""
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 0)
        self.socket.shutdown(socket.SHUT_RD)  # on a listening socket: listens no more

    def listen_again(self):
        # The address is reused again: the connections the stand-in closed
        # before it refused linger on the port a while (TIME_WAIT), and
        # without reuse listening there would fail while they do.
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server_activate()


def watch_control(path, state, stop):
    """Reads the control file again whenever its modification time changes."""
    seen = None
    while not stop.is_set():
        try:
            stamp = os.stat(path).st_mtime_ns
            if stamp != seen:
                seen = stamp
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                state.set_control(json.loads(text) if text.strip() else {})
        except (OSError, ValueError):
            pass
        stop.wait(CONTROL_POLL_S)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--fixtures", action="append", default=[], help="folder of reply files")
    standin_common.add_server_arguments(ap)
    ap.add_argument("--control", help="JSON file of misbehaviour rules, read when it changes")
    ap.add_argument("--control-token", default="",
                    help="the token /__control requests must carry in %s (else the environment's %s; "
                         "without one the control page is closed)" % (CONTROL_TOKEN_HEADER, CONTROL_TOKEN_ENV))
    ap.add_argument("--accounts", help="JSON file of users for the account actions (login, third_login, getInfo)")
    ap.add_argument("--union-login-salt", default="", help="salt the outside-account login is signed with")
    ap.add_argument("--wallet-gateway", default="", help="root URL of the wallet gateway (new users' members)")
    ap.add_argument("--sms-url", default="", help="address of the SMS stand-in's /sms (the codes sent)")
    ap.add_argument("--partner-key-file", default="",
                    help="file (mode 0600) holding the wallet partner's host key (order bodies, registrations)")
    args = ap.parse_args()

    state = State([os.path.abspath(d) for d in args.fixtures], args.journal)
    state.orders = OrdersActions.find(state.fixture_dirs, state.clock)
    if state.orders:
        state.booking = BookingActions.find(state.fixture_dirs, state.orders, state.clock)
    if state.booking:
        state.booking.set_gateway(args.wallet_gateway)
        if args.partner_key_file:
            try:
                state.booking.set_partner_key(standin_common.read_private_key(args.partner_key_file))
            except (OSError, ValueError) as e:
                sys.exit("api_server: the partner key cannot be used: %s" % e)
        state.booking.sessions = state.sessions
    if args.accounts:
        state.accounts = AccountActions(args.accounts, args.union_login_salt,
                                        state.orders.unpaid_count if state.orders else None, args.sms_url,
                                        state.booking.coupon_count if state.booking else None, state.clock)
    state.discovery = DiscoveryActions.find(state.fixture_dirs,
                                            state.accounts.follows_of if state.accounts else None, state.clock)
    state.org = OrgActions.find(state.fixture_dirs, state.clock)
    if state.org and state.accounts:
        state.accounts.black_count = state.org.black_count
    if state.orders and state.accounts:
        state.accounts.live_starts = state.orders.live_starts
    if state.discovery and state.accounts:
        state.accounts.follow_rows = state.discovery.follow_rows
    state.live = LiveActions(state.discovery, state.orders.watch if state.orders else None)
    state.refusals = refusals_of([type(w) for w in (state.accounts, state.discovery, state.booking, state.orders,
                                                     state.org, state.live) if w])
    state.record.watch({"accounts": state.accounts, "discovery": state.discovery, "booking": state.booking,
                        "orders": state.orders, "org": state.org, "live": state.live, "sessions": state.sessions})
    Handler.state = state
    Handler.control_token = args.control_token or os.environ.get(CONTROL_TOKEN_ENV, "")
    stop = threading.Event()
    if args.control:
        threading.Thread(target=watch_control, args=(args.control, state, stop), daemon=True).start()

    server = ListeningServer((args.host, args.port), Handler)
    port = server.server_address[1]
    state.base = "http://%s:%d/" % (args.host, port)
    print(port, flush=True)

    # Serve until killed; stop listening while told to refuse. The socket
    # stays bound meanwhile (connections are refused), so that no other
    # program on the machine is given the port and the stand-in can listen
    # there again.
    while True:
        t = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        t.start()
        while not state.refuse:
            time.sleep(CONTROL_POLL_S)
        server.shutdown()
        t.join()
        server.stop_listening()
        print("refusing", flush=True)
        while state.refuse:
            time.sleep(CONTROL_POLL_S)
        server.listen_again()
        print("listening", flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
