"""Interrogation-room and site-monitoring operations of the stand-in central
management server.

"queryPlatformFlow" answers with the platform's flow figures as a form
("_platformName=..&_totalWB=..&_totalWay=..&_usedWB=..&_resultFlag=.."),
"QueryDoorInAndOut" with the entries and exits of the department asked for
(an XML body; the counts derive from "szDepId" so a test can tell the answers
apart), "LoadMCaliInfo" with "size=<n>&xml=<text>" of the file saved under
that name ("SaveMCaliInfo" keeps it), "CU_Query_SMS" and "cuGetPeopleCount"
with their documents, "CU_InterrogationSeq" with the case's sequence number
and "CU_LoginInterrogation" with a large-message room list. The other
operations of these families answer with an empty body, as the server does
for a save. A split or late delivery of any of them is the core's fault
("QueryDoorInAndOut#1:split=1", ":delay=0.2"); a pushed "MCaliInfoNotify" is
the core's "push MCaliInfoNotify _filename=<name>" command.
"""

from cms_core import logged_in
from cms_wire import escape_xml, xml_body

FLOW_FIGURES = (("_platformName", "stand-in platform"), ("_totalWB", "1000"), ("_totalWay", "64"),
                ("_usedWB", "250"), ("_resultFlag", "0"))
DEFAULT_CALIBRATION = "<MCali><Point x=\"1\" y=\"2\"/></MCali>"
ROOM_ITEMS = ("interrogationRoomId", "interrogationRoomName", "interrogationClientIP", "deviceId",
              "devIP", "devPort", "hostLoginName", "hostLoginPSW", "isOnline")

def calibration_files(server):
    """File name -> text saved, kept on the server from the first save on."""
    if not hasattr(server, "calibration_files"):
        server.calibration_files = {}
    return server.calibration_files


def url_form(pairs):
    return "&".join("%s=%s" % pair for pair in pairs).encode("utf-8")


def large_body(params):
    return ("paramsLen=%d&paramsData=%s&size=0&data=" % (len(params.encode("utf-8")), params)).encode("utf-8")


@logged_in
def on_platform_flow(server, conn, pdu):
    return 200, url_form(FLOW_FIGURES)


@logged_in
def on_door_in_and_out(server, conn, pdu):
    department = pdu.form().get("szDepId", "")
    entered = sum(department.encode("utf-8")) % 1000
    return 200, xml_body([("inDoorCount", entered), ("outDoorCount", len(department))])


@logged_in
def on_save_calibration(server, conn, pdu):
    text = pdu.body.decode("utf-8", "replace")
    head, _, data = text.partition("&data=")
    fields = dict(piece.split("=", 1) for piece in head.split("&") if "=" in piece)
    calibration_files(server)[fields.get("filename", "")] = data
    return 200, xml_body([("useless", "ok")])


@logged_in
def on_load_calibration(server, conn, pdu):
    text = calibration_files(server).get(pdu.form().get("filename", ""), DEFAULT_CALIBRATION)
    return 200, ("size=%d&xml=%s" % (len(text.encode("utf-8")), text)).encode("utf-8")


@logged_in
def on_query_sms(server, conn, pdu):
    device = escape_xml(pdu.form().get("deviceCode", ""))
    return 200, ('<SMSList><SMS deviceCode="%s" content="stand-in text"/></SMSList>' % device).encode("utf-8")


@logged_in
def on_people_count(server, conn, pdu):
    form = pdu.form()
    return 200, ('<root><Data beginTime="%s" endTime="%s" count_in_ship="12" count_out_ship="7" memo="" '
                 'department_code="001"/></root>' % (escape_xml(form.get("_begin_time", "")),
                                                     escape_xml(form.get("_end_time", "")))).encode("utf-8")


@logged_in
def on_interrogation_seq(server, conn, pdu):
    return 200, xml_body([("m_caseId", pdu.form().get("m_caseId", "")), ("m_seq", 1)])


@logged_in
def on_login_interrogation(server, conn, pdu):
    values = ("1", "room 1", "127.0.0.1", "dev-1", "127.0.0.1", "37777", "host", "host-secret", "1")
    room = "".join("<%s>%s</%s>" % (k, v, k) for k, v in zip(ROOM_ITEMS, values))
    params = ("<Params><InterrogationRoomList><InterrogationRoomInfo>%s</InterrogationRoomInfo>"
              "</InterrogationRoomList></Params>" % room)
    return 200, large_body(params)


@logged_in
def on_empty(server, conn, pdu):
    return 200, b""


OPERATIONS = {
    "queryPlatformFlow": on_platform_flow,
    "QueryDoorInAndOut": on_door_in_and_out,
    "SaveMCaliInfo": on_save_calibration,
    "LoadMCaliInfo": on_load_calibration,
    "CU_Query_SMS": on_query_sms,
    "cuGetPeopleCount": on_people_count,
    "CU_InterrogationSeq": on_interrogation_seq,
    "CU_LoginInterrogation": on_login_interrogation,
    "CU_SaveSMS": on_empty,
    "cuReportPeopleCount": on_empty,
    "CU_PATROLTASK": on_empty,
    "queryInterrogationCase": on_empty,
    "CU_QueryInterrogationPersonInfo": on_empty,
    "interrogationCase": on_empty,
    "interrogationPerson": on_empty,
}
