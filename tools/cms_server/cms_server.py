#!/usr/bin/env python3
"""Stand-in central management server for tests and the demo.

Speaks the platform's text protocol over TCP on 127.0.0.1: HTTP-like PDUs (start
line, header lines, blank line, Content-Length body) whose "CFL_Asynch" header
line names the operation and carries session, sequence, unit and id. It answers
the login exchange (443 challenge with a nonce, then 200 for a correct digest
MD5(MD5("user:realm:password") + ":" + nonce); or 424 and a plain login), the
heartbeat and the logout, and journals every request it received.

Operations are served from one table (OPERATIONS) of handler functions, so new
operations are one entry each. Faults are told on the command line (--fault) or
in a JSON script (--script): answer another status, answer in pieces, answer
late, answer garbage, stay silent or close the connection.

It writes no password, digest, nonce, session key or token into its journal.

Usage: cms_server.py [--port 0] [--script FILE] [--journal FILE]
                     [--user NAME --password TEXT] [--fault SPEC]...
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import hashlib
import json
import os
import secrets
import sys
import time

HOST = "127.0.0.1"
HEAD_END = b"\r\n\r\n"
MAX_HEAD_BYTES = 2048          # a longer head is refused (the client never sends one)
MAX_BODY_BYTES = 1 << 20       # a larger announced body closes the connection
DEFAULT_REALM = "duv"
DEFAULT_EXPIRES = 30           # seconds; the client beats four times in that span
DEFAULT_LIFETIME = 300.0       # the server stops by itself after this many seconds
STATUS_CHALLENGE = 443
STATUS_PLAIN_WANTED = 424
STATUS_REFUSED = 423
STATUS_NOT_LOGGED_IN = 401
STATUS_UNKNOWN_OPERATION = 400

REASONS = {
    200: "OK",
    400: "Bad Request",
    401: "Unauthorized",
    423: "Locked",
    424: "Failed Dependency",
    426: "Upgrade Required",
    443: "Authentication Required",
    500: "Internal Server Error",
}

# Keys whose values never reach the journal.
SECRET_KEYS = {"password", "response", "nonce", "sessionkey", "token", "rsaKey"}


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def login_digest(user, realm, password, nonce):
    """The digest the client proves its password with."""
    return md5_hex(md5_hex("%s:%s:%s" % (user, realm, password)) + ":" + nonce)


# ----------------------------------------------------------------------------
# PDUs


class Pdu:
    """One received PDU: start line, headers (lower-case names), CFL items, body."""

    def __init__(self, start_line, headers, cfl, body):
        self.start_line = start_line
        self.headers = headers
        self.cfl = cfl
        self.body = body

    @property
    def operation(self):
        return self.cfl.get("operation", "")

    def form(self):
        """The body as a key/value form (pieces at "&", key before the first "=")."""
        fields = {}
        text = self.body.decode("utf-8", "replace")
        if not text:
            return fields
        for piece in text.split("&"):
            if "=" not in piece:
                continue
            key, value = piece.split("=", 1)
            fields[key.strip()] = value.strip()
        return fields


class BadPdu(Exception):
    pass


def parse_cfl_line(value):
    items = {}
    for item in value.split("&"):
        if "=" in item:
            name, val = item.split("=", 1)
            items[name.strip()] = val.strip()
    return items


def cut_pdu(buffer):
    """Cuts one PDU off the front of the buffer.

    Returns (pdu, bytes used), or (None, 0) while the PDU is incomplete. Raises
    BadPdu for bytes that cannot be a request."""
    end = buffer.find(HEAD_END)
    if end < 0:
        if len(buffer) > MAX_HEAD_BYTES:
            raise BadPdu("head too long")
        return None, 0
    if end + len(HEAD_END) > MAX_HEAD_BYTES:
        raise BadPdu("head too long")
    head = buffer[:end].decode("latin-1")
    lines = head.split("\r\n")
    start_line = lines[0].strip()
    words = start_line.split(" ")
    if len(words) != 3 or not words[2].startswith("HTTP/"):
        raise BadPdu("bad start line")
    headers = {}
    cfl = {}
    for line in lines[1:]:
        if ":" not in line:
            continue
        name, value = line.split(":", 1)
        name = name.strip()
        if name == "CFL_Asynch":
            cfl = parse_cfl_line(value)
        else:
            headers[name.lower()] = value.strip()
    try:
        length = int(headers.get("content-length", "0"))
    except ValueError:
        raise BadPdu("bad Content-Length")
    if length < 0 or length > MAX_BODY_BYTES:
        raise BadPdu("bad Content-Length")
    body_start = end + len(HEAD_END)
    if len(buffer) < body_start + length:
        return None, 0
    body = bytes(buffer[body_start:body_start + length])
    return Pdu(start_line, headers, cfl, body), body_start + length


def xml_body(elements):
    """A reply body: the declaration and a root "body" with one element per item."""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<body>\n']
    for name, value in elements:
        parts.append("\t<%s>%s</%s>\n" % (name, escape_xml(str(value)), name))
    parts.append("</body>\n")
    return "".join(parts).encode("utf-8")


def escape_xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def build_reply(status, request, session, user_id, body=b""):
    """A response PDU to the request, carrying its operation and sequence."""
    reason = REASONS.get(status, "Error")
    cfl = "operation=%s&session=%d&sequence=%s&unit=%s&id=%d" % (
        request.cfl.get("operation", "invalidOperation"), session,
        request.cfl.get("sequence", "0"), request.cfl.get("unit", "UnKnown"), user_id)
    head = "HTTP/1.1 %d %s\r\nContent-Length: %d\r\n" % (status, reason, len(body))
    if body:
        head += "Content-Type: text/xml\r\n"
    head += "CFL_Asynch:%s\r\n\r\n" % cfl
    return head.encode("latin-1") + body


# ----------------------------------------------------------------------------
# Faults


class Fault:
    """A told deviation: for the nth (or every) request of an operation."""

    ACTIONS = ("status", "split", "delay", "garbage", "silent", "close")

    def __init__(self, operation, occurrence, action, argument):
        if action not in self.ACTIONS:
            raise ValueError("unknown fault action %r" % action)
        self.operation = operation
        self.occurrence = occurrence     # None: every request of the operation
        self.action = action
        self.argument = argument

    @classmethod
    def parse(cls, spec):
        """'operation[#n]:action[=argument]', e.g. 'cuLogin#1:status=424'."""
        target, _, what = spec.partition(":")
        if not what:
            raise ValueError("fault %r names no action" % spec)
        operation, _, nth = target.partition("#")
        action, _, argument = what.partition("=")
        return cls(operation, int(nth) if nth else None, action, argument or None)

    def matches(self, operation, occurrence):
        return (self.operation in (operation, "*")
                and (self.occurrence is None or self.occurrence == occurrence))


# ----------------------------------------------------------------------------
# Server


class Config:
    def __init__(self):
        self.users = {}
        self.realm = DEFAULT_REALM
        self.nonce = None               # fixed nonce for reproducible tests
        self.expires = DEFAULT_EXPIRES
        self.plain = False              # answer 424 to a first login step
        self.faults = []
        self.lifetime = DEFAULT_LIFETIME
        self.journal = None

    def load_script(self, path):
        with open(path, "r", encoding="utf-8") as f:
            script = json.load(f)
        self.users.update(script.get("users", {}))
        self.realm = script.get("realm", self.realm)
        self.nonce = script.get("nonce", self.nonce)
        self.expires = int(script.get("expires", self.expires))
        self.plain = bool(script.get("plain", self.plain))
        self.lifetime = float(script.get("lifetime", self.lifetime))
        for spec in script.get("faults", []):
            self.faults.append(Fault.parse(spec))


class Connection:
    """Login state of one client connection."""

    def __init__(self):
        self.nonce = None
        self.user = None
        self.user_id = 0
        self.session = 0


class CmsServer:
    def __init__(self, config):
        self.config = config
        self.counts = {}
        self.next_user_id = 1000
        self.next_session = 1
        self.journal_file = open(config.journal, "a", encoding="utf-8") if config.journal else None

    # -- journal -------------------------------------------------------------

    def journal(self, pdu, status, note=""):
        if self.journal_file is None:
            return
        fields = {}
        if pdu is not None and pdu.body and pdu.headers.get("content-type") != "text/xml":
            for key, value in pdu.form().items():
                fields[key] = "***" if key in SECRET_KEYS and value else value
        entry = {
            "operation": pdu.operation if pdu is not None else "",
            "sequence": pdu.cfl.get("sequence", "") if pdu is not None else "",
            "status": status,
            "fields": fields,
        }
        if note:
            entry["note"] = note
        self.journal_file.write(json.dumps(entry, sort_keys=True) + "\n")
        self.journal_file.flush()

    # -- operations ----------------------------------------------------------

    def on_login(self, conn, pdu):
        form = pdu.form()
        user = form.get("username", "")
        auth = form.get("auth", "0").strip()
        password = self.config.users.get(user)
        if auth == "1" and not form.get("response"):
            if self.config.plain:
                return STATUS_PLAIN_WANTED, b""
            conn.nonce = self.config.nonce or secrets.token_hex(16)
            return STATUS_CHALLENGE, xml_body([("realm", self.config.realm),
                                               ("nonce", conn.nonce)])
        if auth == "1":
            ok = (password is not None and conn.nonce is not None
                  and form.get("realm", "") == self.config.realm
                  and secrets.compare_digest(
                      form.get("response", ""),
                      login_digest(user, self.config.realm, password, conn.nonce)))
            conn.nonce = None           # a nonce answers one attempt only
        else:
            ok = (self.config.plain and password is not None
                  and secrets.compare_digest(form.get("password", ""), password))
        if not ok:
            return STATUS_REFUSED, b""
        conn.user = user
        conn.user_id = self.next_user_id
        conn.session = self.next_session
        self.next_user_id += 1
        self.next_session += 1
        return 200, xml_body([
            ("sessionkey", secrets.token_hex(7)),
            ("time", int(time.time())),
            ("id", conn.user_id),
            ("expires", self.config.expires),
            ("addr", HOST),
            ("alias", user),
            ("version", "1.0.0.0"),
            ("level", 1),
            ("userrealname", user),
            ("_coding", "001"),
            ("_codeName", "root"),
            ("_clientVersion", "1.0"),
            ("_platFormVersion", "1.0"),
            ("_customerType", 0),
            ("hideRecord", 0),
            ("webAddrs", ""),
            ("isLeader", 0),
            ("curServerTime", int(time.time())),
            ("needAlarmType", 0),
            ("alarmTimeout", 30),
        ])

    def on_heartbeat(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return 200, xml_body([("unit", 0), ("time", int(time.time())),
                              ("expires", self.config.expires)])

    def on_logout(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        conn.user = None
        conn.user_id = 0
        conn.session = 0
        return 200, xml_body([("useless", "")])

    OPERATIONS = {
        "cuLogin": on_login,
        "cuHeartbeat": on_heartbeat,
        "cuLogout": on_logout,
    }

    # -- connection ----------------------------------------------------------

    def faults_for(self, operation):
        occurrence = self.counts.get(operation, 0) + 1
        self.counts[operation] = occurrence
        return [f for f in self.config.faults if f.matches(operation, occurrence)]

    async def serve(self, reader, writer):
        conn = Connection()
        buffer = bytearray()
        try:
            while True:
                try:
                    pdu, used = cut_pdu(buffer)
                except BadPdu as e:
                    self.journal(None, 0, "refused bytes: %s" % e)
                    return
                if pdu is None:
                    data = await reader.read(65536)
                    if not data:
                        return
                    buffer += data
                    continue
                del buffer[:used]
                if not await self.answer(conn, pdu, writer):
                    return
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            writer.close()

    async def answer(self, conn, pdu, writer):
        """Answers one request; False when the connection is to be closed."""
        faults = self.faults_for(pdu.operation)
        told = {f.action: f.argument for f in faults}
        handler = self.OPERATIONS.get(pdu.operation)
        if handler is None:
            status, body = STATUS_UNKNOWN_OPERATION, b""
        else:
            status, body = handler(self, conn, pdu)
        if "status" in told:
            status, body = int(told["status"]), b""
        if "close" in told:
            self.journal(pdu, 0, "closed")
            return False
        if "silent" in told:
            self.journal(pdu, 0, "silent")
            return True
        reply = build_reply(status, pdu, conn.session, conn.user_id, body)
        if "garbage" in told:
            reply = (told["garbage"] or "\x00\x01garbage\r\n\r\n").encode("latin-1")
        self.journal(pdu, status, "garbage" if "garbage" in told else "")
        if "delay" in told:
            await asyncio.sleep(float(told["delay"] or 1.0))
        if "split" in told:
            size = max(1, int(told["split"] or 1))
            for i in range(0, len(reply), size):
                writer.write(reply[i:i + size])
                await writer.drain()
                await asyncio.sleep(0.01)
        else:
            writer.write(reply)
            await writer.drain()
        return True


async def run(config, port):
    server = CmsServer(config)
    listener = await asyncio.start_server(server.serve, HOST, port)
    bound = listener.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % bound)
    sys.stdout.flush()
    async with listener:
        try:
            await asyncio.wait_for(listener.serve_forever(), timeout=config.lifetime)
        except asyncio.TimeoutError:
            pass


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in central management server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", help="JSON file: users, realm, nonce, expires, plain, faults")
    parser.add_argument("--journal", help="file that gets one line per request")
    parser.add_argument("--user", help="user name accepted by the login")
    parser.add_argument("--password", help="that user's password (prefer --script)")
    parser.add_argument("--realm")
    parser.add_argument("--nonce", help="fixed nonce instead of a random one")
    parser.add_argument("--expires", type=int)
    parser.add_argument("--plain", action="store_true", help="ask for the plain login (424)")
    parser.add_argument("--fault", action="append", default=[],
                        help="operation[#n]:action[=arg]; actions: " + ", ".join(Fault.ACTIONS))
    parser.add_argument("--lifetime", type=float, help="seconds before the server stops by itself")
    args = parser.parse_args(argv)

    config = Config()
    if args.script:
        config.load_script(args.script)
    if args.user:
        config.users[args.user] = args.password or os.environ.get("CMS_SERVER_PASSWORD", "")
    if args.realm is not None:
        config.realm = args.realm
    if args.nonce:
        config.nonce = args.nonce
    if args.expires is not None:
        config.expires = args.expires
    if args.plain:
        config.plain = True
    if args.lifetime is not None:
        config.lifetime = args.lifetime
    config.journal = args.journal
    for spec in args.fault:
        config.faults.append(Fault.parse(spec))
    try:
        asyncio.run(run(config, args.port))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
