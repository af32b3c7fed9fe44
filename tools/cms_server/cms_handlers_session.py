"""Session and tree operations of the stand-in central management server.

The login exchange (443 challenge with a nonce, then 200 for a correct digest
MD5(MD5("user:realm:password") + ":" + nonce), the realm "duv" when the
challenge names none; or 424 and a plain login), the
heartbeat and the logout, the server lists, the organisation tree and the
device trees (in batches of ids, or all at once; plain or packed with zlib and
Base64 when asked), and the small platform requests (option commands, JSON
transport, time sync, the DMS of a device by its organisation).

The option command "ChnlFirstRecord" ("ChnnalID", a full channel id) is
answered with the same command carrying the channel and "BeginTime", when the
channel's recordings begin (told per channel with "firstrecord CHANNEL
SECONDS"); a channel id that is not an encoder channel of the tree served is
refused with 400. The decoder queries "QueryDecoderStatus" and
"QueryDecoderSysInfo" ("DevId" the decoder asked about) are answered with the
same command and every parameter a decoder reports (DECODER_STATUS and
DECODER_INFO, "DevId" the one asked about).
"""

import json
import re
import secrets
import time
from xml.sax.saxutils import unescape as unescape_xml
from xml.etree import ElementTree

from cms_core import logged_in
from cms_handlers_further import option_answer, option_command, option_document
from cms_trees import device_ids, device_tree_xml, laid_tree, org_tree_xml, tree_channels
from cfl_json import claimed_pack, tell_json_claim, unpack_json
from cms_wire import (DEFAULT_REALM, HOST, ROOT_CODING, SERVER_LIST_NAMES, STATUS_BAD_REQUEST,
                       STATUS_CHALLENGE, STATUS_PLAIN_WANTED, STATUS_REFUSED, escape_xml,
                       login_digest, pack, xml_body)


# The code word a client asks for the alarm re-handling time with, and the
# platform's time in minutes.
RE_DEAL_WORD = "bjyypt"
RE_DEAL_MINUTES = 45

# The option command asking for a channel's first recording, and when a
# channel records from unless told otherwise (a month before the platform's
# time of cms_handlers_playback.py).
FIRST_RECORD_COMMAND = "ChnlFirstRecord"
# The kinds of server a device's server is asked for by: DMS, PES, ADS.
DEVICE_SERVER_KINDS = ("4", "11", "16")
FIRST_RECORD = 1797206400 - 30 * 86400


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


def on_login(server, conn, pdu):
    form = pdu.form()
    user = form.get("username", "")
    auth = form.get("auth", "0").strip()
    password = server.config.users.get(user)
    if auth == "1" and not form.get("response"):
        if server.config.plain:
            return STATUS_PLAIN_WANTED, b""
        conn.nonce = server.config.nonce or secrets.token_hex(16)
        return STATUS_CHALLENGE, xml_body([("realm", server.config.realm),
                                           ("nonce", conn.nonce)])
    if auth == "1":
        # A challenge without a realm has the client answer with "duv".
        realm = server.config.realm or DEFAULT_REALM
        ok = (password is not None and conn.nonce is not None
              and form.get("realm", "") == realm
              and secrets.compare_digest(
                  form.get("response", ""),
                  login_digest(user, realm, password, conn.nonce)))
        conn.nonce = None           # a nonce answers one attempt only
    else:
        ok = (server.config.plain and password is not None
              and secrets.compare_digest(form.get("password", ""), password))
    if not ok:
        return STATUS_REFUSED, b""
    conn.user = user
    conn.user_id = server.next_user_id
    conn.session = server.next_session
    server.next_user_id += 1
    server.next_session += 1
    return 200, xml_body([
        ("sessionkey", secrets.token_hex(7)),
        ("time", int(time.time())),
        ("id", conn.user_id),
        ("expires", server.config.expires),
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


@logged_in
def on_heartbeat(server, conn, pdu):
    return 200, xml_body([("unit", 0), ("time", int(time.time())),
                          ("expires", server.config.expires)])


@logged_in
def on_logout(server, conn, pdu):
    conn.user = None
    conn.user_id = 0
    conn.session = 0
    return 200, xml_body([("useless", "")])


@logged_in
def on_server_list(server, conn, pdu):
    try:
        server_type = int(pdu.form().get("type", ""))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    if server_type not in SERVER_LIST_NAMES:
        return STATUS_BAD_REQUEST, b""
    # "{port}" in a listen address stands for this server's own port.
    servers = [dict(entry, TcpListenInfo=str(entry.get("TcpListenInfo", ""))
                    .replace("{port}", str(server.port)))
               for entry in server.config.servers.get(server_type, [])]
    return 200, server_list_xml(server_type, servers).encode("utf-8")


@logged_in
def on_org_tree(server, conn, pdu):
    form = pdu.form()
    text = laid_tree(server, "org") or org_tree_xml(form.get("code") or ROOT_CODING,
                                                    device_ids(server.config.devices))
    if form.get("compresstype") == "1":
        return 200, pack(text)
    return 200, text.encode("utf-8")


@logged_in
def on_device_tree(server, conn, pdu):
    """A batch of at most 300 ids joined with "$"; answered in plain text."""
    form = pdu.form()
    ids = [i for i in form.get("devid", "").split("$") if i]
    try:
        count = int(form.get("count", "0"))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    if count != len(ids) or count > 300:
        return STATUS_BAD_REQUEST, b""
    laid = laid_tree(server, "devices")
    if laid:
        return 200, laid.encode("utf-8")
    known = set(device_ids(server.config.devices))
    tree = device_tree_xml([i for i in ids if i in known], server.config.camera_type, server.config.rights)
    return 200, tree.encode("utf-8")


@logged_in
def on_device_tree_ex(server, conn, pdu):
    """One request for all devices (allDevices="1") or for the listed ones."""
    text = pdu.body.decode("utf-8", "replace")
    every = device_ids(server.config.devices)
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
    reply = laid_tree(server, "devices") or device_tree_xml(ids, server.config.camera_type, server.config.rights)
    if 'compressType="1"' in text:
        return 200, pack(reply)
    return 200, reply.encode("utf-8")


def first_record(server, params):
    """A channel's first recording: "BeginTime" of the channel that
    "ChnnalID" names in full ("<device>$1$0$<channel>", an encoder channel of
    the tree served), 400 for any other. A channel records from the time
    told for it ("firstrecord"), else from FIRST_RECORD."""
    channel = params.get("ChnnalID", "")
    parts = channel.split("$")
    if (len(parts) != 4 or parts[1:3] != ["1", "0"] or not parts[3].isdigit()
            or int(parts[3]) not in tree_channels(server).get(parts[0], ())):
        return STATUS_BAD_REQUEST, b""
    begin = server.first_records.get(channel, FIRST_RECORD)
    return 200, option_document(FIRST_RECORD_COMMAND, [("ChnnalID", channel), ("BeginTime", str(begin))])


# What a decoder reports of its status and of its system, in the parameter
# order of the platform's answers ("DevId" is the decoder asked about).
DECODER_STATUS = [("OutAlarmNum", "2"), ("Record", "1"), ("DeviceTime", "2026-01-01 00:00:00"), ("Statu", "ok"),
                  ("DevId", ""), ("Online", "1"), ("OutAlarmChannID1", "1"), ("OutalarmStatus1", "0")]
DECODER_INFO = [("SN", "SN-0001"), ("DevId", ""), ("DevType", "decoder"), ("Manufacturer", "daver"),
                ("Model", "D-16"), ("Firmware", "2.1"), ("ChanNum", "16"), ("OutAlarmNum", "4"), ("DiskNum", "1"),
                ("DiskCapacity", "2000"), ("DiskUsed", "500"), ("DiskRemained", "1500"), ("Encode", "h264")]


def decoder_answer(command, reported, params):
    """A decoder query's answer: the command with every reported parameter."""
    device = params.get("DevId", "")
    return 200, option_document(command, [(k, device if k == "DevId" else v) for k, v in reported])


# Option commands answered from the server's state, by command.
OPTION_HANDLERS = {
    FIRST_RECORD_COMMAND: lambda server, conn, body: first_record(server, option_params(body)),
    "QueryDecoderStatus": lambda server, conn, body: decoder_answer("QueryDecoderStatus", DECODER_STATUS,
                                                                    option_params(body)),
    "QueryDecoderSysInfo": lambda server, conn, body: decoder_answer("QueryDecoderSysInfo", DECODER_INFO,
                                                                     option_params(body)),
}


@logged_in
def on_option(server, conn, pdu):
    """A command another handler module serves (server.option_commands:
    name -> handler(server, conn, body) giving (status, body)) or one of
    OPTION_HANDLERS is answered from the state; the alarm-type lists with
    their list; other commands with an empty body."""
    command = option_command(pdu.body)
    served = getattr(server, "option_commands", {}).get(command) or OPTION_HANDLERS.get(command)
    if served is not None:
        return served(server, conn, pdu.body)
    answer = option_answer(command)
    return 200, answer if answer is not None else b""


def option_params(body):
    """The parameter elements of an option document, unescaped."""
    return {name: unescape_xml(value) for name, value in
            re.findall(r"<(\w+)>([^<]*)</\1>", body.decode("utf-8", "replace"))}


def tell_first_record(server, words):
    """firstrecord CHANNEL SECONDS: the channel's recordings begin then."""
    if len(words) != 3 or not words[2].isdigit():
        return False
    server.first_records[words[1]] = int(words[2])
    return True


def setup(server):
    server.first_records = {}       # full channel id -> its first recording's begin time


@logged_in
def on_json(server, conn, pdu):
    """Answers a JSON document with its method, id and params echoed; long
    documents arrive and leave packed."""
    text, _ = unpack_json(pdu)
    try:
        document = json.loads(text.decode("utf-8")) if text is not None else None
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    if not isinstance(document, dict):
        return STATUS_BAD_REQUEST, b""
    method = getattr(server, "json_methods", {}).get(document.get("method", ""))
    if method is not None:      # a method another handler module answers
        return (200, *claimed_pack(server, json.dumps(method(server, conn, document)).encode("utf-8")))
    answer = {"method": document.get("method", ""), "id": document.get("id"),
              "result": document.get("params")}
    if answer["method"] == "cu.talk.broadcast.start":
        answer["params"] = {"TalkDevList": server.broadcast_targets}
    return (200, *claimed_pack(server, json.dumps(answer).encode("utf-8")))


def department_codings(org_text, device):
    """The codings of the departments that hold the device in the
    organisation tree, the innermost first ([] when the tree does not list
    it or cannot be read)."""
    try:
        root = ElementTree.fromstring(org_text.encode("utf-8"))
    except ElementTree.ParseError:
        return []

    def search(element, codings):
        if element.tag == "Department":
            codings = [element.get("coding", "")] + codings
        for child in element:
            if child.tag == "Device" and child.get("id") == device:
                return codings
            found = search(child, codings)
            if found is not None:
                return found
        return None

    return search(root, []) or []


@logged_in
def on_device_dms(server, conn, pdu):
    """The server of the kind asked for ("reserved": 4 DMS, 11 PES, 16 ADS)
    serving a device, as the platform keeps it by organisation: the listed
    server of that kind whose "OrgCode" is the coding of the device's
    department in the organisation tree, or of the nearest department
    enclosing it; the first server of that kind's list when none names one
    of them. Another kind, or a kind none is listed of, is refused."""
    form = pdu.form()
    kind = form.get("reserved", "")
    servers = server.config.servers.get(int(kind), []) if kind in DEVICE_SERVER_KINDS else []
    device = form.get("devid")
    if not device or not servers:
        return STATUS_BAD_REQUEST, b""
    org = laid_tree(server, "org") or org_tree_xml(ROOT_CODING, device_ids(server.config.devices))
    by_org = {str(s["OrgCode"]): s for s in servers if "OrgCode" in s}
    serving = next((by_org[c] for c in department_codings(org, device) if c in by_org), servers[0])
    return 200, xml_body([("dmsId", serving.get("Id", "")),
                          ("dmsAddr", serving.get("TcpListenInfo", ""))])


@logged_in
def on_sync_time(server, conn, pdu):
    """A client's time synchronisation: each step answered with the next."""
    try:
        step = int(pdu.form().get("step", ""))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    return 200, xml_body([("step", step + 1)])


@logged_in
def on_general_message(server, conn, pdu):
    """The platform answers with its carrier's four reply fields as XML: for
    sub-type 0 with the re-handling code word, the alarm re-handling time in
    minutes in "_strMsg1"; for another sub-type-0 message, its two numbers and
    texts as the platform recorded them; for the other sub-types, empty."""
    form = pdu.form()
    keys = ("_iParam1", "_iParam2", "_strMsg1", "_strMsg2")
    if form.get("_subType", "0") == "0":
        if form.get("_strMsg1") == RE_DEAL_WORD:
            return 200, xml_body([("_iParam1", 0), ("_iParam2", 0), ("_strMsg1", RE_DEAL_MINUTES), ("_strMsg2", "")])
        return 200, xml_body([(key, form.get(key, "")) for key in keys])
    return 200, xml_body([("_iParam1", 0), ("_iParam2", 0), ("_strMsg1", ""), ("_strMsg2", "")])


OPERATIONS = {
    "syncTime": on_sync_time,
    "CU_GeneralMessage": on_general_message,
    "cuGetDevDms": on_device_dms,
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

COMMANDS = {"jsonclaim": tell_json_claim, "firstrecord": tell_first_record}
