#!/usr/bin/env python3
"""Stand-in media server of the video platform, for tests and the demo.

Speaks RTSP 1.0 on 127.0.0.1 and streams one clip: the H.264 elementary stream
given with --h264 (Annex B, made by the test with ffmpeg) is cut into access
units, each unit wrapped in one VSAV frame (24-byte header with its sum,
extensions 0x80 picture, 0x81 codec and whole frame rate, 0x8A codec and
exact frame rate --fps/1 as a device that knows its rate sends it (left out
with --no-exact-rate, as a device that does not), 0x88 CRC-32 of the payload,
the payload, the "vsav" trailer), and the VSAV byte stream is carried in RTP
packets of payload type 96 with at most --mtu payload bytes each.
Interleaved in the RTSP connection ('$', channel 0, 16-bit length) or, for a
SETUP with client_port, as UDP datagrams sent from the server_port it answers
with, to the client's host or to the Transport's "destination" (a loopback
address only; any other is refused with 461), which the answer then names
with the server's "source".

It takes SETUP without DESCRIBE, but only for a URL that carries the token the
central management stand-in handed out ("?token=N" or "&token=N", --token);
PLAY needs the Session of that SETUP; "OPTIONS *" is answered as a keep-alive.
It is written from the RTSP and RTP standards alone, not from the client.

Talk mounts: after PLAY on a URL whose path starts with "/talk/", the device's
audio goes out as RTP (--talk-audio FILE, or a made-up A-law ramp, cut into
--audio-block bytes every 20 ms; with --talk-framed each block goes in the
vendor's audio frame, as the device's own talk audio comes: 00 00 01 F0, codec
14 (G.711 A-law), rate index 2 (8,000 Hz), the block's length as 16-bit
little-endian, then the block); on "/talk/" and "/broadcast/" mounts the
client's RTP payloads (interleaved, or as UDP datagrams from the client's host
to the server_port a UDP SETUP was answered with) are appended to the file
--talk-in PREFIX followed by the URL path with "/" written as "_" (e.g.
PREFIX_talk_1).

With --live-file FILE the live mounts send that file's bytes, cut into frames
of --mtu bytes, in place of the clip's VSAV frames: a device whose stream is
in a format the player cannot parse.

Playback mounts: a URL whose path starts with "/playback/" plays the recorded
file given with --record (any bytes, usually VSAV; without it the clip's VSAV
frames) once, cut into RTP payloads of --mtu bytes. Without --record, a URL
that names where the recording starts ("begin=SECONDS" since 1970, as the
central management stand-in hands it out) gets the clip's frames stamped from
there, a second every --fps frames, in the local time zone (TZ), as a
recorder stamps its pictures; otherwise every frame carries one fixed time. PLAY takes a Range ("0"
from the start, "clock=A-B", journaled) and a Scale or Speed (journaled);
PAUSE holds the position and the next PLAY continues from it. An OPTIONS on
such a connection answers with "Range: " and the --range-text. When the file
has been sent, the server sends the client one SET_PARAMETER "data over" (a
request it never expects answered).

With --control it reads commands from standard input, one a line:
  "refuse STATUS"    answer the next SETUP or PLAY with that status (e.g. 454)
  "redirect URL"     answer the next SETUP with 302 and that Location
  "garbage"          put bytes that are no frame between the next two frames
  "badlength"        send one '$' frame whose length no RTP packet can have
  "forgelength TEXT" answer the next SETUP with a head whose Content-Length
                     is TEXT (a number no message can have) and no body
  "silent"           take the next SETUP in and never answer it (journaled
                     with the note "silent")
  "foreign"          send RTP to the UDP client from a socket of another port
  "drop"             close every connection
  "dataover"         send SET_PARAMETER "data over" on every playback connection
Each command is journaled with the note "control"; the first packet of a
live stream or of a playback with the note "first rtp".

The journal (--journal, one JSON line per request) never holds the token: the
URL's token value is written as "***".

Usage: media_server.py --h264 FILE [--port 0] [--token N] [--journal FILE]
                       [--vsav-out FILE] [--fps 25] [--no-exact-rate] [--pace 25] [--mtu 1400] [--loop]
                       [--live-file FILE]
                       [--record FILE] [--range-text TEXT] [--talk-audio FILE] [--talk-in PREFIX]
                       [--audio-block 160] [--talk-framed] [--lifetime 300] [--control]
       media_server.py --h264 FILE [--fps 25] [--no-exact-rate] --write-vsav FILE
                       (writes the clip's VSAV frames, exits)
The first line on standard output is the bound port.
"""

import argparse
import asyncio
import json
import random
import re
import socket
import struct
import sys
import time
import zlib

HOST = "127.0.0.1"
HEAD_END = b"\r\n\r\n"
MAX_HEAD_BYTES = 4096
MAX_BODY_BYTES = 65536
RTP_CLOCK = 90000
PAYLOAD_TYPE = 96
SESSION_TIMEOUT = 60
DEFAULT_LIFETIME = 300.0
VSAV_I, VSAV_P = 0xFD, 0xFC
AUDIO_PERIOD = 0.02
TALK_AUDIO_BYTES = 8000
# The vendor's audio frame head before its 16-bit length: start code, codec
# 14 (G.711 A-law), sample-rate index 2 (8,000 Hz).
TALK_FRAME_HEAD = b"\x00\x00\x01\xf0\x0e\x02"
CODEC_H264 = 2
MAX_FPS = 255


# ----------------------------------------------------------------------------
# The clip: access units and VSAV frames


def nal_units(data):
    """The NAL units of an Annex B stream, without their start codes."""
    starts = [m.end() for m in re.finditer(b"\x00\x00\x01", data)]
    units = []
    for i, s in enumerate(starts):
        end = starts[i + 1] - 3 if i + 1 < len(starts) else len(data)
        unit = data[s:end]
        while unit.endswith(b"\x00"):
            unit = unit[:-1]
        if unit:
            units.append(unit)
    return units


def access_units(data):
    """Groups NAL units so that each group ends with one coded picture."""
    groups, current = [], []
    for unit in nal_units(data):
        current.append(unit)
        if unit[0] & 0x1F in (1, 5):
            groups.append(current)
            current = []
    return groups


def alaw_ramp():
    """One second of made-up A-law audio: a ramp of every byte value."""
    return bytes(i % 256 for i in range(TALK_AUDIO_BYTES))


# The fixed time the frames carry unless stamped: 2026-12-13 08:30:15.
FIXED_TIME = (2026, 12, 13, 8, 30, 15)
VSAV_FIRST_YEAR = 2000


def packed_time(year, month, day, hour, minute, second):
    """A VSAV header's time: six bits of seconds, minutes and hours, five of
    the day, four of the month and six of the years since 2000."""
    return ((second & 0x3F) | (minute & 0x3F) << 6 | (hour & 0x1F) << 12 | (day & 0x1F) << 17
            | (month & 0x0F) << 22 | ((year - VSAV_FIRST_YEAR) & 0x3F) << 26)


def vsav_frame(sequence, frame_type, payload, width, height, fps, stamp, exact_rate=True, when=FIXED_TIME):
    crc = zlib.crc32(payload) & 0xFFFFFFFF
    ext = bytes([0x80, 1, width // 8, height // 8, 0x81, 0, CODEC_H264, fps])
    if exact_rate:
        # With it a live player hands each picture on as soon as it is
        # decoded; without it, it paces pictures by whole frame intervals.
        ext += bytes([0x8A, 0, CODEC_H264, 0]) + struct.pack("<HH", fps, 1)
    ext += bytes([0x88]) + struct.pack("<I", crc) + bytes([0, 0, 2])
    length = 24 + len(ext) + len(payload) + 8
    head = b"VSAV" + bytes([frame_type, 0, 0, 0]) + struct.pack("<III", sequence, length, packed_time(*when))
    head += struct.pack("<H", stamp & 0xFFFF) + bytes([len(ext)])
    head += bytes([sum(head) & 0xFF])
    return head + ext + payload + b"vsav" + struct.pack("<I", length)


def vsav_frames(h264, width, height, fps, exact_rate=True, begin=None):
    """The clip's VSAV frames; with begin (seconds since 1970) frame i carries
    the local time begin + i // fps, else the fixed time."""
    frames = []
    for i, group in enumerate(access_units(h264)):
        payload = b"".join(b"\x00\x00\x00\x01" + u for u in group)
        key = any(u[0] & 0x1F == 5 for u in group)
        when = FIXED_TIME if begin is None else time.localtime(begin + i // fps)[:6]
        frames.append(vsav_frame(i, VSAV_I if key else VSAV_P, payload, width, height, fps, i * 1000 // fps,
                                 exact_rate, when))
    return frames


def clip_frames(args, begin=None):
    """The clip's VSAV frames as the command line asks for them."""
    with open(args.h264, "rb") as f:
        return vsav_frames(f.read(), args.width, args.height, args.fps, not args.no_exact_rate, begin)


# ----------------------------------------------------------------------------
# RTSP


class Request:
    def __init__(self, method, url, headers, body):
        self.method, self.url, self.headers, self.body = method, url, headers, body


def cut_request(buffer):
    """(request, rest) for a whole request at the front, (None, buffer) else."""
    end = buffer.find(HEAD_END)
    if end < 0:
        if len(buffer) > MAX_HEAD_BYTES:
            raise ValueError("head too long")
        return None, buffer
    lines = buffer[:end].decode("utf-8", "replace").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        raise ValueError("bad request line")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    stated = headers.get("content-length", "0")
    # A client's length is digits only and no longer than a request can be.
    if not re.fullmatch(r"[0-9]{1,7}", stated) or int(stated) > MAX_BODY_BYTES:
        raise ValueError("bad Content-Length")
    total = end + 4 + int(stated)
    if len(buffer) < total:
        return None, buffer
    return Request(parts[0], parts[1], headers, buffer[end + 4:total]), buffer[total:]


def masked(url):
    return re.sub(r"token=[^&]*", "token=***", url)


def url_token(url):
    m = re.search(r"[?&]token=([^&]*)", url)
    return m.group(1) if m else None


def url_begin(url):
    """Where a playback URL says its recording starts (seconds), or None."""
    m = re.search(r"[?&]begin=([0-9]{1,12})(?:&|$)", url)
    return int(m.group(1)) if m else None


def reply(status, cseq, headers=None, body=b""):
    reasons = {200: "OK", 302: "Moved Temporarily", 401: "Unauthorized", 404: "Not Found",
               454: "Session Not Found", 455: "Method Not Valid in This State", 461: "Unsupported Transport"}
    text = "RTSP/1.0 %d %s\r\nCSeq: %s\r\n" % (status, reasons.get(status, "Error"), cseq)
    for k, v in (headers or {}).items():
        text += "%s: %s\r\n" % (k, v)
    if body:
        text += "Content-Length: %d\r\n" % len(body)
    return text.encode() + b"\r\n" + body


TUNNEL_PAYLOAD = b"tunnel"   # what a UDP client sends to open its path, not media


class Connection:
    def __init__(self, server, writer):
        self.server, self.writer = server, writer
        self.session = None
        self.udp = None          # (client host, rtp port) for UDP delivery
        self.udp_socket = None   # bound at server_port
        self.playing = None      # the streaming task
        self.playback = False    # a playback mount: the record, paused and resumed
        self.position = 0        # playback: the next byte of the record to send
        self.record = b""        # playback: the record it plays
        self.cseq_out = 0        # requests this server sent on the connection
        self.talk = None         # a talk or broadcast mount: the file the client's audio goes to
        self.device_audio = False
        self.sequence = random.randint(0, 0xFFFF)


class MediaServer:
    def __init__(self, args):
        self.args = args
        self.frames = clip_frames(args)
        self.record = open(args.record, "rb").read() if args.record else b"".join(self.frames)
        if args.live_file:
            data = open(args.live_file, "rb").read()
            self.frames = [data[i:i + args.mtu] for i in range(0, len(data), args.mtu)]
        self.talk_audio = open(args.talk_audio, "rb").read() if args.talk_audio else alaw_ramp()
        self.journal_file = open(args.journal, "a", encoding="utf-8") if args.journal else None
        self.vsav_out = open(args.vsav_out, "wb") if args.vsav_out else None
        self.connections = []
        self.pending = {"refuse": None, "redirect": None, "garbage": False, "badlength": False, "foreign": False,
                        "forgelength": None, "silent": False}
        self.ssrc = random.getrandbits(32)

    def journal(self, entry):
        if self.journal_file:
            self.journal_file.write(json.dumps(entry) + "\n")
            self.journal_file.flush()

    def journal_request(self, req, status, note="", sent=None):
        entry = {"time": round(time.time(), 3), "method": req.method, "url": masked(req.url), "status": status}
        for name in ("cseq", "session", "transport", "range", "scale", "speed", "user-agent"):
            if name in req.headers:
                entry[name] = req.headers[name]
        if note:
            entry["note"] = note
        if sent is not None:   # a playback's bytes of the record sent so far
            entry["sent"] = sent
        self.journal(entry)

    # -- request handling

    def answer(self, conn, req):
        cseq = req.headers.get("cseq", "0")
        if req.method == "OPTIONS":
            self.journal_request(req, 200, "keep-alive" if req.url == "*" else "")
            headers = {"Public": "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN"}
            if conn.playback and req.url != "*":
                headers["Range"] = self.args.range_text
            return reply(200, cseq, headers)
        if req.method == "DESCRIBE":
            self.journal_request(req, 200)
            sdp = ("v=0\r\no=- 0 0 IN IP4 %s\r\ns=clip\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\n"
                   "a=rtpmap:96 VSAV/90000\r\na=control:trackID=0\r\n" % HOST).encode()
            return reply(200, cseq, {"Content-Type": "application/sdp"}, sdp)
        if req.method == "SETUP":
            return self.on_setup(conn, req, cseq)
        if req.method == "PLAY":
            return self.on_play(conn, req, cseq)
        if req.method in ("PAUSE", "TEARDOWN"):
            status = 200 if req.headers.get("session") == conn.session else 454
            self.journal_request(req, status, sent=conn.position if conn.playback else None)
            if status == 200 and conn.playing:
                conn.playing.cancel()
                conn.playing = None
            return reply(status, cseq, {"Session": conn.session} if status == 200 else None)
        self.journal_request(req, 405)
        return reply(405, cseq)

    def on_setup(self, conn, req, cseq):
        if self.pending["silent"]:
            self.pending["silent"] = False
            self.journal_request(req, 0, "silent")
            return b""
        if self.pending["redirect"]:
            location, self.pending["redirect"] = self.pending["redirect"], None
            self.journal_request(req, 302)
            return reply(302, cseq, {"Location": location})
        if self.pending["refuse"]:
            status, self.pending["refuse"] = self.pending["refuse"], None
            self.journal_request(req, status)
            return reply(status, cseq)
        if self.pending["forgelength"] is not None:
            stated, self.pending["forgelength"] = self.pending["forgelength"], None
            self.journal_request(req, 200, "forged length")
            return ("RTSP/1.0 200 OK\r\nCSeq: %s\r\nContent-Length: %s\r\n\r\n" % (cseq, stated)).encode()
        if url_token(req.url) != str(self.args.token):
            self.journal_request(req, 401, "token refused")
            return reply(401, cseq)
        transport = req.headers.get("transport", "")
        conn.session = "%08d" % random.randint(1, 99999999)
        conn.playback = "/playback/" in req.url
        if conn.playback:
            begin = url_begin(req.url)
            conn.record = self.record if self.args.record or begin is None else \
                b"".join(clip_frames(self.args, begin))
        path = re.sub(r"^rtsp://[^/]*", "", req.url).split("?")[0]
        if path.startswith("/talk/") or path.startswith("/broadcast/"):
            conn.talk = (self.args.talk_in + path.replace("/", "_")) if self.args.talk_in else None
            conn.device_audio = path.startswith("/talk/")
        m = re.search(r"client_port=(\d+)-(\d+)", transport)
        destination = re.search(r"destination=([^;]+)", transport)
        if destination and not destination.group(1).startswith("127."):
            self.journal_request(req, 461, "destination off loopback")
            return reply(461, cseq)
        if m:
            conn.udp_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            conn.udp_socket.bind((HOST, 0))
            server_port = conn.udp_socket.getsockname()[1]
            peer = destination.group(1) if destination else conn.writer.get_extra_info("peername")[0]
            conn.udp = (peer, int(m.group(1)))
            if conn.talk is not None:
                conn.udp_socket.setblocking(False)
                asyncio.get_running_loop().add_reader(conn.udp_socket.fileno(), self.client_udp, conn)
            answer = "RTP/AVP;unicast;client_port=%s-%s;server_port=%d-%d;ssrc=%08X" % (
                m.group(1), m.group(2), server_port, server_port + 1, self.ssrc)
            if destination:
                answer += ";destination=%s;source=%s" % (peer, HOST)
        else:
            answer = "RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=%08X" % self.ssrc
        self.journal_request(req, 200)
        return reply(200, cseq, {"Session": "%s;timeout=%d" % (conn.session, SESSION_TIMEOUT),
                                 "Transport": answer})

    def on_play(self, conn, req, cseq):
        if self.pending["refuse"]:
            status, self.pending["refuse"] = self.pending["refuse"], None
            self.journal_request(req, status)
            return reply(status, cseq)
        if not conn.session or req.headers.get("session") != conn.session:
            self.journal_request(req, 454)
            return reply(454, cseq)
        self.journal_request(req, 200)
        if conn.playing is None:
            if conn.playback:
                stream = self.play_record(conn)
            elif conn.talk is not None or conn.device_audio or "/broadcast/" in req.url:
                stream = self.talk_out(conn)
            else:
                stream = self.stream(conn)
            conn.playing = asyncio.get_running_loop().create_task(stream)
        return reply(200, cseq, {"Session": conn.session, "RTP-Info": "url=%s" % masked(req.url)})

    # -- media

    def rtp_packets(self, conn, frame, stamp):
        mtu = self.args.mtu
        pieces = [frame[i:i + mtu] for i in range(0, len(frame), mtu)]
        for i, piece in enumerate(pieces):
            marker = 0x80 if i == len(pieces) - 1 else 0
            head = struct.pack("!BBHII", 0x80, marker | PAYLOAD_TYPE, conn.sequence, stamp, self.ssrc)
            conn.sequence = (conn.sequence + 1) & 0xFFFF
            yield head + piece

    async def send_packet(self, conn, packet):
        if conn.udp:
            conn.udp_socket.sendto(packet, conn.udp)
            if self.pending["foreign"]:
                self.pending["foreign"] = False
                other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                other.sendto(packet[:12] + b"FOREIGN-SENDER", conn.udp)
                other.close()
            return
        conn.writer.write(b"$\x00" + struct.pack("!H", len(packet)) + packet)
        if self.pending["garbage"]:
            self.pending["garbage"] = False
            conn.writer.write(b"\x07garbage between frames\x01")
        if self.pending["badlength"]:
            self.pending["badlength"] = False
            conn.writer.write(b"$\x00\x00\x03abc")
        await conn.writer.drain()

    async def talk_out(self, conn):
        """The device's side of a talk: audio blocks every 20 ms, sent once
        (a broadcast device sends nothing)."""
        if not conn.device_audio:
            return
        block = self.args.audio_block
        try:
            for i in range(0, len(self.talk_audio), block):
                piece = self.talk_audio[i:i + block]
                if self.args.talk_framed:
                    piece = TALK_FRAME_HEAD + struct.pack("<H", len(piece)) + piece
                head = struct.pack("!BBHII", 0x80, 8, conn.sequence, i & 0xFFFFFFFF, self.ssrc)
                conn.sequence = (conn.sequence + 1) & 0xFFFF
                if self.vsav_out:
                    self.vsav_out.write(piece)
                    self.vsav_out.flush()
                await self.send_packet(conn, head + piece)
                await asyncio.sleep(AUDIO_PERIOD)
            self.journal({"time": round(time.time(), 3), "note": "device audio sent"})
        except (ConnectionError, OSError):
            return

    def client_rtp(self, conn, frame):
        """An RTP packet of the client: its payload, on a talk mount."""
        if conn.talk is None or len(frame) < 12:
            return
        header = 12 + 4 * (frame[0] & 0x0F)
        with open(conn.talk, "ab") as f:
            f.write(frame[header:])

    def client_udp(self, conn):
        """The client's RTP datagrams on a talk mount; others' are dropped."""
        while True:
            try:
                data, source = conn.udp_socket.recvfrom(65536)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            # The client opens the path with "tunnel" packets before any audio.
            if source[0] == conn.udp[0] and data[12:] != TUNNEL_PAYLOAD:
                self.client_rtp(conn, data)

    async def play_record(self, conn):
        """Sends the record from the connection's position, then "data over"."""
        mtu = self.args.mtu
        interval = 1.0 / self.args.pace if self.args.pace > 0 else 0
        try:
            while conn.position < len(conn.record):
                piece = conn.record[conn.position:conn.position + mtu]
                stamp = (conn.position // mtu * RTP_CLOCK // self.args.fps) & 0xFFFFFFFF
                head = struct.pack("!BBHII", 0x80, PAYLOAD_TYPE, conn.sequence, stamp, self.ssrc)
                conn.sequence = (conn.sequence + 1) & 0xFFFF
                # Counted before the first await: a PAUSE that cancels this
                # task there finds the piece already written.
                first = conn.position == 0
                conn.position += len(piece)
                await self.send_packet(conn, head + piece)
                if first:   # what a benchmark sets beside the client's own start time
                    self.journal({"time": round(time.time(), 4), "note": "first rtp"})
                await asyncio.sleep(interval)
            self.journal({"time": round(time.time(), 3), "note": "record sent"})
            conn.playing = None
            self.send_data_over(conn)
        except (ConnectionError, OSError):
            return

    def send_data_over(self, conn):
        """The end of a playback: a request to the client, never answered."""
        body = b"data over"
        conn.cseq_out += 1
        text = "SET_PARAMETER * RTSP/1.0\r\nCSeq: %d\r\nSession: %s\r\nContent-Type: text/parameters\r\n" \
               "Content-Length: %d\r\n\r\n" % (conn.cseq_out, conn.session, len(body))
        conn.writer.write(text.encode() + body)
        self.journal({"time": round(time.time(), 3), "method": "SET_PARAMETER", "note": "data over"})

    async def stream(self, conn):
        index, loops = 0, 0
        interval = 1.0 / self.args.pace if self.args.pace > 0 else 0
        started = time.monotonic()
        first_sent = False
        try:
            while True:
                if index >= len(self.frames):
                    if not self.args.loop:
                        self.journal({"time": round(time.time(), 3), "note": "clip sent"})
                        return
                    index, loops = 0, loops + 1
                frame = self.frames[index]
                count = loops * len(self.frames) + index
                stamp = (count * RTP_CLOCK // self.args.fps) & 0xFFFFFFFF
                if self.vsav_out:
                    self.vsav_out.write(frame)
                    self.vsav_out.flush()
                for packet in self.rtp_packets(conn, frame, stamp):
                    await self.send_packet(conn, packet)
                    if not first_sent:   # what a benchmark sets beside the client's own start time
                        first_sent = True
                        self.journal({"time": round(time.time(), 4), "note": "first rtp"})
                index += 1
                if interval:
                    delay = started + (count + 1) * interval - time.monotonic()
                    if delay > 0:
                        await asyncio.sleep(delay)
                else:
                    await asyncio.sleep(0)
        except (ConnectionError, OSError):
            return

    # -- connections and control

    async def serve(self, reader, writer):
        conn = Connection(self, writer)
        self.connections.append(conn)
        buffer = b""
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                buffer += data
                while True:
                    while buffer.startswith(b"$") and len(buffer) >= 4:
                        size = struct.unpack("!H", buffer[2:4])[0]
                        if len(buffer) < 4 + size:
                            break
                        if buffer[1] == 0:
                            self.client_rtp(conn, buffer[4:4 + size])
                        buffer = buffer[4 + size:]
                    if buffer.startswith(b"$"):
                        break
                    req, buffer = cut_request(buffer)
                    if req is None:
                        break
                    writer.write(self.answer(conn, req))
                    await writer.drain()
        except (ConnectionError, ValueError, OSError):
            pass
        finally:
            self.close_connection(conn)

    def close_connection(self, conn):
        if conn.playing:
            conn.playing.cancel()
        if conn.udp_socket:
            if conn.talk is not None:
                asyncio.get_running_loop().remove_reader(conn.udp_socket.fileno())
            conn.udp_socket.close()
        if conn in self.connections:
            self.connections.remove(conn)
            self.journal({"time": round(time.time(), 3), "note": "closed"})
        conn.writer.close()

    def control(self, line):
        words = line.split()
        if not words:
            return
        self.journal({"time": round(time.time(), 3), "note": "control", "command": line})
        if words[0] == "refuse" and len(words) > 1:
            self.pending["refuse"] = int(words[1])
        elif words[0] == "redirect" and len(words) > 1:
            self.pending["redirect"] = " ".join(words[1:])
        elif words[0] == "forgelength" and len(words) > 1:
            self.pending["forgelength"] = words[1]
        elif words[0] in ("garbage", "badlength", "foreign", "silent"):
            self.pending[words[0]] = True
        elif words[0] == "dataover":
            for conn in list(self.connections):
                if conn.playback and conn.session:
                    self.send_data_over(conn)
        elif words[0] == "drop":
            for conn in list(self.connections):
                self.close_connection(conn)

    async def read_control(self):
        loop = asyncio.get_running_loop()
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                return
            self.control(line.strip())


async def run(args):
    server = MediaServer(args)
    listener = await asyncio.start_server(server.serve, HOST, args.port)
    port = listener.sockets[0].getsockname()[1]
    print(port, flush=True)
    if args.control:
        asyncio.get_running_loop().create_task(server.read_control())
    try:
        await asyncio.wait_for(asyncio.Event().wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        pass


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--h264", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--token", type=int, default=-1)
    p.add_argument("--journal")
    p.add_argument("--vsav-out")
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--no-exact-rate", action="store_true",
                   help="video frames carry the whole frame rate only (no 0x8A extension)")
    p.add_argument("--pace", type=float, default=25.0, help="frames sent per second (0: as fast as possible)")
    p.add_argument("--mtu", type=int, default=1400)
    p.add_argument("--width", type=int, default=352)
    p.add_argument("--height", type=int, default=288)
    p.add_argument("--loop", action="store_true")
    p.add_argument("--lifetime", type=float, default=DEFAULT_LIFETIME)
    p.add_argument("--control", action="store_true")
    p.add_argument("--live-file", help="bytes the live mounts send in place of the clip's VSAV frames")
    p.add_argument("--record", help="the recorded file playback mounts play (default: the clip's VSAV frames)")
    p.add_argument("--range-text", default="npt=0.000-60.000", help="the Range an OPTIONS on a playback answers")
    p.add_argument("--write-vsav", help="write the clip's VSAV frames to this file and exit")
    p.add_argument("--talk-audio", help="the device audio a talk mount sends (default: a made-up ramp)")
    p.add_argument("--talk-in", help="file prefix the client's talk audio is written to")
    p.add_argument("--audio-block", type=int, default=160, help="device audio bytes per RTP packet")
    p.add_argument("--talk-framed", action="store_true",
                   help="send each device audio block in the vendor's 8-byte audio frame")
    args = p.parse_args(argv)
    if not 1 <= args.fps <= MAX_FPS:
        p.error("--fps must be 1 to %d (one byte of the codec extension carries it)" % MAX_FPS)
    if args.write_vsav:
        frames = clip_frames(args)
        with open(args.write_vsav, "wb") as f:
            f.write(b"".join(frames))
        return
    try:
        asyncio.run(run(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
