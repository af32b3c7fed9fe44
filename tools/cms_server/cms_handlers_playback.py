"""Record and playback operations of the stand-in central management server.

"cuQueryRecord" answers with a binary list of record files, back to back and
little-endian: 320 of them unless the control command "records N" says
otherwise, 240 bytes each, or 264 bytes when the query's "flag" is 1. File i is
"rec%04d.vsav", one minute long from the query's "begintime".
"cuStartPlayBack" (by file) and "cuStartTimePlayback" (by time) answer with
the media server's playback address (the control command "playback URL";
the live address until then), a fresh platform session and the media token;
"cuStopPlayBack" ends such a session.
"""

import struct

from cms_core import logged_in
from cms_handlers_media import new_media_session
from cms_wire import STATUS_BAD_REQUEST, xml_body

PLAIN_RECORD = 240
LONG_RECORD = 264
RECORD_SECONDS = 60
DEFAULT_RECORDS = 320


def setup(server):
    server.record_count = DEFAULT_RECORDS
    server.playback_url = None
    server.playback_sessions = set()


def text_field(text, width):
    raw = text.encode("utf-8")[:width]
    return raw + b"\0" * (width - len(raw))


def plain_record(i, begin):
    start = begin + i * RECORD_SECONDS
    return (struct.pack("<BxxxII", 3, 1, 0) + struct.pack("<II", start, start + RECORD_SECONDS) +
            text_field("rec%04d.vsav" % i, 64) + struct.pack("<IQI", 4096 + i, i, 7) +
            text_field("disk-1", 64) + struct.pack("<I", 100 + i) + text_field("", 64) +
            struct.pack("<I", 0) + text_field(str(i % 1000), 4))


def long_record(i, begin):
    start = begin + i * RECORD_SECONDS
    return (struct.pack("<IBxxxI", 0, 3, 1) + struct.pack("<II", start, start + RECORD_SECONDS) +
            struct.pack("<I", 4096 + i) + text_field("rec%04d.vsav" % i, 64) + struct.pack("<QII", i, 7, 100 + i) +
            text_field("disk-1", 64) + text_field("", 64) + struct.pack("<II", 0, 1) + b"\0" * 24)


@logged_in
def on_query_record(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    try:
        begin = int(form.get("begintime", "0"))
    except ValueError:
        return STATUS_BAD_REQUEST, b""
    make = long_record if form.get("flag") == "1" else plain_record
    return 200, b"".join(make(i, begin) for i in range(server.record_count))


def playback_url(server):
    return server.playback_url or server.config.media_url


@logged_in
def on_start_playback(server, conn, pdu):
    form = pdu.form()
    if not form.get("cameraid"):
        return STATUS_BAD_REQUEST, b""
    session = new_media_session(server)
    server.playback_sessions.add(session)
    return 200, xml_body([("url", playback_url(server)), ("session", session), ("prot", 1),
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
}


COMMANDS = {
    "records": set_records,
    "playback": set_playback,
}
