"""Alarm-scheme, TV-wall task, record-deletion and time-point operations of
the stand-in central management server, answered as the platform writes
them.

"cuGetSchemeList" answers a Scheme element of two SchemeList entries (their
values as attributes, the second's name holding "&" and "<"); "cuGetSchemeInfo"
the pairs of the scheme asked for with "size" before "xml", the file holding
"&amp;"; "saveSchemeFile" keeps the file under its id and answers the id as
XML; "deleteSchemeInfo" and "cuDeleteRecord" answer the empty XML reply.
"gettvwalltaskinfo" answers "count=<n>&data=<text>" whose text holds "&", and
"queryPointTime" two 100-byte time-point records (400 without the device or
a channel number). A task with a golden document filed
(golden/gettvwalltaskinfo.<taskId>.reply, the data text) is answered with it
instead. The walls' task lists are cms_handlers_tvwall.py's.
"""

import os
import struct

from cms_core import logged_in
from cms_wire import GOLDEN_DIR, STATUS_BAD_REQUEST, escape_xml, xml_body

SCHEMES = ((1, "day", 10, "weekday cover", 0), (2, "night & <weekend>", 11, "", -1))
DEFAULT_SCHEME_FILE = "<Scheme><Rule a=\"1\">&amp;</Rule></Scheme>"
TASK_DATA = "<Task><Screen a=\"1\"/>&<Screen a=\"2\"/></Task>"
POINTS = ((1, "p1", "entrance", "08:00", "18:00"), (2, "p2", "yard", "09:30", "17:45"))


def scheme_files(server):
    """Scheme id -> file text saved, kept on the server from the first save on."""
    if not hasattr(server, "scheme_files"):
        server.scheme_files = {}
    return server.scheme_files


def form_text(pdu):
    return pdu.body.decode("utf-8", "replace")


def empty_reply():
    return xml_body([("useless", "")])


@logged_in
def on_scheme_list(server, conn, pdu):
    entries = "".join('<SchemeList dbid="%d" schemename="%s" templateid="%d" desc="%s" status="%d"/>'
                      % (dbid, escape_xml(name), template, escape_xml(desc), status)
                      for dbid, name, template, desc, status in SCHEMES)
    return 200, ('<?xml version="1.0" encoding="UTF-8" ?>\n<Scheme>%s</Scheme>\n' % entries).encode("utf-8")


@logged_in
def on_scheme_info(server, conn, pdu):
    scheme_id = pdu.form().get("id", "0")
    text = scheme_files(server).get(scheme_id, DEFAULT_SCHEME_FILE)
    pairs = "id=%s&templateid=10&schemename=day&desc=weekday cover&status=0" % scheme_id
    return 200, ("%s&size=%d&xml=%s" % (pairs, len(text.encode("utf-8")), text)).encode("utf-8")


@logged_in
def on_save_scheme(server, conn, pdu):
    head, _, data = form_text(pdu).partition("&data=")
    fields = dict(piece.split("=", 1) for piece in head.split("&") if "=" in piece)
    scheme_id = fields.get("id", "0")
    scheme_files(server)[scheme_id] = data
    return 200, xml_body([("id", scheme_id)])


@logged_in
def on_empty_reply(server, conn, pdu):
    return 200, empty_reply()


def golden_answer(pdu, key):
    """The bytes filed as golden/<operation>.<value of key>.reply, or None."""
    value = pdu.form().get(key, "")
    path = os.path.join(GOLDEN_DIR, "%s.%s.reply" % (pdu.operation, value))
    if not value.isdigit() or not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()




@logged_in
def on_task_info(server, conn, pdu):
    filed = golden_answer(pdu, "taskId")
    data = filed if filed is not None else TASK_DATA.encode("utf-8")
    return 200, b"count=%d&data=" % len(data) + data




def point_record(code, text, first, second, third):
    """One 100-byte time-point record: a byte and four NUL-padded texts."""
    return struct.pack("<B3s32s32s32s", code, text.encode(), first.encode(), second.encode(), third.encode())


@logged_in
def on_point_time(server, conn, pdu):
    form = pdu.form()
    if not form.get("devid") or not form.get("channelno", "").isdigit():
        return STATUS_BAD_REQUEST, b""
    return 200, b"".join(point_record(*p) for p in POINTS)


OPERATIONS = {
    "cuGetSchemeList": on_scheme_list,
    "cuGetSchemeInfo": on_scheme_info,
    "saveSchemeFile": on_save_scheme,
    "deleteSchemeInfo": on_empty_reply,
    "gettvwalltaskinfo": on_task_info,
    "cuDeleteRecord": on_empty_reply,
    "queryPointTime": on_point_time,
}
