#!/usr/bin/env python3
"""Stand-in power-environment server (PES) for tests and the demo.

Speaks the platform's CFL text protocol over TCP on 127.0.0.1 (framing and the
shared core in tools/cfl_standin/). A client logs in as the platform kit's
PES client does, with the device servers' confirmation "cuConnectToDMS" (form
"clientid", "extend", "clientname", "token", all four there; "clientid" the
user id of its CFL header, a user of the platform: --users, or any id the
central stand-in hands out; "extend" and "token" numbers): the answer
carries a fresh "session", in its body and its CFL header. The alarm
servers' "Login" is no request of this server: refused with 400 like any
other it does not know; before a login every operation is answered 401.

Then it serves the heartbeat and the power-environment requests, each
refused with 400 unless every field is as the platform takes it:
- "cuSetAlarmHost" and "cuDoorProgram": large messages ("paramsLen",
  "paramsData" holding the Params document, "size" 0 and an empty "data")
  whose SetAlarmHost / DoorProgram element carries "UserId" (0: the platform
  knows the client by the header), "DeviceId", "Type", "StartTime" and
  "EndTime" (unsigned 32-bit numbers), in that order. An alarm host's
  setting names a host of the server's devices or one of its channels as
  "<device>$<channel>", and its period does not end before it starts; a
  door's program names a channel "<device>$<channel>". Each is kept per
  target and answered with the empty XML reply.
- "cuEnvQuery": the form "userId" 0, "id" a device served, "devtype" and
  "subType" 103 and 3 (an alarm host's abilities), 103 and 1 (its defence
  zones) or 101 and 5 (a door's information), "startTime" 0, "endtime" 0,
  in that order; answered with a large message whose Params hold "EnvList",
  one "EnvInfo" ("DataType", "DataLen", "Data") per entry the server holds
  for that device and question (none until told).
- "cuSetElectricNet": a large message whose SetElectricNet element carries
  "UserId" (the user the client logged in as), "DeviceId" (a device
  served), "Type" (the command), "StartTime", "EndTime" and "ChnlId" (all
  0), in that order; kept per device, answered with the empty XML reply.
- "mcdDevControl": the URL form "id" (a device served), "_ctrID" (at most 63
  characters), "label" and "op" (numbers) and an empty "param", in that
  order; kept per device, answered with the form "desc" and "res" 0.
- "cuGetSCSChnStatus": the form "deviceId" (a device served, at most 63
  characters), "chnId" (not empty, at most 127) and "label" (a number), in
  that order, the last without "&"; answered with the form "res", "chnId"
  (the one asked about), "devType", "time", "var" and "des", in that order,
  holding what the server was told of that channel ("scs"), or res -1,
  devType 0, no time, var -1 and no description for a channel it was told
  nothing of.
The form and large-message requests come as "application/octet-stream".

The journal shows a large message's element values as the fields of its
element besides the form's pairs.

Control commands on standard input (with --control) are those of the shared
core, and:
- "devices ID:CH[/CH]..." (the devices this server serves and their
  channels, in place of those it was started with: --devices, the central
  stand-in's tree by default);
- "env ID DEVTYPE/SUBTYPE [TYPE:DATA[:DATALEN]]..." (the entries answered to
  that question about that device, in order; DATALEN defaults to the
  length of DATA, a told one is sent as it stands);
- "scs CHNID FORM" (the status of that channel from now on: the form's
  "res", "devType", "time", "var" and "des", each defaulting as for a
  channel told nothing);
- "envreport FORM" and "devdata BASE64": a "cuEnvReport" with that form
  ("id", "devtype", "subType", "dataType", "length", "time", "message") and
  an "mcdReportDevData" with that device-data document, pushed as the
  platform pushes them ("application/octet-stream").
The platform's device states reach logged-in clients with the shared core's
pushes: "push cuDeviceStatus status=S&id=ID" and "pushb64 AllDeviceStatus
BASE64" (a body of "flag" elements "ID=true|false").

Usage: pes_server.py [--port 0] [--journal FILE] [--fault RULE]... [--control]
                     [--lifetime SECONDS] [--users ID[,ID...]] [--devices "ID:CH[/CH]..."]
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import base64
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

import cfl_core  # noqa: E402
from cfl_core import CflServer, is_platform_user, outside_tree, platform_users, tell_devices  # noqa: E402
from cfl_login import STATUS_NOT_LOGGED_IN, UserConnection, logged_in, on_plain  # noqa: E402
from cfl_wire import escape_xml, xml_body  # noqa: E402

STATUS_BAD_REQUEST = 400
SECRET_KEYS = {"password", "token"}
OCTET_STREAM = "application/octet-stream"
PERIOD_ELEMENTS = ("UserId", "DeviceId", "Type", "StartTime", "EndTime")
# Each large message's element and its items, in the order the platform takes them.
LARGE_ELEMENTS = {
    "cuSetAlarmHost": ("SetAlarmHost", PERIOD_ELEMENTS),
    "cuDoorProgram": ("DoorProgram", PERIOD_ELEMENTS),
    "cuSetElectricNet": ("SetElectricNet", PERIOD_ELEMENTS + ("ChnlId",)),
}
ENV_QUERY_KEYS = ("userId", "id", "devtype", "subType", "startTime", "endtime")
# The questions an environment query may ask: (devtype, subType).
ENV_QUESTIONS = {("103", "3"), ("103", "1"), ("101", "5")}
CONTROL_KEYS = ("id", "_ctrID", "label", "op", "param")
CONTROLLED_ITEM_MAX = 63
SCS_QUERY_KEYS = ("deviceId", "chnId", "label")
DEVICE_ID_MAX = 63
CHANNEL_ID_MAX = 127
# A channel's status in the reply's order, as a channel told nothing has it.
SCS_STATUS_UNKNOWN = (("res", "-1"), ("devType", "0"), ("time", ""), ("var", "-1"), ("des", ""))
U32_MAX = 0xFFFFFFFF


CONNECT_FIELDS = ("clientid", "extend", "clientname", "token")


def on_connect(server, conn, pdu):
    """The PES client's login: the device servers' confirmation, the client
    named by its header's user id."""
    form = pdu.form()
    user = pdu.cfl.get("id", "")
    if any(key not in form for key in CONNECT_FIELDS):
        return STATUS_BAD_REQUEST, b""
    if not form["extend"].isdigit() or not form["token"].isdigit():
        return STATUS_BAD_REQUEST, b""
    if not is_platform_user(server.users, user) or form["clientid"] != user:
        return STATUS_NOT_LOGGED_IN, b""
    conn.user_id = int(user)
    conn.logged_in = True
    conn.session = server.next_session
    server.next_session += 1
    return 200, xml_body([("session", conn.session)])


def pairs_of(body):
    """The "k=v" pieces of a form body in order, or None when one has no "="."""
    text = body.decode("utf-8", "replace")
    pieces = text.split("&") if text else []
    if any("=" not in piece for piece in pieces):
        return None
    return [tuple(piece.split("=", 1)) for piece in pieces]


def form_of(pdu, keys):
    """The pairs of an "application/octet-stream" form request, by key, when
    it holds exactly those keys in that order; None otherwise."""
    pairs = pairs_of(pdu.body) if octet_stream(pdu) else None
    if pairs is None or tuple(key for key, _ in pairs) != keys:
        return None
    return dict(pairs)


def element_of(body, element, items):
    """The items of a large message's Params element, by name, when the
    element holds exactly those items in that order; None otherwise."""
    head, sep, rest = body.partition(b"&paramsData=")
    if not sep or not head.startswith(b"paramsLen=") or not head[len(b"paramsLen="):].isdigit():
        return None
    length = int(head[len(b"paramsLen="):])
    document, tail = rest[:length], rest[length:]
    if tail != b"&size=0&data=":
        return None
    try:
        root = ElementTree.fromstring(document)
    except ElementTree.ParseError:
        return None
    found = root.find(element) if root.tag == "Params" else None
    if found is None or tuple(child.tag for child in found) != items:
        return None
    return {child.tag: child.text or "" for child in found}


def large_fields(pdu):
    """The element values of a large-message request, or None."""
    element, items = LARGE_ELEMENTS[pdu.operation]
    return element_of(pdu.body, element, items)


def is_u32(text):
    return text.isdigit() and int(text) <= U32_MAX


def is_int(text):
    digits = text[1:] if text.startswith("-") else text
    return digits.isdigit()


def octet_stream(pdu):
    return pdu.headers.get("content-type") == OCTET_STREAM


def served_target(server, target):
    """Whether the id names a device served, or a channel of one as "<device>$<channel>"."""
    device, sep, channel = target.partition("$")
    return not outside_tree(server, device, channel if sep else None)


def period_of(pdu, server):
    """The validated values of a setting or program with a period: None
    unless "UserId" is 0 and the numbers are unsigned 32-bit ones."""
    fields = large_fields(pdu) if octet_stream(pdu) else None
    if fields is None or fields["UserId"] != "0":
        return None
    if not all(is_u32(fields[n]) for n in ("Type", "StartTime", "EndTime")):
        return None
    return fields


@logged_in
def on_set_alarm_host(server, conn, pdu):
    setting = period_of(pdu, server)
    if (setting is None or not served_target(server, setting["DeviceId"])
            or int(setting["EndTime"]) < int(setting["StartTime"])):
        return STATUS_BAD_REQUEST, b""
    server.hosts[setting["DeviceId"]] = (int(setting["Type"]), int(setting["StartTime"]), int(setting["EndTime"]))
    return 200, xml_body([("useless", "")])


@logged_in
def on_door_program(server, conn, pdu):
    program = period_of(pdu, server)
    if program is None or "$" not in program["DeviceId"] or not served_target(server, program["DeviceId"]):
        return STATUS_BAD_REQUEST, b""
    server.doors[program["DeviceId"]] = (int(program["Type"]), int(program["StartTime"]), int(program["EndTime"]))
    return 200, xml_body([("useless", "")])


def env_list_body(entries):
    """A cuEnvQuery reply's large body: the Params document with one EnvInfo per entry."""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<Params>\n\t<EnvList>\n']
    for data_type, data, data_len in entries:
        parts.append("\t\t<EnvInfo>\n\t\t\t<DataType>%s</DataType>\n\t\t\t<DataLen>%s</DataLen>\n"
                     "\t\t\t<Data>%s</Data>\n\t\t</EnvInfo>\n" % (data_type, data_len, escape_xml(data)))
    parts.append("\t</EnvList>\n</Params>\n")
    document = "".join(parts).encode("utf-8")
    return b"paramsLen=%d&paramsData=%s&size=0&data=" % (len(document), document)


@logged_in
def on_env_query(server, conn, pdu):
    form = form_of(pdu, ENV_QUERY_KEYS)
    if form is None:
        return STATUS_BAD_REQUEST, b""
    question = (form["devtype"], form["subType"])
    if (any(form[k] != "0" for k in ("userId", "startTime", "endtime")) or question not in ENV_QUESTIONS
            or "$" in form["id"] or outside_tree(server, form["id"])):
        return STATUS_BAD_REQUEST, b""
    return 200, env_list_body(server.environment.get((form["id"],) + question, []))


@logged_in
def on_set_electric_net(server, conn, pdu):
    command = large_fields(pdu) if octet_stream(pdu) else None
    if (command is None or command["UserId"] != str(conn.user_id) or not is_u32(command["Type"])
            or any(command[n] != "0" for n in ("StartTime", "EndTime", "ChnlId"))
            or "$" in command["DeviceId"] or outside_tree(server, command["DeviceId"])):
        return STATUS_BAD_REQUEST, b""
    server.grid[command["DeviceId"]] = int(command["Type"])
    return 200, xml_body([("useless", "")])


@logged_in
def on_mcd_dev_control(server, conn, pdu):
    form = form_of(pdu, CONTROL_KEYS)
    if form is None:
        return STATUS_BAD_REQUEST, b""
    if ("$" in form["id"] or outside_tree(server, form["id"])
            or len(form["_ctrID"]) > CONTROLLED_ITEM_MAX
            or not is_int(form["label"]) or not is_int(form["op"]) or form["param"] != ""):
        return STATUS_BAD_REQUEST, b""
    server.controls[form["id"]] = (form["_ctrID"], int(form["label"]), int(form["op"]))
    return 200, b"desc=done&res=0", "Content-Type: %s\r\n" % OCTET_STREAM


@logged_in
def on_scs_chn_status(server, conn, pdu):
    form = form_of(pdu, SCS_QUERY_KEYS)
    if form is None:
        return STATUS_BAD_REQUEST, b""
    device, channel = form["deviceId"], form["chnId"]
    if ("$" in device or len(device) > DEVICE_ID_MAX or outside_tree(server, device)
            or not channel or len(channel) > CHANNEL_ID_MAX or not is_int(form["label"])):
        return STATUS_BAD_REQUEST, b""
    status = dict(SCS_STATUS_UNKNOWN)
    status.update(server.channel_states.get(channel, {}))
    reply = [("res", status["res"]), ("chnId", channel)]
    reply += [(key, status[key]) for key in ("devType", "time", "var", "des")]
    body = "&".join("%s=%s" % pair for pair in reply)
    return 200, body.encode("utf-8"), "Content-Type: %s\r\n" % OCTET_STREAM


def tell_channel_status(server, words):
    """The control command "scs CHNID FORM": that channel's status from now on."""
    if len(words) < 3:
        return False
    told = dict(cfl_core.form_pairs(words[2]))
    known = {key for key, _ in SCS_STATUS_UNKNOWN}
    if any(key not in known for key in told):
        return False
    if any(not is_int(told[key]) for key in ("res", "devType", "var") if key in told):
        return False
    server.channel_states[words[1]] = told
    return True


def tell_environment(server, words):
    """The control command "env ID DEVTYPE/SUBTYPE [TYPE:DATA[:DATALEN]]...": the
    entries answered to that question about that device."""
    if len(words) < 3:
        return False
    question, *entries = words[2].split(" ")
    devtype, _, sub_type = question.partition("/")
    held = []
    for entry in entries:
        parts = entry.split(":")
        if len(parts) not in (2, 3) or not is_int(parts[0]):
            return False
        data_len = parts[2] if len(parts) == 3 else str(len(parts[1]))
        held.append((parts[0], parts[1], data_len))
    server.environment[(words[1], devtype, sub_type)] = held
    return True


def push_report(operation, body_of):
    """A control command pushing the operation with the body its words give."""
    def command(server, words):
        if len(words) < 2:
            return False
        try:
            body = body_of(" ".join(words[1:]))
        except ValueError:
            return False
        header = "Content-Type: %s\r\n" % OCTET_STREAM
        # Pushed in order with the control lines: the reader waits for the
        # next line only after the task has written.
        server.pushes.append(asyncio.ensure_future(server.push(operation, body, headers=header)))
        return True
    return command


OPERATIONS = {
    "cuConnectToDMS": on_connect,
    "cuHeartbeat": on_plain,
    "cuSetAlarmHost": on_set_alarm_host,
    "cuDoorProgram": on_door_program,
    "cuEnvQuery": on_env_query,
    "cuSetElectricNet": on_set_electric_net,
    "mcdDevControl": on_mcd_dev_control,
    "cuGetSCSChnStatus": on_scs_chn_status,
}

COMMANDS = {
    "devices": tell_devices,
    "env": tell_environment,
    "scs": tell_channel_status,
    "envreport": push_report("cuEnvReport", lambda text: text.encode("utf-8")),
    "devdata": push_report("mcdReportDevData", lambda text: base64.b64decode(text, validate=True)),
}


class PesServer(CflServer):
    push_unit = "PES"

    def __init__(self, journal, faults, users, devices):
        super().__init__(journal, faults, OPERATIONS, COMMANDS, SECRET_KEYS)
        self.users = users      # the platform's user ids (None: those the central stand-in hands out)
        self.devices = devices  # device id -> channel numbers
        self.next_session = 1
        self.hosts = {}         # host or channel -> (state, start, end) last set
        self.doors = {}         # "<device>$<channel>" -> (type, start, end) last programmed
        self.grid = {}          # device -> the last power-grid command
        self.controls = {}      # device -> (item, label, op) last controlled
        self.environment = {}   # (device, devtype, subType) -> [(DataType, Data, DataLen)]
        self.channel_states = {}  # channel id -> the status told of it, by key
        self.pushes = []        # the pushes told, kept until done

    def new_connection(self):
        return UserConnection()

    def may_receive_pushes(self, conn):
        return conn.logged_in

    def journal_fields(self, pdu):
        fields = super().journal_fields(pdu)
        if pdu is not None and pdu.operation in LARGE_ELEMENTS:
            fields.update(large_fields(pdu) or {})
        return fields


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in power-environment server")
    cfl_core.add_server_arguments(parser)
    parser.add_argument("--users", default="", help="the platform's user ids, comma-separated")
    cfl_core.add_devices_argument(parser, "served")
    args = parser.parse_args(argv)
    devices = cfl_core.devices_argument(parser, args)
    server = PesServer(args.journal, cfl_core.faults_argument(args), platform_users(args.users), devices)
    return cfl_core.serve_main(server, args)


if __name__ == "__main__":
    sys.exit(main())
