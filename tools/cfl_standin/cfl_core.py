"""The core that every platform stand-in server shares: connections, faults,
journal and control.

It reads PDUs off each client connection, finds the operation's handler and
answers, applying the faults it was told (another status, pieces, delay,
garbage, silence, a close) and journaling every request without its secrets
(with the text it was answered, when short).
A server subclasses CflServer and gives it its handler tables: OPERATIONS
(operation -> handler(server, conn, pdu) giving (status, body), or (status,
body, extra header lines)) and COMMANDS
(control word -> handler(server, words) giving True when carried out).

Control commands every server knows, one a line on standard input: "push
OPERATION FORM", "pushb64 OPERATION BASE64", "pushfrom ID OPERATION BASE64",
"pushjson TEXT" (the JSON text on the general JSON channel, packed when long),
"drop" (close every client), "down" (also stop listening), "up", "refuse
OPERATION STATUS [FORM]" (the next request of that operation gets the status,
with the form's pairs as the reply's XML elements), "release" (the answers
held by the fault action "hold" go out now, to the clients still
connected: an answer that comes after the caller stopped waiting), "forge OPERATION STATUS
BASE64 [AS]" (the same with exactly those body bytes, under the operation AS
when given: a peer answering what no reader of the operation takes), "fault
RULE" (a fault
rule as on the command line, from now on), "unfault" (the rules told with
"fault" are forgotten: those of the command line stay), "clients" (journals the number
of connected clients as the field "clients" of its control line) and
"logins" (journals, beside "clients", the number of those whose session is
up as the field "logins": logged in, or confirmed, as each server takes its
clients; a client that connected and has not, or has logged out, is not
counted).
"""

import asyncio
import base64
import copy
import json
import re
import sys

from cfl_json import JSON_OPERATION, pack_json
from cfl_wire import BadPdu, HOST, build_reply, build_request, cut_pdu, xml_body

# A text answer at most this long is journaled with its request ("answer"),
# so a test compares what the client made of it with what it was sent.
JOURNAL_ANSWER_MAX = 4096

# How long a server without a control pipe serves before it ends itself
# unless told otherwise: a guard for a test run that is killed. A controlled
# server needs none: it ends with its control pipe (see run).
DEFAULT_LIFETIME = 300.0

# The first user id the central stand-in hands out; the platform's servers
# share its users.
FIRST_PLATFORM_USER = 1000


def platform_users(text):
    """The user ids a server knows: those of "ID[,ID...]", or with None
    (no ids told) every id the central stand-in hands out."""
    if not text:
        return None
    return {int(i) for i in text.split(",") if i.strip().isdigit()}


def is_platform_user(users, header_id):
    """Whether a CFL header's user id ("id") names a user the server knows."""
    if not header_id.isdigit():
        return False
    return int(header_id) >= FIRST_PLATFORM_USER if users is None else int(header_id) in users


class Fault:
    """A told deviation: for the nth (or every) request of an operation."""

    # "hold": the answer is made and kept until the control command "release".
    ACTIONS = ("status", "split", "delay", "garbage", "silent", "close", "hold")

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


# The devices a device-aware server serves unless told others: those of the
# central stand-in's tree, each with channel 1.
DEFAULT_DEVICES = "1000001:1 1000002:1 1000003:1"


def parse_devices(text):
    """Device id -> channel numbers of "ID:CH[/CH]..." entries, or None when
    one does not read."""
    devices = {}
    for entry in text.split():
        device, _, channels = entry.partition(":")
        numbers = [c for c in channels.split("/") if c]
        if not device or not all(c.isdigit() for c in numbers):
            return None
        devices[device] = {int(c) for c in numbers}
    return devices


def outside_tree(server, device, channel=None):
    """True when the device, or its channel number, is not among the
    server's devices (`server.devices`: device id -> channel numbers)."""
    channels = server.devices.get(device)
    if channels is None:
        return True
    if channel is None:
        return False
    return not str(channel).isdigit() or int(channel) not in channels


def tell_devices(server, words):
    """The control command "devices ID:CH[/CH]...": the devices the server
    serves and their channels, in place of those it was started with."""
    devices = parse_devices(" ".join(words[1:]))
    if devices is None:
        return False
    server.devices = devices
    return True


def form_pairs(text):
    """The pairs of a "k=v&k=v" text, in order."""
    pairs = []
    for piece in text.split("&") if text else []:
        key, _, value = piece.partition("=")
        if key:
            pairs.append((key, value))
    return pairs


class CflServer:
    """One listening server: its clients, counters, journal and handler tables.

    Subclasses set operations, commands and secret_keys, and may override
    new_connection, find_handler and journal_fields."""

    push_unit = "VMS"
    # Whether a told refusal (a "status" fault, "refuse", "forge") keeps the
    # request's handler from running, as a server that refuses a request
    # carries nothing of it out (a refused login logs nobody in).
    refusal_skips_handler = False
    # Told statuses that are no refusal: the handler still runs behind them.
    carried_statuses = frozenset()

    def __init__(self, journal_path, faults, operations, commands=None, secret_keys=()):
        self.faults = list(faults)
        self.start_faults = list(faults)   # those of the command line, which "unfault" keeps
        self.operations = operations
        self.commands = dict(commands or {})
        self.secret_keys = set(secret_keys)
        self.counts = {}
        self.next_push = 1
        self.refusals = {}              # operation -> (status, body) of its next answer (refuse, forge)
        self.clients = {}               # writer -> connection, while connected
        self.held = []                  # (writer, conn, pdu, status, reply) of the answers held
        self.listener = None
        self.port = 0
        self.journal_file = open(journal_path, "a", encoding="utf-8") if journal_path else None

    # -- hooks -----------------------------------------------------------------

    def new_connection(self):
        raise NotImplementedError

    def find_handler(self, pdu):
        return self.operations.get(pdu.operation)

    def may_receive_pushes(self, conn):
        return True

    def session_up(self, conn):
        """Whether the connection's session is up: the server knows its
        client (the pushes it sends go to such clients only)."""
        return self.may_receive_pushes(conn)

    def reply_session(self, conn):
        return getattr(conn, "session", 0)

    def reply_user(self, conn):
        return getattr(conn, "user_id", 0)

    # -- journal -------------------------------------------------------------

    def journal_fields(self, pdu):
        """The fields a journal line shows of a request's body."""
        fields = {}
        if pdu is None or not pdu.body:
            return fields
        text = pdu.body.decode("utf-8", "replace").lstrip()
        if text.startswith("<"):
            # XML bodies (option commands, the client's answers): their elements.
            for name, value in re.findall(r"<(\w+)>([^<]*)</\1>", text):
                fields[name] = value
        elif text.startswith("{"):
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
        elif pdu.headers.get("content-type") != "text/xml":
            fields = pdu.form()
        return fields

    def journal(self, pdu, status, note="", answered=b""):
        """A request, the status it got and (when short text) the body answered."""
        if self.journal_file is None:
            return
        fields = self.journal_fields(pdu)
        for key in list(fields):
            if key in self.secret_keys and fields[key]:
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
        if answered and len(answered) <= JOURNAL_ANSWER_MAX:
            try:
                text = answered.decode("utf-8")
            except UnicodeDecodeError:
                text = None
            # An answer that names a secret key is never written down.
            if text is not None and not any(key in text for key in self.secret_keys):
                entry["answer"] = text
        self.write_journal(entry)

    def write_journal(self, entry):
        self.journal_file.write(json.dumps(entry, sort_keys=True) + "\n")
        self.journal_file.flush()

    def journal_control(self, command, fields=None):
        if self.journal_file is None:
            return
        self.write_journal({"operation": "", "sequence": "", "status": 0, "fields": fields or {},
                            "note": "control", "command": command})

    # -- control (the platform acting on its own) -----------------------------

    async def push(self, operation, body, sender=0, headers=""):
        for writer, conn in list(self.clients.items()):
            if not self.may_receive_pushes(conn):
                continue
            writer.write(build_request(operation, self.next_push, body, sender, self.push_unit, headers))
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
        elif command == "pushjson" and len(words) >= 2:
            body, headers = pack_json(" ".join(words[1:]).encode("utf-8"))
            await self.push(JSON_OPERATION, body, headers=headers)
        elif command == "pushb64" and len(words) == 3:
            await self.push(words[1], base64.b64decode(words[2]))
        elif command == "pushfrom" and len(words) == 3 and len(words[2].split(" ")) == 2:
            operation, data = words[2].split(" ")
            await self.push(operation, base64.b64decode(data), int(words[1]))
        elif command == "drop":
            self.drop_clients()
        elif command == "refuse" and len(words) == 3:
            status, _, form = words[2].partition(" ")
            body = xml_body(form_pairs(form)) if form else b""
            self.refusals[words[1]] = (int(status), body)
        elif command == "forge" and len(words) == 3:
            status, data, answered_as = (words[2].split(" ") + ["", ""])[:3]
            try:
                body = base64.b64decode(data, validate=True)
            except ValueError:
                return
            if not status.isdigit():
                return
            self.refusals[words[1]] = (int(status), body, answered_as or None)
        elif command == "release":
            await self.release()
        elif command == "fault" and len(words) >= 2:
            self.faults.append(Fault.parse(" ".join(words[1:])))
        elif command == "unfault":
            self.faults = list(self.start_faults)
        elif command == "clients":
            self.journal_control(command, {"clients": len(self.clients)})
            return
        elif command == "logins":
            up = sum(1 for conn in self.clients.values() if self.session_up(conn))
            self.journal_control(command, {"clients": len(self.clients), "logins": up})
            return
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
        return [f for f in self.faults if f.matches(operation, occurrence)]

    async def serve(self, reader, writer):
        conn = self.new_connection()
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
        handler = self.find_handler(pdu)
        forged = int(told["status"]) if "status" in told else None
        if pdu.operation in self.refusals:
            forged = self.refusals[pdu.operation][0]
        if self.refusal_skips_handler and forged is not None and forged not in self.carried_statuses:
            handler = lambda server, conn, pdu: (400, b"")  # noqa: E731 (replaced by the refusal below)
        # A handler answers (status, body), or (status, body, header lines).
        headers = ""
        if handler is None:
            status, body = 400, b""
        else:
            status, body, *more = handler(self, conn, pdu)
            headers = more[0] if more else ""
        if "status" in told:
            status, body, headers = int(told["status"]), b"", ""
        answered = pdu
        if pdu.operation in self.refusals:
            status, body, *answered_as = self.refusals.pop(pdu.operation)
            headers = ""
            if answered_as and answered_as[0]:
                answered = copy.copy(pdu)
                answered.cfl = dict(pdu.cfl, operation=answered_as[0])
        if "close" in told:
            self.journal(pdu, 0, "closed")
            return False
        self.took(conn, pdu, status)
        if "silent" in told:
            self.journal(pdu, 0, "silent")
            return True
        reply = build_reply(status, answered, self.reply_session(conn), self.reply_user(conn), body, headers)
        if "hold" in told:
            self.journal(pdu, status, "held", body)
            self.held.append((writer, conn, pdu, status, reply))
            return True
        if "garbage" in told:
            reply = (told["garbage"] or "\x00\x01garbage\r\n\r\n").encode("latin-1")
        self.journal(pdu, status, "garbage" if "garbage" in told else "", body)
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
        if "garbage" not in told:
            self.replied(conn, pdu, status)
        return True

    async def release(self):
        """The held answers go out, to the clients still connected."""
        held, self.held = self.held, []
        for writer, conn, pdu, status, reply in held:
            if writer not in self.clients:
                continue
            writer.write(reply)
            try:
                await writer.drain()
            except ConnectionError:
                continue
            self.replied(conn, pdu, status)

    def took(self, conn, pdu, status):
        """The server carried the request out with that status, whether its
        answer goes out now, later ("hold") or never ("silent"); a connection
        closed before the answer took nothing."""

    def replied(self, conn, pdu, status):
        """A reply the client can read went out with that status: a server
        whose request changes what it does next acts here, on what it told
        the client, not before (a refused request changes nothing)."""


async def run(server, port, lifetime, control):
    """Listens on loopback, prints the bound port first and serves. A server
    with a control pipe serves until the pipe closes (its test let it go, or
    died), however long a test runs, or for lifetime seconds when one is
    given; one without serves for lifetime seconds (DEFAULT_LIFETIME when
    None)."""
    server.listener = await asyncio.start_server(server.serve, HOST, port)
    server.port = server.listener.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % server.port)
    sys.stdout.flush()
    if control:
        # The loop keeps only a weak reference to a task: without one of its
        # own the control reader can be collected while it waits.
        server.control_task = asyncio.ensure_future(server.read_control())
        ends = [server.control_task]
        if lifetime is not None:
            ends.append(asyncio.ensure_future(asyncio.sleep(lifetime)))
        await asyncio.wait(ends, return_when=asyncio.FIRST_COMPLETED)
    else:
        await asyncio.sleep(DEFAULT_LIFETIME if lifetime is None else lifetime)
    if server.listener is not None:
        server.listener.close()
    server.drop_clients()


def add_server_arguments(parser):
    """The options every platform stand-in takes: where to listen, the
    journal, fault rules, its lifetime and the control pipe."""
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--journal", help="file that gets one line per request")
    parser.add_argument("--fault", action="append", default=[],
                        help="operation[#n]:action[=arg]; actions: " + ", ".join(Fault.ACTIONS))
    parser.add_argument("--lifetime", type=float,
                        help="seconds before the server stops by itself (without --control: %d unless given; "
                             "with it: until standard input closes unless given)" % DEFAULT_LIFETIME)
    parser.add_argument("--control", action="store_true", help="read control commands from standard input")


def add_devices_argument(parser, served):
    """--devices: the devices the server serves (`served`, as its help says
    it) and their channels; DEFAULT_DEVICES unless given."""
    parser.add_argument("--devices", default=DEFAULT_DEVICES,
                        help='the devices %s and their channels: "ID:CH[/CH] ..."' % served)


def devices_argument(parser, args):
    """The devices --devices names; a text that does not read ends the
    program with the parser's error."""
    devices = parse_devices(args.devices)
    if devices is None:
        parser.error("--devices: ID:CH[/CH] entries")
    return devices


def faults_argument(args):
    """The fault rules --fault gave."""
    return [Fault.parse(rule) for rule in args.fault]


def serve_main(server, args):
    """Serves on the arguments' port for their lifetime (reading control
    commands when asked); the program's exit status."""
    try:
        asyncio.run(run(server, args.port, args.lifetime, args.control))
    except KeyboardInterrupt:
        pass
    return 0
