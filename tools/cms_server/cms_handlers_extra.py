"""Areas, recording control, server information, domains, news and phone
subscriptions of the stand-in central management server.

Areas are kept per server: "cuLoadAreaInfo" (form "AreaReqType", "type"; only
type 0, every area) and "cuGetDeviceAreaRelation" answer size-and-XML bodies
("size=<n>&xml=<document>") listing them; "cuGetAreaPoints" ("id") the points
of a known area (400 for an unknown one). "cuSaveAreaInfo" (attached data:
"type", "id", "attribute", "name", "speed", "carLimit", "count", ...,
"data=" and the points) adds an area when "id" is empty and answers its new
id, changes the area it names (400 when unknown), and refuses a "count" that
is not the payload's length. "cuDeleteAreaInfo" takes "$"-ended ids and
removes each (400 when an id is unknown or not "$"-ended).
"cuModifyDevAreaInfos" keeps the relation payload ("count" must be its
length), which later relation queries answer.

"cuStartRecord" ("channelno", "devid", "streamtype", "recTime") and
"cuStopRecord" ("channelno", "devid", "streamType") need a device of the
tree and a channel number the device has (400 otherwise); a start answers
the recording's id, a stop the id of the recording it ended (400 when none
runs).

"GetServersStatus" ("domainID", "level") answers the "ServersStatus"
document of the domain (400 for another domain); "GetServerDesc"
("serverCode", "serverType", "domainID") the document holding only the
server asked for (404 for an unknown server), "RestartServer" the same
check and an empty reply. "CUGetAllDomainInfo" lists the domains;
"CU_GetNews" ("_type") the news of that type; "cuPhoneSubscribe" ("userId",
"phoneId", "appId", "push_type", "is_subscribe", ...) needs the logged-in
user's id and a phone id, and keeps the subscription.

"CU_GetUserCameraId" ("_userId") lists the cameras of the logged-in user
(the first channel of every device; none for another user, 400 for an id
that is no number); "CU_GetMenuTool" the logged-in user's menu tools.

"CU_ChnAlarmTypeQuery" lists the channels' alarm types;
"CU_QueryVideoAlarmDevice" ("id", "deviceId", "userId") the video alarm hosts
of the device ("id" -1: every one); "CU_QueryDefendCustomer" and
"CU_QueryOnlineCustomer" (their flag, "customerCode", "beginIndex",
"endIndex", "userId", ...) a page of the customers whose code matches. Each
needs the logged-in user's id (400 otherwise).

The general JSON methods of JSON_METHODS answer a "result" echoing their
parameters, or an "error" naming the first parameter missing or of another
kind (a "UserID" text must be the logged-in user's id).
"""

from cms_core import logged_in
from cms_handlers_further import CUSTOMERS
from cms_trees import device_ids, tree_channel
from cms_wire import STATUS_BAD_REQUEST, escape_xml

STATUS_NOT_FOUND = 404
DOMAIN = "100"
PLATFORM_VERSION = "V3.2.1"
# type, code, status, name, org, ip, port, and the figures a description holds
SERVERS = (
    (1, 1001, 1, "central", "HQ", "10.1.0.1", 9001,
     {"cpu": 12, "memUsed": 40, "diskUsed": 250, "diskTotal": 1000, "User": {"activeNum": 7}}),
    (4, 4001, 1, "devices", "HQ", "10.1.0.4", 9004,
     {"cpu": 30, "memUsed": 55, "diskUsed": 10, "diskTotal": 100,
      "Device": {"activeNum": 3, "totalNum": 5}, "Channel": {"activeNum": 9}, "Alarm": {"totalNum": 123456789012}}),
    (16, 1601, 0, "alarms", "HQ", "10.1.0.16", 9016, {"cpu": 2, "Alarm": {"totalNum": 17}}),
    (16, 1602, 1, "alarms 2", "HQ", "10.1.0.17", 9016, {"cpu": 4, "Alarm": {"totalNum": 99}}),
    (7, 7001, 1, "storage", "HQ", "10.1.0.7", 9007,
     {"cpu": 50, "Record": {"inputNum": 4, "storageNum": 3, "outputNum": 2},
      "Net": {"netIn": 1000, "netOut": 2000, "netIn_real": 0, "netOut_real": 0},
      "Disk": {"name": "d0", "diskIn": 11, "diskOut": 12, "diskUsed": 250, "diskTotal": 1000}}),
)
SUB_PLATFORMS = (("101", 1), ("102", 0))
DOMAINS = ((100, "HQ", 1), (101, "north", 1), (102, "south", 0))
NEWS = {1: ("road works", "gate closed"), 2: ("drill at noon",)}
MENU_TOOLS = ("map", "wall", "records")


# The general JSON methods served here and the parameters each must carry
# (name -> kind); "user" names the logged-in user's id as text.
JSON_METHODS = {
    "user.QueryLineInfo": {"UserID": "user"},
    "user.QueryLinePlan": {"LineID": int, "beginTime": str, "EndTime": str, "LineIDList": list},
    "user.QueryImportSiteInfo": {"LineID": int},
    "user.getOnlineRoleUsers": {},
    "client.addCaseInfo": {"CaseObject": str, "CaseName": str, "CaseDesc": str, "CaseTime": str, "CaseLevel": int,
                           "CaseType": int, "IsClosed": int},
    "user.get110OnlineRoleUsers": {},
    "user.getAllUsers": {},
    "user.uploadLogofOnduty": {"DBID": str, "Name": int, "Log": str, "Time": int, "OperateType": int, "UserID": int,
                               "DealTime": int, "DealState": int},
    "user.queryLogOfUserOnDuty": {},
    "user.querryLogofOnduty": {"UserID": int},
    "user.uploadSensitiveRec": {"DBID": int, "RecDate": int, "RecPeople": int, "RegionName": str, "OrgCode": str,
                                "InvadeDate": int, "CompanyName": str, "Excuse": str, "LeaveDate": int,
                                "OperateType": int},
    "user.querrySensitiveRec": {"UserID": int},
}


def on_json_method(server, conn, document):
    """A method of JSON_METHODS: its "result" echoes the parameters it got, or
    its "error" names the first one missing or of another kind."""
    method = document.get("method", "")
    params = document.get("params")
    params = params if isinstance(params, dict) else {}
    for name, kind in JSON_METHODS[method].items():
        value = params.get(name)
        wrong = (value != str(conn.user_id)) if kind == "user" else \
            (not isinstance(value, kind) or isinstance(value, bool))
        if wrong:
            return {"method": method, "id": document.get("id"), "error": "bad %s" % name}
    return {"method": method, "id": document.get("id"), "result": {"count": len(params), "params": params}}


def setup(server):
    methods = server.__dict__.setdefault("json_methods", {})
    for name in JSON_METHODS:
        methods[name] = on_json_method
    server.areas = {"A1": {"type": "1", "name": "yard", "attribute": "", "speed": "0", "carLimit": "0",
                           "points": "1,1;2,2"}}
    server.next_area = 100
    server.area_relations = "<Relations/>"
    server.recordings = {}       # (devid, channel) -> recording id
    server.next_recording = 700
    server.phone_subscriptions = {}


def size_xml(document):
    data = document.encode("utf-8")
    return b"size=%d&xml=" % len(data) + data


def split_payload(body):
    """The pairs before "data=" and the payload after it."""
    head, sep, payload = body.partition(b"data=")
    if not sep:
        return None, None
    pairs = dict(p.split("=", 1) for p in head.decode("utf-8", "replace").split("&") if "=" in p)
    return pairs, payload


def area_document(server):
    items = "".join('<Area id="%s" type="%s" name="%s" attribute="%s" speed="%s" carLimit="%s"/>'
                    % tuple(escape_xml(v) for v in (i, a["type"], a["name"], a["attribute"], a["speed"],
                                                     a["carLimit"]))
                    for i, a in sorted(server.areas.items()))
    return "<Areas>%s</Areas>" % items


@logged_in
def on_load_areas(server, conn, pdu):
    form = pdu.form()
    if form.get("type") != "0" or form.get("AreaReqType") != "0":
        return STATUS_BAD_REQUEST, b""
    return 200, size_xml(area_document(server))


@logged_in
def on_device_areas(server, conn, pdu):
    return 200, size_xml(server.area_relations)


@logged_in
def on_area_points(server, conn, pdu):
    area = server.areas.get(pdu.form().get("id", ""))
    if area is None:
        return STATUS_BAD_REQUEST, b""
    return 200, size_xml("<Points>%s</Points>" % escape_xml(area["points"]))


@logged_in
def on_save_area(server, conn, pdu):
    pairs, payload = split_payload(pdu.body)
    if pairs is None or pairs.get("count") != str(len(payload)) or not pairs.get("name"):
        return STATUS_BAD_REQUEST, b""
    area_id = pairs.get("id", "")
    if area_id and area_id not in server.areas:
        return STATUS_BAD_REQUEST, b""
    if not area_id:
        server.next_area += 1
        area_id = "A%d" % server.next_area
    server.areas[area_id] = {k: pairs.get(k, "") for k in ("type", "name", "attribute", "speed", "carLimit")}
    server.areas[area_id]["points"] = payload.decode("utf-8", "replace")
    return 200, ('<?xml version="1.0"?>\n<body><id>%s</id></body>' % escape_xml(area_id)).encode("utf-8")


@logged_in
def on_delete_area(server, conn, pdu):
    ids = pdu.form().get("id", "")
    wanted = ids.split("$")[:-1]
    if not ids.endswith("$") or not wanted or any(i not in server.areas for i in wanted):
        return STATUS_BAD_REQUEST, b""
    for i in wanted:
        del server.areas[i]
    return 200, b'<?xml version="1.0"?>\n<body><useless></useless></body>'


@logged_in
def on_modify_relations(server, conn, pdu):
    pairs, payload = split_payload(pdu.body)
    if pairs is None or pairs.get("count") != str(len(payload)):
        return STATUS_BAD_REQUEST, b""
    server.area_relations = payload.decode("utf-8", "replace")
    return 200, b'<?xml version="1.0"?>\n<body><useless></useless></body>'


def record_reply(ident):
    return ('<?xml version="1.0" encoding="UTF-8" ?>\n<body>\n  <id>%d</id>\n</body>' % ident).encode("utf-8")


@logged_in
def on_start_record(server, conn, pdu):
    form = pdu.form()
    key = tree_channel(server, form)
    if key is None or form.get("streamtype") not in ("0", "1", "2") or not form.get("recTime", "").isdigit():
        return STATUS_BAD_REQUEST, b""
    server.next_recording += 1
    server.recordings[key] = server.next_recording
    return 200, record_reply(server.next_recording)


@logged_in
def on_stop_record(server, conn, pdu):
    form = pdu.form()
    key = tree_channel(server, form)
    if key is None or key not in server.recordings or form.get("streamType") not in ("0", "1", "2"):
        return STATUS_BAD_REQUEST, b""
    return 200, record_reply(server.recordings.pop(key))


def server_element(entry):
    kind, code, status, name, org, ip, port, figures = entry
    parts = ["<code>%d</code><type>%d</type><version>%s</version><status>%d</status><name>%s</name>"
             "<org>%s</org><ip>%s</ip><port>%d</port>"
             % (code, kind, PLATFORM_VERSION, status, escape_xml(name), escape_xml(org), ip, port)]
    for key, value in figures.items():
        if isinstance(value, dict):
            parts.append("<%s>%s</%s>" % (key, "".join("<%s>%s</%s>" % (k, v, k) for k, v in value.items()), key))
        else:
            parts.append("<%s>%s</%s>" % (key, value, key))
    return "<Server>%s</Server>" % "".join(parts)


def status_document(servers, subs=()):
    platforms = "".join("<Platform><domainID>%s</domainID><status>%d</status></Platform>" % s for s in subs)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<ServersStatus><Platform><domainID>%s</domainID>'
            "<version>%s</version><status>1</status>%s%s</Platform></ServersStatus>"
            % (DOMAIN, PLATFORM_VERSION, "".join(server_element(s) for s in servers), platforms)).encode("utf-8")


@logged_in
def on_servers_status(server, conn, pdu):
    form = pdu.form()
    if form.get("domainID") != DOMAIN or form.get("level") not in ("0", "1", "2"):
        return STATUS_BAD_REQUEST, b""
    return 200, status_document(SERVERS, SUB_PLATFORMS)


def described(form):
    """The server a description or restart names, or None."""
    if form.get("domainID") != DOMAIN:
        return None
    for entry in SERVERS:
        if str(entry[0]) == form.get("serverType") and str(entry[1]) == form.get("serverCode"):
            return entry
    return None


@logged_in
def on_server_desc(server, conn, pdu):
    entry = described(pdu.form())
    if entry is None:
        return STATUS_NOT_FOUND, b""
    return 200, status_document([entry])


@logged_in
def on_restart_server(server, conn, pdu):
    if described(pdu.form()) is None:
        return STATUS_NOT_FOUND, b""
    return 200, b""


@logged_in
def on_all_domains(server, conn, pdu):
    items = "".join('<Domain id="%d" name="%s" status="%d"/>' % (i, escape_xml(n), s) for i, n, s in DOMAINS)
    return 200, ("<Domains>%s</Domains>" % items).encode("utf-8")


@logged_in
def on_news(server, conn, pdu):
    kind = pdu.form().get("_type", "")
    try:
        wanted = int(kind)
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    items = [(k, t) for k, texts in sorted(NEWS.items()) for t in texts if wanted in (-1, k)]
    return 200, ("<News>%s</News>" % "".join('<Item type="%d">%s</Item>' % (k, escape_xml(t))
                                             for k, t in items)).encode("utf-8")


@logged_in
def on_phone_subscribe(server, conn, pdu):
    form = pdu.form()
    if form.get("userId") != str(conn.user_id) or not form.get("phoneId") or form.get("is_subscribe") not in ("0", "1"):
        return STATUS_BAD_REQUEST, b""
    server.phone_subscriptions[form["phoneId"]] = dict(form)
    return 200, b""


CHANNEL_ALARM_TYPES = (("1000001$1$0$1", "5,9"), ("1000002$1$0$1", "5"))
VIDEO_ALARM_HOSTS = {"1000001": ("H-1", "H-2"), "1000002": ("H-7",)}


@logged_in
def on_channel_alarm_types(server, conn, pdu):
    items = "".join('<Channel id="%s" types="%s"/>' % c for c in CHANNEL_ALARM_TYPES)
    return 200, ("<ChannelAlarmTypes>%s</ChannelAlarmTypes>" % items).encode("utf-8")


@logged_in
def on_video_alarm_hosts(server, conn, pdu):
    form = pdu.form()
    device = form.get("deviceId", "")
    if form.get("userId") != str(conn.user_id) or not device:
        return STATUS_BAD_REQUEST, b""
    hosts = [h for h in VIDEO_ALARM_HOSTS.get(device, ()) if form.get("id") in ("-1", h)]
    items = "".join('<Host id="%s" device="%s"/>' % (h, escape_xml(device)) for h in hosts)
    return 200, ("<VideoAlarmHosts>%s</VideoAlarmHosts>" % items).encode("utf-8")


def customer_page(conn, pdu, flag_key):
    """A page (beginIndex to endIndex, both counted) of the customers whose
    code matches (every one for an empty code), or None for a query the
    platform refuses (another user, a reversed page, no flag)."""
    form = pdu.form()
    try:
        first, last, flag = int(form.get("beginIndex", "")), int(form.get("endIndex", "")), int(form.get(flag_key, ""))
    except ValueError:
        return None
    if form.get("userId") != str(conn.user_id) or first < 0 or last < first:
        return None
    code = form.get("customerCode", "")
    rows = [(c, name) for c, (name, _) in sorted(CUSTOMERS.items()) if code in ("", c)][first:last + 1]
    items = "".join('<Customer code="%s" name="%s" flag="%d"/>' % (escape_xml(c), escape_xml(n), flag) for c, n in rows)
    return ("<Customers>%s</Customers>" % items).encode("utf-8")


@logged_in
def on_defended_customers(server, conn, pdu):
    page = customer_page(conn, pdu, "defendFlag")
    return (STATUS_BAD_REQUEST, b"") if page is None else (200, page)


@logged_in
def on_online_customers(server, conn, pdu):
    page = customer_page(conn, pdu, "onlinFlag")
    return (STATUS_BAD_REQUEST, b"") if page is None else (200, page)


@logged_in
def on_user_cameras(server, conn, pdu):
    """The cameras of a user ("_userId"): the logged-in user's are the first
    channel of each device of the tree, comma-separated; another user's are
    none; an id that is no number is refused."""
    user = pdu.form().get("_userId", "")
    if not user.isdigit():
        return STATUS_BAD_REQUEST, b""
    if user != str(conn.user_id):
        return 200, b""
    return 200, ",".join("%s$1$0$1" % d for d in device_ids(server.config.devices)).encode("utf-8")


@logged_in
def on_menu_tool(server, conn, pdu):
    """The menu tools of the logged-in user."""
    tools = "".join('<Tool name="%s"/>' % t for t in MENU_TOOLS)
    return 200, ('<MenuTool user="%s">%s</MenuTool>' % (escape_xml(conn.user), tools)).encode("utf-8")


OPERATIONS = {
    "CU_ChnAlarmTypeQuery": on_channel_alarm_types,
    "CU_QueryVideoAlarmDevice": on_video_alarm_hosts,
    "CU_QueryDefendCustomer": on_defended_customers,
    "CU_QueryOnlineCustomer": on_online_customers,
    "cuLoadAreaInfo": on_load_areas,
    "cuGetDeviceAreaRelation": on_device_areas,
    "cuGetAreaPoints": on_area_points,
    "cuSaveAreaInfo": on_save_area,
    "cuDeleteAreaInfo": on_delete_area,
    "cuModifyDevAreaInfos": on_modify_relations,
    "cuStartRecord": on_start_record,
    "cuStopRecord": on_stop_record,
    "GetServersStatus": on_servers_status,
    "GetServerDesc": on_server_desc,
    "RestartServer": on_restart_server,
    "CUGetAllDomainInfo": on_all_domains,
    "CU_GetNews": on_news,
    "cuPhoneSubscribe": on_phone_subscribe,
    "CU_GetUserCameraId": on_user_cameras,
    "CU_GetMenuTool": on_menu_tool,
}
