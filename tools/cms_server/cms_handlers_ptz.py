"""PTZ queries of the stand-in central management server: preset points and cruise routes.

"cuQueryPoint" answers with the camera's preset points as 36-byte records
(number, three unnamed bytes, a 32-byte name), "cuQueryPointEx" with the same
points as JSON ("params" -> "QueryPointList", each with "Code", "Name",
"WatchPoint", "LeisureTime", "Enable"). The control command
"points DEVID$CHANNEL CODE:NAME[:WATCH:LEISURE:ENABLE] ..." sets a camera's
points (none until then). "cuSaveCruise" keeps the route text by camera and
"cuLoadCruise" answers it as "xml=<text>" (empty for a camera without one).
"""

import json
import struct

from cms_core import logged_in
from cms_wire import STATUS_BAD_REQUEST, xml_body


def setup(server):
    server.ptz_points = {}   # "devid$channel" -> [(code, name, watch, leisure, enable)]
    server.cruises = {}      # "devid$channel" -> route text


def camera_of(form):
    devid = form.get("devid", "")
    channel = form.get("channelno", "")
    if not devid or not channel.isdigit():
        return None
    return "%s$%s" % (devid, channel)


def point_record(code, name):
    raw = name.encode("utf-8")[:31]
    return struct.pack("<B3s", code & 0xFF, b"") + raw + b"\0" * (32 - len(raw))


@logged_in
def on_query_point(server, conn, pdu):
    camera = camera_of(pdu.form())
    if camera is None:
        return STATUS_BAD_REQUEST, b""
    return 200, b"".join(point_record(p[0], p[1]) for p in server.ptz_points.get(camera, []))


@logged_in
def on_query_point_ex(server, conn, pdu):
    camera = camera_of(pdu.form())
    if camera is None:
        return STATUS_BAD_REQUEST, b""
    points = [{"Code": p[0], "Name": p[1], "WatchPoint": p[2], "LeisureTime": p[3], "Enable": p[4]}
              for p in server.ptz_points.get(camera, [])]
    return 200, json.dumps({"params": {"QueryPointList": points}}).encode("utf-8")


def route_camera(form):
    """The camera of a route request: "devid$channelno", which "cameraid" must name."""
    camera = camera_of(form)
    return camera if camera is not None and form.get("cameraid") == camera else None


@logged_in
def on_load_cruise(server, conn, pdu):
    camera = route_camera(pdu.form())
    if camera is None:
        return STATUS_BAD_REQUEST, b""
    return 200, ("xml=" + server.cruises.get(camera, "")).encode("utf-8")


@logged_in
def on_save_cruise(server, conn, pdu):
    form = pdu.form()
    camera = route_camera(form)
    if camera is None:
        return STATUS_BAD_REQUEST, b""
    server.cruises[camera] = form.get("xml", "")
    return 200, xml_body([("useless", "")])


def set_points(server, words):
    if len(words) < 2:
        return False
    points = []
    for item in (words[2].split() if len(words) > 2 else []):
        parts = item.split(":")
        if len(parts) not in (2, 5):
            return False
        try:
            numbers = [int(x) for x in [parts[0]] + parts[2:]] + [0, 0, 0]
        except ValueError:
            return False
        points.append((numbers[0], parts[1], numbers[1], numbers[2], numbers[3]))
    server.ptz_points[words[1]] = points
    return True


OPERATIONS = {
    "cuQueryPoint": on_query_point,
    "cuQueryPointEx": on_query_point_ex,
    "cuLoadCruise": on_load_cruise,
    "cuSaveCruise": on_save_cruise,
}


COMMANDS = {
    "points": set_points,
}
