"""The platform servers' wire, shared by the stand-in servers of tools/.

Cuts the platform's HTTP-like PDUs (start line, header lines, blank line,
Content-Length body; a "CFL_Asynch" header line naming the operation and
carrying session, sequence, unit and id) off a byte buffer, and builds the
requests a server pushes and the replies it answers with. No state: every
stand-in's core and handlers share it.
"""

import re

HOST = "127.0.0.1"
HEAD_END = b"\r\n\r\n"
MAX_HEAD_BYTES = 2048          # a longer head is refused (the client never sends one)
MAX_BODY_BYTES = 1 << 20       # a larger announced body closes the connection

REASONS = {
    200: "OK",
    400: "Bad Request",
    401: "Unauthorized",
    421: "Misdirected",
    423: "Locked",
    424: "Failed Dependency",
    426: "Upgrade Required",
    428: "Precondition Required",
    436: "Refused",
    443: "Authentication Required",
    500: "Internal Server Error",
    524: "Locked By Another Client",
}


class Pdu:
    """One received PDU: start line, headers (lower-case names), CFL items, body."""

    def __init__(self, start_line, headers, cfl, body):
        self.start_line = start_line
        self.headers = headers
        self.cfl = cfl
        self.body = body
        self.status = None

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


def escape_xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def xml_body(elements):
    """A reply body: the declaration and a root "body" with one element per item."""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<body>\n']
    for name, value in elements:
        parts.append("\t<%s>%s</%s>\n" % (name, escape_xml(str(value)), name))
    parts.append("</body>\n")
    return "".join(parts).encode("utf-8")


def build_request(operation, sequence, body, sender=0, unit="VMS", headers=""):
    """A request PDU that the server pushes to a client; sender is the CFL id;
    headers: more header lines ("Name: value\r\n" each) before the CFL one."""
    cfl = "operation=%s&session=0&sequence=%d&unit=%s&id=%d" % (operation, sequence, unit, sender)
    head = ("POST http://%s:0/%s HTTP/1.1\r\nContent-Length: %d\r\n%sCFL_Asynch:%s\r\n\r\n"
            % (HOST, operation, len(body), headers, cfl))
    return head.encode("latin-1") + body


def build_reply(status, request, session, user_id, body=b"", headers=""):
    """A response PDU to the request, carrying its operation and sequence;
    headers: more header lines ("Name: value\r\n" each) before the CFL one."""
    reason = REASONS.get(status, "Error")
    cfl = "operation=%s&session=%d&sequence=%s&unit=%s&id=%d" % (
        request.cfl.get("operation", "invalidOperation"), session,
        request.cfl.get("sequence", "0"), request.cfl.get("unit", "UnKnown"), user_id)
    head = "HTTP/1.1 %d %s\r\nContent-Length: %d\r\n" % (status, reason, len(body))
    if body:
        head += "Content-Type: text/xml\r\n"
    head += headers
    head += "CFL_Asynch:%s\r\n\r\n" % cfl
    return head.encode("latin-1") + body


def option_xml(command, pairs):
    """An option command's document: the command as root, one element per parameter."""
    if not pairs:
        return ('<?xml version="1.0"?>\n<%s />\n' % command).encode("utf-8")
    parts = ['<?xml version="1.0"?>\n<%s>\n' % command]
    for name, value in pairs:
        parts.append("\t<%s>%s</%s>\n" % (name, escape_xml(str(value)), name))
    parts.append("</%s>\n" % command)
    return "".join(parts).encode("utf-8")


def option_command(body):
    """The root element's name of an option document ("" when none)."""
    text = body.decode("utf-8", "replace")
    root = re.search(r"<([A-Za-z_][\w.-]*)\s*/?>", text.split("?>", 1)[-1])
    return root.group(1) if root else ""


def option_params(body):
    """The parameter elements of an option document, by name."""
    return dict(re.findall(r"<(\w+)>([^<]*)</\1>", body.decode("utf-8", "replace")))
