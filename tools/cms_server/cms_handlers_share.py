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
"""

import asyncio

from cms_core import logged_in
from cms_handlers_data import told_or
from cms_wire import escape_xml, xml_body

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
def on_share(server, conn, pdu):
    return 200, told_or(server, "shareVideo", xml_body([("useless", "")]))


OPERATIONS = {
    "shareVideo": on_share,
}

COMMANDS = {
    "sharevideos": push_share,
}
