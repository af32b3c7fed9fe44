#!/usr/bin/python3
"""Stand-in messaging gateway for the messaging client's tests and the demo.

Written apart from the client's C++ framing: its own frame reader and writer,
message classes that protoc generates at start from the client's .proto files,
and RSA deciphering of the sign-in credential with the private key the test
made. One asyncio loop serves three gateway ports (the roles of 9090, 8080 and
443) and an HTTP port ("/app/token", "/gwIpList", "/__control"); the first
stdout line is "<primary> <wifi> <fallback> <http>".

The gateway checks the handshake headers and Authorization (each user its
own password and user id; an access token signs in the user its device was
given; a gateway credential the user it was issued to), keeps ordered
per-folder record stores and answers SyncReq in pages with nextKey/hasNext,
keeping each user's read mark of each folder by the keys the client sends
(a key names how far the client has read; "0" reads on from the mark, and
the unread query counts what lies past it);
client changes are filed under a server message id and echoed back. Files
are held slice by slice: uploads are answered with the slice wanted next (none
once all are in), downloads with the slices asked for (all when none is named).
Groups are created and managed: the gateway knows the groups it created (and
those "add_group" names) with their members, decodes each manage packet's
group operations, refuses an unknown group or operation code (the reply's
code 404 or 400, no records) and answers the operations it applied
("group_reply" scripts the next group reply's bytes instead); a
group's member list is its "-prop-GMembers" folder, one record (kind 9) per
member who joined. Conference commands, notices and service
packets (sorts 257, 321, 353, 388) are answered; the HTTP port also answers the
chat-room, group, blacklist, history, push-subscription, unread-number and
account calls, and "/report" takes log batches.
Commands posted as JSON to /__control push packets, inject result codes, script
the next handshake's answer ("handshake_answer": a result code 401, 902, 903 or
901, none of which signs the connection in, or a refusal 600 or 601), send
bad headers, close, stall or refuse connections (and "accept" them again,
answered only once the listeners serve), "reset" all of that to as started
(every connection closed), report the connections, who signed in on them and
how many frames wait for answers that flow ("state"), add records and files, and
script the next file replies (slices left out, added or sent too long), and
move the gateway's clock on. On the HTTP side, "http_reply" gives a route's
next reply (with a status of its own when asked), "/echo" (and any held
path) answers what the request carried, decoded once; "hold" keeps a
path's requests (its next "count" ones, when given) unanswered until
"release", and "http_shape" cuts the
next reply of a path short or announces a longer body than it sends (the
connection then stays open). Every HTTP request is
journalled when it opens ("http_open") and when its reply is written
("http_done"). SIP text for
a user who is not signed in waits in that user's SIP folder, stamped with the
sender and the gateway's time, for the user's next sync. A folder whose id
begins with a user id ("10086-conv-bob", "20002-sip-stack") is that user's:
another user's unread query does not name it and their sync reads nothing
from it (a folder a test names without a user id is everyone's). The journal
(one JSON line per event) masks tokens and credentials. It stops by itself
after --lifetime seconds.
"""

import argparse
import asyncio
import base64
import importlib
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
PROTO_DIR = os.path.join(ROOT, "messaging", "wire")

MAX_BODY = 9_999_999
PAGE_SIZE = 50
START_TIME = 1_700_000_000  # the gateway's clock at start ("systemTime" of the sign-in answer)
HEADER_NAMES = {"Authorization", "Refresh-Token", "Accept-Language", "X-KVersion", "X-Client-ID", "X-Provider"}
# Record kinds (the one byte "type" of a Meta) and the group operations the gateway applies.
KIND_GROUP_OPERATION = 7
KIND_MEMBER = 9
GROUP_ADD, GROUP_REMOVE = 1, 2
GROUP_OPERATIONS = {GROUP_ADD: "add", GROUP_REMOVE: "remove"}
MEMBER_FOLDER = "-prop-GMembers"
# Result codes of a refused group operation.
CODE_UNKNOWN_GROUP = 404
CODE_UNKNOWN_OPERATION = 400


def load_messages():
    """protoc-generated modules of our two schema files, made in a temp dir.

    The dir goes as soon as the modules are imported: the gateway is mostly
    ended by a signal, which skips exit handlers."""
    out = tempfile.mkdtemp(prefix="kw-gateway-")
    try:
        subprocess.run(["protoc", "-I" + PROTO_DIR, "--python_out=" + out,
                        os.path.join(PROTO_DIR, "kwdorma.proto"), os.path.join(PROTO_DIR, "kchat_message.proto")],
                       check=True)
        sys.path.insert(0, out)
        try:
            return importlib.import_module("kwdorma_pb2"), importlib.import_module("kchat_message_pb2")
        finally:
            sys.path.remove(out)
    finally:
        shutil.rmtree(out, True)


OUTER, INNER = load_messages()


# Default results of the HTTP service calls (chat rooms, groups, blacklist,
# push subscriptions, account), by path: an API reply's "result", or with
# PLAIN_ROUTES a whole "code" reply.
SERVICE_ROUTES = {
    "/group/create": lambda v: {"gid": "r100", "name": v.get("name")},
    "/group/del": lambda v: {},
    "/group/show": lambda v: {"gid": v.get("gid"), "name": "group " + str(v.get("gid"))},
    "/group/update": lambda v: {"gid": v.get("gid"), "name": v.get("name"), "cat1": v.get("cat1")},
    "/groupapply/add": lambda v: {},
    "/groupuser/add": lambda v: {},
    "/groupuser/del": lambda v: {},
    "/groupuser/del_batch": lambda v: {},
    "/groupuser/list": lambda v: {"roles": [{"id": 10086, "role": 3}, {"id": "bob", "role": 1}]},
    "/graph/blacklist": lambda v: {"users": [{"uid": "mallory"}]},
    "/graph/blacklist/add": lambda v: {},
    "/graph/blacklist/delete": lambda v: {},
    "/group/chat/room/login": lambda v: {},
    "/group/chat/room/quit": lambda v: {},
    "/groupuser/get_chat_room_user_list": lambda v: [{"uid": "bob"}, {"uid": "carol"}],
    "/groupuser/check_user_in_chat": lambda v: {},
    "/groupuser/set_chat_gag": lambda v: {},
    # Chat rooms are category 3; any other list is the user's groups.
    "/group/list": lambda v: ({"rooms": [{"gid": "r100"}]} if v.get("cat1") == "3"
                              else {"groups": [{"gid": "g200", "name": "team"}]}),
    "/groupuser/set_chat_user_role": lambda v: {},
    "/getHistoryMessage": None,
}
PLAIN_ROUTES = {
    "/operation/unread/messages": lambda v: {"code": "200"},
    "/push/ios/subscribe/create": lambda v: {"code": "200", "msg": "ok"},
    "/push/ios/subscribe/show": lambda v: {"code": "200", "msg": {"user_id": v.get("user_id"), "data_type": 63}},
    "/register/auth_code": lambda v: {"code": "200", "msg": "sent to " + str(v.get("phone"))},
    "/register/by_phone": lambda v: {"code": "200", "uid": "20001"},
    "/account/reset_password/notify": lambda v: {"code": "200", "msg": "sent"},
    "/account/reset_password/update": lambda v: {"code": "200", "msg": "updated"},
}


# Fields journalled only masked.
SECRET_FIELDS = {"token", "password", "encrypted_password"}


def multipart_fields(body, content_type):
    """The text fields and the file parts (name -> bytes) of a multipart/form-data body."""
    boundary = content_type.split("boundary=", 1)[1].strip().encode()
    values, files = {}, {}
    for part in body.split(b"--" + boundary):
        head, sep, data = part.partition(b"\r\n\r\n")
        if not sep:
            continue
        disposition = head.decode("latin-1")
        name = disposition.split('name="', 1)[1].split('"', 1)[0] if 'name="' in disposition else ""
        data = data[:-2] if data.endswith(b"\r\n") else data
        if "filename=" in disposition:
            files[name] = data
        else:
            values[name] = data.decode("utf-8", "replace")
    return values, files


def mask(text):
    """Keeps a credential's scheme and length, never its value."""
    if not text:
        return text
    scheme, _, rest = text.partition(" ")
    return (scheme + " " if rest else "") + "***(%d)" % len(rest or scheme)


class Journal:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, **entry):
        if self.file:
            self.file.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self.file.flush()


class Decipher:
    """RSA PKCS#1 v1.5, block by block, with the test's private key."""

    def __init__(self, key_path):
        self.key = None
        if key_path:
            from cryptography.hazmat.primitives import serialization
            with open(key_path, "rb") as f:
                self.key = serialization.load_pem_private_key(f.read(), password=None)

    def text(self, hex_text):
        from cryptography.hazmat.primitives.asymmetric import padding
        if not self.key:
            return None
        try:
            data = bytes.fromhex(hex_text)
            size = self.key.key_size // 8
            plain = b"".join(self.key.decrypt(data[i:i + size], padding.PKCS1v15()) for i in range(0, len(data), size))
            return plain.decode("utf-8")
        except Exception:
            return None


def render_bytes(data):
    """A byte buffer as "<0011aabb ccdd>", as the client renders its token."""
    h = data.hex()
    return "<" + " ".join(h[i:i + 8] for i in range(0, len(h), 8)) + ">"


class Gateway:
    def __init__(self, args):
        self.args = args
        self.journal = Journal(args.journal)
        self.decipher = Decipher(args.key)
        # name -> (password, uid): "--user name:password[:uid]", the uid defaulting to --uid
        self.users = {}
        for u in args.user:
            name, password, *uid = u.split(":", 2)
            self.users[name] = (password, uid[0] if uid else args.uid)
        self.uid = args.uid
        self.clock_offset = 0
        self.device_uids = dict(d.split(":", 1) for d in args.device_uid)  # udid -> uid of its token
        self.access_tokens = {}   # access token -> uid
        self.gateway_tokens = {}  # gateway token -> uid
        self.folders = {}         # folder id -> list of records (serialised Meta)
        # (user, folder id) -> how many of the folder's records that user has
        # read: the place of the last key the user's client sent for it
        self.read_marks = {}
        self.groups = {}          # group in group form ("G$7$1") -> its members, in order of joining
        self.member_records = {}  # group -> its member list's records (kind 9), in order of joining
        self.rules = []           # pending one-shot behaviours
        self.connections = []
        self.refusing = set()     # roles whose new connections are closed at once
        self.stalled = False
        self.flowing = None       # set while answers flow (not stalled); made on the loop
        self.unanswered = 0       # frames read and not yet answered while answers flow
        self.servers = {}
        self.ports = {}
        self.counter = 0
        self.files = {}           # file id -> {"limit": n, "piecesize": p, "slices": {index: bytes}}
        self.holding = {}         # HTTP path -> how many more of its requests wait for "release" (None: all)
        self.held = []            # the waiting requests' events, oldest first

    # ---- frames

    @staticmethod
    def frame(packet):
        body = packet.SerializeToString()
        return bytes([2, 0]) + len(body).to_bytes(4, "big") + body

    def packet(self, sort, callback_id=None, **fields):
        p = OUTER.KWDormaPacket()
        p.sort = sort
        if callback_id is not None:
            p.callbackId = callback_id
        for k, v in fields.items():
            setattr(p, k, v)
        return p

    async def serve(self, role, reader, writer):
        if role in self.refusing:
            self.journal.write(event="refused", role=role)
            writer.close()
            return
        conn = {"role": role, "writer": writer, "uid": None}
        self.connections.append(conn)
        self.journal.write(event="connect", role=role)
        # Frames are read as they come and answered in order; "stall" holds
        # the answers back, not the reading, so a client's write always ends.
        received = asyncio.Queue()

        async def answer():
            while True:
                body = await received.get()
                try:
                    await self.flow().wait()
                    await self.dispatch(conn, body)
                finally:
                    self.unanswered -= 1
                    received.task_done()

        answering = asyncio.ensure_future(answer())
        try:
            while True:
                header = await reader.readexactly(6)
                length = int.from_bytes(header[2:6], "big")
                if header[0] != 2 or length == 0 or length > MAX_BODY:
                    self.journal.write(event="bad_header", role=role, header=header.hex())
                    break
                body = await reader.readexactly(length)
                if self.stalled:
                    self.journal.write(event="stalled_frame", role=role, size=length, **self.frame_kind(body))
                self.unanswered += 1
                await received.put(body)
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            if not self.stalled:
                await received.join()  # what came before the close is answered, as it was read
            answering.cancel()
            self.unanswered -= received.qsize()  # held answers of a closed connection are never given
            self.journal.write(event="disconnect", role=role)
            if conn in self.connections:
                self.connections.remove(conn)
            writer.close()

    def flow(self):
        """The event answers wait on: set while they flow, clear while stalled."""
        if self.flowing is None:
            self.flowing = asyncio.Event()
            self.set_stalled(self.stalled)
        return self.flowing

    def set_stalled(self, stalled):
        self.stalled = stalled
        if self.flowing is not None:
            self.flowing.clear() if stalled else self.flowing.set()

    def send(self, conn, packet):
        code = self.take_rule("code")
        if code is not None:
            packet.code = int(code["code"])
        conn["writer"].write(self.frame(packet))

    def take_rule(self, kind):
        for rule in self.rules:
            if rule["kind"] == kind:
                self.rules.remove(rule)
                return rule
        return None

    # ---- packets in

    @staticmethod
    def frame_kind(body):
        """What a held frame asks, so that a test waits for the frame it sent
        and not for one the client sent on its own (a sync's follow-up)."""
        p = OUTER.KWDormaPacket()
        try:
            p.ParseFromString(body)
        except Exception:
            return {}
        kind = {"sort": p.sort, "uri": p.uri.hex(), "callbackId": p.callbackId}
        if p.sort == 257 and p.uri in (b"\x00", b"\x21"):
            req = INNER.SyncReq()
            try:
                req.ParseFromString(p.content)
                kind["folder"] = req.folderId
                kind["key"] = req.key
                kind["clientChanges"] = len(req.clientChanges)
            except Exception:
                pass
        return kind

    async def dispatch(self, conn, body):
        p = OUTER.KWDormaPacket()
        try:
            p.ParseFromString(body)
        except Exception:
            self.journal.write(event="unparsed", size=len(body))
            return
        self.journal.write(event="packet", sort=p.sort, callbackId=p.callbackId, uri=p.uri.hex())
        if p.sort == 273:
            self.handshake(conn, p)
        elif conn["uid"] is None:
            self.journal.write(event="unauthenticated", sort=p.sort)
        elif p.sort == 1:
            rule = self.take_rule("heartbeat_text")
            self.send(conn, self.packet(1, "02", text=rule["text"] if rule else ""))
        elif p.sort == 257 and p.uri == b"\x05":
            self.unread(conn, p)
        elif p.sort == 257 and p.uri in (b"\x00", b"\x21"):
            self.sync(conn, p)
        elif p.sort == 257 and p.uri == b"\x01":
            self.file_slice(conn, p)
        elif p.sort == 257 and p.uri == b"\x09":
            self.get_file(conn, p)
        elif p.sort == 257 and p.uri == b"\x03":
            self.create_group(conn, p)
        elif p.sort == 257 and p.uri == b"\x06":
            self.manage_group(conn, p)
        elif p.sort == 769:
            self.sip(conn, p)
        elif p.sort == 772:
            self.conference(conn, p)
        elif p.sort == 274:
            self.notice_packet(conn, p)
        elif p.sort in (257, 321, 353, 388) and not p.uri:
            self.journal.write(event="service", sort=p.sort, callbackId=p.callbackId,
                               content=p.content.decode("utf-8", "replace"), attach=p.attach.hex())
            self.send(conn, self.packet(p.sort, p.callbackId, content=b"ack:" + p.content))
        elif p.sort in (17, 400):
            self.send(conn, self.packet(p.sort, p.callbackId))
        else:
            self.send(conn, self.packet(p.sort, p.callbackId))

    def handshake(self, conn, p):
        headers = {h.name.decode(): h.value.decode() for h in p.httpReq.headers}
        auth = headers.get("Authorization", "")
        self.journal.write(event="handshake", headers=sorted(headers), authorization=mask(auth),
                           provider=headers.get("X-Provider"))
        uid, reason = None, "bad headers"
        if set(headers) == HEADER_NAMES and headers["X-Provider"] == "dorma":
            uid, reason = self.check_auth(auth)
        scripted = self.take_rule("handshake_answer")
        if scripted is not None and "code" in scripted:
            # A result code on the handshake's answer: 401 refuses, 902 and 903
            # say the credential has expired, 901 asks for the handshake again.
            # None of them signs the connection in.
            self.journal.write(event="handshake_result", code=scripted["code"], would_be=uid)
            p = self.packet(273, "01")
            p.code = scripted["code"]
            conn["writer"].write(self.frame(p))
            return
        if scripted is not None:
            uid, reason = None, "refused as asked"
        if uid is None:
            code = int(scripted["handshakeCode"]) if scripted is not None else int(self.args.refuse_code)
            self.journal.write(event="handshake_result", handshakeCode=code, reason=reason)
            self.send(conn, self.packet(273, "01", content=json.dumps(
                {"handshakeCode": code, "content": reason}).encode()))
            return
        self.journal.write(event="handshake_result", uid=uid)
        conn["uid"] = uid
        token = secrets.token_hex(8)
        self.gateway_tokens[token] = uid
        reply = {"conf": {"pieceSize": "51200", "missTimeout": 25}, "systemTime": self.now(),
                 "userInfo": {"uid": uid}}
        self.send(conn, self.packet(273, "01", uid=uid, text=token, content=json.dumps(reply).encode()))

    def check_auth(self, auth):
        scheme, _, hex_text = auth.partition(" ")
        plain = self.decipher.text(hex_text)
        if plain is None:
            return None, "undecipherable"
        if scheme == "KBasic":
            parts = plain.split(":")
            known = self.users.get(parts[0]) if len(parts) == 3 else None
            if known and known[0] == parts[1] and len(parts[2]) == 32:
                self.journal.write(event="kbasic", user=parts[0], key_length=len(parts[2]))
                return known[1], ""
            return None, "bad user or password"
        if scheme == "KOAuth":
            return (self.access_tokens.get(plain), "") if plain in self.access_tokens else (None, "bad token")
        if scheme == "MAuth":
            rendering, _, key = plain.rpartition(":")
            for token, uid in self.gateway_tokens.items():
                if render_bytes(token.encode()) == rendering and len(key) == 32:
                    return uid, ""
            return None, "bad gateway token"
        return None, "unknown scheme"

    def unread(self, conn, p):
        req = INNER.GetItemUnreadReq()
        req.ParseFromString(p.content)
        self.journal.write(event="unread_query", folders=list(req.folderId))
        resp = INNER.GetItemUnreadResp()
        for folder, records in self.folders.items():
            if req.folderId and folder not in req.folderId:
                continue
            if not self.belongs(folder, conn):
                continue
            u = resp.unread.add()
            u.folderId = folder
            u.num = max(0, len(records) - self.read_marks.get((conn["uid"], folder), 0))
        self.send(conn, self.packet(257, "13", content=resp.SerializeToString()))

    @staticmethod
    def belongs(folder, conn):
        """Whether the connection's user may see the folder: one whose id begins with a user id
        ("20002-sip-stack") is that user's alone, so that the text a caller filed for a user
        who is away never comes back to the caller as a record of their own."""
        owner, dash, _ = folder.partition("-")
        return not (dash and owner.isdigit()) or owner == conn["uid"]

    @staticmethod
    def key_position(key):
        """The place in its folder a key of ours names; none for another key."""
        text = key.rstrip(".")
        return int(text[1:]) if text.startswith("p") and text[1:].isdigit() else None

    def read_from(self, conn, folder, key):
        """Where a sync request's page starts. A key of ours says how far the
        client has read, and the folder's read mark for its user moves there;
        "0" (a folder the client has not read yet) reads on from the mark, so
        that records a client was handed but never said it read come again and
        those it did never do; another key (made by the client from a message
        id) reads from the start."""
        position = self.key_position(key)
        if position is not None:
            self.read_marks[(conn["uid"], folder)] = position
            return position
        if key == "0":
            return self.read_marks.get((conn["uid"], folder), 0)
        return 0

    def sync(self, conn, p):
        req = INNER.SyncReq()
        req.ParseFromString(p.content)
        foreign = not self.belongs(req.folderId, conn)
        if foreign:
            # Another user's folder: an empty last page, and nothing of the client's is filed in it.
            records = []
        elif req.folderId.endswith(MEMBER_FOLDER):
            records = self.member_records.setdefault(req.folderId[:-len(MEMBER_FOLDER)], [])
        else:
            records = self.folders.setdefault(req.folderId, [])
        echoes = [] if foreign else [self.accept(req.folderId, records, change) for change in req.clientChanges]
        start = self.read_from(conn, req.folderId, req.key)
        page = records[start:start + PAGE_SIZE]
        end = start + len(page)
        resp = INNER.SyncResp()
        resp.folderId = req.folderId
        has_next = end < len(records)
        resp.nextKey = "p%d%s" % (end, "" if has_next else ".")
        resp.hasNext = has_next
        for r in page:
            resp.serverChanges.add().ParseFromString(r)
        resp.clientChanges.extend(echoes)
        self.journal.write(event="sync", folder=req.folderId, key=req.key, sent=len(page),
                           clientChanges=len(req.clientChanges), nextKey=resp.nextKey, foreign=foreign)
        self.send(conn, self.packet(257, "07", content=resp.SerializeToString()))

    def accept(self, folder, records, change):
        """Files a client's record under a server message id and time; answers the echo."""
        self.counter += 1
        stored = INNER.Meta()
        stored.CopyFrom(change)
        stored.index = "%s-%d" % (folder, len(records) + 1)
        stored.time = 1_700_000_000 + self.counter
        records.append(stored.SerializeToString())
        echo = INNER.Meta()
        echo.index = change.index
        echo.type = change.type
        echo.time = stored.time
        echo.content = stored.index.encode()
        self.journal.write(event="client_change", folder=folder, index=change.index, type=change.type.hex(),
                           to=getattr(change, "to"), size=len(change.content), ext=change.contentExt.hex(), spanId=change.spanId,
                           sequenceNo=change.sequenceNo, messageId=stored.index)
        return echo

    # ---- groups, conference, notices

    def scripted_group_reply(self, conn, p):
        """The next group reply's content as a test scripted it ("group_reply"); False when none is."""
        rule = self.take_rule("group_reply")
        if rule is None:
            return False
        self.journal.write(event="group_reply", callbackId=p.callbackId, size=len(rule["content"]))
        self.send(conn, self.packet(257, p.callbackId, content=rule["content"]))
        return True

    def create_group(self, conn, p):
        if self.scripted_group_reply(conn, p):
            return
        req = INNER.FolderCreateReq()
        req.ParseFromString(p.content)
        self.counter += 1
        resp = INNER.FolderCreateResp()
        group = "G$%d$1" % self.counter
        resp.folderId = "%s-grou-%s" % (conn["uid"], group)
        resp.userChatWith = req.userChatWith
        resp.anotherUser.extend(req.anotherUser)
        self.add_group(group, [req.userChatWith] + list(req.anotherUser))
        self.journal.write(event="create_group", callbackId=p.callbackId, members=list(req.anotherUser))
        self.send(conn, self.packet(257, p.callbackId, content=resp.SerializeToString()))

    def add_group(self, group, members):
        self.groups.setdefault(group, [])
        self.member_records.setdefault(group, [])
        self.join(group, members)

    def join(self, group, members):
        for member in members:
            if member in self.groups[group]:
                continue
            self.groups[group].append(member)
            record = INNER.Meta()
            record.index = member
            record.type = bytes([KIND_MEMBER])
            record.content = member.encode()
            self.member_records[group].append(record.SerializeToString())

    def manage_group(self, conn, p):
        """Group operations, one per record: every record names the same known group and a known
        operation, or the whole packet is refused; the reply carries one record per operation applied."""
        if self.scripted_group_reply(conn, p):
            return
        operations, refused = [], None
        try:
            request = INNER.MetaSet()
            request.ParseFromString(p.content)
            for meta in request.meta:
                op = INNER.GroupOperation()
                op.ParseFromString(meta.content)
                operations.append((meta, op))
        except Exception:
            refused = "unreadable"
        groups = {op.groupId for _, op in operations}
        codes = {op.type[0] if len(op.type) == 1 else -1 for _, op in operations}
        if refused is None and (not operations or any(m.type != bytes([KIND_GROUP_OPERATION]) for m, _ in operations)):
            refused = "not group operations"
        elif refused is None and (len(groups) != 1 or next(iter(groups)) not in self.groups):
            refused = "unknown group"
        elif refused is None and (len(codes) != 1 or next(iter(codes)) not in GROUP_OPERATIONS):
            refused = "unknown operation"
        self.journal.write(event="manage_group", callbackId=p.callbackId,
                           group=next(iter(groups)) if len(groups) == 1 else sorted(groups),
                           operation=next(iter(codes)) if len(codes) == 1 else sorted(codes),
                           members=[op.username for _, op in operations], refused=refused)
        if refused is not None:
            code = CODE_UNKNOWN_OPERATION if refused == "unknown operation" else CODE_UNKNOWN_GROUP
            self.send(conn, self.packet(257, p.callbackId, code=code))
            return
        group, code = next(iter(groups)), next(iter(codes))
        if code == GROUP_ADD:
            self.join(group, [op.username for _, op in operations])
        else:
            gone = {op.username for _, op in operations}
            self.groups[group] = [m for m in self.groups[group] if m not in gone]
        reply = INNER.MetaSet()
        for meta, op in operations:
            done = reply.meta.add()
            done.index = meta.index
            done.type = bytes([KIND_GROUP_OPERATION])
            done.content = op.SerializeToString()
        self.send(conn, self.packet(257, p.callbackId, content=reply.SerializeToString()))

    def conference(self, conn, p):
        command = json.loads(p.content.decode("utf-8"))
        self.journal.write(event="conference", command=command)
        rule = self.take_rule("conference_reply")
        if rule:
            reply = rule["reply"]
        elif command.get("cmd") == "1":
            reply = {"cmd": "1", "groupid": command.get("groupid"),
                     "room": {"id": "r1", "key": "k1", "starttime": "1700000000", "endtime": "1700003600",
                              "code": 200}}
        else:
            reply = {"cmd": command.get("cmd"), "room": {"code": "200"}}
        self.send(conn, self.packet(772, p.callbackId, content=json.dumps(reply).encode()))

    def notice_packet(self, conn, p):
        text = p.content.decode("utf-8", "replace")
        self.journal.write(event="notice_in", callbackId=p.callbackId, text=text)
        if p.callbackId == "25":
            reply = {"tag": 5}
        else:
            reply = {"from": conn["uid"], "type": 1, "content": text}
        self.send(conn, self.packet(274, p.callbackId, content=json.dumps(reply, ensure_ascii=False).encode()))

    # ---- files

    def file_slice(self, conn, p):
        """One uploaded slice; the reply names the slice wanted next, none once all are in."""
        data = INNER.FileData()
        data.ParseFromString(p.content)
        f = self.files.setdefault(data.fid, {"limit": 0, "piecesize": 0, "slices": {}})
        for s in data.slice:
            f["limit"] = s.limit
            if 1 <= s.index <= s.limit:
                f["slices"][s.index] = s.data
                f["piecesize"] = f["piecesize"] or len(s.data)
            self.journal.write(event="slice_in", fid=data.fid, index=s.index, limit=s.limit, size=len(s.data))
        reply = INNER.FileData()
        reply.fid = data.fid
        rule = self.take_rule("upload_want")
        wanted = rule["indexes"] if rule else [i for i in range(1, f["limit"] + 1) if i not in f["slices"]][:1]
        for i in wanted:
            reply.slice.add(index=i, limit=f["limit"])
        self.send(conn, self.packet(257, "08", content=reply.SerializeToString()))

    def get_file(self, conn, p):
        """Slices of a held file: those named, or all of them when none is named."""
        data = INNER.FileData()
        data.ParseFromString(p.content)
        f = self.files.get(data.fid, {"limit": 0, "slices": {}})
        named = [s.index for s in data.slice] or sorted(f["slices"])
        rule = next((r for r in self.rules if r["kind"] == "download_reply"
                     and r.get("when") in (None, named[0] if named else None)), None)
        oversize = {}  # slice number -> bytes sent past its end
        if rule:
            self.rules.remove(rule)
            named = [i for i in named if i not in rule.get("skip", [])] + rule.get("extra", [])
            oversize = {int(i): int(n) for i, n in rule.get("oversize", {}).items()}
        reply = INNER.FileData()
        reply.fid = data.fid
        for i in named:
            if i in f["slices"] or i == 0:
                reply.slice.add(index=i, limit=f["limit"],
                                data=f["slices"].get(i, b"\xee" * 8) + b"\xee" * oversize.get(i, 0))
        self.journal.write(event="get_file", fid=data.fid, asked=[s.index for s in data.slice],
                           sent=[s.index for s in reply.slice])
        self.send(conn, self.packet(257, "12", content=reply.SerializeToString()))

    def add_file(self, fid, size, piecesize, seed):
        """A held file of pseudo-random bytes; answers its SHA-256."""
        import hashlib
        import random
        body = random.Random(seed).randbytes(size)
        slices = {i + 1: body[o:o + piecesize] for i, o in enumerate(range(0, size, piecesize))}
        self.files[fid] = {"limit": len(slices), "piecesize": piecesize, "slices": slices}
        return hashlib.sha256(body).hexdigest()

    def file_digest(self, fid):
        import hashlib
        f = self.files.get(fid)
        if not f or any(i not in f["slices"] for i in range(1, f["limit"] + 1)):
            return None
        return hashlib.sha256(b"".join(f["slices"][i] for i in range(1, f["limit"] + 1))).hexdigest()

    # ---- control

    def sip(self, conn, p):
        """SIP text for a peer: answered to the sender, relayed to the peer's connections with the
        sender the gateway knows (not the one the text claims)."""
        try:
            packet = json.loads(p.content.decode("utf-8"))
        except ValueError:
            packet = None
        if not isinstance(packet, dict):
            self.journal.write(event="sip_refused", size=len(p.content))
            return
        to = packet.get("to")
        target = str(to.get("id")) if isinstance(to, dict) else str(to)
        packet["from"] = conn["uid"]
        try:
            text = base64.b64decode(packet.get("content", "")).decode("utf-8", "replace")
        except ValueError:
            text = None
        self.journal.write(event="sip", sender=conn["uid"], claimed=packet.get("from"), to=target,
                           isInvite=packet.get("isInvite"), isconference=packet.get("isconference"), text=text)
        self.send(conn, self.packet(769, p.callbackId))
        relayed = json.dumps(packet).encode()
        peers = [c for c in self.connections if c["uid"] == target and c is not conn]
        for c in peers:
            c["writer"].write(self.frame(self.packet(769, "", content=relayed)))
        if not peers:
            # Nobody of that user is signed in: the text waits in the user's SIP folder,
            # stamped with the sender and the gateway's time, for the next sync.
            folder = "%s-sip-stack" % target
            self.add_record({"folder": folder, "type": 19, "from": conn["uid"], "time": self.now(),
                             "content": relayed.decode()})
            self.journal.write(event="sip_filed", folder=folder, sender=conn["uid"], time=self.now())

    def now(self):
        """The gateway's clock in seconds: a fixed start moved on only by "advance_clock"."""
        return START_TIME + self.clock_offset

    def add_record(self, command):
        """One record of a chosen kind, sender and time (content as text or Base64), with a
        voice piece's span id and sequence number when given; a member-list folder's goes
        to its group's member list, where its sync reads."""
        folder = command["folder"]
        if folder.endswith(MEMBER_FOLDER):
            records = self.member_records.setdefault(folder[:-len(MEMBER_FOLDER)], [])
        else:
            records = self.folders.setdefault(folder, [])
        m = INNER.Meta()
        m.index = "%s-%d" % (folder, len(records) + 1)
        m.type = bytes([int(command.get("type", 1))])
        setattr(m, "from", command.get("from", "peer"))
        if "time" in command:
            m.time = int(command["time"])
        m.content = (base64.b64decode(command["content_b64"]) if "content_b64" in command
                     else command.get("content", "").encode())
        if "spanId" in command:
            m.spanId = command["spanId"]
        if "sequenceNo" in command:
            m.sequenceNo = int(command["sequenceNo"])
        records.append(m.SerializeToString())
        return m.index

    def add_records(self, folder, count, sender="peer"):
        records = self.folders.setdefault(folder, [])
        for _ in range(count):
            self.counter += 1
            m = INNER.Meta()
            m.index = "%s-%d" % (folder, len(records) + 1)
            m.type = b"\x01"
            setattr(m, "from", sender)
            m.content = ("record %d" % (len(records) + 1)).encode()
            records.append(m.SerializeToString())

    def control(self, command):
        """One command of /__control; answers a JSON-able result."""
        what = command.get("command")
        targets = [c for c in self.connections if c["uid"] is not None] or self.connections
        if what == "add_records":
            self.add_records(command["folder"], int(command.get("count", 1)))
        elif what == "add_record":
            return {"index": self.add_record(command)}
        elif what == "advance_clock":
            self.clock_offset += int(command["seconds"])
        elif what == "push":
            p = self.packet(int(command["sort"]), command.get("callbackId", ""))
            if "content" in command:
                p.content = command["content"].encode()
            if "content_hex" in command:
                p.content = bytes.fromhex(command["content_hex"])
            if "text" in command:
                p.text = command["text"]
            if command.get("code") is not None:
                p.code = int(command["code"])
            for c in targets:
                c["writer"].write(self.frame(p))
        elif what == "notice":
            resp = INNER.GetItemUnreadResp()
            for folder in command["folders"]:
                u = resp.unread.add()
                u.folderId = folder
                u.num = len(self.folders.get(folder, [])) or 1
            for c in targets:
                c["writer"].write(self.frame(self.packet(257, "", content=resp.SerializeToString())))
        elif what == "code":
            self.rules.append({"kind": "code", "code": int(command["code"])})
        elif what == "handshake_answer":
            # The next handshake's answer, whatever it carries: a result code
            # ("code": 401, 902, 903 or 901) or a refusal ("handshakeCode": 600 or 601).
            rule = {"kind": "handshake_answer"}
            if "code" in command:
                rule["code"] = int(command["code"])
            else:
                rule["handshakeCode"] = int(command["handshakeCode"])
            self.rules.append(rule)
        elif what == "reset":
            # As started: every connection closed, nothing scripted, held or
            # refused, every listener serving (answered once they serve).
            self.rules.clear()
            self.set_stalled(False)
            self.refusing = set()
            self.args.refuse_code = "600"
            for released in self.held:
                released.set()
            self.held.clear()
            self.holding.clear()
            for c in list(self.connections):
                c["writer"].close()
            return {"then": self.reopen(list(self.servers))}
        elif what == "bad_header":
            for c in targets:
                c["writer"].write(bytes.fromhex(command["header"]))
        elif what == "raw":
            for c in targets:
                c["writer"].write(bytes.fromhex(command["hex"]))
        elif what == "close":
            for c in list(self.connections):
                c["writer"].close()
        elif what == "stall":
            self.set_stalled(bool(command.get("on", True)))
        elif what == "refuse_code":
            self.args.refuse_code = str(command["code"])
        elif what == "heartbeat_text":
            self.rules.append({"kind": "heartbeat_text", "text": command["text"]})
        elif what == "hangup":
            # Accept, then close at once.
            self.refusing = set(command.get("roles", []))
        elif what == "refuse":
            # Stop listening: connects are refused until "accept".
            for role in command.get("roles", []):
                if role in self.servers:
                    self.servers[role].close()
        elif what == "accept":
            # Answered once the listeners serve again, so that a connect made
            # as soon as the answer is read finds them ("late": they take that
            # many seconds to come back, as a slow restart would).
            return {"then": self.reopen(command.get("roles", []), float(command.get("late", 0)))}
        elif what == "state":
            pass
        elif what == "group_reply":
            self.rules.append({"kind": "group_reply", "content": bytes.fromhex(command["content_hex"])})
        elif what == "add_group":
            self.add_group("G$%s$1" % command["group"], command.get("members", []))
            return {"members": self.groups["G$%s$1" % command["group"]]}
        elif what == "add_file":
            return {"sha256": self.add_file(command["fid"], int(command["size"]), int(command["piecesize"]),
                                            command.get("seed", 1))}
        elif what == "file_digest":
            return {"sha256": self.file_digest(command["fid"])}
        elif what == "conference_reply":
            self.rules.append({"kind": "conference_reply", "reply": command["reply"]})
        elif what == "report_reply":
            self.rules.append({"kind": "report_reply", "status": command.get("status", 200),
                               "reply": command.get("reply", {})})
        elif what == "http_reply":
            reply = command.get("reply")
            if "reply_hex" in command:
                reply = bytes.fromhex(command["reply_hex"])
            self.rules.append({"kind": "http_reply", "path": command["path"], "reply": reply,
                               "status": int(command.get("status", 200))})
        elif what == "host_list":
            self.args.host_list = command["hosts"]
        elif what == "hold":
            self.holding[command["path"]] = int(command["count"]) if "count" in command else None
        elif what == "release":
            count = int(command.get("count", len(self.held)))
            for released in self.held[:count]:
                released.set()
            del self.held[:count]
            if command.get("stop_holding"):
                self.holding.pop(command.get("path"), None)
        elif what == "held":
            return {"held": len(self.held)}
        elif what == "http_shape":
            self.rules.append({"kind": "http_shape", "path": command["path"],
                               **{k: command[k] for k in ("cut", "content_length") if k in command}})
        elif what == "upload_want":
            self.rules.append({"kind": "upload_want", "indexes": [int(i) for i in command["indexes"]]})
        elif what == "download_reply":
            self.rules.append({"kind": "download_reply", "skip": command.get("skip", []),
                               "extra": command.get("extra", []), "oversize": command.get("oversize", {}),
                               "when": command.get("when")})
        else:
            return {"error": "unknown command"}
        return {"connections": len(self.connections), "signed_in": sum(1 for c in self.connections if c["uid"]),
                "uids": [c["uid"] for c in self.connections if c["uid"]],
                # Frames read that wait for their answers while answers flow (held ones do not count).
                "busy": 0 if self.stalled else self.unanswered,
                "folders": {f: len(r) for f, r in self.folders.items()}}

    async def reopen(self, roles, late=0.0):
        if late > 0:
            await asyncio.sleep(late)
        for role in roles:
            server = self.servers.get(role)
            if server is None or server.is_serving():
                continue
            port = self.ports[role]
            self.servers[role] = await asyncio.start_server(
                lambda r, w, role=role: self.serve(role, r, w), self.args.host, port)
        return {"serving": {role: role in self.servers and self.servers[role].is_serving() for role in roles}}

    # ---- HTTP

    async def http(self, reader, writer):
        target = None
        try:
            request = await reader.readuntil(b"\r\n\r\n")
            lines = request.decode("latin-1").split("\r\n")
            method, target, _ = lines[0].split(" ", 2)
            path = urllib.parse.urlsplit(target).path
            headers = {}
            for line in lines[1:]:
                if ":" in line:
                    k, v = line.split(":", 1)
                    headers[k.strip().lower()] = v.strip()
            if path != "/__control":
                self.journal.write(event="http_open", method=method, path=path, target=target)
            body = await reader.readexactly(int(headers.get("content-length", "0") or 0))
            status, reply = self.route(method, target, headers, body)
            if isinstance(reply, dict) and "then" in reply:
                # A command whose answer waits for what it started.
                reply = await reply["then"]
            if self.take_hold(path):
                # Held until the test releases it: a request that is slow to be answered.
                released = asyncio.Event()
                self.held.append(released)
                self.journal.write(event="held", path=path, target=target)
                await released.wait()
            raw = isinstance(reply, bytes)
            data = reply if raw else json.dumps(reply, ensure_ascii=False).encode()
            kind = "application/octet-stream" if raw else "application/json"
            shape = self.take_shape(path)
            length = shape.get("content_length", len(data)) if shape else len(data)
            if shape and "cut" in shape:
                data = data[:int(shape["cut"])]
            writer.write(("HTTP/1.1 %d OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                          "Connection: close\r\n\r\n" % (status, kind, length)).encode() + data)
            await writer.drain()
            if shape and "content_length" in shape:
                # A lying length: the connection stays open, as if more were coming.
                await reader.read()
            if path != "/__control":
                self.journal.write(event="http_done", path=path, target=target, sent=len(data))
        except Exception as e:  # a broken request only ends its own connection
            self.journal.write(event="http_error", target=target, error=str(e))
        finally:
            writer.close()

    def take_hold(self, path):
        """Whether this request of the path is held; a counted hold ends with its last request."""
        if path not in self.holding:
            return False
        left = self.holding[path]
        if left is not None:
            if left <= 1:
                del self.holding[path]
            else:
                self.holding[path] = left - 1
        return True

    def take_shape(self, path):
        rule = next((r for r in self.rules if r["kind"] == "http_shape" and r["path"] == path), None)
        if rule:
            self.rules.remove(rule)
        return rule

    @staticmethod
    def echo(method, target, headers, body):
        """What the request carried, decoded once as a PHP service would read it."""
        split = urllib.parse.urlsplit(target)
        query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        form, files = {}, {}
        content_type = headers.get("content-type", "")
        if content_type.startswith("multipart/form-data"):
            form, raw_files = multipart_fields(body, content_type)
            files = {k: {"size": len(v), "sha1": __import__("hashlib").sha1(v).hexdigest()}
                     for k, v in raw_files.items()}
        elif method == "POST":
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        return {"method": method, "query": query, "raw_query": split.query, "form": form, "files": files,
                "body_size": len(body), "headers": {k: v for k, v in headers.items() if k != "authorization"},
                "authorization": mask(headers.get("authorization", ""))}

    def route(self, method, target, headers, body):
        path = urllib.parse.urlsplit(target).path
        if path == "/__control":
            # A test's own commands are not journalled: the journal is what the client did.
            return 200, self.control(json.loads(body or b"{}"))
        self.journal.write(event="http", method=method, path=path,
                           authorization=mask(headers.get("authorization", "")))
        if path == "/gwIpList":
            return 200, self.args.host_list
        if path == "/app/token" and method == "POST":
            form = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
            values = {k: v[0] for k, v in form.items()}
            self.journal.write(event="token", client_id=values.get("client_id"), udid=values.get("udid"),
                               secret=mask(values.get("client_secret", "")), grant_type=values.get("grant_type"))
            if values.get("client_secret") != self.args.client_secret:
                return 200, {"error": "invalid_client"}
            access = secrets.token_hex(8)
            uid = self.device_uids.get(values.get("udid"), self.uid)
            self.access_tokens[access] = uid
            return 200, {"result": {"access_token": access, "refresh_token": secrets.token_hex(8),
                                    "uid": int(uid) if uid.isdigit() else uid}}
        if path == "/report" and method == "POST":
            return self.report(body)
        if path == "/echo" or path in self.holding:
            return 200, self.echo(method, target, headers, body)
        if path in SERVICE_ROUTES or path in PLAIN_ROUTES:
            return self.room_call(method, path, target, body, headers.get("content-type", ""))
        return 404, {"error": "not found"}

    def report(self, body):
        """A batch of the client's log records (form field "s", JSON)."""
        form = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
        batch = json.loads(form.get("s", ["{}"])[0])
        self.journal.write(event="report", tag=batch.get("tag"), device=batch.get("device"),
                           logs=[r.get("log") for r in batch.get("data", [])],
                           members=sorted(batch["data"][0]) if batch.get("data") else [])
        rule = self.take_rule("report_reply")
        if rule:
            return int(rule.get("status", 200)), rule.get("reply", {})
        return 200, {"code": 10000, "result": {"tag": batch.get("tag")}}

    def room_call(self, method, path, target, body, content_type=""):
        """A service call: journalled with its fields (secrets masked), answered (status, reply) by the route."""
        query = urllib.parse.urlsplit(target).query
        files = {}
        if content_type.startswith("multipart/form-data"):
            values, files = multipart_fields(body, content_type)
            raw = ""
        else:
            raw = body.decode("utf-8", "replace") if method == "POST" else query
            form = urllib.parse.parse_qs(raw, keep_blank_values=True)
            values = {k: v[0] for k, v in form.items()}
        self.journal.write(event="room_call", method=method, path=path,
                           raw=raw if not (SECRET_FIELDS & set(values)) else None,
                           files={k: len(v) for k, v in files.items()},
                           fields={k: (mask(v) if k in SECRET_FIELDS else v) for k, v in values.items()})
        rule = next((r for r in self.rules if r["kind"] == "http_reply" and r["path"] == path), None)
        if rule:
            self.rules.remove(rule)
            return rule.get("status", 200), rule["reply"]
        if path == "/getHistoryMessage":
            resp = INNER.SyncResp()
            resp.folderId = "%s-room-%s" % (values.get("uId"), values.get("tId"))
            resp.nextKey = "p2."
            for i in range(2):
                m = resp.serverChanges.add()
                m.index = "%s-%d" % (resp.folderId, i + 1)
                m.type = b"\x01"
                setattr(m, "from", "bob")
                m.content = ("history %d" % (i + 1)).encode()
            return 200, resp.SerializeToString()
        if path in PLAIN_ROUTES:
            return 200, PLAIN_ROUTES[path](values)
        return 200, {"apistatus": 1, "result": SERVICE_ROUTES[path](values)}


async def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--key", help="PEM private key that deciphers the sign-in credential")
    parser.add_argument("--user", action="append", default=[],
                        help="user:password[:uid] accepted by KBasic (the uid defaults to --uid)")
    parser.add_argument("--uid", default="10086")
    parser.add_argument("--device-uid", action="append", default=[],
                        help="udid:uid: the user a token request from that device signs in as")
    parser.add_argument("--client-secret", default="secret")
    parser.add_argument("--refuse-code", default="600")
    parser.add_argument("--host-list", type=json.loads, default=[])
    parser.add_argument("--journal")
    parser.add_argument("--lifetime", type=float, default=600.0)
    args = parser.parse_args()
    gw = Gateway(args)
    ports = []
    for role in ("primary", "wifi", "fallback"):
        server = await asyncio.start_server(lambda r, w, role=role: gw.serve(role, r, w), args.host, 0)
        gw.servers[role] = server
        gw.ports[role] = server.sockets[0].getsockname()[1]
        ports.append(server.sockets[0].getsockname()[1])
    http = await asyncio.start_server(gw.http, args.host, 0)
    ports.append(http.sockets[0].getsockname()[1])
    print(" ".join(str(p) for p in ports), flush=True)
    await asyncio.sleep(args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
