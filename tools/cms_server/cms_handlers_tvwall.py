"""The TV walls of the stand-in central management server.

"getTVWallConfigList" answers the golden list golden/getTVWallConfigList.reply
(three walls, the third named past 255 characters). The control command
"tvwalls NAME" makes the next lists golden/getTVWallConfigList.NAME.reply
("empty": no wall; "second": one other wall; "blank": no body at all), "tvwalls default" the first
again, so a test can have the platform change its answer.

"cuControlMatrix" steers the matrix behind a wall of that list. Its body is
the pairs "clientid" (the logged-in user's id), "matrixId" (a matrix of
MATRICES), "type", the numbers of the screen and window, the window as
"left", "top", "width" and "height", "task=<text>&" and "zoder" last; a
matrix of another wall, a screen the matrix lacks, a field the kind does
not carry but set, or a malformed body is answered 400. Each matrix's
screens keep their state: kind 3 splits a screen into "splitNum" windows
(1, 4, 9 or 16; the windows it had are closed), 4 sets the screen's
rectangle, 5 opens window "subTvIndex" of the split, 6 sets an open
window's rectangle, 7 its stacking order ("zoder"), 8 switches the screen
("tvIndex" equal to "screenId", "tvType" 0 or 1), 13 adds a frame of
"splitNum" windows on screen "tvIndex" of "tvType"; a full mapping (the
kinds 1 and 2) shows its task on window "subTvIndex" of an open window.
A control of a window that is not open, or of a screen switched off, is
refused with 436. The answer's "session" counts the controls the matrix
took.
"""

import os
import re

from cms_core import logged_in
from cms_wire import GOLDEN_DIR, STATUS_BAD_REQUEST

LIST_OPERATION = "getTVWallConfigList"
CONTROL_OPERATION = "cuControlMatrix"
STATUS_NOT_OPEN = 436
# matrix id -> the wall it drives and its number of screens
MATRICES = {"m7": (7, 4), "m8": (8, 2)}
SPLITS = (1, 4, 9, 16)
NUMBERS = ("tvIndex", "screenId", "subTvIndex", "splitNum", "tvWallDBId", "tvType", "tvWallVersion", "zoder")
RECT = ("left", "top", "width", "height")
# The fields each kind carries besides clientid, matrixId, type and
# tvWallDBId; every other number must be 0.
KIND_FIELDS = {
    1: set(NUMBERS + RECT), 2: set(NUMBERS + RECT),
    3: {"screenId", "splitNum"},
    4: {"screenId"} | set(RECT),
    5: {"screenId", "subTvIndex"},
    6: {"screenId", "subTvIndex"} | set(RECT),
    7: {"screenId", "subTvIndex", "zoder"},
    8: {"tvIndex", "screenId", "tvType"},
    13: {"screenId", "subTvIndex", "tvIndex", "tvType", "splitNum"},
}


def list_path(name):
    suffix = "" if name == "default" else "." + name
    return os.path.join(GOLDEN_DIR, LIST_OPERATION + suffix + ".reply")


def setup(server):
    server.tvwall_list = "default"
    # (matrix, screen) -> {"on", "split", "rect", "windows": {index: {"rect", "zoder", "task"}}}
    server.matrix_screens = {}
    server.matrix_controls = {}


def control_pairs(body):
    """The control's pairs and its task text, or None for a body that does not read."""
    head, sep, rest = body.partition(b"&task=")
    task, sep2, zoder = rest.rpartition(b"&zoder=")
    if not sep or not sep2:
        return None
    pairs = {}
    for piece in head.decode("utf-8", "replace").split("&"):
        key, eq, value = piece.partition("=")
        if not eq:
            return None
        pairs[key] = value
    pairs["zoder"] = zoder.decode("utf-8", "replace")
    try:
        numbers = {k: int(pairs.get(k, "")) for k in NUMBERS + ("clientid", "type")}
        rect = {k: float(pairs.get(k, "")) for k in RECT}
    except ValueError:
        return None
    return pairs.get("matrixId", ""), numbers, rect, task.decode("utf-8", "replace")


def screen_of(server, matrix, screen):
    return server.matrix_screens.setdefault((matrix, screen), {"on": 1, "split": 1, "rect": None, "windows": {}})


@logged_in
def on_control(server, conn, pdu):
    read = control_pairs(pdu.body)
    if read is None:
        return STATUS_BAD_REQUEST, b""
    matrix, numbers, rect, task = read
    kind = numbers["type"]
    carried = KIND_FIELDS.get(kind)
    wall = MATRICES.get(matrix)
    if (carried is None or wall is None or numbers["clientid"] != conn.user_id
            or numbers["tvWallDBId"] != wall[0] or not 0 <= numbers["screenId"] < wall[1]):
        return STATUS_BAD_REQUEST, b""
    if any(numbers[k] != 0 for k in NUMBERS if k not in carried and k != "tvWallDBId") or \
            any(rect[k] != 0 for k in RECT if k not in carried) or (task and kind not in (1, 2)):
        return STATUS_BAD_REQUEST, b""
    if any(rect[k] < 0 for k in ("width", "height")):
        return STATUS_BAD_REQUEST, b""
    screen = screen_of(server, matrix, numbers["screenId"])
    window = numbers["subTvIndex"]
    if kind == 8:
        if numbers["tvIndex"] != numbers["screenId"] or numbers["tvType"] not in (0, 1):
            return STATUS_BAD_REQUEST, b""
        screen["on"] = numbers["tvType"]
    elif not screen["on"]:
        return STATUS_NOT_OPEN, b""
    elif kind in (3, 13):
        if numbers["splitNum"] not in SPLITS:
            return STATUS_BAD_REQUEST, b""
        screen["split"], screen["windows"] = numbers["splitNum"], {}
    elif kind == 4:
        screen["rect"] = tuple(rect[k] for k in RECT)
    elif kind == 5:
        if not 0 <= window < screen["split"]:
            return STATUS_NOT_OPEN, b""
        screen["windows"].setdefault(window, {"rect": None, "zoder": 0, "task": ""})
    elif window not in screen["windows"]:
        return STATUS_NOT_OPEN, b""
    elif kind == 6:
        screen["windows"][window]["rect"] = tuple(rect[k] for k in RECT)
    elif kind == 7:
        screen["windows"][window]["zoder"] = numbers["zoder"]
    else:
        screen["windows"][window]["task"] = task
    server.matrix_controls[matrix] = server.matrix_controls.get(matrix, 0) + 1
    return 200, ('<?xml version="1.0" encoding="UTF-8" ?>\n<body><session>%d</session></body>'
                 % server.matrix_controls[matrix]).encode("utf-8")


@logged_in
def on_wall_list(server, conn, pdu):
    with open(list_path(server.tvwall_list), "rb") as f:
        return 200, f.read()


def on_tvwalls(server, words):
    if len(words) != 2 or not re.fullmatch(r"[a-z0-9-]+", words[1]) or not os.path.isfile(list_path(words[1])):
        return False
    server.tvwall_list = words[1]
    return True


OPERATIONS = {LIST_OPERATION: on_wall_list, CONTROL_OPERATION: on_control}
COMMANDS = {"tvwalls": on_tvwalls}
