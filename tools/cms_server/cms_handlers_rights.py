"""Rights, leaders and the small user services of the stand-in central
management server.

"getMenuRightEx" lists the menu rights, "cuGetFunRight" answers the right
asked for as the platform's form ("right" and "enable", the right enabled only
when the user name and password are the logged-in user's), "GetUserAuthority" answers type 1 with the user's limits
("CU_GET_USER_AUTHORITY": VideoLimit, VideoLenLimit, userType) and types 2
and 3 with the database type ("CU_GET_DB_TYPE": DB_TYPE; type 3 needs the
logged-in user's id, else 400), "cuGetLeadIds" lists the
leaders ("<id>:<name>" texts, one without a name), "cuFunMessage" echoes the
function code (a class change, code 2174, needs the extra family's sender
kind and its second text; a recording handed over, 2194, that kind, a
channel of the tree in "msg1" and a span "param1" to "param2" that does not
run backwards; 400 otherwise, and both are kept), and "cuOptNotify" and "cuSaveData" are taken note of. Any of them can be told another body with the data module's "answer"
command. The JSON query "userCMS.QueryPicRequest" is answered with
"userCMS.QueryPicResponse" listing the number of pictures set by "pictures N"
(3 at start), each naming the first device asked for; the journal gets that
first device as a line of the method's name.
"""

from cms_core import logged_in
from cms_handlers_data import told_or
from cms_trees import device_ids
from cms_wire import STATUS_BAD_REQUEST, xml_body
from cfl_wire import option_xml

MENU_RIGHTS = ["video", "playback", "ptz"]
LEADERS = ["12:Li", "30"]
USER_LIMITS = [("VideoLimit", "16"), ("VideoLenLimit", "3600"), ("userType", "2")]
DB_TYPE = "3"
# cuFunMessage: a class change and a device's recording handed to the
# platform, both sent by the extra family's kind 775, which the 8-bit
# "fromtype" carries as 7.
CLASS_CHANGE, RECORD_UPLOAD = "2174", "2194"
EXTRA_SENDER = "7"
DEFAULT_PICTURES = 3


def setup(server):
    server.ftp_pictures = DEFAULT_PICTURES
    server.class_changes = []    # (kind, first text, second text)
    server.record_uploads = []   # (channel, start, end)
    server.__dict__.setdefault("json_methods", {})["userCMS.QueryPicRequest"] = on_query_pictures


@logged_in
def on_menu_right(server, conn, pdu):
    return 200, told_or(server, "getMenuRightEx", xml_body([("type", t) for t in MENU_RIGHTS]))


@logged_in
def on_fun_right(server, conn, pdu):
    form = pdu.form()
    user = form.get("userName", "")
    enabled = user == conn.user and server.config.users.get(user) == form.get("password")
    answer = "right=%s&enable=%d" % (form.get("right", "0"), 1 if enabled else 0)
    return 200, told_or(server, "cuGetFunRight", answer.encode("utf-8"))


@logged_in
def on_authority(server, conn, pdu):
    form = pdu.form()
    if form.get("type") == "3" and form.get("id") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    if form.get("type") in ("2", "3"):
        default = option_xml("CU_GET_DB_TYPE", [("DB_TYPE", DB_TYPE)])
    else:
        default = option_xml("CU_GET_USER_AUTHORITY", USER_LIMITS)
    return 200, told_or(server, "GetUserAuthority", default)


@logged_in
def on_leaders(server, conn, pdu):
    return 200, told_or(server, "cuGetLeadIds",
                        xml_body([("isLeader", 1)] + [("leader", entry) for entry in LEADERS]))


@logged_in
def on_function_message(server, conn, pdu):
    form = pdu.form()
    code = form.get("code", "0")
    if code in (CLASS_CHANGE, RECORD_UPLOAD):
        if form.get("fromtype") != EXTRA_SENDER:
            return STATUS_BAD_REQUEST, b""
        if code == CLASS_CHANGE:
            if not form.get("msg2"):
                return STATUS_BAD_REQUEST, b""
            server.class_changes.append((form.get("param1", ""), form.get("msg1", ""), form["msg2"]))
        else:
            span = (form.get("param1", ""), form.get("param2", ""))
            if form.get("msg1", "").split("$", 1)[0] not in device_ids(server.config.devices) \
                    or not all(v.isdigit() for v in span) or int(span[0]) > int(span[1]):
                return STATUS_BAD_REQUEST, b""
            server.record_uploads.append((form["msg1"], int(span[0]), int(span[1])))
    return 200, told_or(server, "cuFunMessage", xml_body([("code", code)]))


@logged_in
def on_noted(server, conn, pdu):
    return 200, b""


def on_query_pictures(server, conn, document):
    """The pictures of the first device asked for, numbered from 0."""
    devices = (document.get("params") or {}).get("DevInfoList") or [{}]
    first = devices[0] if isinstance(devices[0], dict) else {}
    if server.journal_file is not None:     # the list is no journal field: its first entry is
        server.write_journal({"operation": document.get("method", ""), "target": "", "sequence": "",
                              "status": 200, "fields": {k: str(first.get(k, "")) for k in
                                                        ("DeviceID", "ChannelNo", "BeginTime", "EndTime")}})
    pictures = [{"DeviceID": first.get("DeviceID", ""), "ChannelNo": str(first.get("ChannelNo", 0)),
                 "CapTime": first.get("BeginTime", ""), "PicPath": "/ftp/pic%d.jpg" % i}
                for i in range(server.ftp_pictures)]
    return {"method": "userCMS.QueryPicResponse", "id": document.get("id"),
            "params": {"DevInfoList": pictures}}


def set_pictures(server, words):
    """pictures N: the number of pictures the next picture queries list."""
    if len(words) != 2 or not words[1].isdigit():
        return False
    server.ftp_pictures = int(words[1])
    return True


OPERATIONS = {
    "getMenuRightEx": on_menu_right,
    "cuGetFunRight": on_fun_right,
    "GetUserAuthority": on_authority,
    "cuGetLeadIds": on_leaders,
    "cuFunMessage": on_function_message,
    "cuOptNotify": on_noted,
    "cuSaveData": on_noted,
}

COMMANDS = {
    "pictures": set_pictures,
}
