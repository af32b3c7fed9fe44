"""The general JSON channel's packing, for the stand-ins that serve it.

A JSON text longer than 32,768 bytes travels deflated and Base64-encoded,
announced by three headers: "Content-Compress-TYPE" 1, the unpacked length
("Content-BeforeCompress-Length") and the deflated length
("Content-BeforeBase64-Length"). Inflation stops at the announced length and
at a cap, so a client's headers never make a stand-in allocate without bound.
"""

import base64
import zlib

JSON_OPERATION = "generalJsonTransport"
PACK_THRESHOLD = 32768
PACKED_TYPE = 1
MAX_UNPACKED = 16 << 20


def unpack_json(pdu):
    """(text, packing) of a JSON PDU; text is None when the packing does not hold."""
    packing = {name: int(pdu.headers.get(header, "0") or 0) for name, header in (
        ("compress", "content-compress-type"),
        ("beforeCompress", "content-beforecompress-length"),
        ("beforeBase64", "content-beforebase64-length"))}
    if packing["compress"] != PACKED_TYPE:
        return pdu.body, packing
    try:
        packed = base64.b64decode(pdu.body, validate=True)
        inflater = zlib.decompressobj()
        text = inflater.decompress(packed, min(max(packing["beforeCompress"], 0), MAX_UNPACKED) + 1)
    except (ValueError, zlib.error):
        return None, packing
    if len(packed) != packing["beforeBase64"] or len(text) != packing["beforeCompress"]:
        return None, packing
    return text, packing


def pack_json(text, claimed=None):
    """(body, headers) carrying text: packed with its three headers when long,
    else as it is with no headers. claimed: the unpacked length to announce
    (the true one when None)."""
    if len(text) <= PACK_THRESHOLD:
        return text, ""
    packed = zlib.compress(text)
    headers = ("Content-Compress-TYPE: %d\r\nContent-BeforeCompress-Length: %d\r\n"
               "Content-BeforeBase64-Length: %d\r\n"
               % (PACKED_TYPE, len(text) if claimed is None else claimed, len(packed)))
    return base64.b64encode(packed), headers


def claimed_pack(server, text):
    """pack_json for an answer: a long one announces the next length told with
    "jsonclaim" instead of its own, when one was told."""
    claims = server.__dict__.setdefault("json_claims", [])
    claimed = claims.pop(0) if claims and len(text) > PACK_THRESHOLD else None
    return pack_json(text, claimed)


def tell_json_claim(server, words):
    """jsonclaim LENGTH: the next packed JSON answer announces LENGTH as its
    unpacked length, whatever it is."""
    try:
        server.__dict__.setdefault("json_claims", []).append(int(words[1]))
    except (IndexError, ValueError):
        return False
    return True
