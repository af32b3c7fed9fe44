"""Record and playback operations of the stand-in central management server.

"cuQueryRecord" answers with a binary list of record files, back to back and
little-endian, 240 bytes each, or 264 bytes when the query's "flag" is 1. The
camera recorded a file a minute: file i is "rec%04d.vsav", one minute long
from the query's "begintime" on (a query that begins where the camera's last
answer ended goes on with that list's numbers, as a client pages a long
list), and the list holds the files that begin
within the asked range ("begintime" to "endtime") and before the server's
clock (nothing is recorded yet in the future), at most 500 in one answer, as
the platform pages its lists (a full answer is asked again from where it
ends), unless the control command "records N" says otherwise. A reversed
range, or one wholly in the future, lists none.
"cuStartPlayBack" (by file) and "cuStartTimePlayback" (by time) answer with
the media server's playback address (--playback-url, or the control command
"playback URL"; the live address until then), a fresh platform session and
the media token; "cuStopPlayBack" ends such a session. A playback address on
a "/playback/" mount carries where the recording starts ("begin=SECONDS", the
media stand-in stamps its pictures from there): the range's begin for a start
by time, the file's begin for a start by file (file i of the camera's last
list, by its name).
"cuGetRecordStatus" answers the recorded days of a month ("day", told with
"recorddays TEXT"); "queryRecordByAlarmInfo" the same plain record list as a
record query; "queryRecordTag" two top-level RecordTag elements (sources 2 and 3) of the
asked camera;
"operateRecordTag" the tag id 77 with a result word of 1; "CU_SyncTime" answers
the platform time 1797206400 ("cuDeleteRecord" is answered by
cms_handlers_alarm.py).
"""

import re
import struct
import time

from cms_core import logged_in
from cms_handlers_media import new_media_session
from cms_wire import STATUS_BAD_REQUEST, escape_xml, xml_body

PLAIN_RECORD = 240
LONG_RECORD = 264
RECORD_SECONDS = 60
DEFAULT_RECORDS = 500   # the most files the platform lists in one answer


TAG_ID = 77
PLATFORM_TIME = 1797206400
DEFAULT_RECORD_DAYS = "1,15,31"


FILE_NAME = re.compile(r"^rec(\d{4,})\.vsav$")


def setup(server):
    server.record_days = DEFAULT_RECORD_DAYS
    server.record_count = DEFAULT_RECORDS
    server.playback_url = server.config.playback_url
    server.playback_sessions = set()
    # camera id -> (begin of its list's file 0, end of the last answer's files)
    server.query_lists = {}


def text_field(text, width):
    raw = text.encode("utf-8")[:width]
    return raw + b"\0" * (width - len(raw))


def plain_record(i, start):
    return (struct.pack("<BxxxII", 3, 1, 0) + struct.pack("<II", start, start + RECORD_SECONDS) +
            text_field("rec%04d.vsav" % i, 64) + struct.pack("<IQI", 4096 + i, i, 7) +
            text_field("disk-1", 64) + struct.pack("<I", 100 + i) + text_field("", 64) +
            struct.pack("<I", 0) + text_field(str(i % 1000), 4))


def long_record(i, start):
    return (struct.pack("<IBxxxI", 0, 3, 1) + struct.pack("<II", start, start + RECORD_SECONDS) +
            struct.pack("<I", 4096 + i) + text_field("rec%04d.vsav" % i, 64) + struct.pack("<QII", i, 7, 100 + i) +
            text_field("disk-1", 64) + text_field("", 64) + struct.pack("<II", 0, 1) + b"\0" * 24)


def recorded_files(begin, end, limit, now):
    """How many of the one-minute files from begin on lie in the range: those
    that begin before its end and before now, at most limit."""
    last = min(end, now)
    if last <= begin:
        return 0
    return min(limit, -(-(last - begin) // RECORD_SECONDS))


@logged_in
def on_query_record(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    try:
        begin = int(form.get("begintime", "0"))
        end = int(form.get("endtime", "0"))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    make = long_record if form.get("flag") == "1" else plain_record
    camera = form["cameraid"]
    first, listed_end = server.query_lists.get(camera, (None, None))
    if begin != listed_end:
        first = begin
    files = recorded_files(begin, end, server.record_count, int(time.time()))
    server.query_lists[camera] = (first, begin + files * RECORD_SECONDS)
    number = (begin - first) // RECORD_SECONDS
    return 200, b"".join(make(number + i, begin + i * RECORD_SECONDS) for i in range(files))


def recording_begin(server, pdu, form):
    """Where the asked recording starts (seconds), or None when unknown: the
    range's begin by time, the listed file's begin by file."""
    if pdu.operation == "cuStartTimePlayback":
        begin = form.get("begintime", "")
        return int(begin) if begin.isdigit() else None
    named = FILE_NAME.match(form.get("filename", ""))
    first, _ = server.query_lists.get(form.get("cameraid", ""), (None, None))
    if named is None or first is None:
        return None
    return first + int(named.group(1)) * RECORD_SECONDS


def playback_url(server, begin=None):
    url = server.playback_url or server.config.media_url
    if begin is not None and "/playback/" in url:
        url += ("&" if "?" in url else "?") + "begin=%d" % begin
    return url


@logged_in
def on_start_playback(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    session = new_media_session(server)
    server.playback_sessions.add(session)
    url = playback_url(server, recording_begin(server, pdu, form))
    return 200, xml_body([("url", url), ("session", session), ("prot", 1),
                          ("token", server.config.media_token & 0xFFFFFFFF)])


@logged_in
def on_stop_playback(server, conn, pdu):
    try:
        session = int(pdu.form().get("session", ""))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    server.playback_sessions.discard(session)
    server.media_sessions.discard(session)
    return 200, xml_body([("useless", "")])


@logged_in
def on_record_status(server, conn, pdu):
    form = pdu.form()
    if not form.get("id") or len(form.get("data", "")) != 6:
        return STATUS_BAD_REQUEST, b""
    return 200, xml_body([("day", server.record_days)])


@logged_in
def on_alarm_records(server, conn, pdu):
    if not pdu.form().get("AlarmID"):
        return STATUS_BAD_REQUEST, b""
    return 200, b"".join(plain_record(i, i * RECORD_SECONDS) for i in range(server.record_count))


@logged_in
def on_query_tags(server, conn, pdu):
    camera = escape_xml(pdu.form().get("cameraid", ""))
    tags = "".join(
        '<RecordTag tagid="%d" cameraId="%s" source="%d" tagtime="%d" endtime="0" subject="tag %d" '
        'content="note %d" ownerid="5" ownertime="%d" picURL="http://pics/%d.jpg"/>'
        % (i + 1, camera, source, PLATFORM_TIME + i, i + 1, i + 1, PLATFORM_TIME, i + 1)
        for i, source in enumerate((2, 3)))
    return 200, ('<?xml version="1.0" encoding="UTF-8" ?>\n%s\n' % tags).encode()


@logged_in
def on_operate_tag(server, conn, pdu):
    form = pdu.form()
    return 200, xml_body([("id", TAG_ID), ("operationType", form.get("operationType", "0")), ("result", 1)])


@logged_in
def on_sync_time(server, conn, pdu):
    if not pdu.form().get("devid"):
        return STATUS_BAD_REQUEST, b""
    return 200, xml_body([("time", PLATFORM_TIME)])


def set_record_days(server, words):
    if len(words) < 2:
        return False
    server.record_days = " ".join(words[1:])
    return True


def set_records(server, words):
    if len(words) != 2 or not words[1].isdigit():
        return False
    server.record_count = int(words[1])
    return True


def set_playback(server, words):
    if len(words) != 2:
        return False
    server.playback_url = words[1]
    return True


OPERATIONS = {
    "cuQueryRecord": on_query_record,
    "cuStartPlayBack": on_start_playback,
    "cuStartTimePlayback": on_start_playback,
    "cuStopPlayBack": on_stop_playback,
    "cuGetRecordStatus": on_record_status,
    "queryRecordByAlarmInfo": on_alarm_records,
    "queryRecordTag": on_query_tags,
    "operateRecordTag": on_operate_tag,
    "CU_SyncTime": on_sync_time,
}


COMMANDS = {
    "records": set_records,
    "playback": set_playback,
    "recorddays": set_record_days,
}
