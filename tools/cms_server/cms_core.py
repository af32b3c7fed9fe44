"""The stand-in central management server's core: connections, faults, journal, control.

It reads PDUs off each client connection, finds the operation's handler and
answers, applying the faults it was told (another status, pieces, delay,
garbage, silence, a close) and journaling every request without its secrets.
The handlers live in modules of this folder named cms_handlers_*.py: each has
OPERATIONS (operation -> handler(server, conn, pdu) giving (status, body)),
may have COMMANDS (control word -> handler(server, words) giving True when
carried out) and setup(server) for the state it keeps on the server. An
operation or command claimed by two modules stops the server at start.
"""

import asyncio
import base64
import collections
import functools
import glob
import importlib
import json
import os
import re
import sys

from cms_wire import (BadPdu, DEFAULT_DEVICES, DEFAULT_EXPIRES, DEFAULT_LIFETIME,
                       DEFAULT_MEDIA_TOKEN, DEFAULT_MEDIA_URL, DEFAULT_REALM, GOLDEN_DIR, HOST,
                       SECRET_KEYS, STATUS_NOT_LOGGED_IN, STATUS_UNKNOWN_OPERATION, build_reply,
                       build_request, cut_pdu)

HANDLER_PATTERN = "cms_handlers_*.py"


def logged_in(handler):
    """Answers 401 to a connection that has not logged in yet."""
    @functools.wraps(handler)
    def wrapper(server, conn, pdu):
        if conn.user is None:
            return STATUS_NOT_LOGGED_IN, b""
        return handler(server, conn, pdu)
    return wrapper


@logged_in
def on_golden(server, conn, pdu):
    """Operations whose answer is a golden reply file."""
    with open(os.path.join(GOLDEN_DIR, pdu.operation + ".reply"), encoding="utf-8") as f:
        template = f.read()
    form = collections.defaultdict(str, pdu.form())
    return 200, template.format_map(form).encode("utf-8")


def load_handlers(server):
    """The operations and control commands of every handler module, merged."""
    folder = os.path.dirname(os.path.abspath(__file__))
    if folder not in sys.path:
        sys.path.insert(0, folder)
    operations, commands = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, HANDLER_PATTERN))):
        module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
        for table, mine in ((operations, getattr(module, "OPERATIONS", {})),
                            (commands, getattr(module, "COMMANDS", {}))):
            for name, handler in mine.items():
                if name in table:
                    raise RuntimeError("%s handled twice (again in %s)" % (name, module.__name__))
                table[name] = handler
        if hasattr(module, "setup"):
            module.setup(server)
    return operations, commands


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
    """One listening server: its clients, counters, journal and handler tables."""

    def __init__(self, config):
        self.config = config
        self.counts = {}
        self.next_user_id = 1000
        self.next_session = 1
        self.next_push = 1
        self.refusals = {}              # operation -> status of its next answer
        self.clients = {}               # writer -> Connection, while connected
        self.listener = None
        self.port = 0
        self.journal_file = open(config.journal, "a", encoding="utf-8") if config.journal else None
        self.operations, self.commands = load_handlers(self)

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
        elif command in self.commands:
            if not self.commands[command](self, words):
                return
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
        handler = self.operations.get(pdu.operation)
        if handler is None and os.path.isfile(os.path.join(GOLDEN_DIR, pdu.operation + ".reply")):
            handler = on_golden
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
