#!/usr/bin/env python3
"""Stand-in central management server for tests and the demo.

Speaks the platform's text protocol over TCP on 127.0.0.1: HTTP-like PDUs (start
line, header lines, blank line, Content-Length body) whose "CFL_Asynch" header
line names the operation and carries session, sequence, unit and id. It answers
the login exchange (443 challenge with a nonce, then 200 for a correct digest
MD5(MD5("user:realm:password") + ":" + nonce); or 424 and a plain login), the
heartbeat and the logout, the server lists, the organisation tree and the
device trees (in batches of ids, or all at once; plain or packed with zlib and
Base64 when the request asks for it), and journals every request it received.

With --control it reads commands from its standard input, one a line, to act
as the platform does on its own: "push OPERATION FORM" sends a request of that
operation with that form body to every logged-in client ("pushb64 OPERATION
BASE64" for a body with line breaks, "pushfrom ID OPERATION BASE64" for one
whose CFL header names the sending user ID), "drop" closes every client connection,
"down" also stops listening (connects are refused) and "up" listens again on
the same port. Each command is journaled as a line with the note "control";
the client's answers to pushed requests are journaled with the note "reply"
and the elements of their XML body as fields.

Media: "cuRequestVideo" answers with all fourteen elements of a video reply;
its "url" is the media server's address with an explicit port and path
(--media-url, or the control command "media URL TOKEN"), "token" the media
server's token (--media-token; -1 hands the URL out unchanged for a peer that
takes no token) and "session" a fresh platform session; "cuStopVideo" ends one,
"cuStartTalk" and "cuStopTalk" do the same for talk; "CU_VideoLock" and
"cuVideoWallRecord" and "cuPtzArrange" are acknowledged; "broadcast JSON" sets the device list
("TalkDevList") that a "cu.talk.broadcast.start" document is answered with. "refuse OPERATION STATUS"
answers the next request of that operation with the status (5521..5999 are the
platform's media refusals). The video-lock notice is pushed with "push
CU_VideoLockNotify cameraId=...&opratorType=...&strMsg=...".

Operations are served from one table (OPERATIONS) of handler functions, so new
operations are one entry each; an operation without a handler whose golden
reply file exists (golden/<operation>.reply: "queryFTPConfig", "cuStartRecord",
"cuStopRecord") is answered with that file's body, each "{key}" replaced by the
request's value of that key. Journal lines carry the request's target URL. Faults are told on the command line (--fault) or
in a JSON script (--script): answer another status, answer in pieces, answer
late, answer garbage, stay silent or close the connection.

It writes no password, digest, nonce, session key or token into its journal.

Usage: cms_server.py [--port 0] [--script FILE] [--journal FILE]
                     [--user NAME --password TEXT] [--fault RULE]...
                     [--devices N] [--control]
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import base64
import collections
import hashlib
import json
import os
import re
import secrets
import sys
import time
import zlib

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
STATUS_BAD_REQUEST = 400
DEFAULT_DEVICES = 3            # devices the organisation tree lists
ROOT_CODING = "001"

# Root element prefixes of the server lists, by server type ("SCS" for 28,
# although the unit table of the message header calls that unit "SC").
SERVER_LIST_NAMES = {
    4: "DMS", 11: "PES", 12: "PCS", 13: "PTS", 15: "ASC", 16: "ADS", 21: "ADP",
    23: "VQDS", 24: "APP_SNAP", 25: "APP_ALARMOUT", 28: "SCS", 29: "IVSFPTS",
    30: "MCDDOOR", 31: "MCDALARM", 32: "MCDGATE", 33: "MCDLED", 34: "MCDPE",
    40: "FQS", 103: "MGW", 105: "DGW", 106: "PATROL",
}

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
SECRET_KEYS = {"password", "response", "nonce", "sessionkey", "token", "rsaKey", "userpsw", "_userPsw"}

# Operations answered from a golden reply file named by the operation
# (golden/<operation>.reply): the body, with "{key}" replaced by the value of
# that key in the request's form (empty when the request has none).
GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

DEFAULT_MEDIA_URL = "rtsp://%s:554/live/1" % HOST
DEFAULT_MEDIA_TOKEN = 1
MEDIA_MODEL = "VT-IPC"
MEDIA_MANUFACTURER = "daver"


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
    is_reply = start_line.startswith("HTTP/") and len(words) >= 2 and words[1].isdigit()
    if not is_reply and (len(words) != 3 or not words[2].startswith("HTTP/")):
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
    pdu = Pdu(start_line, headers, cfl, body)
    pdu.status = int(words[1]) if is_reply else None
    return pdu, body_start + length


def xml_body(elements):
    """A reply body: the declaration and a root "body" with one element per item."""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<body>\n']
    for name, value in elements:
        parts.append("\t<%s>%s</%s>\n" % (name, escape_xml(str(value)), name))
    parts.append("</body>\n")
    return "".join(parts).encode("utf-8")


def escape_xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def pack(text):
    """A packed tree: the zlib stream of the text, as Base64."""
    return base64.b64encode(zlib.compress(text.encode("utf-8")))


def device_ids(count):
    return ["1%06d" % (i + 1) for i in range(count)]


def server_list_xml(server_type, servers):
    """The reply of cuGetServerList: <DMSList><DMS Id=.. TcpListenInfo=.. /></DMSList>."""
    name = SERVER_LIST_NAMES[server_type]
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<%sList>\n' % name]
    for server in servers:
        attrs = ' Id="%s" TcpListenInfo="%s"' % (escape_xml(str(server.get("Id", ""))),
                                                escape_xml(str(server.get("TcpListenInfo", ""))))
        if "OrgCode" in server:
            attrs += ' OrgCode="%s"' % escape_xml(str(server["OrgCode"]))
        parts.append("\t<%s%s />\n" % (name, attrs))
    parts.append("</%sList>\n" % name)
    return "".join(parts)


def org_tree_xml(coding, ids):
    """An organisation tree: one department listing the devices by id."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Organization>\n',
             '\t<Department coding="%s" name="root" modifytime="2026-01-02 10:00:00">\n'
             % escape_xml(coding)]
    for device in ids:
        parts.append('\t\t<Device id="%s" />\n' % device)
    parts.append("\t</Department>\n</Organization>\n")
    return "".join(parts)


def device_tree_xml(ids, camera_type=None):
    """The details of the devices: one encoder unit with one channel each
    (with that "cameraType" when one is given)."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Organization>\n\t<Devices>\n']
    kind = ' cameraType="%s"' % escape_xml(camera_type) if camera_type else ""
    for device in ids:
        parts.append('\t\t<Device id="%s" type="65537" name="Camera %s" status="1">\n'
                     '\t\t\t<UnitNodes type="1" index="0" channelnum="1">\n'
                     '\t\t\t\t<Channel id="%s$1$0$1" name="Channel %s" status="1" rights="1"%s />\n'
                     '\t\t\t</UnitNodes>\n\t\t</Device>\n' % (device, device, device, device, kind))
    parts.append("\t</Devices>\n</Organization>\n")
    return "".join(parts)


def build_request(operation, sequence, body, sender=0):
    """A request PDU that the server pushes to a client; sender is the CFL id."""
    cfl = "operation=%s&session=0&sequence=%d&unit=VMS&id=%d" % (operation, sequence, sender)
    head = ("POST http://%s:0/%s HTTP/1.1\r\nContent-Length: %d\r\nCFL_Asynch:%s\r\n\r\n"
            % (HOST, operation, len(body), cfl))
    return head.encode("latin-1") + body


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
    def parse(cls, layout):
        """'operation[#n]:action[=argument]', e.g. 'cuLogin#1:status=424'."""
        target, _, what = layout.partition(":")
        if not what:
            raise ValueError("fault %r names no action" % layout)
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
        self.servers = {}               # server type -> [{"Id", "TcpListenInfo", "OrgCode"}]
        self.devices = DEFAULT_DEVICES
        self.camera_type = None
        self.control = False
        self.media_url = DEFAULT_MEDIA_URL
        self.media_token = DEFAULT_MEDIA_TOKEN

    def load_script(self, path):
        with open(path, "r", encoding="utf-8") as f:
            script = json.load(f)
        self.users.update(script.get("users", {}))
        self.realm = script.get("realm", self.realm)
        self.nonce = script.get("nonce", self.nonce)
        self.expires = int(script.get("expires", self.expires))
        self.plain = bool(script.get("plain", self.plain))
        self.lifetime = float(script.get("lifetime", self.lifetime))
        for layout in script.get("faults", []):
            self.faults.append(Fault.parse(layout))
        for server_type, servers in script.get("servers", {}).items():
            self.servers[int(server_type)] = list(servers)
        self.devices = int(script.get("devices", self.devices))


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
        self.next_push = 1
        self.next_media_session = 7001
        self.media_sessions = set()     # platform sessions of open streams and talks
        self.talk_records = []          # saved talk recordings, in the order saved
        self.broadcast_targets = []     # the TalkDevList a broadcast start is answered with
        self.refusals = {}              # operation -> status of its next answer
        self.clients = {}               # writer -> Connection, while connected
        self.listener = None
        self.port = 0
        self.journal_file = open(config.journal, "a", encoding="utf-8") if config.journal else None

    # -- journal -------------------------------------------------------------

    def journal(self, pdu, status, note=""):
        if self.journal_file is None:
            return
        fields = {}
        if pdu is not None and pdu.body and pdu.headers.get("content-type") != "text/xml":
            for key, value in pdu.form().items():
                fields[key] = "***" if key in SECRET_KEYS and value else value
        text = pdu.body.decode("utf-8", "replace").lstrip() if pdu is not None else ""
        if text.startswith("<"):
            # XML bodies (option commands, the client's answers): their elements.
            fields = {}
            for name, value in re.findall(r"<(\w+)>([^<]*)</\1>", text):
                fields[name] = value
        elif text.startswith("{"):
            fields = {}
            try:
                document = json.loads(text)
            except ValueError:
                document = {}
            for key, value in (document.items() if isinstance(document, dict) else []):
                if isinstance(value, dict):
                    # one level down, as "params.UserId"
                    for sub, inner in value.items():
                        if not isinstance(inner, (dict, list)):
                            fields["%s.%s" % (key, sub)] = inner
                elif not isinstance(value, list):
                    fields[key] = value
        for key in list(fields):
            if key in SECRET_KEYS and fields[key]:
                fields[key] = "***"
        entry = {
            "target": pdu.start_line.split(" ")[1] if pdu is not None and pdu.start_line.count(" ") >= 2 else "",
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

    def on_server_list(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        try:
            server_type = int(pdu.form().get("type", ""))
        except ValueError:
            return STATUS_BAD_REQUEST, b""
        if server_type not in SERVER_LIST_NAMES:
            return STATUS_BAD_REQUEST, b""
        # "{port}" in a listen address stands for this server's own port.
        servers = [dict(server, TcpListenInfo=str(server.get("TcpListenInfo", ""))
                        .replace("{port}", str(self.port)))
                   for server in self.config.servers.get(server_type, [])]
        return 200, server_list_xml(server_type, servers).encode("utf-8")

    def on_org_tree(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        form = pdu.form()
        text = org_tree_xml(form.get("code") or ROOT_CODING, device_ids(self.config.devices))
        if form.get("compresstype") == "1":
            return 200, pack(text)
        return 200, text.encode("utf-8")

    def on_device_tree(self, conn, pdu):
        """A batch of at most 300 ids joined with "$"; answered in plain text."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        form = pdu.form()
        ids = [i for i in form.get("devid", "").split("$") if i]
        try:
            count = int(form.get("count", "0"))
        except ValueError:
            return STATUS_BAD_REQUEST, b""
        if count != len(ids) or count > 300:
            return STATUS_BAD_REQUEST, b""
        known = set(device_ids(self.config.devices))
        return 200, device_tree_xml([i for i in ids if i in known], self.config.camera_type).encode("utf-8")

    def on_device_tree_ex(self, conn, pdu):
        """One request for all devices (allDevices="1") or for the listed ones."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        text = pdu.body.decode("utf-8", "replace")
        every = device_ids(self.config.devices)
        if 'allDevices="1"' in text:
            ids = every
        else:
            known = set(every)
            ids = []
            for piece in text.split("<Device ")[1:]:
                start = piece.find('id="')
                if start >= 0:
                    device = piece[start + 4:piece.find('"', start + 4)]
                    if device in known:
                        ids.append(device)
        reply = device_tree_xml(ids, self.config.camera_type)
        if 'compressType="1"' in text:
            return 200, pack(reply)
        return 200, reply.encode("utf-8")

    def on_platform_flow(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return 200, xml_body([("_platformName", "stand-in platform"), ("_totalWB", "1000"),
                              ("_usedWB", "250"), ("_totalWay", "64"), ("_resultFlag", "0")])

    def on_option(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return 200, b""

    def on_json(self, conn, pdu):
        """Answers a JSON document with its method, id and params echoed."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        try:
            document = json.loads(pdu.body.decode("utf-8"))
        except ValueError:
            return STATUS_BAD_REQUEST, b""
        if not isinstance(document, dict):
            return STATUS_BAD_REQUEST, b""
        answer = {"method": document.get("method", ""), "id": document.get("id"),
                  "result": document.get("params")}
        if answer["method"] == "cu.talk.broadcast.start":
            answer["params"] = {"TalkDevList": self.broadcast_targets}
        return 200, json.dumps(answer).encode("utf-8")

    def on_device_dms(self, conn, pdu):
        """The DMS serving a device: the first server of the DMS list."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        servers = self.config.servers.get(4, [])
        if not pdu.form().get("devid") or not servers:
            return STATUS_BAD_REQUEST, b""
        return 200, xml_body([("dmsId", servers[0].get("Id", "")),
                              ("dmsAddr", servers[0].get("TcpListenInfo", ""))])

    def on_sync_time(self, conn, pdu):
        """A client's time synchronisation: each step answered with the next."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        try:
            step = int(pdu.form().get("step", ""))
        except ValueError:
            return STATUS_BAD_REQUEST, b""
        return 200, xml_body([("step", step + 1)])

    def on_general_message(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return 200, b""

    def media_url(self):
        """The media server's URL as handed out (a host name, an explicit port
        and a path)."""
        return self.config.media_url

    def new_media_session(self):
        session = self.next_media_session
        self.next_media_session += 1
        self.media_sessions.add(session)
        return session

    def on_request_video(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        form = pdu.form()
        if not form.get("cameraid"):
            return STATUS_BAD_REQUEST, b""
        host = re.sub(r"^rtsp://([^/:]+).*$", r"\1", self.media_url())
        port = re.sub(r"^rtsp://[^/:]+:(\d+).*$", r"\1", self.media_url())
        return 200, xml_body([
            ("port", port), ("type", form.get("type", "0")), ("rate", 0), ("stum", 0),
            ("protocol", 1), ("stumport", 0), ("session", self.new_media_session()),
            ("token", self.config.media_token & 0xFFFFFFFF), ("ip", host), ("url", self.media_url()),
            ("model", MEDIA_MODEL), ("manufacturer", MEDIA_MANUFACTURER), ("username", ""),
            ("password", ""), ("trackID", form.get("_trackID", "701"))])

    def on_stop_media(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        try:
            session = int(pdu.form().get("session", ""))
        except ValueError:
            return STATUS_BAD_REQUEST, b""
        self.media_sessions.discard(session)
        return 200, xml_body([("useless", "")])

    def on_start_talk(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        form = pdu.form()
        if not form.get("cameraid"):
            return STATUS_BAD_REQUEST, b""
        return 200, xml_body([
            ("token", self.config.media_token & 0xFFFFFFFF), ("autiotype", form.get("autiotype", "0")),
            ("session", self.new_media_session()), ("url", self.media_url()),
            ("audiobit", form.get("audiobit", "16")), ("auSampleRate", form.get("auSampleRate", "8000"))])

    # The talk-record fields: the save form's key and the query reply's element.
    TALK_RECORD_FIELDS = [
        ("szTalkRecId", "TalkRecId"), ("szChnlId", "ChnlId"), ("szFileName", "FileName"),
        ("szFileFtpPath", "FileFtpPath"), ("nProvider", "Provider"), ("nRecLength", "RecLength"),
        ("nRecStartTime", "RecStartTime"), ("nRecEndTime", "RecEndTime"), ("szDeptID", "DeptID"),
        ("szDevId", "DevId"), ("szAudioFile", "AudioFile"), ("nRecType", "RecType"), ("szAlarmId", "AlarmId"),
        ("nUserId", "UserId"), ("nUploadTime", "UploadTime"), ("szRemark", "Remark"),
        ("szChannelName", "ChannelName"), ("szDeviceName", "DeviceName")]

    def on_save_talk_record(self, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        form = pdu.form()
        self.talk_records.append({element: form.get(key, "") for key, element in self.TALK_RECORD_FIELDS})
        return 200, b""

    def on_query_talk_record(self, conn, pdu):
        """The saved recordings of the channel (all without one); an empty body when none."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        channel = pdu.form().get("chnlId", "")
        found = [r for r in self.talk_records if not channel or r["ChnlId"] == channel]
        if not found:
            return 200, b""
        parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<TalkRecords>\n']
        for record in found:
            parts.append("\t<talkRecordInfo>\n")
            for _, element in self.TALK_RECORD_FIELDS:
                parts.append("\t\t<%s>%s</%s>\n" % (element, escape_xml(record[element]), element))
            parts.append("\t</talkRecordInfo>\n")
        parts.append("</TalkRecords>\n")
        return 200, "".join(parts).encode("utf-8")

    def on_acknowledge(self, conn, pdu):
        """Requests the platform only takes note of (video lock, wall recording)."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return 200, b""

    def on_golden(self, conn, pdu):
        """Operations whose answer is a golden reply file."""
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        with open(os.path.join(GOLDEN_DIR, pdu.operation + ".reply"), encoding="utf-8") as f:
            template = f.read()
        form = collections.defaultdict(str, pdu.form())
        return 200, template.format_map(form).encode("utf-8")

    OPERATIONS = {
        "cuRequestVideo": on_request_video,
        "CU_VideoLock": on_acknowledge,
        "cuSaveTalkeRecord": on_save_talk_record,
        "cuQueryTalkRecord": on_query_talk_record,
        "cuVideoWallRecord": on_acknowledge,
        "cuPtzArrange": on_acknowledge,
        "cuStopVideo": on_stop_media,
        "cuStartTalk": on_start_talk,
        "cuStopTalk": on_stop_media,
        "syncTime": on_sync_time,
        "CU_GeneralMessage": on_general_message,
        "cuGetDevDms": on_device_dms,
        "queryPlatformFlow": on_platform_flow,
        "cuOption": on_option,
        "generalJsonTransport": on_json,
        "cuLogin": on_login,
        "cuHeartbeat": on_heartbeat,
        "cuLogout": on_logout,
        "cuGetServerList": on_server_list,
        "cuGetOrgTree": on_org_tree,
        "cuGetDevTree": on_device_tree,
        "cuGetDevTreeEx": on_device_tree_ex,
    }

    # -- control (the platform acting on its own) -----------------------------

    def journal_control(self, command):
        if self.journal_file is None:
            return
        entry = {"operation": "", "sequence": "", "status": 0, "fields": {},
                 "note": "control", "command": command}
        self.journal_file.write(json.dumps(entry, sort_keys=True) + "\n")
        self.journal_file.flush()

    async def push(self, operation, body, sender=0):
        for writer, conn in list(self.clients.items()):
            if conn.user is None:
                continue
            writer.write(build_request(operation, self.next_push, body, sender))
            self.next_push += 1
            try:
                await writer.drain()
            except ConnectionError:
                pass

    def drop_clients(self):
        for writer in list(self.clients):
            writer.close()
        self.clients.clear()

    async def control(self, line):
        words = line.strip().split(" ", 2)
        if not words or not words[0]:
            return
        command = words[0]
        if command == "push" and len(words) >= 2:
            await self.push(words[1], (words[2] if len(words) > 2 else "").encode("utf-8"))
        elif command == "pushb64" and len(words) == 3:
            await self.push(words[1], base64.b64decode(words[2]))
        elif command == "pushfrom" and len(words) == 3 and len(words[2].split(" ")) == 2:
            operation, data = words[2].split(" ")
            await self.push(operation, base64.b64decode(data), int(words[1]))
        elif command == "drop":
            self.drop_clients()
        elif command == "media" and len(words) == 3:
            self.config.media_url = words[1]
            self.config.media_token = int(words[2])
        elif command == "broadcast" and len(words) >= 2:
            self.broadcast_targets = json.loads(" ".join(words[1:]))
        elif command == "refuse" and len(words) == 3:
            self.refusals[words[1]] = int(words[2])
        elif command == "down":
            if self.listener is not None:
                self.listener.close()
                await self.listener.wait_closed()
                self.listener = None
            self.drop_clients()
        elif command == "up":
            if self.listener is None:
                self.listener = await asyncio.start_server(self.serve, HOST, self.port)
        else:
            return
        self.journal_control(command)

    async def read_control(self):
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                return
            await self.control(line.decode("utf-8", "replace"))

    # -- connection ----------------------------------------------------------

    def faults_for(self, operation):
        occurrence = self.counts.get(operation, 0) + 1
        self.counts[operation] = occurrence
        return [f for f in self.config.faults if f.matches(operation, occurrence)]

    async def serve(self, reader, writer):
        conn = Connection()
        self.clients[writer] = conn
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
                if pdu.status is not None:
                    self.journal(pdu, pdu.status, "reply")
                    continue
                if not await self.answer(conn, pdu, writer):
                    return
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            self.clients.pop(writer, None)
            writer.close()

    async def answer(self, conn, pdu, writer):
        """Answers one request; False when the connection is to be closed."""
        faults = self.faults_for(pdu.operation)
        told = {f.action: f.argument for f in faults}
        handler = self.OPERATIONS.get(pdu.operation)
        if handler is None and os.path.isfile(os.path.join(GOLDEN_DIR, pdu.operation + ".reply")):
            handler = CmsServer.on_golden
        if handler is None:
            status, body = STATUS_UNKNOWN_OPERATION, b""
        else:
            status, body = handler(self, conn, pdu)
        if "status" in told:
            status, body = int(told["status"]), b""
        if pdu.operation in self.refusals:
            status, body = self.refusals.pop(pdu.operation), b""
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
    server.listener = await asyncio.start_server(server.serve, HOST, port)
    server.port = server.listener.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % server.port)
    sys.stdout.flush()
    if config.control:
        asyncio.ensure_future(server.read_control())
    await asyncio.sleep(config.lifetime)
    if server.listener is not None:
        server.listener.close()
    server.drop_clients()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in central management server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", help="JSON file: users, realm, nonce, expires, plain, faults, servers, devices")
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
    parser.add_argument("--devices", type=int, help="devices the organisation tree lists")
    parser.add_argument("--camera-type", help="the cameraType of every channel of the device trees")
    parser.add_argument("--media-url", help="the media server address cuRequestVideo hands out")
    parser.add_argument("--media-token", type=int, help="the media server's token (-1: none)")
    parser.add_argument("--control", action="store_true",
                        help="read push, drop, down and up commands from standard input")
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
    if args.devices is not None:
        config.devices = args.devices
    if args.camera_type is not None:
        config.camera_type = args.camera_type
    config.control = args.control
    if args.media_url:
        config.media_url = args.media_url
    if args.media_token is not None:
        config.media_token = args.media_token
    for layout in args.fault:
        config.faults.append(Fault.parse(layout))
    try:
        asyncio.run(run(config, args.port))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
