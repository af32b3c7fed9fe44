"""Interrogation rooms of the stand-in central management server: cases,
persons and interrogation records, notes, note templates, common sentences,
the rooms and their online users, record tags, burn parameters, the court
snapshot and the live-broadcast control.

The server keeps what it is sent and answers from it, as the platform does:
"interrogationCase" (form "m_Id", "m_dbOperator", "m_CaseID", ...) keeps a
case under "m_CaseID" (400 without one); "interrogationPerson" and
"interrogationInfo" (attached data: the pairs, "_len" and "_data=" with the
record's bytes) need a kept case (404 otherwise) and a "_len" that is the
payload's length (400); "queryInterrogationCase" and
"CU_QueryInterrogationPersonInfo" answer the kept case, or its persons, in
the large-message form ("paramsLen", "paramsData", "size", "data"), 404 for
an unknown case. "CU_DownLoadNote" ("m_caseID", "m_trialSeq") answers the
trial's note as raw text (404 for an unknown case, 400 when
"m_CaseDepartment" is not empty); "CU_InterrogationSeq" ("m_caseId") the
case's next interrogation sequence number.
"CU_GetInterrogateLabelInfo" and "CU_GetSingleCaseInfo" answer a Params
document echoing their two numbers and texts ("m_roomId" must be 0);
"CU_GetInterrogationUserGroups" ("m_userId", "m_role") the groups of the role
(400 for another user's id). "CU_NoteTemplate" (attached data: "id",
"dbOperator", "m_templateType", "m_templateName", "elecNoteLen", "elecNote=")
keeps the template (a new id for id 0) and answers its type and name;
"CU_GetTemplateList" lists the kept templates. "CU_CommonSentence" (attached:
"m_userId", "m_dbOperator", "_len", "_data=") keeps a user's sentences on a
save (operation 1) and answers the user's kept sentences. "CU_NotifyAll"
("m_userName", "m_ip", "m_roomName", "m_roomId", "m_firstTimeAsk",
"m_status") marks the user in the room and answers every online user.
"CU_LoginInterrogation" ("m_loginUserName") answers the rooms of the
logged-in user (403 for another name). "CU_P_OperateRecordTag"
("_operateType" 1 adds "_tagtime" and "_content" to the trial "_caseid",
"_trialseq", "_depCode"; 3 lists the trial's tags as XML). "CU_DiskRecordParam"
("_dbOper" 1 keeps a device's burn parameters, 3 answers them as a
"Root/BurnParam" document; a device outside the tree: 404; a query before
any save: 404). The "cuOption" command "ManageBroadcast" ("caseCode",
"caseNum", "status", "judge") keeps the case's broadcast state and is
answered with the command; the JSON method "clientSnap.courtSnapPicture"
needs a "cameraId" of the tree.
"""

import xml.etree.ElementTree as ElementTree

from cms_core import logged_in
from cms_trees import device_ids
from cms_wire import STATUS_BAD_REQUEST, escape_xml, xml_body

STATUS_FORBIDDEN = 403
STATUS_NOT_FOUND = 404
SAVE = "1"
TAG_ADD, TAG_QUERY = "1", "3"
BURN_SAVE, BURN_QUERY = "1", "3"
USER_GROUPS = {"0": ("clerks",), "1": ("judges", "clerks"), "2": ("wardens",)}
ROOMS = (("1", "room 1", "127.0.0.1", "1000001", "127.0.0.1", "37777", "host", "host-secret", "1"),
         ("2", "room 2", "127.0.0.2", "1000002", "127.0.0.2", "37778", "host2", "other-secret", "0"))
ROOM_ITEMS = ("interrogationRoomId", "interrogationRoomName", "interrogationClientIP", "deviceId",
              "devIP", "devPort", "hostLoginName", "hostLoginPSW", "isOnline")
BURN_KEYS = (("_expectTime", "expectTime"), ("_password", "pwd"), ("_dataCheckOsdEn", "dataCheckOsdEn"),
             ("_multiBurnerDataCheck", "multiBurnerDataCheck"),
             ("_multiBurnerDataCheckSpeed", "multiBurnerDataCheckSpeed"), ("_appendFile", "appendFile"))
LIVE_COMMAND = "ManageBroadcast"


def setup(server):
    server.cases = {}            # case id -> the case's pairs
    server.case_persons = {}     # case id -> [person pairs]
    server.case_records = {}     # case id -> [interrogation record pairs]
    server.case_sequences = {}   # case id -> last sequence number handed out
    server.note_templates = {}   # id -> (type, name, note bytes)
    server.next_template = 10
    server.sentences = {}        # user id text -> bytes
    server.online_users = {}     # user name -> (ip, room name, room id, status)
    server.record_tags = {}      # (case, trial, department) -> [(time, content)]
    server.burn_params = {}      # device id -> {key: value}
    server.live_cases = {}       # case code -> (case number, judge, status)
    methods = server.__dict__.setdefault("json_methods", {})
    methods["clientSnap.courtSnapPicture"] = on_court_snap
    server.__dict__.setdefault("option_commands", {})[LIVE_COMMAND] = on_control_live


def large_body(params):
    data = params.encode("utf-8")
    return b"paramsLen=%d&paramsData=" % len(data) + data + b"&size=0&data="


def elements(pairs):
    return "".join("<%s>%s</%s>" % (k, escape_xml(str(v)), k) for k, v in pairs)


def attached(pdu, length_key, data_key):
    """The pairs before the payload and the payload, checked against its
    stated length; None when the body holds no payload key or the length
    differs."""
    head, sep, payload = pdu.body.partition(("%s=" % data_key).encode("ascii"))
    if not sep:
        return None, None
    pairs = dict(p.split("=", 1) for p in head.decode("utf-8", "replace").split("&") if "=" in p)
    if pairs.get(length_key) != str(len(payload)):
        return None, None
    return pairs, payload


@logged_in
def on_save_case(server, conn, pdu):
    form = pdu.form()
    case = form.get("m_CaseID", "")
    if not case:
        return STATUS_BAD_REQUEST, b""
    server.cases[case] = form
    return 200, b""


@logged_in
def on_save_person(server, conn, pdu):
    form = pdu.form()
    if form.get("m_CaseID", "") not in server.cases:
        return STATUS_NOT_FOUND, b""
    if not form.get("m_Name"):
        return STATUS_BAD_REQUEST, b""
    server.case_persons.setdefault(form["m_CaseID"], []).append(form)
    return 200, b""


@logged_in
def on_save_interrogation(server, conn, pdu):
    pairs, payload = attached(pdu, "_len", "_data")
    if pairs is None:
        return STATUS_BAD_REQUEST, b""
    if pairs.get("m_CaseID", "") not in server.cases:
        return STATUS_NOT_FOUND, b""
    pairs["payload"] = payload
    server.case_records.setdefault(pairs["m_CaseID"], []).append(pairs)
    return 200, xml_body([("useless", "ok")])


@logged_in
def on_query_case(server, conn, pdu):
    case = server.cases.get(pdu.form().get("m_CaseID", ""))
    if case is None:
        return STATUS_NOT_FOUND, b""
    keys = ("m_CaseID", "m_CaseName", "m_CaseReason", "m_CaseDep", "m_CaseUnderTaker")
    return 200, large_body("<Params><CaseList><CaseInfo>%s</CaseInfo></CaseList></Params>"
                           % elements((k, case.get(k, "")) for k in keys))


@logged_in
def on_query_persons(server, conn, pdu):
    case = pdu.form().get("m_CaseID", "")
    if case not in server.cases:
        return STATUS_NOT_FOUND, b""
    persons = "".join("<PersonInfo>%s</PersonInfo>" % elements((k, p.get(k, "")) for k in ("m_Name", "m_Type"))
                      for p in server.case_persons.get(case, []))
    return 200, large_body("<Params><PersonList>%s</PersonList></Params>" % persons)


@logged_in
def on_download_note(server, conn, pdu):
    form = pdu.form()
    case = form.get("m_caseID", "")
    if form.get("m_CaseDepartment"):
        return STATUS_BAD_REQUEST, b""
    if case not in server.cases:
        return STATUS_NOT_FOUND, b""
    return 200, ("note of %s, trial %s" % (case, form.get("m_trialSeq", ""))).encode("utf-8")


@logged_in
def on_interrogation_seq(server, conn, pdu):
    case = pdu.form().get("m_caseId", "")
    if case not in server.cases:
        return STATUS_NOT_FOUND, b""
    server.case_sequences[case] = server.case_sequences.get(case, 0) + 1
    return 200, xml_body([("m_caseId", case), ("m_seq", server.case_sequences[case])])


def on_label_query(server, conn, pdu):
    form = pdu.form()
    if form.get("m_roomId", "0") != "0":
        return STATUS_BAD_REQUEST, b""
    keys = ("m_iParam1", "m_iParam2", "m_strMsg1", "m_strMsg2")
    return 200, large_body("<Params><%s>%s</%s></Params>" % (pdu.operation, elements((k, form.get(k, "")) for k in keys),
                                                             pdu.operation))


@logged_in
def on_user_groups(server, conn, pdu):
    form = pdu.form()
    if form.get("m_userId") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    groups = USER_GROUPS.get(form.get("m_role", ""), ())
    return 200, ("<Groups>%s</Groups>" % "".join('<Group name="%s"/>' % g for g in groups)).encode("utf-8")


@logged_in
def on_note_template(server, conn, pdu):
    pairs, note = attached(pdu, "elecNoteLen", "elecNote")
    if pairs is None or not pairs.get("m_templateName"):
        return STATUS_BAD_REQUEST, b""
    template_id = int(pairs.get("id", "0") or 0)
    if template_id == 0:
        server.next_template += 1
        template_id = server.next_template
    elif template_id not in server.note_templates:
        return STATUS_NOT_FOUND, b""
    server.note_templates[template_id] = (pairs.get("m_templateType", ""), pairs["m_templateName"], note)
    kind, name, _ = server.note_templates[template_id]
    return 200, ("m_templateType=%s&m_templateName=%s" % (kind, name)).encode("utf-8")


@logged_in
def on_template_list(server, conn, pdu):
    items = "".join("<NoteTemplateInfo>%s</NoteTemplateInfo>"
                    % elements((("id", i), ("templateName", n), ("templateType", k)))
                    for i, (k, n, _) in sorted(server.note_templates.items()))
    return 200, large_body("<Params><NoteTemplateList>%s</NoteTemplateList></Params>" % items)


@logged_in
def on_common_sentence(server, conn, pdu):
    pairs, data = attached(pdu, "_len", "_data")
    if pairs is None or not pairs.get("m_userId"):
        return STATUS_BAD_REQUEST, b""
    user = pairs["m_userId"]
    if pairs.get("m_dbOperator") == SAVE:
        server.sentences[user] = data
    kept = server.sentences.get(user, b"")
    return 200, ("m_userId=%s&_len=%d&_data=" % (user, len(kept))).encode("utf-8") + kept


@logged_in
def on_notify_all(server, conn, pdu):
    form = pdu.form()
    if not form.get("m_userName") or not form.get("m_roomId"):
        return STATUS_BAD_REQUEST, b""
    server.online_users[form["m_userName"]] = (form.get("m_ip", ""), form.get("m_roomName", ""), form["m_roomId"],
                                               form.get("m_status", "0"))
    users = "".join("<OnlineUserInfo>%s</OnlineUserInfo>"
                    % elements((("userName", u), ("ip", ip), ("roomName", rn), ("roomId", ri), ("status", st)))
                    for u, (ip, rn, ri, st) in sorted(server.online_users.items()))
    return 200, large_body("<Params><OnlineUserList>%s</OnlineUserList></Params>" % users)


@logged_in
def on_login_interrogation(server, conn, pdu):
    if pdu.form().get("m_loginUserName") != conn.user:
        return STATUS_FORBIDDEN, b""
    rooms = "".join("<InterrogationRoomInfo>%s</InterrogationRoomInfo>" % elements(zip(ROOM_ITEMS, room))
                    for room in ROOMS)
    return 200, large_body("<Params><InterrogationRoomList>%s</InterrogationRoomList></Params>" % rooms)


@logged_in
def on_record_tag(server, conn, pdu):
    form = pdu.form()
    trial = (form.get("_caseid", ""), form.get("_trialseq", ""), form.get("_depCode", ""))
    if not trial[0]:
        return STATUS_BAD_REQUEST, b""
    if form.get("_operateType") == TAG_ADD:
        if not form.get("_content"):
            return STATUS_BAD_REQUEST, b""
        server.record_tags.setdefault(trial, []).append((form.get("_tagtime", ""), form["_content"]))
        return 200, b""
    if form.get("_operateType") == TAG_QUERY:
        tags = "".join('<Tag time="%s">%s</Tag>' % (escape_xml(t), escape_xml(c))
                       for t, c in server.record_tags.get(trial, []))
        return 200, ('<Tags case="%s" trial="%s">%s</Tags>' % (escape_xml(trial[0]), escape_xml(trial[1]), tags)
                     ).encode("utf-8")
    return STATUS_BAD_REQUEST, b""


@logged_in
def on_burn_param(server, conn, pdu):
    form = pdu.form()
    device = form.get("_devId", "")
    if device not in device_ids(server.config.devices):
        return STATUS_NOT_FOUND, b""
    if form.get("_dbOper") == BURN_SAVE:
        server.burn_params[device] = {key: form.get(key, "") for key, _ in BURN_KEYS}
        return 200, b""
    if form.get("_dbOper") == BURN_QUERY:
        kept = server.burn_params.get(device)
        if kept is None:
            return STATUS_NOT_FOUND, b""
        items = [("devId", device)] + [(name, kept[key]) for key, name in BURN_KEYS]
        return 200, ("<Root><BurnParam>%s</BurnParam></Root>" % elements(items)).encode("utf-8")
    return STATUS_BAD_REQUEST, b""


@logged_in
def on_control_live(server, conn, body):
    """The "ManageBroadcast" option command: a case code and the case number
    and status as numbers (400 otherwise); the case's state is kept and the
    command answered with it."""
    try:
        root = ElementTree.fromstring(body.decode("utf-8", "replace").split("?>", 1)[-1].strip())
    except ElementTree.ParseError:
        return STATUS_BAD_REQUEST, b""
    params = {child.tag: (child.text or "") for child in root}
    code, number, status = params.get("caseCode", ""), params.get("caseNum", ""), params.get("status", "")
    if not code or not number.lstrip("-").isdigit() or not status.lstrip("-").isdigit():
        return STATUS_BAD_REQUEST, b""
    server.live_cases[code] = (number, params.get("judge", ""), status)
    return 200, ('<?xml version="1.0"?>\n<%s>%s</%s>\n' % (LIVE_COMMAND, elements(
        (("caseCode", code), ("caseNum", number), ("judge", params.get("judge", "")), ("status", status))),
        LIVE_COMMAND)).encode("utf-8")


def on_court_snap(server, conn, document):
    params = document.get("params")
    params = params if isinstance(params, dict) else {}
    camera = str(params.get("cameraId", ""))
    if camera.split("$", 1)[0] not in device_ids(server.config.devices):
        return {"method": document.get("method"), "id": document.get("id"), "error": "bad cameraId"}
    return {"method": document.get("method"), "id": document.get("id"), "result": {"cameraId": camera,
                                                                                   "picture": "snap-%s.jpg" % camera}}


OPERATIONS = {
    "interrogationCase": on_save_case,
    "interrogationPerson": on_save_person,
    "interrogationInfo": on_save_interrogation,
    "queryInterrogationCase": on_query_case,
    "CU_QueryInterrogationPersonInfo": on_query_persons,
    "CU_DownLoadNote": on_download_note,
    "CU_InterrogationSeq": on_interrogation_seq,
    "CU_GetInterrogateLabelInfo": logged_in(on_label_query),
    "CU_GetSingleCaseInfo": logged_in(on_label_query),
    "CU_GetInterrogationUserGroups": on_user_groups,
    "CU_NoteTemplate": on_note_template,
    "CU_GetTemplateList": on_template_list,
    "CU_CommonSentence": on_common_sentence,
    "CU_NotifyAll": on_notify_all,
    "CU_LoginInterrogation": on_login_interrogation,
    "CU_P_OperateRecordTag": on_record_tag,
    "CU_DiskRecordParam": on_burn_param,
}
