"""The TV walls of the stand-in central management server.

"getTVWallConfigList" answers the golden list golden/getTVWallConfigList.reply
(three walls, the third named past 255 characters). The control command
"tvwalls NAME" makes the next lists golden/getTVWallConfigList.NAME.reply
("empty": no wall; "second": one other wall; "blank": no body at all), "tvwalls default" the first
again, so a test can have the platform change its answer.
"""

import os
import re

from cms_core import logged_in
from cms_wire import GOLDEN_DIR

LIST_OPERATION = "getTVWallConfigList"


def list_path(name):
    suffix = "" if name == "default" else "." + name
    return os.path.join(GOLDEN_DIR, LIST_OPERATION + suffix + ".reply")


def setup(server):
    server.tvwall_list = "default"


@logged_in
def on_wall_list(server, conn, pdu):
    with open(list_path(server.tvwall_list), "rb") as f:
        return 200, f.read()


def on_tvwalls(server, words):
    if len(words) != 2 or not re.fullmatch(r"[a-z0-9-]+", words[1]) or not os.path.isfile(list_path(words[1])):
        return False
    server.tvwall_list = words[1]
    return True


OPERATIONS = {LIST_OPERATION: on_wall_list}
COMMANDS = {"tvwalls": on_tvwalls}
