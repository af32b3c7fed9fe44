#!/usr/bin/env python3
"""Writes the seed corpus of the vendor stream fuzz target into corpus/.

The first byte of each seed is the mode byte: low 2 bits pick the parser
(0 VSPT, 1 old audio, 2 new stream, 3 HB), bits 2-4 the piece size.

corpus/old_redetects_itself is an input found by fuzzing, kept as it was found
(not written here): it once made the old audio stream hand over to itself
without end."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(n, seed):
    return bytes((seed + i * 7) & 0xFF for i in range(n))


def vop(kind, n):
    return b"\x00\x00\x01\xb6" + bytes([kind << 6]) + pattern(n, kind)


VOL = bytes.fromhex("000001b00100000001b58913000001000000012000c48d8ba9850b04241443")


def vspt(payload, stated=None):
    return b"VSPT" + struct.pack("<i", len(payload) if stated is None else stated) + payload


def audio(payload, long=False, codec=14, rate=2):
    return b"\x00\x00\x01\xf0" + bytes([codec, rate]) + struct.pack("<H", len(payload)) + (b"Z" * 8 if long else b"") + payload


def key(code, payload, w=352, h=288, rate=25, scan=0, date=0x4D0A1234):
    return (b"\x00\x00\x01" + bytes([code, 2, rate | scan << 5, w // 8, h // 8]) + struct.pack("<I", date)
            + struct.pack("<I", len(payload))[:3] + b"\x00" + payload)


def other(code, payload):
    return b"\x00\x00\x01" + bytes([code]) + struct.pack("<I", len(payload))[:3] + b"\x00" + payload


def hb(seq, payload, w=352, h=288, rate=25):
    size = (w // 16) << 3 | (h // 16) << 9
    return (b"\x00\x00\x01\xf2\x00" + bytes([rate << 3]) + struct.pack("<H", size) + struct.pack(">I", 1700000000)
            + struct.pack("<I", seq) + payload.ljust(1024, b"\x00")[:1024])


H264 = b"\x00\x00\x00\x01\x67\x42\xc0\x1e\xd9\x00\xb0\x4b\x42\x00\x00\x00\x01\x68\xce\x3c\x80\x00\x00\x00\x01\x65\x88\x84"

es = VOL + vop(0, 900) + vop(1, 700) + vop(1, 600) + vop(0, 1200) + vop(2, 400)
seeds = {
    "vspt": bytes([0x04]) + vspt(VOL + vop(0, 300)) + audio(pattern(320, 1)) + vspt(vop(1, 200)) + vspt(b""),
    "vspt_negative": bytes([0x00]) + vspt(vop(1, 50), -8) + vspt(vop(0, 40)) + b"\xff\xff\xff\xff",
    "vspt_rates": bytes([0x08]) + vspt(b"\x00\x00\x01\x20\x00\xc8\x88\x00\x00\x00\x00\x00" + vop(0, 10))
    + vspt(b"\x00\x00\x01\x20\x00\x86\x00\x64\x00\x00\x00\x00" + b"\x00\x00\x01\xb2" + pattern(8, 3) + vop(0, 10))
    + vspt(b"\x00\x00\x01\xb3\x12\x34\x56" + vop(0, 5)) + vspt(b""),
    "old_short": bytes([0x05]) + b"".join(audio(pattern(320, i), codec=30) for i in range(8)),
    "old_long": bytes([0x01]) + b"".join(audio(pattern(160, i), long=True) for i in range(8)),
    "old_garbage": bytes([0x09]) + b"".join(audio(pattern(100, i)) + b"\x11\x22\x33" for i in range(8)),
    "old_handover": bytes([0x0d]) + b"".join(audio(pattern(320, i)) for i in range(4)) + b"\x00\x00\x01\xb6"
    + vspt(vop(0, 5000)) + vspt(b""),
    "new": bytes([0x06]) + other(0xFA, H264[:8]) + key(0xFC, H264) + other(0xFC, b"\x00\x00\x00\x01\x41\x9a" + pattern(60, 2))
    + key(0xFB, b"\x00\x00\x01\xb0" + pattern(40, 4)) + audio(pattern(320, 5))
    + b"\x00\x00\x01\xf1\x05" + pattern(30, 6) + key(0xFD, H264, w=640, h=480, scan=1) + b"\xff\xff\xff\xff",
    "new_oversized": bytes([0x02]) + other(0xFA, b"\x00\x00\x00\x01") + b"\x00\x00\x01\xfc\xff\xff\xff\x00" + pattern(40, 9)
    + key(0xFC, H264, h=0) + other(0xFA, b"\x00\x00\x00\x01"),
    "hb": bytes([0x0b]) + b"".join(hb(7 + i, es[i * 1024:(i + 1) * 1024]) for i in range(4)) + audio(pattern(100, 3), long=True)
    + b"\x00\x00\x01\xf2",
    "hb_lost": bytes([0x03]) + hb(7, es[:1024]) + hb(8, es[1024:2048]) + hb(10, es[2048:3072]) + hb(11, es[3072:])
    + hb(12, es[:1024], w=640) + b"\x00\x00\x01\xf2",
}
os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(data)
