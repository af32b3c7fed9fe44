"""Site-monitoring operations of the stand-in central management server (the
interrogation rooms are cms_handlers_case.py's).

"queryPlatformFlow" answers with the platform's flow figures as a form
("_platformName=..&_totalWB=..&_totalWay=..&_usedWB=..&_resultFlag=.."),
"QueryDoorInAndOut" with the entries and exits of the department asked for
(an XML body; the counts derive from "szDepId" so a test can tell the answers
apart), "LoadMCaliInfo" with "size=<n>&xml=<text>" of the file saved under
that name ("SaveMCaliInfo" keeps it), "cuReportPeopleCount" keeps a department's counts of a span and
"cuGetPeopleCount" answers the kept counts within the span asked for. The other
operations of these families answer with an empty body, as the server does
for a save. A split or late delivery of any of them is the core's fault
("QueryDoorInAndOut#1:split=1", ":delay=0.2"); a pushed "MCaliInfoNotify" is
the core's "push MCaliInfoNotify _filename=<name>" command.
"""

from cms_core import logged_in
from cms_wire import STATUS_BAD_REQUEST, escape_xml, xml_body

FLOW_FIGURES = (("_platformName", "stand-in platform"), ("_totalWB", "1000"), ("_totalWay", "64"),
                ("_usedWB", "250"), ("_resultFlag", "0"))
DEFAULT_CALIBRATION = "<MCali><Point x=\"1\" y=\"2\"/></MCali>"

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
def on_report_people_count(server, conn, pdu):
    """Keeps a department's counts of a span ("_begin_time" not after
    "_end_time", whole counts; 400 otherwise)."""
    form = pdu.form()
    begin, end = form.get("_begin_time", ""), form.get("_end_time", "")
    counts = (form.get("_count_in_ship", ""), form.get("_count_out_ship", ""))
    if not begin or not end or begin > end or not all(c.isdigit() for c in counts):
        return STATUS_BAD_REQUEST, b""
    server.people_counts.append((begin, end, counts[0], counts[1], form.get("_memo", ""),
                                 form.get("_department_code", "")))
    return 200, b""


@logged_in
def on_people_count(server, conn, pdu):
    """The kept counts whose span lies within the one asked for."""
    form = pdu.form()
    begin, end = form.get("_begin_time", ""), form.get("_end_time", "")
    if not begin or not end:
        return STATUS_BAD_REQUEST, b""
    data = "".join('<Data beginTime="%s" endTime="%s" count_in_ship="%s" count_out_ship="%s" memo="%s" '
                   'department_code="%s"/>' % tuple(escape_xml(v) for v in record)
                   for record in server.people_counts if begin <= record[0] and record[1] <= end)
    return 200, ("<root>%s</root>" % data).encode("utf-8")


def setup(server):
    server.people_counts = []   # (begin, end, in, out, memo, department) as reported


@logged_in
def on_empty(server, conn, pdu):
    return 200, b""


OPERATIONS = {
    "queryPlatformFlow": on_platform_flow,
    "QueryDoorInAndOut": on_door_in_and_out,
    "SaveMCaliInfo": on_save_calibration,
    "LoadMCaliInfo": on_load_calibration,
    "cuGetPeopleCount": on_people_count,
    "cuReportPeopleCount": on_report_people_count,
    "CU_PATROLTASK": on_empty,
}
