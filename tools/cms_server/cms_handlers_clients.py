"""Commands between clients and talk logs at the stand-in central management
server.

"CU_CUToCU" carries an option-command document: its root names the command
and its children are the parameters, among them "from", "to" and "grade".
The sender ("from") must be the user who logged in on the connection (400
otherwise: the platform relays nobody's words under another name), the
receiver ("to") a user the platform knows (one who logs in here, or one of
OTHER_USERS; 404 otherwise) and the grade a
number (400 otherwise). Each relayed command is kept, and the answer is the
receiver's acknowledgement: the same command with "from" and "to" turned
round and "count", the number of commands that receiver has been sent.

"CU_TalkLog" carries a document whose root "TalkLog" holds the talk's
attributes ("_talktype", "_starttime", "_endtime", "_nUserId",
"_nTalkCount", "_nAudioType", "_nResult", "_message") and one "_camera"
child per camera. The user must be the one logged in, the span must not run
backwards and every camera must be a channel of a device of the tree (400
otherwise); the log is kept and answered with an empty body.
"""

import xml.etree.ElementTree as ElementTree

from cms_core import logged_in
from cms_trees import device_ids
from cms_wire import STATUS_BAD_REQUEST
from cfl_wire import option_xml

STATUS_NOT_FOUND = 404
# Users of the platform besides those who log in here, who can be sent commands.
OTHER_USERS = ("bob", "duty-desk")
TALK_NUMBERS = ("_talktype", "_nTalkCount", "_nAudioType", "_nResult")


def setup(server):
    server.client_commands = []   # relayed commands: dicts of command, from, to, grade, params
    server.talk_logs = []         # kept talk logs: the root's attributes and the cameras


def parse(body):
    try:
        return ElementTree.fromstring(body.decode("utf-8"))
    except (ElementTree.ParseError, UnicodeDecodeError):
        return None


def is_number(text):
    return text is not None and text.lstrip("-").isdigit()


@logged_in
def on_client_command(server, conn, pdu):
    root = parse(pdu.body)
    if root is None:
        return STATUS_BAD_REQUEST, b""
    params = {child.tag: child.text or "" for child in root}
    sender, receiver, grade = params.get("from"), params.get("to", ""), params.get("grade")
    if sender != conn.user or not is_number(grade):
        return STATUS_BAD_REQUEST, b""
    if receiver not in server.config.users and receiver not in OTHER_USERS:
        return STATUS_NOT_FOUND, b""
    others = {k: v for k, v in params.items() if k not in ("from", "to", "grade")}
    server.client_commands.append({"command": root.tag, "from": sender, "to": receiver, "grade": int(grade),
                                   "params": others})
    count = sum(1 for c in server.client_commands if c["to"] == receiver)
    return 200, option_xml(root.tag, [("count", count), ("from", receiver), ("to", sender)])


@logged_in
def on_talk_log(server, conn, pdu):
    root = parse(pdu.body)
    if root is None or root.tag != "TalkLog":
        return STATUS_BAD_REQUEST, b""
    attributes = dict(root.attrib)
    start, end = attributes.get("_starttime"), attributes.get("_endtime")
    cameras = [c.text or "" for c in root.findall("_camera")]
    devices = device_ids(server.config.devices)
    if attributes.get("_nUserId") != str(conn.user_id) or not start or not end or not start.isdigit() \
            or not end.isdigit() or int(start) > int(end) or not all(is_number(attributes.get(n)) for n in TALK_NUMBERS) \
            or not cameras or any(c.split("$", 1)[0] not in devices for c in cameras):
        return STATUS_BAD_REQUEST, b""
    server.talk_logs.append({"attributes": attributes, "cameras": cameras})
    return 200, b""


OPERATIONS = {
    "CU_CUToCU": on_client_command,
    "CU_TalkLog": on_talk_log,
}
