"""Doors, cards, road gates, vehicles and linked resources of the stand-in
central management server.

"cuSaveCarInfo" records what happened at a door or a road gate. Kind 0
("type" 0, a door swipe) needs a door of DOORS named as the platform names
it ("doorID", "doorName"), a card of CARDS ("cardID"), the logged-in user
("username"), a decimal "time" and "open" 0 or 1; kind 1 (a road-gate pass)
a gate of GATES ("doorID", "doorName"), a plate ("carNum"), a checkpoint
("itcId"), a "state", the logged-in user, a decimal "time" and "open" 0 or
1. Anything else is answered 400. Each record is kept: the holder's remark
becomes the door or gate and what happened there.

"cuQueryCarInfo" ("cameraid" a card or a plate, "QueryType" 0) answers the
holder's record (name, gender, department, mobile, phone, remark, url,
identification, addr, position); an unknown id is answered 404.

"linkedResource" without a body answers the linked-resource document; with
one (a "LinkedResources" document) replaces it and answers the new one; a
body that is not such a document is answered 400.
"""

import copy
import xml.etree.ElementTree as ElementTree

from cms_core import logged_in
from cms_wire import STATUS_BAD_REQUEST, escape_xml

STATUS_NOT_FOUND = 404
DOORS = {"D1": "东门", "D2": "west door"}
GATES = {"G1": "north gate"}
HOLDER_FIELDS = ("name", "gender", "department", "mobile", "phone", "remark", "url", "identification", "addr",
                 "position")
CARDS = {
    "C1001": {"name": "张三", "gender": "1", "department": "security", "mobile": "13800000001", "phone": "0755-1",
              "remark": "", "url": "http://127.0.0.1/p/c1001.jpg", "identification": "ID1001", "addr": "room 1",
              "position": "guard"},
}
VEHICLES = {
    "粤B12345": {"name": "fleet car", "gender": "0", "department": "transport", "mobile": "13800000002",
                "phone": "", "remark": "", "url": "http://127.0.0.1/p/b12345.jpg", "identification": "",
                "addr": "", "position": ""},
}
LINKED_ROOT = "LinkedResources"
FIRST_LINKS = '<LinkedResources><Link id="1" camera="1000001$1$0$1" alarm="1000002$3$0$1"/></LinkedResources>'
EMPTY_REPLY = b'<?xml version="1.0"?>\n<body><useless></useless></body>'


def setup(server):
    server.holders = copy.deepcopy(CARDS)
    server.holders.update(copy.deepcopy(VEHICLES))
    server.door_records = []
    server.linked_resources = FIRST_LINKS


def common_ok(conn, form):
    return (form.get("username") == conn.user and form.get("time", "").isdigit()
            and form.get("open") in ("0", "1"))


@logged_in
def on_save_record(server, conn, pdu):
    form = pdu.form()
    kind, place = form.get("type"), form.get("doorID", "")
    if not common_ok(conn, form):
        return STATUS_BAD_REQUEST, b""
    if kind == "0":
        holder = form.get("cardID", "")
        if DOORS.get(place) != form.get("doorName") or holder not in CARDS:
            return STATUS_BAD_REQUEST, b""
        remark = "%s %s" % (DOORS[place], "opened" if form["open"] == "1" else "refused")
    elif kind == "1":
        holder = form.get("carNum", "")
        if GATES.get(place) != form.get("doorName") or not holder or not form.get("itcId") or not form.get("state"):
            return STATUS_BAD_REQUEST, b""
        remark = "%s %s" % (GATES[place], form["state"])
        server.holders.setdefault(holder, {k: "" for k in HOLDER_FIELDS})
    else:
        return STATUS_BAD_REQUEST, b""
    server.holders[holder]["remark"] = remark
    server.door_records.append(dict(form))
    return 200, EMPTY_REPLY


@logged_in
def on_query_holder(server, conn, pdu):
    form = pdu.form()
    if form.get("QueryType") != "0":
        return STATUS_BAD_REQUEST, b""
    holder = server.holders.get(form.get("cameraid", ""))
    if holder is None:
        return STATUS_NOT_FOUND, b""
    elements = "".join("<%s>%s</%s>" % (k, escape_xml(holder.get(k, "") or ("0" if k == "gender" else "")), k)
                       for k in HOLDER_FIELDS)
    return 200, ('<?xml version="1.0" encoding="UTF-8" ?>\n<body>%s</body>' % elements).encode("utf-8")


@logged_in
def on_linked_resource(server, conn, pdu):
    if pdu.body:
        try:
            root = ElementTree.fromstring(pdu.body)
        except ElementTree.ParseError:
            return STATUS_BAD_REQUEST, b""
        if root.tag != LINKED_ROOT:
            return STATUS_BAD_REQUEST, b""
        server.linked_resources = pdu.body.decode("utf-8")
    return 200, server.linked_resources.encode("utf-8")


OPERATIONS = {"cuSaveCarInfo": on_save_record, "cuQueryCarInfo": on_query_holder,
              "linkedResource": on_linked_resource}
