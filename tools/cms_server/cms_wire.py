"""The stand-in central management server's wire: constants, PDUs and replies.

Cuts the platform's HTTP-like PDUs (start line, header lines, blank line,
Content-Length body; a "CFL_Asynch" header line naming the operation and
carrying session, sequence, unit and id) off a byte buffer, and builds the
requests the server pushes and the replies it answers with. No state: the
server core and the handler modules share it.
"""

import base64
import hashlib
import os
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

