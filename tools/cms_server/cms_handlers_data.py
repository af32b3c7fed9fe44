"""Data operations of the stand-in central management server: files, stored
data and the e-map server.

"cuGetFile" answers with a file (its bytes as the body), "cuLoadData" with the
form "size=<n>&xml=<document>", "getEmapInfo" with the e-map server's "ip",
"addr" and "port". Each can be told another body for its next answers with
"answer OPERATION BASE64" (an empty text: an empty body), so a test can hand
the client an empty, short, truncated or malformed reply. "reply OPERATION
SEQUENCE STATUS [BASE64]" sends every logged-in client a reply of that
operation and sequence, as if it answered a request the client keeps waiting.
"""

import base64

from cms_core import logged_in
from cms_wire import Pdu, build_reply, xml_body

DEFAULT_FILE = b"<?xml version=\"1.0\"?>\n<File>stand-in file</File>\n"
DEFAULT_DATA_XML = "<Config><Item>1</Item></Config>"


def setup(server):
    server.told_answers = {}     # operation -> body of its next answers


def told_or(server, operation, default):
    return server.told_answers.get(operation, default)


@logged_in
def on_get_file(server, conn, pdu):
    return 200, told_or(server, "cuGetFile", DEFAULT_FILE)


@logged_in
def on_load_data(server, conn, pdu):
    default = ("size=%d&xml=%s" % (len(DEFAULT_DATA_XML), DEFAULT_DATA_XML)).encode("utf-8")
    return 200, told_or(server, "cuLoadData", default)


@logged_in
def on_emap_info(server, conn, pdu):
    default = xml_body([("ip", "127.0.0.1"), ("addr", ""), ("port", server.port)])
    return 200, told_or(server, "getEmapInfo", default)


def set_answer(server, words):
    """answer OPERATION [BASE64]: the body of that operation's next answers."""
    if len(words) < 2:
        return False
    server.told_answers[words[1]] = base64.b64decode(words[2]) if len(words) > 2 else b""
    return True


def send_reply(server, words):
    """reply OPERATION SEQUENCE STATUS [BASE64]."""
    if len(words) != 3:
        return False
    parts = words[2].split(" ")
    if len(parts) not in (2, 3) or not parts[0].isdigit() or not parts[1].isdigit():
        return False
    body = base64.b64decode(parts[2]) if len(parts) == 3 else b""
    answered = Pdu("", {}, {"operation": words[1], "sequence": parts[0], "unit": "OP_CLIENT"}, b"")
    for writer, conn in list(server.clients.items()):
        if conn.user is not None:
            writer.write(build_reply(int(parts[1]), answered, conn.session, conn.user_id, body))
    return True


OPERATIONS = {
    "cuGetFile": on_get_file,
    "cuLoadData": on_load_data,
    "getEmapInfo": on_emap_info,
}

COMMANDS = {
    "answer": set_answer,
    "reply": send_reply,
}
