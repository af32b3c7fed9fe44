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

Each wall of the golden list keeps its tasks, first as filed
(golden/querytvwalltasklist.<tvwallId>.reply: top-level Task elements with
"id", "sortPRI" (none: -1), "name" and "des"). "querytvwalltasklist" answers a
wall's tasks as they stand (a wall whose file does not read, its file as it
is; a wall of no file, two fixed tasks). "deletuserfile" ("filename" empty,
"tvwallId", "taskId") removes a task of a wall of the list and answers the
result 0; "updatetvwalltask" ("taskId", "tvwallId", "name", "desc",
"tasksortpri", 4294967295 for none) gives it a new name, description and sort
priority and answers the empty XML reply; a wall not on the list, a task it
does not have, a wall whose tasks do not read, an empty name or a field that
is no number is refused with 400. The option command "GetTVWallRunInfo"
("nTVWallID": a wall of the list, or 0 for every one) answers the task each
wall runs, its first: "nCount", then per wall "nWallID<i>", "strProjName<i>"
(the task's name) and "strTaskID<i>"; 400 for another wall. The control
command "runinfocount N" makes the next such answer name N as its count
whatever records it carries, as a forged or cut reply would.

"cfl_matrixplaypack" ("speed" a decimal fraction, "port", "devid" a matrix
of MATRICES and a port one of its screens) sets a decoder port's playback
speed; "SanLianPicInPic" ("clientid" the logged-in user's id, "matrixId" a
matrix of MATRICES, "data" the PicInPic document of exactly four Screen
elements whose eight values are numbers, each screen one of the matrix's)
keeps the matrix's layout and answers "state=0". Anything else is refused
with 400.
"""

import os
import re
import xml.etree.ElementTree as ElementTree

from cms_core import logged_in
from cms_handlers_further import option_document
from cms_wire import GOLDEN_DIR, STATUS_BAD_REQUEST, escape_xml, xml_body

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


TASK_LIST_OPERATION = "querytvwalltasklist"
RUN_INFO_COMMAND = "GetTVWallRunInfo"
NO_SORT_PRIORITY = 4294967295   # a sort priority of -1 as the form carries it
# A wall without a task file has these tasks.
TASKS = ('<Task id="1" sortPRI="2" name="morning" des="lobby"/>\n'
         '<Task id="2" name="evening &amp; night" des=""/>\n')
PIC_IN_PIC_VALUES = ("screenID", "left", "top", "right", "bottom", "bigChn", "smallChn", "pip")


def list_path(name):
    suffix = "" if name == "default" else "." + name
    return os.path.join(GOLDEN_DIR, LIST_OPERATION + suffix + ".reply")


def setup(server):
    server.tvwall_list = "default"
    server.wall_tasks = {}          # wall id -> [task dict], once a wall's tasks were read
    server.option_commands = getattr(server, "option_commands", {})
    server.option_commands[RUN_INFO_COMMAND] = on_run_info
    server.run_info_count = None    # the count the next run-information answer names instead
    server.pic_in_pic = {}          # matrix id -> the layout last set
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


def on_run_info_count(server, words):
    if len(words) != 2 or not re.fullmatch(r"-?\d+", words[1]):
        return False
    server.run_info_count = words[1]
    return True


def listed_walls():
    """The ids of the walls of the golden list."""
    with open(list_path("default"), "rb") as f:
        return {int(w) for w in re.findall(rb'<TVWallInfo dbid="(\d+)"', f.read())}


def task_file(wall):
    path = os.path.join(GOLDEN_DIR, "%s.%d.reply" % (TASK_LIST_OPERATION, wall))
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def read_tasks(text):
    """The top-level Task elements of a task list, or None when it does not read."""
    try:
        root = ElementTree.fromstring(b"<list>" + text.split(b"?>", 1)[-1] + b"</list>")
    except ElementTree.ParseError:
        return None
    tasks = []
    for node in root.iter("Task"):
        if node.get("id") is None or not node.get("id").isdigit():
            return None
        tasks.append({"id": int(node.get("id")), "sortPRI": node.get("sortPRI"), "name": node.get("name", ""),
                      "des": node.get("des", "")})
    return tasks


def wall_tasks(server, wall):
    """A wall of the list's tasks as they stand, or None (no such wall, or
    its file does not read)."""
    if wall not in listed_walls():
        return None
    if wall not in server.wall_tasks:
        filed = task_file(wall)
        server.wall_tasks[wall] = read_tasks(filed if filed is not None else TASKS.encode("utf-8"))
    return server.wall_tasks[wall]


def render_tasks(tasks):
    if not tasks:
        return b'<?xml version="1.0" encoding="UTF-8" ?>\n<TaskList/>\n'
    lines = []
    for t in tasks:
        order = ' sortPRI="%s"' % escape_xml(t["sortPRI"]) if t["sortPRI"] is not None else ""
        lines.append('<Task id="%d"%s name="%s" des="%s"/>\n' % (t["id"], order, escape_xml(t["name"]),
                                                                escape_xml(t["des"])))
    return "".join(lines).encode("utf-8")


def wall_and_task(server, form):
    """(the wall's tasks, the task) a form names, or None."""
    wall, task = form.get("tvwallId", ""), form.get("taskId", "")
    if not wall.isdigit() or not task.isdigit():
        return None
    tasks = wall_tasks(server, int(wall))
    found = [t for t in tasks or () if t["id"] == int(task)]
    return (tasks, found[0]) if found else None


@logged_in
def on_task_list(server, conn, pdu):
    wall = pdu.form().get("tvwallId", "")
    if not wall.isdigit():
        return STATUS_BAD_REQUEST, b""
    tasks = wall_tasks(server, int(wall))
    if tasks is not None:
        return 200, render_tasks(tasks)
    filed = task_file(int(wall))
    return 200, filed if filed is not None else TASKS.encode("utf-8")


@logged_in
def on_delete_task(server, conn, pdu):
    form = pdu.form()
    found = wall_and_task(server, form)
    if found is None or form.get("filename", ""):
        return STATUS_BAD_REQUEST, b""
    tasks, task = found
    tasks.remove(task)
    return 200, xml_body([("result", 0)])


@logged_in
def on_update_task(server, conn, pdu):
    form = pdu.form()
    found = wall_and_task(server, form)
    order = form.get("tasksortpri", "")
    if found is None or not form.get("name") or not order.isdigit() or int(order) > NO_SORT_PRIORITY:
        return STATUS_BAD_REQUEST, b""
    task = found[1]
    task["name"], task["des"] = form["name"], form.get("desc", "")
    task["sortPRI"] = None if int(order) == NO_SORT_PRIORITY else order
    return 200, xml_body([("useless", "")])


def on_run_info(server, conn, body):
    """The task each wall asked about runs: its first."""
    params = dict(re.findall(r"<(\w+)>([^<]*)</\1>", body.decode("utf-8", "replace")))
    asked = params.get("nTVWallID", "")
    if not asked.isdigit() or (int(asked) != 0 and int(asked) not in listed_walls()):
        return STATUS_BAD_REQUEST, b""
    walls = sorted(listed_walls()) if int(asked) == 0 else [int(asked)]
    pairs = []
    for wall in walls:
        tasks = wall_tasks(server, wall)
        if tasks:
            i = len(pairs) // 3
            pairs += [("nWallID%d" % i, str(wall)), ("strProjName%d" % i, tasks[0]["name"]),
                      ("strTaskID%d" % i, str(tasks[0]["id"]))]
    count = str(len(pairs) // 3) if server.run_info_count is None else server.run_info_count
    server.run_info_count = None
    return 200, option_document(RUN_INFO_COMMAND, [("nCount", count)] + pairs)


def is_number(text):
    try:
        float(text)
    except ValueError:
        return False
    return True


@logged_in
def on_play_port(server, conn, pdu):
    form = pdu.form()
    matrix = MATRICES.get(form.get("devid", ""))
    port = form.get("port", "")
    if matrix is None or not port.isdigit() or int(port) >= matrix[1] or not is_number(form.get("speed", "")):
        return STATUS_BAD_REQUEST, b""
    return 200, b""


@logged_in
def on_pic_in_pic(server, conn, pdu):
    head, sep, document = pdu.body.partition(b"&data=")
    pairs = dict(p.partition("=")[::2] for p in head.decode("utf-8", "replace").split("&"))
    matrix = MATRICES.get(pairs.get("matrixId", ""))
    if not sep or matrix is None or pairs.get("clientid") != str(conn.user_id):
        return STATUS_BAD_REQUEST, b""
    try:
        root = ElementTree.fromstring(document)
        screens = [[int(s.get(v, "")) for v in PIC_IN_PIC_VALUES] for s in root.findall("Screen")]
    except (ElementTree.ParseError, ValueError):
        return STATUS_BAD_REQUEST, b""
    if root.tag != "PicInPic" or len(screens) != 4 or any(not 0 <= s[0] < matrix[1] for s in screens):
        return STATUS_BAD_REQUEST, b""
    server.pic_in_pic[pairs["matrixId"]] = screens
    return 200, b"state=0"


OPERATIONS = {LIST_OPERATION: on_wall_list, CONTROL_OPERATION: on_control, TASK_LIST_OPERATION: on_task_list,
              "deletuserfile": on_delete_task, "updatetvwalltask": on_update_task,
              "cfl_matrixplaypack": on_play_port, "SanLianPicInPic": on_pic_in_pic}
COMMANDS = {"tvwalls": on_tvwalls, "runinfocount": on_run_info_count}
