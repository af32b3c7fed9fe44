"""Media operations of the stand-in central management server: video, talk, talk records.

"cuRequestVideo" answers with all fourteen elements of a video reply, its "url"
the media server's address (--media-url or the control command "media URL
TOKEN") and "session" a fresh platform session; "cuStopVideo" ends one,
"cuStartTalk" and "cuStopTalk" do the same for talk ("cuStartTalk" answers
with the audio format asked for, or the one told with "talkaudio TYPE BITS
RATE"); talk recordings are kept
as saved and answered by channel; "broadcast JSON" sets the device list that a
"cu.talk.broadcast.start" document is answered with. The control command
"sessions" journals the platform sessions still open (streams, talks and
playbacks started and not stopped) as its field "open", their numbers
space-separated in order.
"""

import json
import re

from cms_core import logged_in
from cms_wire import (MEDIA_MANUFACTURER, MEDIA_MODEL, STATUS_BAD_REQUEST, escape_xml, xml_body)


FIRST_MEDIA_SESSION = 7001


def setup(server):
    server.next_media_session = FIRST_MEDIA_SESSION
    server.media_sessions = set()     # platform sessions of open streams and talks
    server.talk_records = []          # saved talk recordings, in the order saved
    server.broadcast_targets = []     # the TalkDevList a broadcast start is answered with
    server.talk_audio = None          # (type, bits, rate) a talk start is answered with


def media_url(server):
    """The media server's URL as handed out (a host name, an explicit port
    and a path)."""
    return server.config.media_url


def new_media_session(server):
    session = server.next_media_session
    server.next_media_session += 1
    server.media_sessions.add(session)
    return session


@logged_in
def on_request_video(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    host = re.sub(r"^rtsp://([^/:]+).*$", r"\1", media_url(server))
    port = re.sub(r"^rtsp://[^/:]+:(\d+).*$", r"\1", media_url(server))
    return 200, xml_body([
        ("port", port), ("type", form.get("type", "0")), ("rate", 0), ("stum", 0),
        ("protocol", 1), ("stumport", 0), ("session", new_media_session(server)),
        ("token", server.config.media_token & 0xFFFFFFFF), ("ip", host), ("url", media_url(server)),
        ("model", MEDIA_MODEL), ("manufacturer", MEDIA_MANUFACTURER), ("username", ""),
        ("password", ""), ("trackID", form.get("_trackID", "701"))])


@logged_in
def on_stop_media(server, conn, pdu):
    try:
        session = int(pdu.form().get("session", ""))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    server.media_sessions.discard(session)
    return 200, xml_body([("useless", "")])


@logged_in
def on_start_talk(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    audio = server.talk_audio or (form.get("autiotype", "0"), form.get("audiobit", "16"),
                                  form.get("auSampleRate", "8000"))
    return 200, xml_body([
        ("token", server.config.media_token & 0xFFFFFFFF), ("autiotype", audio[0]),
        ("session", new_media_session(server)), ("url", media_url(server)),
        ("audiobit", audio[1]), ("auSampleRate", audio[2])])

# The talk-record fields: the save form's key and the query reply's element.


TALK_RECORD_FIELDS = [
    ("szTalkRecId", "TalkRecId"), ("szChnlId", "ChnlId"), ("szFileName", "FileName"),
    ("szFileFtpPath", "FileFtpPath"), ("nProvider", "Provider"), ("nRecLength", "RecLength"),
    ("nRecStartTime", "RecStartTime"), ("nRecEndTime", "RecEndTime"), ("szDeptID", "DeptID"),
    ("szDevId", "DevId"), ("szAudioFile", "AudioFile"), ("nRecType", "RecType"), ("szAlarmId", "AlarmId"),
    ("nUserId", "UserId"), ("nUploadTime", "UploadTime"), ("szRemark", "Remark"),
    ("szChannelName", "ChannelName"), ("szDeviceName", "DeviceName")]


@logged_in
def on_save_talk_record(server, conn, pdu):
    form = pdu.form()
    server.talk_records.append({element: form.get(key, "") for key, element in TALK_RECORD_FIELDS})
    return 200, b""


@logged_in
def on_query_talk_record(server, conn, pdu):
    """The saved recordings of the channel (all without one); an empty body when none."""
    channel = pdu.form().get("chnlId", "")
    found = [r for r in server.talk_records if not channel or r["ChnlId"] == channel]
    if not found:
        return 200, b""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<TalkRecords>\n']
    for record in found:
        parts.append("\t<talkRecordInfo>\n")
        for _, element in TALK_RECORD_FIELDS:
            parts.append("\t\t<%s>%s</%s>\n" % (element, escape_xml(record[element]), element))
        parts.append("\t</talkRecordInfo>\n")
    parts.append("</TalkRecords>\n")
    return 200, "".join(parts).encode("utf-8")


@logged_in
def on_acknowledge(server, conn, pdu):
    """Requests the platform only takes note of (video lock, wall recording)."""
    return 200, b""


def on_ptz_arrange(server, conn, pdu):
    """The PTZ lock: the reply names the lock's holder; this platform has none."""
    return 200, xml_body([("level", 0), ("clientname", ""), ("isLocked", 0)])


def set_media(server, words):
    if len(words) != 3:
        return False
    server.config.media_url = words[1]
    server.config.media_token = int(words[2])
    return True


def set_talk_audio(server, words):
    values = " ".join(words[1:]).split()
    if len(values) != 3 or not all(v.isdigit() for v in values):
        return False
    server.talk_audio = tuple(values)
    return True


def set_broadcast(server, words):
    if len(words) < 2:
        return False
    server.broadcast_targets = json.loads(" ".join(words[1:]))
    return True


def tell_sessions(server, words):
    """Journals the open sessions itself, with the field the command line
    of the core would not carry (so it answers "not carried out" to the core,
    which would journal the command a second time)."""
    server.journal_control(words[0], {"open": " ".join(str(s) for s in sorted(server.media_sessions))})
    return False


OPERATIONS = {
    "cuRequestVideo": on_request_video,
    "CU_VideoLock": on_acknowledge,
    "cuSaveTalkeRecord": on_save_talk_record,
    "cuQueryTalkRecord": on_query_talk_record,
    "cuVideoWallRecord": on_acknowledge,
    "cuPtzArrange": on_ptz_arrange,
    "cuStopVideo": on_stop_media,
    "cuStartTalk": on_start_talk,
    "cuStopTalk": on_stop_media,
}


COMMANDS = {
    "media": set_media,
    "broadcast": set_broadcast,
    "talkaudio": set_talk_audio,
    "sessions": tell_sessions,
}
