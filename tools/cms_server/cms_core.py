"""The stand-in central management server's core: its configuration, login
state and handler tables over the platform stand-ins' shared core
(cfl_standin/cfl_core.py: connections, faults, journal, control).

The handlers live in modules of this folder named cms_handlers_*.py: each has
OPERATIONS (operation -> handler(server, conn, pdu) giving (status, body)),
may have COMMANDS (control word -> handler(server, words) giving True when
carried out) and setup(server) for the state it keeps on the server. An
operation or command claimed by two modules stops the server at start.
"""

import collections
import copy
import functools
import glob
import html
import importlib
import json
import os
import re
import sys

from cms_trees import LIVE_ONLY
from cms_wire import (DEFAULT_DEVICES, DEFAULT_EXPIRES,
                      DEFAULT_MEDIA_TOKEN, DEFAULT_MEDIA_URL, DEFAULT_REALM, GOLDEN_DIR,
                      SECRET_KEYS, STATUS_CHALLENGE, STATUS_NOT_LOGGED_IN)

import cfl_core  # noqa: E402  (cfl_standin/, put on the path by cms_wire)
from cfl_json import JSON_OPERATION, unpack_json  # noqa: E402
from cfl_core import Fault  # noqa: F401  (the server's command line parses rules with it)

HANDLER_PATTERN = "cms_handlers_*.py"
# A shared RTSP address the platform pushes, and the operate code of the
# client's answer that ends it.
SHARE_OPERATION = "ShareRtspUrl"
SHARE_ENDED = "2"
TALK_LOG_OPERATION = "CU_TalkLog"


OPTION_OPERATION = "cuOption"

# The forms a secret takes in an answer, each with its value hidden: an
# element, an attribute, a JSON member and a form pair ("{k}" the key).
SECRET_FORMS = (
    (r"<{k}>[^<]*</{k}>", "<{k}>***</{k}>"),
    (r'(?<=\s){k}="[^"]*"', '{k}="***"'),
    (r'"{k}"\s*:\s*(?:"(?:[^"\\]|\\.)*"|[-+.\w]+)', '"{k}": "***"'),
    (r"(?<![^&\s]){k}=(?!\")[^&\s]*", "{k}=***"),
)


def hide_secrets(text, secret_keys):
    """The answer with the value of every secret it carries hidden, or None
    when it names a secret in any other way (then it is not written down)."""
    for key in secret_keys:
        if key not in text:
            continue
        left = text
        for pattern, hidden in SECRET_FORMS:
            pattern = pattern.format(k=re.escape(key))
            text = re.sub(pattern, lambda _, shown=hidden.format(k=key): shown, text)
            left = re.sub(pattern, "", left)
        if key in left:
            return None
    return text


def option_root(body):
    """The root element's name of an option document ("" when none)."""
    root = re.search(r"<([A-Za-z_][\w.-]*)[\s/>]", body.decode("utf-8", "replace").split("?>", 1)[-1])
    return root.group(1) if root else ""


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


class Config:
    def __init__(self):
        self.users = {}
        self.realm = DEFAULT_REALM
        self.nonce = None               # fixed nonce for reproducible tests
        self.expires = DEFAULT_EXPIRES
        self.plain = False              # answer 424 to a first login step
        self.faults = []
        self.lifetime = None            # seconds; None: cfl_core.run's rule
        self.journal = None
        self.servers = {}               # server type -> [{"Id", "TcpListenInfo", "OrgCode"}]
        self.devices = DEFAULT_DEVICES
        self.camera_type = None
        self.rights = LIVE_ONLY         # the rights of the default tree's channels
        self.control = False
        self.media_url = DEFAULT_MEDIA_URL
        self.media_token = DEFAULT_MEDIA_TOKEN
        self.playback_url = None        # the playback mount handed out (None: the live address)

    def load_script(self, path):
        with open(path, "r", encoding="utf-8") as f:
            script = json.load(f)
        self.users.update(script.get("users", {}))
        self.realm = script.get("realm", self.realm)
        self.nonce = script.get("nonce", self.nonce)
        self.expires = int(script.get("expires", self.expires))
        self.plain = bool(script.get("plain", self.plain))
        if "lifetime" in script:
            self.lifetime = float(script["lifetime"])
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


class CmsServer(cfl_core.CflServer):
    """One listening server: the shared core with the CMS's tables and state."""

    refusal_skips_handler = True
    # A forged login challenge is no refusal: the server still issues the
    # nonce its digest step is checked against.
    carried_statuses = frozenset({STATUS_CHALLENGE})

    def __init__(self, config):
        super().__init__(config.journal, config.faults, {}, secret_keys=SECRET_KEYS)
        self.config = config
        self.next_user_id = 1000
        self.next_session = 1
        self.pushed = {}        # pushed sequence (text) -> its operation
        self.operations, commands = load_handlers(self)
        self.commands.update(commands)

    def new_connection(self):
        return Connection()

    def may_receive_pushes(self, conn):
        return conn.user is not None

    async def push(self, operation, body, sender=0, headers=""):
        """Remembers which operation each pushed sequence carried, so that
        a client's answer is checked against the push it answers."""
        first = self.next_push
        await super().push(operation, body, sender, headers)
        for sequence in range(first, self.next_push):
            self.pushed[str(sequence)] = operation

    def journal(self, pdu, status, note="", answered=b""):
        """An answer to a push is journaled "reply"; one to no push of its
        operation (or a second answer to a push that ended) "unmatched reply"."""
        if note == "reply" and pdu is not None:
            sequence = pdu.cfl.get("sequence", "")
            if self.pushed.get(sequence) != pdu.operation:
                note = "unmatched reply"
            elif pdu.operation == SHARE_OPERATION and pdu.form().get("_operateCode") == SHARE_ENDED:
                del self.pushed[sequence]   # a shared address ends once
        self.answered_bytes = len(answered) if answered else 0
        self.shown_answer = None
        if answered and len(answered) <= cfl_core.JOURNAL_ANSWER_MAX:
            try:
                self.shown_answer = hide_secrets(answered.decode("utf-8"), self.secret_keys)
            except UnicodeDecodeError:
                pass
        super().journal(pdu, status, note, answered)
        self.shown_answer = None

    def write_journal(self, entry):
        """A request's line also counts the bytes it was answered with
        ("answerBytes"), so that a binary answer is compared by its size,
        and shows an answer that carries a secret with the secret's value
        hidden (the shared journal leaves such an answer out whole)."""
        if entry.get("note") != "control":
            entry["answerBytes"] = getattr(self, "answered_bytes", 0)
            if "answer" not in entry and getattr(self, "shown_answer", None) is not None:
                entry["answer"] = self.shown_answer
        super().write_journal(entry)

    def journal_fields(self, pdu):
        """A JSON request's fields are read from its unpacked text, beside its
        packing ("compress", "beforeCompress", "beforeBase64") and that text's
        length ("bytes", -1 when the packing does not hold). An option
        document's root element is its "command", a talk log's attributes its
        fields; a body that is neither a form, XML nor JSON (a query text) is
        shown whole as "body"."""
        if pdu is not None and pdu.operation == TALK_LOG_OPERATION and pdu.status is None:
            # A talk log carries its fields as the root's attributes.
            fields = super().journal_fields(pdu)
            match = re.search(r"<TalkLog\b([^>]*)>", pdu.body.decode("utf-8", "replace"))
            for name, value in re.findall(r'(\w+)="([^"]*)"', match.group(1) if match else ""):
                fields[name] = html.unescape(value)
            return fields
        if pdu is None or pdu.operation != JSON_OPERATION or pdu.status is not None:
            fields = super().journal_fields(pdu)
            if pdu is not None and pdu.status is None and pdu.operation == OPTION_OPERATION:
                fields["command"] = option_root(pdu.body)
            elif pdu is not None and pdu.body and not fields and b"=" not in pdu.body:
                text = pdu.body.decode("utf-8", "replace")
                if not text.lstrip().startswith(("<", "{")):
                    fields["body"] = text
            return fields
        text, packing = unpack_json(pdu)
        unpacked = copy.copy(pdu)
        unpacked.body = text or b""
        fields = super().journal_fields(unpacked)
        fields.update(packing)
        fields["bytes"] = len(text) if text is not None else -1
        return fields

    def find_handler(self, pdu):
        handler = self.operations.get(pdu.operation)
        if handler is None and os.path.isfile(os.path.join(GOLDEN_DIR, pdu.operation + ".reply")):
            handler = on_golden
        return handler


async def run(config, port):
    await cfl_core.run(CmsServer(config), port, config.lifetime, config.control)
