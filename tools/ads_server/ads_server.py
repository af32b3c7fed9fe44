#!/usr/bin/env python3
"""Stand-in alarm server (ADS) for tests and the demo.

Speaks the platform's CFL text protocol over TCP on 127.0.0.1 (framing and the
shared core in tools/cfl_standin/). A client logs in with "Login" (form
"Expires", "Param", "userId", "mac"); the answer's CFL header carries a fresh
session; before that every other operation is answered 401. Then it serves
the heartbeat, alarm subscriptions ("SetAlarmEnable", body
"size=<length>&xml=<document>": a length that is not the document's byte
count is answered 400), alarm confirmations ("cuAlarmUpdate",
"CU_AlarmUpdateConfirm"), counts and queries (no alarms kept: count 0, no
records), transfers ("cuTransferAlarm", answered with a fresh "AlarmID"),
client alarms and application alarms, scheme invalidations, door counts
(always 12 in and 5 out) and the users' extra information (a fixed list).

Control commands on standard input (with --control) are those of the shared
core: "push ReportAlarm FORM" sends an alarm report to every logged-in client,
"refuse cuTransferAlarm 436" answers the next transfer with 436, "drop",
"down", "up", "fault RULE".

The journal shows a subscription's "size" and its "xml" document verbatim.

Usage: ads_server.py [--port 0] [--journal FILE] [--fault RULE]... [--control]
                     [--lifetime SECONDS]
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

import cfl_core  # noqa: E402
from cfl_core import CflServer, Fault  # noqa: E402
from cfl_wire import xml_body  # noqa: E402

DEFAULT_LIFETIME = 300.0
STATUS_NOT_LOGGED_IN = 401
SECRET_KEYS = {"password", "loginpwd", "token"}
XML_MARK = b"&xml="
# The users' extra information the server hands out (a fixed list).
USER_EXT_INFO = b"<Users><User id=\"7\" phone=\"100\" /></Users>"


class Connection:
    def __init__(self):
        self.logged_in = False
        self.session = 0
        self.user_id = 0


def logged_in(handler):
    def wrapper(server, conn, pdu):
        if not conn.logged_in:
            return STATUS_NOT_LOGGED_IN, b""
        return handler(server, conn, pdu)
    return wrapper


def split_subscription(body):
    """(size text, document bytes) of a "size=<n>&xml=<document>" body, or None."""
    if not body.startswith(b"size=") or XML_MARK not in body:
        return None
    size, _, document = body[len(b"size="):].partition(XML_MARK)
    return size.decode("latin-1"), document


def on_login(server, conn, pdu):
    conn.logged_in = True
    conn.session = server.next_session
    server.next_session += 1
    return 200, xml_body([("useless", "")])


@logged_in
def on_plain(server, conn, pdu):
    return 200, xml_body([("useless", "")])


@logged_in
def on_set_alarm_enable(server, conn, pdu):
    parts = split_subscription(pdu.body)
    if parts is None or not parts[0].isdigit() or int(parts[0]) != len(parts[1]):
        return 400, b""
    return 200, xml_body([("useless", "")])


@logged_in
def on_count(server, conn, pdu):
    return 200, xml_body([("count", 0)])


@logged_in
def on_records(server, conn, pdu):
    return 200, b""


@logged_in
def on_transfer(server, conn, pdu):
    server.next_alarm += 1
    return 200, xml_body([("AlarmID", "A%06d" % server.next_alarm)])


@logged_in
def on_door_counts(server, conn, pdu):
    return 200, xml_body([("inDoorCount", 12), ("outDoorCount", 5)])


@logged_in
def on_user_ext_info(server, conn, pdu):
    return 200, USER_EXT_INFO


OPERATIONS = {
    "Login": on_login,
    "cuHeartbeat": on_plain,
    "SetAlarmEnable": on_set_alarm_enable,
    "cuAlarmUpdate": on_plain,
    "CU_AlarmUpdateConfirm": on_plain,
    "CU_ClientAlarm": on_plain,
    "AppAlarm": on_plain,
    "cuQueryAlarmCount": on_count,
    "CU_QueryAllAlarmCount": on_count,
    "cuQueryAlarm": on_records,
    "CU_QueryAllAlarm": on_records,
    "cuTransferAlarm": on_transfer,
    "NotifyAlarmSchemeChange": on_plain,
    "QueryDoorInAndOut": on_door_counts,
    "allUserExtInfo": on_user_ext_info,
}


class AdsServer(CflServer):
    push_unit = "ADS"

    def __init__(self, journal, faults):
        super().__init__(journal, faults, OPERATIONS, {}, SECRET_KEYS)
        self.next_session = 1
        self.next_alarm = 0

    def new_connection(self):
        return Connection()

    def may_receive_pushes(self, conn):
        return conn.logged_in

    def journal_fields(self, pdu):
        parts = split_subscription(pdu.body) if pdu is not None else None
        if parts is not None:
            return {"size": parts[0], "xml": parts[1].decode("utf-8", "replace")}
        return super().journal_fields(pdu)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in alarm server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--journal", help="file that gets one line per request")
    parser.add_argument("--fault", action="append", default=[],
                        help="operation[#n]:action[=arg]; actions: " + ", ".join(Fault.ACTIONS))
    parser.add_argument("--lifetime", type=float, default=DEFAULT_LIFETIME)
    parser.add_argument("--control", action="store_true", help="read control commands from standard input")
    args = parser.parse_args(argv)
    server = AdsServer(args.journal, [Fault.parse(rule) for rule in args.fault])
    try:
        asyncio.run(cfl_core.run(server, args.port, args.lifetime, args.control))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
