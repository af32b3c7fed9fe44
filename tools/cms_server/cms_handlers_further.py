"""Further families of the stand-in central management server: uploaded
pictures, the user's own password, lot points, time templates, alarm-type
lists, customer records and the answers to shared RTSP addresses.

"UploadPicture" (form) needs a device and a picture address and answers the
record's fresh database id as "dbId=<n>". "CU_UserPwdUpdate" (form "userId",
"oldPwd", "newPwd") checks the logged-in user's id and password and keeps the
new password for the next login (423 for a wrong password, 400 for another
user's id). "cuQueryLogPoints" answers the lot points of the lot its body
names (the body is the query text; an empty one is refused with 400).
"datetimeTempQuery" ("id") answers the time template of that id, every
template for id 0 (an unknown id: an empty list), in the large-body form
("paramsLen", "paramsData" holding a Params document, "size", "data").
The "cuOption" documents "ShowLevelAlarmType", "CustomAlarmType" and
"SystemAlarmType" are answered with their lists ("AlarmTypeId",
"AlarmTypeInfo") through option_answer (the session module serves
"cuOption").
"CU_QueryCustomer" ("customerCode") and "CU_QueryContact" ("customerId")
answer the customer's record or its contacts as XML text; an unknown
customer gets an empty list.

A shared address is pushed with "push ShareRtspUrl FORM"; the client's
answer to it (operate code 1 playing, 2 ended) is journaled with the note
"reply", as every answer to a push.
"""

from cms_core import logged_in
from cms_wire import STATUS_BAD_REQUEST, STATUS_REFUSED, escape_xml

LOT_POINTS = {"north": ("A1", "A2", "B7"), "south": ("C3",)}
TIME_TEMPLATES = ((1, "weekdays", "monday to friday", "1111100"), (2, "weekend & holidays", "<all day>", "0000011"))
ALARM_TYPE_LISTS = {
    "ShowLevelAlarmType": ("AlarmTypeId", "1,2,5,9"),
    "CustomAlarmType": ("AlarmTypeInfo", "101:door open|102:glass broken"),
    "SystemAlarmType": ("AlarmTypeInfo", "1:motion|2:video lost|3:tamper"),
}
CUSTOMERS = {"C-100": ("city bakery", ("Li Lei", "13800000001")), "C-200": ("river school", ())}


def setup(server):
    server.next_picture_id = 5000


def option_document(command, pairs):
    parts = ['<?xml version="1.0"?>\n<%s>' % command]
    for name, value in pairs:
        parts.append("<%s>%s</%s>" % (name, escape_xml(value), name))
    parts.append("</%s>\n" % command)
    return "".join(parts).encode("utf-8")


def option_command(body):
    """The root element's name of an option document ("" when none)."""
    text = body.decode("utf-8", "replace").split("?>", 1)[-1].lstrip()
    if not text.startswith("<"):
        return ""
    name = text[1:].split(">", 1)[0].split("/", 1)[0].split()
    return name[0] if name else ""


def option_answer(command):
    """The answer of an option command served here, or None."""
    if command not in ALARM_TYPE_LISTS:
        return None
    key, value = ALARM_TYPE_LISTS[command]
    return option_document(command, [(key, value)])


@logged_in
def on_upload_picture(server, conn, pdu):
    form = pdu.form()
    if not form.get("deviceId") or not form.get("picUrl"):
        return STATUS_BAD_REQUEST, b""
    server.next_picture_id += 1
    return 200, ("dbId=%d" % server.next_picture_id).encode("utf-8")


@logged_in
def on_password_update(server, conn, pdu):
    form = pdu.form()
    if form.get("userId") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    if server.config.users.get(conn.user) != form.get("oldPwd", ""):
        return STATUS_REFUSED, b""
    server.config.users[conn.user] = form.get("newPwd", "")
    return 200, b""


@logged_in
def on_lot_points(server, conn, pdu):
    lot = pdu.body.decode("utf-8", "replace").strip()
    if not lot:
        return STATUS_BAD_REQUEST, b""
    points = "".join('<Point id="%s"/>' % escape_xml(p) for p in LOT_POINTS.get(lot, ()))
    return 200, ('<LotPoints lot="%s">%s</LotPoints>' % (escape_xml(lot), points)).encode("utf-8")


def large_body(params):
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<Params>%s</Params>\n' % params).encode("utf-8")
    return b"paramsLen=%d&paramsData=" % len(xml) + xml + b"&size=0&data="


@logged_in
def on_time_template(server, conn, pdu):
    wanted = pdu.form().get("id", "")
    if not wanted.isdigit():
        return STATUS_BAD_REQUEST, b""
    rows = [t for t in TIME_TEMPLATES if int(wanted) in (0, t[0])]
    items = "".join("<DTT><DTIId>%d</DTIId><DTIName>%s</DTIName><DTIRemark>%s</DTIRemark><DTIFlag>%s</DTIFlag></DTT>"
                    % (i, escape_xml(name), escape_xml(remark), flag) for i, name, remark, flag in rows)
    return 200, large_body("<DTTList>%s</DTTList>" % items)


@logged_in
def on_customer(server, conn, pdu):
    form = pdu.form()
    code = form.get("customerCode", "")
    if not code or form.get("userId") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    if code not in CUSTOMERS:
        return 200, b"<Customers/>"
    name, _ = CUSTOMERS[code]
    return 200, ('<Customers><Customer code="%s" name="%s"/></Customers>'
                 % (escape_xml(code), escape_xml(name))).encode("utf-8")


@logged_in
def on_contact(server, conn, pdu):
    form = pdu.form()
    code = form.get("customerId", "")
    if not code or form.get("userId") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    contacts = CUSTOMERS.get(code, ("", ()))[1]
    rows = "".join('<Contact name="%s" phone="%s"/>' % (escape_xml(n), escape_xml(p))
                   for n, p in [contacts] if contacts)
    return 200, ("<Contacts>%s</Contacts>" % rows).encode("utf-8")


OPERATIONS = {
    "UploadPicture": on_upload_picture,
    "CU_UserPwdUpdate": on_password_update,
    "cuQueryLogPoints": on_lot_points,
    "datetimeTempQuery": on_time_template,
    "CU_QueryCustomer": on_customer,
    "CU_QueryContact": on_contact,
}
