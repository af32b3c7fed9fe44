"""The stand-in central management server's wire: its constants, and the
platform's PDU framing (cfl_standin/cfl_wire.py, shared with the other
platform stand-ins) under the names the handler modules import from here.
No state: the server core and the handler modules share it.
"""

import base64
import hashlib
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cfl_standin"))

from cfl_wire import (HEAD_END, HOST, MAX_BODY_BYTES, MAX_HEAD_BYTES, REASONS,  # noqa: E402,F401
                      BadPdu, Pdu, build_reply, build_request, cut_pdu, escape_xml,
                      parse_cfl_line, xml_body)

DEFAULT_REALM = "duv"
DEFAULT_EXPIRES = 30           # seconds; the client beats four times in that span
STATUS_CHALLENGE = 443
STATUS_PLAIN_WANTED = 424
STATUS_REFUSED = 423
STATUS_NOT_LOGGED_IN = 401
STATUS_UNKNOWN_OPERATION = 400
STATUS_BAD_REQUEST = 400
DEFAULT_DEVICES = 3            # devices the organisation tree lists
ROOT_CODING = "001"

# Root element prefixes of the server lists, by server type ("SCS" for 28,
# although the unit table of the message header calls that unit "SC").
SERVER_LIST_NAMES = {
    4: "DMS", 11: "PES", 12: "PCS", 13: "PTS", 15: "ASC", 16: "ADS", 21: "ADP",
    23: "VQDS", 24: "APP_SNAP", 25: "APP_ALARMOUT", 28: "SCS", 29: "IVSFPTS",
    30: "MCDDOOR", 31: "MCDALARM", 32: "MCDGATE", 33: "MCDLED", 34: "MCDPE",
    40: "FQS", 103: "MGW", 104: "SPM", 105: "DGW", 106: "PATROL",
}


# Keys whose values never reach the journal.
SECRET_KEYS = {"password", "response", "nonce", "sessionkey", "token", "rsaKey", "userpsw", "_userPsw", "oldPwd", "newPwd", "_password", "_token"}

# Operations answered from a golden reply file named by the operation
# (golden/<operation>.reply): the body, with "{key}" replaced by the value of
# that key in the request's form (empty when the request has none).
GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

DEFAULT_MEDIA_URL = "rtsp://%s:554/live/1" % HOST
DEFAULT_MEDIA_TOKEN = 1
# A video reply's device model and manufacturer are the platform's numeric
# codes (16 bits each), never names.
MEDIA_MODEL = 3
MEDIA_MANUFACTURER = 1


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def login_digest(user, realm, password, nonce):
    """The digest the client proves its password with."""
    return md5_hex(md5_hex("%s:%s:%s" % (user, realm, password)) + ":" + nonce)


def pack(text):
    """A packed tree: the zlib stream of the text, as Base64."""
    return base64.b64encode(zlib.compress(text.encode("utf-8")))
