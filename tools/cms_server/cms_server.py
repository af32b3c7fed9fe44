#!/usr/bin/env python3
"""Stand-in central management server for tests and the demo.

Speaks the platform's text protocol over TCP on 127.0.0.1: HTTP-like PDUs (start
line, header lines, blank line, Content-Length body) whose "CFL_Asynch" header
line names the operation and carries session, sequence, unit and id. It answers
the login exchange (443 challenge with a nonce, then 200 for a correct digest
MD5(MD5("user:realm:password") + ":" + nonce); or 424 and a plain login), the
heartbeat and the logout, the server lists, the organisation tree and the
device trees (in batches of ids, or all at once; plain or packed with zlib and
Base64 when the request asks for it), and journals every request it received.

With --control it reads commands from its standard input, one a line, to act
as the platform does on its own: "push OPERATION FORM" sends a request of that
operation with that form body to every logged-in client ("pushb64 OPERATION
BASE64" for a body with line breaks, "pushfrom ID OPERATION BASE64" for one
whose CFL header names the sending user ID), "drop" closes every client connection,
"down" also stops listening (connects are refused) and "up" listens again on
the same port. Each command is journaled as a line with the note "control";
the client's answers to pushed requests are journaled with the note "reply"
and the elements of their XML body as fields.

General JSON ("generalJsonTransport"): a document is answered with its
method, id and params echoed. A text longer than 32,768 bytes travels
deflated and Base64-encoded with the three packing headers, both ways (a
packed request whose headers do not hold is answered 400); "pushjson TEXT"
pushes a JSON text, packed when long, and "jsonclaim LENGTH" makes the next
packed answer announce LENGTH as its unpacked length. A JSON request's
journal line shows its packing ("compress", "beforeCompress",
"beforeBase64") and its unpacked length ("bytes").

Media: "cuRequestVideo" answers with all fourteen elements of a video reply;
its "url" is the media server's address with an explicit port and path
(--media-url, or the control command "media URL TOKEN"), "token" the media
server's token (--media-token; -1 hands the URL out unchanged for a peer that
takes no token) and "session" a fresh platform session; "cuStopVideo" ends one,
"cuStartTalk" and "cuStopTalk" do the same for talk; "CU_VideoLock" and
"cuVideoWallRecord" are acknowledged; "cuPtzArrange" names no lock holder; "broadcast JSON" sets the device list
("TalkDevList") that a "cu.talk.broadcast.start" document is answered with. "refuse OPERATION STATUS"
answers the next request of that operation with the status (5521..5999 are the
platform's media refusals). The video-lock notice is pushed with "push
CU_VideoLockNotify cameraId=...&opratorType=...&strMsg=...".

Operations are served from the OPERATIONS tables of the handler modules beside
this file (cms_handlers_*.py, see cms_core.py), so new operations are one entry
each and a new module needs no edit here; an operation without a handler whose golden
reply file exists (golden/<operation>.reply: "queryFTPConfig") is answered with that file's body, each "{key}" replaced by the
request's value of that key. Journal lines carry the request's target URL. Faults are told on the command line (--fault) or
in a JSON script (--script): answer another status, answer in pieces, answer
late, answer garbage, stay silent or close the connection. A request given a
told refusal (a "status" fault, "refuse") is carried out in nothing: a
refused login logs nobody in, a refused video request opens no session.

It writes no password, digest, nonce, session key or token into its journal.

Usage: cms_server.py [--port 0] [--script FILE] [--journal FILE]
                     [--user NAME --password TEXT] [--fault RULE]...
                     [--devices N] [--control]
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import os
import sys

from cms_core import Config, Fault, run


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in central management server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", help="JSON file: users, realm, nonce, expires, plain, faults, servers, devices")
    parser.add_argument("--journal", help="file that gets one line per request")
    parser.add_argument("--user", help="user name accepted by the login")
    parser.add_argument("--password", help="that user's password (prefer --script)")
    parser.add_argument("--realm")
    parser.add_argument("--nonce", help="fixed nonce instead of a random one")
    parser.add_argument("--expires", type=int)
    parser.add_argument("--plain", action="store_true", help="ask for the plain login (424)")
    parser.add_argument("--fault", action="append", default=[],
                        help="operation[#n]:action[=arg]; actions: " + ", ".join(Fault.ACTIONS))
    parser.add_argument("--lifetime", type=float,
                        help="seconds before the server stops by itself (by default: when standard input "
                             "closes under --control, else after 300)")
    parser.add_argument("--devices", type=int, help="devices the organisation tree lists")
    parser.add_argument("--camera-type", help="the cameraType of every channel of the device trees")
    parser.add_argument("--rights", help="the rights of every channel of the device trees, binary digits "
                        "(live picture, playback, download from the lowest); 1 unless told")
    parser.add_argument("--media-url", help="the media server address cuRequestVideo hands out")
    parser.add_argument("--media-token", type=int, help="the media server's token (-1: none)")
    parser.add_argument("--playback-url", help="the media server's playback address the playback starts hand out")
    parser.add_argument("--control", action="store_true",
                        help="read push, drop, down and up commands from standard input")
    args = parser.parse_args(argv)

    config = Config()
    if args.script:
        config.load_script(args.script)
    if args.user:
        config.users[args.user] = args.password or os.environ.get("CMS_SERVER_PASSWORD", "")
    if args.realm is not None:
        config.realm = args.realm
    if args.nonce:
        config.nonce = args.nonce
    if args.expires is not None:
        config.expires = args.expires
    if args.plain:
        config.plain = True
    if args.lifetime is not None:
        config.lifetime = args.lifetime
    config.journal = args.journal
    if args.devices is not None:
        config.devices = args.devices
    if args.camera_type is not None:
        config.camera_type = args.camera_type
    if args.rights is not None:
        if not args.rights or any(c not in "01" for c in args.rights):
            parser.error("--rights takes binary digits")
        config.rights = args.rights
    config.control = args.control
    if args.media_url:
        config.media_url = args.media_url
    if args.media_token is not None:
        config.media_token = args.media_token
    if args.playback_url:
        config.playback_url = args.playback_url
    for layout in args.fault:
        config.faults.append(Fault.parse(layout))
    try:
        asyncio.run(run(config, args.port))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
