#!/usr/bin/env python3
"""Stand-in alarm server (ADS) for tests and the demo.

Speaks the platform's CFL text protocol over TCP on 127.0.0.1 (framing and the
shared core in tools/cfl_standin/). A client logs in with "Login" as
cfl_login.py there describes, known by the user id of its CFL header (the
platform's users: --users, or any id the central stand-in hands out). Then
it serves the heartbeat, alarm subscriptions ("SetAlarmEnable", body
"size=<length>&xml=<document>": a length that is not the document's byte
count is answered 400), alarm confirmations ("cuAlarmUpdate",
"CU_AlarmUpdateConfirm"), alarm page queries (no alarms kept: no
records unless told), transfers ("cuTransferAlarm", answered with a fresh
"AlarmID"), client alarms and application alarms, scheme invalidations
("NotifyAlarmSchemeChange": "SchemeID", "NotifyType" and "State" numbers,
else 400; type 7 cancels the subscription of that scheme), door
counts (12 in and 5 out over the whole of time; "QueryDoorInAndOut" counts
those between its two times, unsigned 64-bit numbers, and refuses a time
that does not read with 400), the users' extra information (a fixed list),
alarm counts ("cuQueryAlarmCount": 42, with the plan list 3, 1, 4, 1, 5, 9,
2, 6; "CU_QueryAllAlarmCount": 17), the option commands "QueryZhAlarm" (the duty
records told with "records cuOption ..."; none unless told), "UpdateAlarmPicPath"
and "AlarmCapacity" (each refused with 400 without its parameters; another
command too), and the general JSON channel
("generalJsonTransport"), which answers the document it received. JSON texts
longer than 32,768 bytes travel deflated and Base64-encoded with the three
packing headers, both ways; a packed request whose headers do not match its
text is answered 400.

What a client's session holds is the scheme of the last subscription the
server carried out (answered 2xx, whether the answer went out, was held or
never sent; a refused one changes nothing), nothing after a carried-out
cancellation (type 7) and nothing on a new connection; "subscriptions"
journals, of every logged-in client, the device ids its scheme names
("held": per client the ids joined by ",", the clients' texts joined by
";").

Control commands on standard input (with --control) are those of the shared
core: "push ReportAlarm FORM" sends an alarm report to every logged-in client,
"refuse cuTransferAlarm 436" answers the next transfer with 436, "drop",
"down", "up", "fault RULE"; and
"records OPERATION SIZE[,SIZE...] [TAIL]": the next answer of an alarm page
query carries one record per size (record n filled with the byte n, from 1),
followed by TAIL bytes of 0xEE; the extended query ("cuQueryAlarmEx") gets
them as its record list (a total length, then each record behind its
length);
"jsonclaim LENGTH": the next packed JSON answer announces LENGTH as its
unpacked length, whatever it is.

With --alarm-every SECONDS it plays a site whose cameras raise alarms, as the
demo's alarm server: a client that subscribes (a scheme naming devices, their
channels and alarm types) hears a "ReportAlarm" for each channel and type it
named a second after the subscription and then every SECONDS, its status
turning from 1 (began) to 0 (ended) and back, its time the server's clock,
its device and channel named as the central stand-in's tree names them
("Camera ID", "Channel ID"); a scheme naming nothing (a disable) ends them,
as do the cancellation of the subscribed scheme (a "NotifyAlarmSchemeChange"
of type 7 naming its "schemeID"; its reports end before it is answered, and
the journal notes "reports ended" with the scheme) and the client's
connection.

The journal shows the bytes each request was answered with ("answerBytes"),
a subscription's "size" and its "xml" document verbatim, an
option document's root element as its "command",
and of a JSON request its packing ("compress", "beforeCompress",
"beforeBase64"), its unpacked length ("bytes") and its top-level members.

Usage: ads_server.py [--port 0] [--journal FILE] [--fault RULE]... [--control]
                     [--lifetime SECONDS] [--users ID[,ID...]] [--alarm-every SECONDS]
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import json
import os
import struct
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

import cfl_core  # noqa: E402
from cfl_core import CflServer, platform_users  # noqa: E402
from cfl_json import JSON_OPERATION, claimed_pack, tell_json_claim, unpack_json  # noqa: E402
from cfl_login import UserConnection, logged_in, on_login, on_plain  # noqa: E402
from cfl_wire import REASONS, build_request, option_command, option_params, xml_body  # noqa: E402

SECRET_KEYS = {"password", "loginpwd", "token"}
XML_MARK = b"&xml="
# The users' extra information the server hands out (a fixed list).
USER_EXT_INFO = b"<Users><User id=\"7\" phone=\"100\" /></Users>"
ALARM_COUNT = 42
PLAN_COUNTS = ["3", "1", "4", "1", "5", "9", "2", "6"]
ALL_ALARM_COUNT = 17
TAIL_BYTE = b"\xee"


def split_subscription(body):
    """(size text, document bytes) of a "size=<n>&xml=<document>" body, or None."""
    if not body.startswith(b"size=") or XML_MARK not in body:
        return None
    size, _, document = body[len(b"size="):].partition(XML_MARK)
    return size.decode("latin-1"), document


# The demo's reports: the first this long after a subscription.
FIRST_REPORT_DELAY = 1.0


# The notice type that cancels a subscription ("NotifyAlarmSchemeChange").
CANCEL_SUBSCRIPTION = "7"


def scheme_root(document):
    """The root element of a scheme document, or None when it does not read."""
    try:
        return ElementTree.fromstring(document)
    except ElementTree.ParseError:
        return None


def subscribed_channels(document):
    """(scheme id, device id, channel, alarm type) of each channel and type a
    scheme's alarm enables name; [] for a scheme naming none or one that does
    not read."""
    root = scheme_root(document)
    if root is None:
        return []
    found = []
    for enable in root.iter("AlarmEnable"):
        types = [t.get("type", "") for t in enable.iter("AlarmType")]
        for device in enable.iter("Device"):
            for channel in device.iter("Channel"):
                for alarm_type in types:
                    found.append((enable.get("schemeID", ""), device.get("id", ""), channel.get("num", ""),
                                  alarm_type))
    return [entry for entry in found if all(entry[1:])]


@logged_in
def on_set_alarm_enable(server, conn, pdu):
    parts = split_subscription(pdu.body)
    if parts is None or not parts[0].isdigit() or int(parts[0]) != len(parts[1]):
        return 400, b""
    if server.alarm_every:
        # Reported once the answer went out accepted (replied).
        server.schemes[conn] = subscribed_channels(parts[1])
    return 200, xml_body([("useless", "")])


@logged_in
def on_scheme_change(server, conn, pdu):
    form = pdu.form()
    if not all(form.get(key, "").lstrip("-").isdigit() for key in ("SchemeID", "NotifyType", "State")):
        return 400, b""
    if form["NotifyType"] == CANCEL_SUBSCRIPTION:
        server.cancel(conn, form["SchemeID"])
    return 200, xml_body([("useless", "")])


@logged_in
def on_alarm_count(server, conn, pdu):
    plans = "".join('<plan name="%s"/>' % name for name in PLAN_COUNTS)
    return 200, ('<?xml version="1.0" encoding="UTF-8"?>\n<result count="%d">%s</result>\n'
                 % (ALARM_COUNT, plans)).encode("utf-8")


@logged_in
def on_all_alarm_count(server, conn, pdu):
    return 200, xml_body([("count", ALL_ALARM_COUNT)])


def told_records(server, operation):
    """The record blocks and tail told for the operation's next answer."""
    sizes, tail = server.records.pop(operation, ([], 0))
    return [bytes([(n + 1) & 0xFF]) * size for n, size in enumerate(sizes)], TAIL_BYTE * tail


@logged_in
def on_records(server, conn, pdu):
    records, tail = told_records(server, pdu.operation)
    return 200, b"".join(records) + tail


@logged_in
def on_record_list(server, conn, pdu):
    records, tail = told_records(server, pdu.operation)
    if not records and not tail:
        return 200, b""
    body = b"".join(struct.pack("<i", len(r)) + r for r in records)
    return 200, struct.pack("<i", 4 + len(body)) + body + tail


def json_reply(server, conn, pdu, text):
    """A JSON answer carrying text, packed when long."""
    body, headers = claimed_pack(server, text)
    cfl = "operation=%s&session=%d&sequence=%s&unit=%s&id=%d" % (
        JSON_OPERATION, server.reply_session(conn), pdu.cfl.get("sequence", "0"),
        pdu.cfl.get("unit", "UnKnown"), server.reply_user(conn))
    head = ("HTTP/1.1 200 %s\r\nContent-Length: %d\r\nContent-Type: application/json\r\n"
            "%sCFL_Asynch:%s\r\n\r\n" % (REASONS[200], len(body), headers, cfl))
    return head.encode("latin-1") + body


@logged_in
def on_transfer(server, conn, pdu):
    server.next_alarm += 1
    return 200, xml_body([("AlarmID", "A%06d" % server.next_alarm)])


# The department's passages through its doors: (time, entered), the times
# seconds since 1970. Counted over the whole of time: 12 in, 5 out.
DOOR_PASSAGES = ([(1700000000 + 60 * n, True) for n in range(12)] +
                 [(1700000030 + 60 * n, False) for n in range(5)])
U64_MAX = 2 ** 64 - 1


def unsigned_64(text):
    """The number the peer reads from a decimal text into 64 bits, as
    strtoul does on its platform; None for a text that is no such number."""
    if not text.isdigit():
        return None
    value = int(text)
    return value if value <= U64_MAX else None


@logged_in
def on_door_counts(server, conn, pdu):
    """The entries and exits between "timeBegin" and "timeEnd" (each an
    unsigned 64-bit number; the end's every bit set is no end at all); a time
    that does not read is answered 400."""
    form = dict(cfl_core.form_pairs(pdu.body.decode("utf-8", "replace")))
    begin, end = unsigned_64(form.get("timeBegin", "")), unsigned_64(form.get("timeEnd", ""))
    if begin is None or end is None:
        return 400, b""
    passed = [entered for time_, entered in DOOR_PASSAGES if begin <= time_ <= end]
    return 200, xml_body([("inDoorCount", passed.count(True)), ("outDoorCount", passed.count(False))])


@logged_in
def on_user_ext_info(server, conn, pdu):
    return 200, USER_EXT_INFO


# The option commands served, and the parameters each must carry.
OPTION_PARAMS = {
    "QueryZhAlarm": ("startTime", "endTime", "AlarmType", "firstNum", "queryCount", "dbsn"),
    "UpdateAlarmPicPath": ("AlarmId", "PicPath"),
    "AlarmCapacity": ("NeedAlarmType",),
}


@logged_in
def on_option(server, conn, pdu):
    """Duty-alarm pages (the records told for "cuOption", none else), alarm
    picture paths and the alarm capacity; a command without its parameters,
    or one not served, is refused with 400."""
    command = option_command(pdu.body)
    params = option_params(pdu.body)
    if command not in OPTION_PARAMS or any(not params.get(name) for name in OPTION_PARAMS[command]):
        return 400, b""
    if command == "QueryZhAlarm":
        records, tail = told_records(server, pdu.operation)
        return 200, b"".join(records) + tail
    return 200, b""


OPERATIONS = {
    "Login": on_login,
    "cuHeartbeat": on_plain,
    "SetAlarmEnable": on_set_alarm_enable,
    "cuAlarmUpdate": on_plain,
    "CU_AlarmUpdateConfirm": on_plain,
    "CU_ClientAlarm": on_plain,
    "AppAlarm": on_plain,
    "cuQueryAlarmCount": on_alarm_count,
    "CU_QueryAllAlarmCount": on_all_alarm_count,
    "cuQueryAlarm": on_records,
    "cuQueryAlarmEx": on_record_list,
    "CU_QueryAllAlarm": on_records,
    "cuTransferAlarm": on_transfer,
    "NotifyAlarmSchemeChange": on_scheme_change,
    "QueryDoorInAndOut": on_door_counts,
    "allUserExtInfo": on_user_ext_info,
    "cuOption": on_option,
}


def scheme_sources(document):
    """The device ids a scheme document names, in order, each once."""
    root = scheme_root(document)
    sources = []
    for device in root.iter("Device") if root is not None else []:
        if device.get("id") and device.get("id") not in sources:
            sources.append(device.get("id"))
    return sources


def tell_subscriptions(server, words):
    """The control command "subscriptions": journals what each logged-in
    client's session holds."""
    held = [",".join(getattr(conn, "holds", [])) for conn in server.clients.values() if conn.logged_in]
    server.journal_control("subscriptions", {"held": ";".join(held), "logins": len(held)})
    return False  # journaled here, with its fields


class AdsServer(CflServer):
    push_unit = "ADS"
    refusal_skips_handler = True

    def __init__(self, journal, faults, users=None, alarm_every=0):
        super().__init__(journal, faults, OPERATIONS, {"records": tell_records, "jsonclaim": tell_json_claim,
                                                  "subscriptions": tell_subscriptions},
                         SECRET_KEYS)
        self.users = users      # the platform's user ids (None: those the central stand-in hands out)
        self.next_session = 1
        self.next_alarm = 0
        self.records = {}       # operation -> (record sizes, tail bytes) of its next answer
        self.alarm_every = alarm_every   # seconds between the demo's reports (0: none)
        self.reporters = {}     # connection -> the task that reports its subscription
        self.reported = {}      # connection -> the channels that task reports (a cancellation takes some away)
        self.schemes = {}       # connection -> the channels of the subscription being answered

    def took(self, conn, pdu, status):
        if not 200 <= status <= 299:
            return
        if pdu.operation == "SetAlarmEnable":
            parts = split_subscription(pdu.body)
            conn.holds = scheme_sources(parts[1]) if parts else []
        elif pdu.operation == "NotifyAlarmSchemeChange" and pdu.form().get("NotifyType") == CANCEL_SUBSCRIPTION:
            conn.holds = []

    def replied(self, conn, pdu, status):
        # A subscription the client was told was refused (or never answered)
        # changes nothing: the site reports what it accepted.
        channels = self.schemes.pop(conn, None) if pdu.operation == "SetAlarmEnable" else None
        if channels is not None and 200 <= status <= 299:
            self.subscribe(conn, channels)

    def subscribe(self, conn, channels):
        """The demo's reports for the connection's subscription from now on
        (none for a subscription naming nothing)."""
        task = self.reporters.pop(conn, None)
        if task is not None:
            task.cancel()
        self.reported.pop(conn, None)
        writer = next((w for w, c in self.clients.items() if c is conn), None)
        if channels and writer is not None:
            self.reported[conn] = list(channels)
            self.reporters[conn] = asyncio.get_running_loop().create_task(self.report(conn, writer))

    def cancel(self, conn, scheme):
        """The client cancelled its subscription of the scheme: its channels
        are reported no more (at once: no report of theirs follows the
        answer to the cancellation)."""
        channels = self.reported.get(conn)
        if not channels or not any(entry[0] == scheme for entry in channels):
            return
        channels[:] = [entry for entry in channels if entry[0] != scheme]
        self.journal_control("reports ended", {"SchemeID": scheme, "left": len(channels)})
        if not channels:
            self.reporters.pop(conn).cancel()
            del self.reported[conn]

    async def report(self, conn, writer):
        """Reports each subscribed channel's alarm now and then, for as long as
        the client stays connected and its subscription stands."""
        began = True
        await asyncio.sleep(FIRST_REPORT_DELAY)
        while writer in self.clients and self.reported.get(conn):
            for _, device, channel, alarm_type in self.reported[conn]:
                self.next_alarm += 1
                form = "&".join("%s=%s" % pair for pair in (
                    ("AlarmID", "D%06d" % self.next_alarm), ("Status", 1 if began else 0), ("DeviceID", device),
                    ("Channel", channel), ("Type", alarm_type), ("DeviceName", "Camera %s" % device),
                    ("ChannelName", "Channel %s" % device), ("Time", int(time.time()))))
                writer.write(build_request("ReportAlarm", self.next_push, form.encode("utf-8"), 0, self.push_unit))
                self.next_push += 1
                self.journal_control("report", {"DeviceID": device, "Channel": channel, "Type": alarm_type,
                                                "Status": 1 if began else 0})
            try:
                await writer.drain()
            except ConnectionError:
                break
            began = not began
            await asyncio.sleep(self.alarm_every)
        if self.reporters.get(conn) is asyncio.current_task():
            self.reporters.pop(conn)
            self.reported.pop(conn, None)

    def new_connection(self):
        return UserConnection()

    def may_receive_pushes(self, conn):
        return conn.logged_in

    def journal(self, pdu, status, note="", answered=b""):
        self.answered_bytes = len(answered) if answered else 0
        super().journal(pdu, status, note, answered)

    def write_journal(self, entry):
        """A request's line also counts the bytes it was answered with
        ("answerBytes"): record pages are too long, and no text, to be
        journaled themselves."""
        if entry.get("note") != "control":
            entry["answerBytes"] = getattr(self, "answered_bytes", 0)
        super().write_journal(entry)

    def journal_fields(self, pdu):
        if pdu is not None and pdu.operation == JSON_OPERATION and pdu.status is None:
            text, packing = unpack_json(pdu)
            fields = dict(packing)
            fields["bytes"] = len(text) if text is not None else -1
            try:
                document = json.loads(text) if text else {}
            except ValueError:
                document = {}
            for key, value in (document.items() if isinstance(document, dict) else []):
                if not isinstance(value, (dict, list)):
                    fields[key] = value
            return fields
        parts = split_subscription(pdu.body) if pdu is not None else None
        if parts is not None:
            return {"size": parts[0], "xml": parts[1].decode("utf-8", "replace")}
        fields = super().journal_fields(pdu)
        if pdu is not None and pdu.operation == "cuOption":
            fields["command"] = option_command(pdu.body)
        return fields

    async def answer(self, conn, pdu, writer):
        # The JSON channel answers with packing headers of its own (a reply
        # told with "refuse" or "forge", or a fault told for it, goes out as
        # told).
        occurrence = self.counts.get(pdu.operation, 0) + 1
        faulted = any(f.matches(pdu.operation, occurrence) for f in self.faults)
        if (pdu.operation != JSON_OPERATION or pdu.operation in self.refusals or faulted or not conn.logged_in
                or pdu.cfl.get("id", "") != str(conn.user_id)):
            return await super().answer(conn, pdu, writer)
        self.counts[pdu.operation] = occurrence
        text, _ = unpack_json(pdu)
        if text is None:
            return await super().answer(conn, pdu, writer)
        self.journal(pdu, 200)
        writer.write(json_reply(self, conn, pdu, text))
        await writer.drain()
        return True


def tell_records(server, words):
    """records OPERATION SIZE[,SIZE...] [TAIL]"""
    if len(words) != 3:
        return False
    sizes, _, tail = words[2].partition(" ")
    try:
        server.records[words[1]] = ([int(n) for n in sizes.split(",") if n], int(tail or 0))
    except ValueError:
        return False
    return True


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in alarm server")
    cfl_core.add_server_arguments(parser)
    parser.add_argument("--users", default="", help="the platform's user ids, comma-separated")
    parser.add_argument("--alarm-every", type=float, default=0,
                        help="report the subscribed channels' alarms every SECONDS (the demo)")
    args = parser.parse_args(argv)
    server = AdsServer(args.journal, cfl_core.faults_argument(args), platform_users(args.users), args.alarm_every)
    return cfl_core.serve_main(server, args)


if __name__ == "__main__":
    sys.exit(main())
