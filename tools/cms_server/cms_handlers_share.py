"""Video shares: the stand-in central management server takes a client's
"shareVideo" and answers it as the platform does, with the empty XML reply
(or a body told with the data module's "answer" command), and pushes shares
on command.

"sharevideos SENDER COUNT MESSAGE" pushes one "funShareVideo" request to every
logged-in client, its CFL header naming the user SENDER: the platform's share
document ("Video" with the message, the sender name "operator" and COUNT
videos, then "userId" with one receiver). Video i (from 1) is "cam-i" with
type i % 3, subStream i % 2, mobile 0, planID i * 1000000007 and
playbackTime 1700000000 + i. A count of 0 shares no video.

"ShareRtspUrl" sent by a client shares one of its open streams with another
client (operate code 1) or ends that share (2): the session must be an open
stream's and the address and token the ones handed out for it.
"""

import asyncio

from cms_core import logged_in
from cms_handlers_data import told_or
from cms_handlers_media import media_url
from cms_wire import STATUS_BAD_REQUEST, escape_xml, xml_body

STATUS_NOT_FOUND = 404
SHARE_STARTED, SHARE_ENDED = "1", "2"

SHARE_SENDER_NAME = "operator"
PLAN_STEP = 1000000007
FIRST_PLAYBACK_TIME = 1700000000


def share_document(count, message, name=SHARE_SENDER_NAME):
    """The share as the platform writes it: two top-level elements."""
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n<Video>\n',
             "  <Message>%s</Message>\n  <Name>%s</Name>\n" % (escape_xml(message), escape_xml(name))]
    for i in range(1, count + 1):
        parts.append('  <VideoList id="cam-%d" type="%d" subStream="%d" mobile="0">\n'
                     "    <planID>%d</planID>\n    <playbackTime>%d</playbackTime>\n  </VideoList>\n"
                     % (i, i % 3, i % 2, i * PLAN_STEP, FIRST_PLAYBACK_TIME + i))
    parts.append('</Video>\n<userId>\n  <userIdList id="7" />\n</userId>\n')
    return "".join(parts).encode("utf-8")


def push_share(server, words):
    """sharevideos SENDER COUNT MESSAGE."""
    if len(words) != 3 or not words[1].isdigit():
        return False
    count, _, message = words[2].partition(" ")
    if not count.isdigit():
        return False
    asyncio.ensure_future(server.push("funShareVideo", share_document(int(count), message), int(words[1])))
    return True


@logged_in
def on_share_rtsp_url(server, conn, pdu):
    """A client shares one of its open streams: the session must be an open
    stream's, the address and token those the platform handed out for it,
    the receiving camera named and the operate code 1 (share) or 2 (end a
    share of that session); 400 otherwise, 404 for a session with no open
    stream or an end of a share that does not run. The answer names the
    share's state (the operate code) with the cameras and the session."""
    form = pdu.form()
    session = form.get("_sessionId", "")
    code = form.get("_operateCode", "")
    if code not in (SHARE_STARTED, SHARE_ENDED) or not form.get("_toCameraID") \
            or form.get("_rtspUrl") != media_url(server) \
            or form.get("_token") != str(server.config.media_token & 0xFFFFFFFF):
        return STATUS_BAD_REQUEST, b""
    if not session.isdigit() or int(session) not in server.media_sessions:
        return STATUS_NOT_FOUND, b""
    if code == SHARE_STARTED:
        server.rtsp_shares[session] = form["_toCameraID"]
    elif server.rtsp_shares.pop(session, None) is None:
        return STATUS_NOT_FOUND, b""
    return 200, "&".join("%s=%s" % (k, v) for k, v in (
        ("_fromCameraID", form.get("_fromCameraID", "")), ("_toCameraID", form["_toCameraID"]),
        ("_sessionId", session), ("_operateCode", code))).encode("utf-8")


def setup(server):
    server.rtsp_shares = {}   # platform session text -> the camera it is shared to


@logged_in
def on_share(server, conn, pdu):
    return 200, told_or(server, "shareVideo", xml_body([("useless", "")]))


OPERATIONS = {
    "shareVideo": on_share,
    "ShareRtspUrl": on_share_rtsp_url,
}

COMMANDS = {
    "sharevideos": push_share,
}
