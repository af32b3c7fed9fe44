#!/usr/bin/env python3
"""Writes the seed corpus of the stream analyzer fuzz target into corpus/.

The first byte of each seed is the target's mode byte (bit 7 set: no VSAV
lead-in; low 6 bits: piece sizes; bit 0: object-list kind).

corpus/old_redetects_itself is an input found by fuzzing, kept as it was found
(not written here): it once made the old audio stream hand over to itself
without end."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(ftype, payload, seq=0, sub=0, ext=b"", time=0, stamp=0):
    length = 24 + len(ext) + len(payload) + 8
    head = bytearray(b"VSAV" + bytes([ftype, sub, 0, 0]) + struct.pack("<iiIHB", seq, length, time, stamp, len(ext)))
    head.append(sum(head) & 0xFF)
    return bytes(head) + ext + payload + b"vsav" + struct.pack("<i", length)


def crc_ext(payload):
    return b"\x88" + struct.pack("<I", zlib.crc32(payload)) + b"\x00\x00\x02"


def video_ext(payload, scan=1, w=352, h=288, codec=2, rate=25):
    return bytes([0x80, scan, w // 8, h // 8, 0x81, 0, codec, rate]) + crc_ext(payload)


def pattern(n, seed):
    return bytes((seed + i * 7) & 0xFF for i in range(n))


def attachment(kind, data):
    return kind + struct.pack("<II", zlib.crc32(data), len(data)) + data


def good_stream():
    out = b""
    p = pattern(600, 1)
    out += frame(0xFD, p, 0, ext=video_ext(p))
    a = pattern(160, 2)
    out += frame(0xF0, a, 0, ext=bytes([0x83, 1, 14, 0]) + crc_ext(a))
    p2 = pattern(200, 3)
    out += frame(0xFC, p2, 1, ext=video_ext(p2))
    att = attachment(b"JPEG", pattern(90, 4))
    out += frame(0xFB, att, 2, sub=6, ext=crc_ext(att))
    d = pattern(40, 5)
    out += frame(0xF1, d, 1, sub=5, ext=crc_ext(d))
    return out


def damaged_stream():
    out = bytearray()
    p = pattern(300, 1)
    f = bytearray(frame(0xFC, p, 1, ext=video_ext(p)))
    f[-8] = ord("x")  # trailer
    out += f
    f = bytearray(frame(0xFC, p, 2, ext=video_ext(p)))
    f[6] = 0x5A  # header sum
    out += f
    f = bytearray(frame(0xFC, p, 3, ext=video_ext(p)))
    f[-20] ^= 0xFF  # payload check
    out += f
    out += b"vsav"
    out += frame(0xFC, p, 9, ext=video_ext(p))  # gap
    f = bytearray(frame(0xFC, p, 10, ext=video_ext(p)))
    f[-4:] = struct.pack("<i", 5)  # trailer length
    out += f
    f = bytearray(frame(0xFC, p, 11, ext=video_ext(p)))
    f[12:16] = struct.pack("<i", -5)
    out += f
    return bytes(out)


def extension_stream():
    out = b""
    p = pattern(80, 7)
    tiles = bytes([0x99, 2, 1, 1, 0, 2, 0, 0]) + pattern(32, 8)
    ext = tiles + bytes([0x9C, 1, 2, 3, 4, 0, 0, 1]) + b"abcd" + bytes([0xB0, 10, 1, 0, 0, 0, 0, 2]) + b"xy"
    ext += bytes([0x92, 0, 1, 0, 4, 0, 0, 0, 0x94, 1, 2, 0, 0x95, 0, 4, 0, 16, 0, 0, 0])
    out += frame(0xFD, p, 0, ext=ext + crc_ext(p))
    out += frame(0xFD, p, 1, ext=bytes([0x9C, 0, 0, 0, 250, 0, 0, 0]))  # runs past the area
    out += frame(0xFD, p, 2, ext=bytes([0xB0, 0, 0, 0]))
    return out


def ivs_list():
    body = struct.pack("<HBB", 1, 2, 9)
    body += struct.pack("<IBBBB3sB", 7, 1, 3, 5, 1, b"\0\0\0", 6) + b"\0" * 4 + pattern(24, 1)
    body += struct.pack("<IBBBB3sB", 8, 3, 12, 5, 0, b"\0\0\0", 6) + pattern(80, 2)
    return body


def h264_es():
    out = b""
    for nal in [0x67, 0x68, 0x65, 0x41, 0x41, 0x41, 0x41, 0x41] * 40:
        out += b"\x00\x00\x01" + bytes([nal]) + pattern(20, nal)
    return out


def ts_stream():
    return b"".join(b"\x47" + pattern(187, i) for i in range(30))


def main():
    seeds = {
        "vsav_good": b"\x00" + good_stream(),
        "vsav_good_small_pieces": b"\x02" + good_stream() * 3,
        "vsav_damaged": b"\x05" + damaged_stream(),
        "vsav_extensions": b"\x11" + extension_stream(),
        "vsav_raw": b"\x80" + frame(0xFD, pattern(4200, 1), 0, ext=video_ext(pattern(4200, 1))) + good_stream(),
        "h264_es": b"\x81" + h264_es(),
        "transport_stream": b"\x80" + ts_stream(),
        "ivs_list": b"\x01" + ivs_list(),
        "garbage_then_vsav": b"\x83" + b"\x11" * 5000 + frame(0xFD, pattern(4200, 1), 0) + good_stream(),
    }
    os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, "corpus", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
