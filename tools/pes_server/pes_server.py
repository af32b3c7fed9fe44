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
Then it serves the heartbeat and the alarm hosts' settings: "cuSetAlarmHost", a
large message ("paramsLen", "paramsData" holding the Params document,
"size" 0 and an empty "data") whose SetAlarmHost element carries "UserId"
(0: the platform knows the client by the header), "DeviceId" (an alarm host
of the server's devices, or one of its channels as "<device>$<channel>"),
"Type", "StartTime" and "EndTime" (numbers, the period not ending before it
starts). A setting is kept per host or channel and answered with the empty
XML reply; anything else is refused with 400.

The journal shows a setting's SetAlarmHost values as the fields "UserId",
"DeviceId", "Type", "StartTime" and "EndTime" besides the form's pairs.

Control commands on standard input (with --control) are those of the shared
core, and "devices ID:CH[/CH]..." (the devices this server serves and their
channels, in place of those it was started with: --devices, the central
stand-in's tree by default). The platform's device states reach logged-in
clients with the shared core's pushes: "push cuDeviceStatus status=S&id=ID"
and "pushb64 AllDeviceStatus BASE64" (a body of "flag" elements
"ID=true|false").

Usage: pes_server.py [--port 0] [--journal FILE] [--fault RULE]... [--control]
                     [--lifetime SECONDS] [--users ID[,ID...]] [--devices "ID:CH[/CH]..."]
The first line on standard output is the bound port.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

import cfl_core  # noqa: E402
from cfl_core import CflServer, is_platform_user, outside_tree, platform_users, tell_devices  # noqa: E402
from cfl_login import STATUS_NOT_LOGGED_IN, UserConnection, logged_in, on_plain  # noqa: E402
from cfl_wire import xml_body  # noqa: E402

STATUS_BAD_REQUEST = 400
SECRET_KEYS = {"password", "token"}
SETTING = ("UserId", "DeviceId", "Type", "StartTime", "EndTime")
NUMBERS = ("UserId", "Type", "StartTime", "EndTime")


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


def setting_of(body):
    """The SetAlarmHost values of a large message's Params document, or None
    when the body is no such message."""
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
    host = root.find("SetAlarmHost") if root.tag == "Params" else None
    if host is None:
        return None
    return {name: host.findtext(name) for name in SETTING}


def served_target(server, target):
    """Whether the id names a device served, or a channel of one as "<device>$<channel>"."""
    device, sep, channel = target.partition("$")
    return not outside_tree(server, device, channel if sep else None)


@logged_in
def on_set_alarm_host(server, conn, pdu):
    setting = setting_of(pdu.body)
    if (setting is None or any(not (setting[n] or "").isdigit() for n in NUMBERS) or setting["UserId"] != "0"
            or not served_target(server, setting["DeviceId"] or "")
            or int(setting["EndTime"]) < int(setting["StartTime"])):
        return STATUS_BAD_REQUEST, b""
    server.hosts[setting["DeviceId"]] = (int(setting["Type"]), int(setting["StartTime"]), int(setting["EndTime"]))
    return 200, xml_body([("useless", "")])


OPERATIONS = {
    "cuConnectToDMS": on_connect,
    "cuHeartbeat": on_plain,
    "cuSetAlarmHost": on_set_alarm_host,
}


class PesServer(CflServer):
    push_unit = "PES"

    def __init__(self, journal, faults, users, devices):
        super().__init__(journal, faults, OPERATIONS, {"devices": tell_devices}, SECRET_KEYS)
        self.users = users      # the platform's user ids (None: those the central stand-in hands out)
        self.devices = devices  # device id -> channel numbers
        self.next_session = 1
        self.hosts = {}         # host or channel -> (state, start, end) last set

    def new_connection(self):
        return UserConnection()

    def may_receive_pushes(self, conn):
        return conn.logged_in

    def journal_fields(self, pdu):
        fields = super().journal_fields(pdu)
        if pdu is not None and pdu.operation == "cuSetAlarmHost":
            setting = setting_of(pdu.body)
            for name, value in (setting or {}).items():
                fields[name] = value if value is not None else ""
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
