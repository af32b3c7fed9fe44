#!/usr/bin/env python3
"""Stand-in device-management server (DMS) for tests and the demo.

Speaks the platform's CFL text protocol over TCP on 127.0.0.1 (framing and the
shared core in tools/cfl_standin/). A client first confirms itself with
"cuConnectToDMS" (form "clientid", "extend", "clientname", "token"): the
answer carries a fresh "session"; before that every other operation is
answered 401. Then it serves the heartbeat, PTZ steering ("cuPtz"), lens
operations ("cuCameraOperation"), 3-D positioning ("cuSit"), presets
("cuPrePoint"), PTZ locks ("cuPtzArrange"), cruise routes, alarm outputs,
client alarms, tracking, alarm-host and burner control, burn record formats,
the end of person-count queries (acknowledged), IVS rules (one fixed document), the start of a
person-count query (42 records, a fresh query session), intelligent-alarm
and face searches (a fresh query session, three fixed records, a fixed
picture), the lens's
focus and zoom (kept per channel as set, read back with a fixed state; the
device's own values before any set), people-count pages (two
fixed records), OSD data, device configurations and remote snapshots
(acknowledged), the disc burners (two fixed burners, a fixed disc state, burn
headers and uploaded files acknowledged), encode plans (a fixed plan for the
asked device; a plan set is acknowledged), the face library (records
acknowledged, a face taken from a picture answered with a fixed text), the PTZ
time-task configuration ("cuSetPtzCfg" stores the cfg text of its PtzCfgInfo
document per device and channel, "cuGetPtzCfg" hands that text back), a channel's view ("cuOption" command
"ChnViewInfoSet" with "DevId" and "ChannelNO": the "Distance", "ViewAngle" and
"ViewAzimuth" it carries, integers, are kept per channel, and every such
request is answered "ChnViewInfoResponse" with the channel's view, fixed values
before any set), other option commands ("cuOption", answered with
the same command and the parameters told for it; the device status and
information, their HD IPC forms and the PTZ-position subscription carry every
parameter their caller is handed until told others, and the alarm-input switch
the asked state of each of the "ChnNum" inputs it names) and JSON documents
("generalJsonTransport": the request's "id" and "method" with the "result"
told for the method; "generalJsonForDMS": the request's "_head" and "common"
with the "response" told for its command).

Control commands on standard input (with --control), besides those of the
shared core (push, pushb64, drop, down, up, refuse OPERATION STATUS [FORM],
fault RULE):
  lock HOLDER LEVEL    every PTZ control request is answered 524 with the
                       holder's client name and level, until "unlock"
  unlock
  option COMMAND FORM  "cuOption" replies of COMMAND carry FORM's pairs as
                       their parameters
  json NAME DOCUMENT   replies to the JSON method or command NAME carry the
                       JSON DOCUMENT (one line) as their result
  devices ID:CH[/CH]... the devices this server manages and their channel
                       numbers, in place of those it was started with
                       (--devices, the central stand-in's tree by
                       default: 1000001 to 1000003 with channel 1). The PTZ
                       requests, "cuPtz" (id, channelno, its "direct",
                       "stepX" and "stepY" bytes 0 to 255, stop 0 or 1),
                       "cuCameraOperation" (its "operation", "type" and
                       "step" bytes, stop 0 or 1) and "cuPrePoint" (its
                       "point" and "type" bytes), the "DevId" and
                       "Channel" of a "cuOption" document and the "DevID" of
                       the fish-eye methods ("dmsFishEye.SetInfo" with
                       decimal FishEyeChannel, MountMode and CalibrateMode;
                       "dmsFishEye.Control" with decimal FishEyeChannel,
                       Command, WindowId and Param1, the fish-eye channel
                       one of the device's channels), the "DevID" of any
                       other JSON method's params, and the "id" and
                       "channelno" of the lens's focus requests and of the
                       other PTZ requests ("id" or "devid"), and the
                       "_devId" of the face and search requests, and the
                       "DevId" and "ChannelNO" of a view, must name
                       them, else 400; a search's pages and stop must name
                       a search started and not stopped
                       ("_querySequence").
A JSON document without a method name, or whose params are no object, is
refused with 400. A request answered with a told refusal ("refuse", or a
"status" fault) is carried out in nothing: a refused confirmation confirms
nobody.

Every request is journaled as one JSON line (an option command's name as its
field "command", an XML body's attributes as "Element.attribute" of their
first element of that name); tokens and passwords are hidden.

Usage: dms_server.py [--port 0] [--journal FILE] [--fault RULE]... [--control]
                     [--lifetime SECONDS] [--devices "ID:CH[/CH]..."]
The first line on standard output is the bound port.
"""

import argparse
import json
import os
import re
import sys
from xml.etree import ElementTree
from xml.sax.saxutils import unescape as unescape_xml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

import cfl_core  # noqa: E402
from cfl_core import CflServer, form_pairs, outside_tree, tell_devices  # noqa: E402
from cfl_wire import escape_xml, option_command, option_params, option_xml, xml_body  # noqa: E402

STATUS_NOT_CONFIRMED = 401
STATUS_LOCKED = 524
SECRET_KEYS = {"token", "password", "userpsw", "Password.password"}
PTZ_CONTROL = ("cuPtz", "cuCameraOperation", "cuSit", "cuPrePoint")
# Requests answered with a plain acknowledgement.
PLAIN = ("cuSaveCruise", "cuControlOut", "cuAlarm", "cuTracker", "CU_ControlAlarmHost", "cuStopQPersonCount",
         "CU_ControlDevBurner", "CU_SET_BurnRecordFormat", "CU_StopFindIvsfAlarm",
         "CU_StopFindFace", "cuSaveData", "cuSaveConfig", "CU_SetDevBurnerInfo",
         "CU_SetEncodePlan", "UploadFileBurned", "CUFaceRecongnitionReg")
# The IVS rule document every channel has here.
IVS_RULE = b"<Rules><Rule name=\"fence\" /></Rules>"
# The intelligent-alarm search's records and picture (fixed texts).
IVSF_RECORDS = b"r1;r2;r3"
IVSF_PICTURE = b"aGVsbG8="
FACE_RECORDS = b"f1;f2;f3"
# The face every picture holds here.
FACE_EXTRACTED = b"face-of-picture"
# A people-count page: two records, the second rule's name longer than a
# client keeps.
PERSON_RECORDS = (
    {"channel": 1, "ruleName": "door", "startTime": 100, "endTime": 200, "enteredSubTotal": 5,
     "exitedSubtotal": 3, "avgInside": 2, "maxInside": 4},
    {"channel": 2, "ruleName": "r" * 40, "startTime": 300, "endTime": 400, "enteredSubTotal": 7,
     "exitedSubtotal": 6, "avgInside": 1, "maxInside": 9},
)
# The burners of every device here.
BURNERS = (
    {"driverType": 1, "busType": 2, "totalSpace": 4700, "remainSpace": 1200, "driverName": "dvd0"},
    {"driverType": 3, "busType": 4, "totalSpace": 25000, "remainSpace": 25000, "driverName": "bd1"},
)
# A disc's state: the thirteen numbers in their order, valued 1 to 13.
BURNER_STATE = ("_burnerId", "_burnerState", "_romType", "_operateType", "_processState", "_startTime",
                "_elapseTime", "_totalSpace", "_remainSpace", "_burned", "_channelMask", "_emMode", "_emPack")
ENCODE_TYPES = ("H264", "H265")
ENCODE_COMMON = "H264"
ENCODE_BIT_RATE = 2048
FOCUS_VALUES = (("zoom", "1.500000"), ("focus", "0.250000"), ("statue", 3))
# A channel's view (distance, angle and azimuth) as the device holds it before
# any is set; one command both sets and asks, and is answered with the view.
CHANNEL_VIEW = (("Distance", 30), ("ViewAngle", 60), ("ViewAzimuth", 0))
# What a device answers the option commands whose replies fill a request,
# until told others ("option"): every parameter its caller is handed.
DEFAULT_OPTION_REPLIES = {
    "DeviceStatusInfo": [("AlarmNum", "0"), ("Record", "1"), ("Status", "0"), ("DevId", "1000001"),
                         ("Online", "1"), ("DeviceTime", "2026-12-14 06:00:00")],
    "DeviceInfo": [("SN", "SN1000001"), ("DevId", "1000001"), ("DevType", "IPC"), ("Manu", "ACME"),
                   ("Model", "C1"), ("Firmware", "1.0"), ("MaxCamera", "1"), ("MaxAlarm", "1"),
                   ("DiskNum", "1"), ("DiskTotal", "1024"), ("DiskUsed", "512"), ("DiskRemained", "512")],
    "HDIPCDeviceInfo": [("devName", "cam"), ("devType", "HDIPC"), ("firmware", "1.0"), ("maxCamera", "1"),
                        ("manu", "ACME"), ("resultFlag", "0")],
    "HDIPCDeviceStatus": [("devName", "cam"), ("bonLine", "1"), ("bworkNormal", "1"), ("brecordNormal", "1"),
                          ("workTime", "3600"), ("unnormalReason", "none"), ("resultFlag", "0")],
    "SubPtzAlarmInfo": [("result", "0")],
}
ALARM_IN_COMMAND = "SetDevAlarmInStatus"
MAX_ALARM_INPUTS = 256  # inputs a switch's default reply names at most
VIEW_COMMAND = "ChnViewInfoSet"
VIEW_RESPONSE = "ChnViewInfoResponse"
QUOTES = {"&quot;": '"', "&apos;": "'"}  # the attribute entities unescape leaves
# The fish-eye methods and the numbers each must carry.
FISH_EYE_METHODS = {"dmsFishEye.SetInfo": ("FishEyeChannel", "MountMode", "CalibrateMode"),
                    "dmsFishEye.Control": ("FishEyeChannel", "Command", "WindowId", "Param1")}


class Connection:
    def __init__(self):
        self.confirmed = False
        self.client_id = 0
        self.session = 0
        self.user_id = 0


def confirmed(handler):
    def wrapper(server, conn, pdu):
        if not conn.confirmed:
            return STATUS_NOT_CONFIRMED, b""
        return handler(server, conn, pdu)
    return wrapper


def on_connect(server, conn, pdu):
    form = pdu.form()
    try:
        conn.client_id = int(form.get("clientid", ""))
    except ValueError:
        return 400, b""
    conn.confirmed = True
    conn.session = server.next_session
    server.next_session += 1
    return 200, xml_body([("session", conn.session)])


@confirmed
def on_heartbeat(server, conn, pdu):
    return 200, xml_body([("useless", "")])


# The byte fields of the PTZ requests (0 to 255 on the wire), by operation.
PTZ_BYTES = {"cuPtz": ("direct", "stepX", "stepY"), "cuCameraOperation": ("operation", "type", "step"),
             "cuPrePoint": ("point", "type")}
PTZ_STOPPED = ("cuPtz", "cuCameraOperation")   # their "stop" is 0 or 1


def is_byte(text):
    return text.isdigit() and int(text) <= 255


def refused_ptz(server, pdu):
    """A PTZ request the device's server would refuse: another device ("id",
    or "devid") or channel; a direction, step, operation or preset that is no
    byte; a stop flag other than 0 or 1."""
    form = pdu.form()
    device = form.get("id", form.get("devid", ""))
    if outside_tree(server, device, form.get("channelno", "")):
        return True
    if any(not is_byte(form.get(key, "")) for key in PTZ_BYTES.get(pdu.operation, ())):
        return True
    return pdu.operation in PTZ_STOPPED and form.get("stop", "0") not in ("0", "1")


# The searches of a device's faces and intelligent alarms: the start hands
# out a query number, the pages and the stop name it.
SEARCH_STARTS = ("CU_StartFindFace", "CU_StartFindIvsfAlarm")
SEARCH_STEPS = ("CU_DoFindFace", "CU_DoFindIvsfAlarm", "CU_StopFindFace", "CU_StopFindIvsfAlarm")
SEARCH_STOPS = ("CU_StopFindFace", "CU_StopFindIvsfAlarm")


def device_request(handler):
    """A face or search request must name one of the server's devices
    ("_devId") and a page or stop a search that was started and not stopped
    ("_querySequence"), else 400."""
    def wrapper(server, conn, pdu):
        form = pdu.form()
        if outside_tree(server, form.get("_devId", "")):
            return 400, b""
        if pdu.operation in SEARCH_STEPS:
            search = form.get("_querySequence", "")
            if search not in server.searches:
                return 400, b""
            if pdu.operation in SEARCH_STOPS:
                server.searches.discard(search)
        return handler(server, conn, pdu)
    return wrapper


@confirmed
def on_ptz_control(server, conn, pdu):
    if refused_ptz(server, pdu):
        return 400, b""
    if server.lock is not None:
        holder, level = server.lock
        return STATUS_LOCKED, xml_body([("clientname", holder), ("level", level), ("useless", "")])
    return 200, xml_body([("clientname", ""), ("level", 0), ("useless", "")])


@confirmed
def on_ptz_arrange(server, conn, pdu):
    if server.lock is not None:
        holder, level = server.lock
        return STATUS_LOCKED, xml_body([("level", level), ("clientname", holder), ("isLocked", 1)])
    return 200, xml_body([("level", 0), ("clientname", ""), ("isLocked", 0)])


# The configuration document of "cuSetPtzCfg": its root and children, in order.
PTZ_CFG_ROOT = "PtzCfgInfo"
PTZ_CFG_ITEMS = ("devCode", "channelNo", "cfg")


@confirmed
def on_set_ptz_cfg(server, conn, pdu):
    """Stores a camera's PTZ configuration text: an XML document ("text/xml")
    whose root PtzCfgInfo holds devCode (a device served), channelNo (one of
    its channels) and cfg (the text, escaped as XML), in that order; 400
    otherwise."""
    if pdu.headers.get("content-type") != "text/xml":
        return 400, b""
    try:
        root = ElementTree.fromstring(pdu.body)
    except ElementTree.ParseError:
        return 400, b""
    if root.tag != PTZ_CFG_ROOT or tuple(child.tag for child in root) != PTZ_CFG_ITEMS:
        return 400, b""
    device, channel, text = (root.find(item).text or "" for item in PTZ_CFG_ITEMS)
    if outside_tree(server, device, channel):
        return 400, b""
    server.ptz_cfg[(device, channel)] = text
    return 200, xml_body([("useless", "")])


@confirmed
def on_get_ptz_cfg(server, conn, pdu):
    """A camera's PTZ configuration as it was stored, the whole body (none
    before one was stored); the form's devCode and channelNo name it."""
    form = pdu.form()
    stored = server.ptz_cfg.get((form.get("devCode", ""), form.get("channelNo", "")), "")
    return 200, stored.encode("utf-8"), "Content-Type: application/octet-stream\r\n"


def on_channel_view(server, params):
    """A channel's view: the values the request carries are set on the
    channel (each an integer, else 400), and the answer is the channel's
    whole view as the device then holds it (its own values before any set)."""
    device, channel = params.get("DevId", ""), params.get("ChannelNO", "")
    if not device or outside_tree(server, device, channel):
        return 400, b""
    view = dict(server.views.get((device, channel), CHANNEL_VIEW))
    for name in view:
        if name in params:
            if not re.fullmatch(r"-?\d+", params[name]):
                return 400, b""
            view[name] = int(params[name])
    server.views[(device, channel)] = view
    return 200, option_xml(VIEW_RESPONSE, [("DevId", device), ("ChannelNO", channel)]
                           + [(name, view[name]) for name, _ in CHANNEL_VIEW])


@confirmed
def on_option(server, conn, pdu):
    command = option_command(pdu.body)
    params = option_params(pdu.body)
    if command == VIEW_COMMAND:
        return on_channel_view(server, params)
    if "DevId" in params and outside_tree(server, params["DevId"], params.get("Channel")):
        return 400, b""
    if command == ALARM_IN_COMMAND and command not in server.option_replies:
        return 200, option_xml(command, alarm_in_states(params))
    return 200, option_xml(command, server.option_replies.get(command, []))


def alarm_in_states(params):
    """The asked state ("1" enabled, "0" disabled) of each input the switch names."""
    count = params.get("ChnNum", "")
    inputs = min(int(count), MAX_ALARM_INPUTS) if count.isdigit() else 0
    state = "1" if params.get("Status") == "AlarmInEnable" else "0"
    return [("Channel%d" % i, state) for i in range(inputs)]


def json_reply(document):
    return json.dumps(document, sort_keys=True).encode("utf-8")


@confirmed
def on_general_json(server, conn, pdu):
    try:
        request = json.loads(pdu.body.decode("utf-8"))
    except ValueError:
        return 400, b""
    if not isinstance(request, dict):
        return 400, b""
    method = request.get("method", "")
    if not isinstance(method, str) or not method:
        return 400, b""
    params = request.get("params", {})
    if not isinstance(params, dict):
        return 400, b""
    if "DevID" in params and outside_tree(server, str(params["DevID"])):
        return 400, b""
    if method in FISH_EYE_METHODS:
        if "DevID" not in params:
            return 400, b""
        if any(not isinstance(params.get(k), int) or isinstance(params.get(k), bool) for k in FISH_EYE_METHODS[method]):
            return 400, b""
        # The fish-eye channel is one of the device's channels.
        if outside_tree(server, str(params["DevID"]), str(params["FishEyeChannel"])):
            return 400, b""
    return 200, json_reply({"id": request.get("id"), "method": method,
                            "result": server.json_results.get(method, {})})


@confirmed
def on_dms_json(server, conn, pdu):
    try:
        request = json.loads(pdu.body.decode("utf-8"))
    except ValueError:
        return 400, b""
    head = request.get("_head", {}) if isinstance(request, dict) else {}
    if not isinstance(head, dict) or not head.get("cmd"):
        return 400, b""
    return 200, json_reply({"_head": head, "common": request.get("common", {}),
                            "response": server.json_results.get(head["cmd"], {})})


@confirmed
def on_ivs_rule(server, conn, pdu):
    return 200, IVS_RULE


@confirmed
def on_person_count_start(server, conn, pdu):
    server.next_query += 1
    return 200, xml_body([("count", 42), ("querySession", server.next_query)])


@confirmed
def on_ivsf_start(server, conn, pdu):
    server.next_query += 1
    server.searches.add(str(server.next_query))
    # A form reply, as the search's start is answered.
    return 200, b"_querySequence=%d&_totalCount=%d" % (server.next_query, len(IVSF_RECORDS.split(b";")))


def count_data(data):
    return b"count=%d&data=" % len(data) + data


@confirmed
def on_face_page(server, conn, pdu):
    return 200, count_data(FACE_RECORDS)


@confirmed
def on_ivsf_page(server, conn, pdu):
    return 200, count_data(IVSF_RECORDS)


@confirmed
def on_ivsf_picture(server, conn, pdu):
    return 200, count_data(IVSF_PICTURE)


def attributes(values):
    return " ".join('%s="%s"' % (name, escape_xml(str(value))) for name, value in values.items())


@confirmed
def on_person_count_page(server, conn, pdu):
    rows = "".join("\t<Person %s />\n" % attributes(record) for record in PERSON_RECORDS)
    return 200, ('<?xml version="1.0" encoding="UTF-8"?>\n<PersonInfo count="%d">\n%s</PersonInfo>\n'
                 % (len(PERSON_RECORDS), rows)).encode("utf-8")


@confirmed
def on_burner_info(server, conn, pdu):
    rows = "".join("\t<Burner %s />\n" % attributes(burner) for burner in BURNERS)
    return 200, ('<?xml version="1.0" encoding="UTF-8"?>\n<DevBurnerInfo count="%d">\n%s</DevBurnerInfo>\n'
                 % (len(BURNERS), rows)).encode("utf-8")


@confirmed
def on_burner_state(server, conn, pdu):
    return 200, xml_body([(name, index + 1) for index, name in enumerate(BURNER_STATE)])


@confirmed
def on_encode_plan(server, conn, pdu):
    encodes = "".join('<Encode type="%s" />' % name for name in ENCODE_TYPES)
    device = escape_xml(pdu.form().get("_devId", ""))
    return 200, ('<?xml version="1.0" encoding="UTF-8"?>\n<EncodeInfo><Encodes count="%d">%s</Encodes>'
                 '<CommEncode encode="%s" /><BitRate bit="%d" /><DevId id="%s" /></EncodeInfo>\n'
                 % (len(ENCODE_TYPES), encodes, ENCODE_COMMON, ENCODE_BIT_RATE, device)).encode("utf-8")


def focus_key(form):
    return form.get("id", ""), form.get("channelno", "0")


@confirmed
def on_focus_control(server, conn, pdu):
    """Keeps the lens's zoom and focus of the channel, as the device would
    hold them; another device or channel, or values that are no numbers,
    are refused."""
    form = pdu.form()
    device, channel = focus_key(form)
    if outside_tree(server, device, channel):
        return 400, b""
    try:
        zoom, focus = float(form.get("zoom", "")), float(form.get("focus", ""))
    except ValueError:
        return 400, b""
    server.focus[(device, channel)] = (zoom, focus)
    return 200, xml_body([("useless", "")])


@confirmed
def on_focus_value(server, conn, pdu):
    """The lens values last set on the channel (the device's own before any)."""
    form = pdu.form()
    device, channel = focus_key(form)
    if outside_tree(server, device, channel):
        return 400, b""
    values = dict(FOCUS_VALUES)
    if (device, channel) in server.focus:
        zoom, focus = server.focus[(device, channel)]
        values.update(zoom="%f" % zoom, focus="%f" % focus)
    return 200, xml_body([("id", device), ("channelno", channel)]
                         + [(name, values[name]) for name, _ in FOCUS_VALUES])


@confirmed
def on_snapshot(server, conn, pdu):
    return 200, xml_body([("clientname", ""), ("level", 0), ("useless", "")])


@confirmed
def on_detect_face(server, conn, pdu):
    return 200, count_data(FACE_EXTRACTED)


def on_lock(server, words):
    if len(words) != 3:
        return False
    server.lock = (words[1], int(words[2]))
    return True


def on_unlock(server, words):
    server.lock = None
    return True


def on_option_reply(server, words):
    if len(words) < 2:
        return False
    server.option_replies[words[1]] = form_pairs(words[2] if len(words) > 2 else "")
    return True


def on_json_result(server, words):
    if len(words) != 3:
        return False
    try:
        server.json_results[words[1]] = json.loads(words[2])
    except ValueError:
        return False
    return True


OPERATIONS = {
    "cuConnectToDMS": on_connect,
    "cuHeartbeat": on_heartbeat,
    "cuPtzArrange": on_ptz_arrange,
    "cuSetPtzCfg": on_set_ptz_cfg,
    "cuGetPtzCfg": on_get_ptz_cfg,
    "cuOption": on_option,
    "generalJsonTransport": on_general_json,
    "generalJsonForDMS": on_dms_json,
    "cuGetIVSRule": on_ivs_rule,
    "cuStartQPersonCount": on_person_count_start,
    "CU_StartFindIvsfAlarm": on_ivsf_start,
    "CU_DoFindIvsfAlarm": on_ivsf_page,
    "CU_GetIvsfAlarmPic": on_ivsf_picture,
    "CU_StartFindFace": on_ivsf_start,
    "CU_DoFindFace": on_face_page,
    "CU_DetectFace": on_detect_face,
    "cuQPersonCount": on_person_count_page,
    "CU_GetDevBurnerInfo": on_burner_info,
    "CU_GetDevBurnerCDState": on_burner_state,
    "CU_GetEncodePlan": on_encode_plan,
    "focuseControl": on_focus_control,
    "getFocuseControlValue": on_focus_value,
    "cuSnapPic": on_snapshot,
}
OPERATIONS.update({name: on_ptz_control for name in PTZ_CONTROL})
OPERATIONS.update({name: on_heartbeat for name in PLAIN})
for _name in SEARCH_STARTS + SEARCH_STEPS + ("CU_DetectFace", "CUFaceRecongnitionReg", "CU_GetIvsfAlarmPic"):
    OPERATIONS[_name] = device_request(OPERATIONS[_name])


COMMANDS = {"lock": on_lock, "unlock": on_unlock, "option": on_option_reply, "json": on_json_result,
            "devices": tell_devices}


class DmsServer(CflServer):
    push_unit = "DMS"
    refusal_skips_handler = True

    def __init__(self, journal, faults, devices):
        super().__init__(journal, faults, OPERATIONS, COMMANDS, SECRET_KEYS)
        self.next_session = 1
        self.lock = None                # (holder, level) while PTZ is locked
        self.ptz_cfg = {}               # (device, channel) -> configuration text
        self.option_replies = dict(DEFAULT_OPTION_REPLIES)  # option command -> reply parameters
        self.json_results = {}          # JSON method or command -> its reply's result document
        self.next_query = 0             # person-count query sessions handed out
        self.devices = devices          # device id -> channel numbers
        self.focus = {}                 # (device, channel) -> (zoom, focus) last set
        self.views = {}                 # (device, channel) -> the channel's view values
        self.searches = set()           # face and alarm search numbers started, not stopped

    def new_connection(self):
        return Connection()

    def may_receive_pushes(self, conn):
        return conn.confirmed

    def journal_fields(self, pdu):
        fields = super().journal_fields(pdu)
        if pdu is not None and pdu.operation == "cuOption":
            fields["command"] = option_command(pdu.body)
        if pdu is not None and pdu.body.lstrip().startswith(b"<"):
            text = pdu.body.decode("utf-8", "replace")
            for element, attrs in re.findall(r"<(\w+)\s+([^<>]*?)/?>", text):
                for name, value in re.findall(r'(\w+)="([^"]*)"', attrs):
                    fields.setdefault("%s.%s" % (element, name), unescape_xml(value, QUOTES))
        return fields


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in device-management server")
    cfl_core.add_server_arguments(parser)
    cfl_core.add_devices_argument(parser, "managed")
    args = parser.parse_args(argv)
    devices = cfl_core.devices_argument(parser, args)
    server = DmsServer(args.journal, cfl_core.faults_argument(args), devices)
    return cfl_core.serve_main(server, args)


if __name__ == "__main__":
    sys.exit(main())
