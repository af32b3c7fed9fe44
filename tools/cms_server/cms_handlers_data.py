"""Data operations of the stand-in central management server: files, stored
data and the e-map server.

"cuGetFile" answers with a file (its bytes as the body): the one filed as
golden/cuGetFile.<type>.<id>.reply for the kind and id asked for (the TV walls'
layouts: kind 30, walls 7 and 8), a user's stored file of kinds 20-24, 201,
304, 305 and 307 naming its kind and "filename" (400 unless "id" is the
logged-in user's), the logged-in user's organisation file for kind 101 (the
request names no user: the connection's; "userorg USER BASE64" files a new
one, as an administrator moving the user would), else a stand-in file; "cuLoadData" with the
form "size=<n>&xml=<document>", "getEmapInfo" with the e-map server's "ip",
"addr" and "port", "VSSTCUQueryInformation" with one record of the type's
layout per device (1,880 bytes for types 0 to 4, 1,344 for 5, 256 for 7; the
first text the coding asked for, the second "group <n>"). Each can be told another body for its next answers with
"answer OPERATION BASE64" (an empty text: an empty body), so a test can hand
the client an empty, short, truncated or malformed reply. "reply OPERATION
SEQUENCE STATUS [BASE64]" sends every logged-in client a reply of that
operation and sequence, as if it answered a request the client keeps waiting.
"""

import base64
import os

from cms_core import logged_in
from cms_wire import GOLDEN_DIR, Pdu, build_reply, escape_xml, xml_body

DEFAULT_FILE = b"<?xml version=\"1.0\"?>\n<File>stand-in file</File>\n"
DEFAULT_DATA_XML = "<Config><Item>1</Item></Config>"


def setup(server):
    server.told_answers = {}     # operation -> body of its next answers
    server.user_orgs = {}        # user name -> the user's organisation file


# The kind of file that is the logged-in user's organisation.
USER_ORG_FILE = "101"


def user_org_file(server, conn):
    """The connection's user's organisation file: the one filed for the user,
    else the root department the stand-in's tree starts with."""
    filed = server.user_orgs.get(conn.user)
    if filed is not None:
        return filed
    return ('<?xml version="1.0"?>\n<UserOrg user="%s"><Org coding="001" name="root"/></UserOrg>\n'
            % escape_xml(conn.user)).encode("utf-8")


def told_or(server, operation, default):
    return server.told_answers.get(operation, default)


def filed_file(pdu):
    """The bytes filed for the request's kind and id, or None."""
    form = pdu.form()
    kind, ident = form.get("type", ""), form.get("id", "")
    if not (kind.isdigit() and ident.isdigit()):
        return None
    path = os.path.join(GOLDEN_DIR, "cuGetFile.%s.%s.reply" % (kind, ident))
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


# The stored files a user asks for by kind: the user's own id must be named.
USER_FILES = {20: "last device status", 21: "last GPS status", 22: "third streams", 23: "OSD templates",
              24: "last gas status", 201: "registered device", 304: "users", 305: "class changes",
              307: "area time ranges"}


def user_file(conn, form):
    """The stand-in file of a user's stored file (None for another kind;
    b"" when the id is not the user's)."""
    kind = form.get("type", "")
    if not kind.isdigit() or int(kind) not in USER_FILES:
        return None
    if form.get("id") != str(conn.user_id):
        return b""
    return ('<?xml version="1.0"?>\n<File type="%s" name="%s">%s</File>\n'
            % (kind, escape_xml(form.get("filename", "")), USER_FILES[int(kind)])).encode("utf-8")


@logged_in
def on_get_file(server, conn, pdu):
    if "cuGetFile" not in server.told_answers and pdu.form().get("type") == USER_ORG_FILE:
        return 200, user_org_file(server, conn)
    if "cuGetFile" not in server.told_answers:
        stored = user_file(conn, pdu.form())
        if stored == b"":
            return 400, b""
        if stored is not None:
            return 200, stored
    filed = filed_file(pdu)
    return 200, told_or(server, "cuGetFile", filed if filed is not None else DEFAULT_FILE)


@logged_in
def on_load_data(server, conn, pdu):
    default = ("size=%d&xml=%s" % (len(DEFAULT_DATA_XML), DEFAULT_DATA_XML)).encode("utf-8")
    return 200, told_or(server, "cuLoadData", default)


@logged_in
def on_emap_info(server, conn, pdu):
    default = xml_body([("ip", "127.0.0.1"), ("addr", ""), ("port", server.port)])
    return 200, told_or(server, "getEmapInfo", default)


INFORMATION_RECORD_SIZES = {0: 1880, 1: 1880, 2: 1880, 3: 1880, 4: 1880, 5: 1344, 7: 256}


def information_record(size, first, second):
    """A record: the first text at offset 0 (32 bytes), the second after it."""
    record = bytearray(size)
    record[0:len(first[:31])] = first[:31]
    second_at = 128 if size == 256 else 32
    record[second_at:second_at + len(second[:63])] = second[:63]
    return bytes(record)


@logged_in
def on_query_information(server, conn, pdu):
    form = pdu.form()
    try:
        kind = int(form.get("type", ""))
    except ValueError:
        return 400, b""
    size = INFORMATION_RECORD_SIZES.get(kind)
    if size is None:
        return 200, b""
    coding = form.get("orgCode", "").encode("utf-8")
    body = b"".join(information_record(size, coding, ("group %d" % (i + 1)).encode())
                    for i in range(server.config.devices))
    return 200, told_or(server, "VSSTCUQueryInformation", body)


def set_answer(server, words):
    """answer OPERATION [BASE64]: the body of that operation's next answers."""
    if len(words) < 2:
        return False
    server.told_answers[words[1]] = base64.b64decode(words[2]) if len(words) > 2 else b""
    return True


def set_user_org(server, words):
    """userorg USER BASE64: the organisation file that user is served from now on."""
    if len(words) != 3 or " " in words[2]:
        return False
    try:
        server.user_orgs[words[1]] = base64.b64decode(words[2], validate=True)
    except ValueError:
        return False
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
    "VSSTCUQueryInformation": on_query_information,
}

COMMANDS = {
    "answer": set_answer,
    "reply": send_reply,
    "userorg": set_user_org,
}
