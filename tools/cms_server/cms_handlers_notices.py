"""Texts the stand-in central management server is handed for devices and
alarms: "cuOsdAlarm" ("channelno", "id", "message") puts a configuration
text on a camera's picture (the camera must be one of the tree's, the
channel 0 and the text not empty; 400 otherwise), keeps it and answers the
platform's empty XML reply; "AppAlarm"
takes an application's alarm text as its whole body (400 for an empty one)
and keeps it in arrival order.
"""

from cms_core import logged_in
from cms_handlers_session import device_ids
from cms_wire import STATUS_BAD_REQUEST, xml_body


def setup(server):
    server.osd_texts = {}      # camera id -> text
    server.app_alarms = []     # alarm texts as they came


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


OPERATIONS = {
    "cuOsdAlarm": on_osd_alarm,
    "AppAlarm": on_app_alarm,
}
