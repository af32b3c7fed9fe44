"""Texts the stand-in central management server is handed for devices,
alarms and areas, and the text messages it keeps.

"cuOsdAlarm" ("channelno", "id", "message") puts a configuration text on a
camera's picture (the camera must be one of the tree's, the channel 0 and
the text not empty; 400 otherwise), keeps it and answers the platform's
empty XML reply; "AppAlarm" takes an application's alarm text as its whole
body (400 for an empty one) and keeps it in arrival order. "TrafficMsg"
(attached data: "type", "count", "data=") keeps a device's GPS text (type
200) or an area's time ranges (202); another type, or a "count" that is
not the payload's length, is refused with 400. "CU_OSD_Operation" ("type",
"tgID", "name", "msgtype", "content", "memo") adds an OSD template for the
id 4294967295 (the client's -1) and answers its new id as "tgID=<id>",
changes a kept one, and refuses an unknown id (404) or a template without
a name (400). "CU_SaveSMS" ("userId", "msgtype", "content", "deviceCode",
"devName", "phone", "time", ...) keeps a text message (msgtype 2, a phone
and a text; 400 otherwise); "CU_Query_SMS" ("type", "begintime", "endtime",
"deviceCode") answers the device's kept texts whose time lies within the
span as an "SMSList" document. The JSON method "user.QueryMobileNumber"
("devId") answers the phone of the device's driver ("139" and the device
id), an error for a device outside the tree.
"""

from cms_core import logged_in
from cms_trees import device_ids
from cms_wire import STATUS_BAD_REQUEST, escape_xml, xml_body

STATUS_NOT_FOUND = 404
TRAFFIC_KINDS = {"200": "gps", "202": "area times"}
NEW_TEMPLATE = str(0xFFFFFFFF)
SMS_SENT = "2"


def on_driver_mobile(server, conn, document):
    """The JSON method "user.QueryMobileNumber": the phone of the driver of
    a device of the tree ("devId"), or an error for another device."""
    params = document.get("params")
    device = str(params.get("devId", "")) if isinstance(params, dict) else ""
    answer = {"method": document.get("method"), "id": document.get("id")}
    if device not in device_ids(server.config.devices):
        answer["error"] = "bad devId"
    else:
        answer["result"] = {"devId": device, "MobileNumber": "139%08d" % int(device)}
    return answer


def setup(server):
    server.__dict__.setdefault("json_methods", {})["user.QueryMobileNumber"] = on_driver_mobile
    server.osd_texts = {}        # camera id -> text
    server.app_alarms = []       # alarm texts as they came
    server.traffic_data = []     # (kind, payload)
    server.osd_templates = {}    # id -> (name, msgtype, content, memo)
    server.next_osd_template = 300
    server.sms = []              # the kept text messages' pairs


@logged_in
def on_osd_alarm(server, conn, pdu):
    form = pdu.form()
    camera = form.get("id", "")
    if camera.split("$", 1)[0] not in device_ids(server.config.devices) or form.get("channelno") != "0" \
            or not form.get("message"):
        return STATUS_BAD_REQUEST, b""
    server.osd_texts[camera] = form["message"]
    return 200, xml_body([("useless", "ok")])


@logged_in
def on_app_alarm(server, conn, pdu):
    if not pdu.body:
        return STATUS_BAD_REQUEST, b""
    server.app_alarms.append(pdu.body)
    return 200, b""


@logged_in
def on_traffic(server, conn, pdu):
    head, sep, payload = pdu.body.partition(b"data=")
    pairs = dict(p.split("=", 1) for p in head.decode("utf-8", "replace").split("&") if "=" in p)
    if not sep or pairs.get("type") not in TRAFFIC_KINDS or pairs.get("count") != str(len(payload)) or not payload:
        return STATUS_BAD_REQUEST, b""
    server.traffic_data.append((TRAFFIC_KINDS[pairs["type"]], payload))
    return 200, b""


@logged_in
def on_osd_operation(server, conn, pdu):
    form = pdu.form()
    template = form.get("tgID", "")
    if not form.get("name"):
        return STATUS_BAD_REQUEST, b""
    if template == NEW_TEMPLATE:
        server.next_osd_template += 1
        template = str(server.next_osd_template)
    elif template not in server.osd_templates:
        return STATUS_NOT_FOUND, b""
    server.osd_templates[template] = (form["name"], form.get("msgtype", ""), form.get("content", ""),
                                      form.get("memo", ""))
    return 200, ("tgID=%s" % template).encode("utf-8")


@logged_in
def on_save_sms(server, conn, pdu):
    form = pdu.form()
    if form.get("msgtype") != SMS_SENT or not form.get("phone") or not form.get("content") \
            or not form.get("time", "").isdigit():
        return STATUS_BAD_REQUEST, b""
    server.sms.append(form)
    return 200, b""


@logged_in
def on_query_sms(server, conn, pdu):
    form = pdu.form()
    span = (form.get("begintime", ""), form.get("endtime", ""))
    if not all(v.isdigit() for v in span):
        return STATUS_BAD_REQUEST, b""
    begin, end = int(span[0]), int(span[1])
    device = form.get("deviceCode", "")
    items = "".join('<SMS deviceCode="%s" phone="%s" time="%s" content="%s"/>'
                    % tuple(escape_xml(m.get(k, "")) for k in ("deviceCode", "phone", "time", "content"))
                    for m in server.sms if m.get("deviceCode") == device and begin <= int(m["time"]) <= end)
    return 200, ("<SMSList>%s</SMSList>" % items).encode("utf-8")


OPERATIONS = {
    "cuOsdAlarm": on_osd_alarm,
    "AppAlarm": on_app_alarm,
    "TrafficMsg": on_traffic,
    "CU_OSD_Operation": on_osd_operation,
    "CU_SaveSMS": on_save_sms,
    "CU_Query_SMS": on_query_sms,
}
