"""A device tree laid out by the test instead of the generated one.

"tree FILE" reads a JSON file {"org": TEXT, "devices": TEXT}: the organisation
tree that "cuGetOrgTree" then answers with, and the device document that every
"cuGetDevTree" batch and "cuGetDevTreeEx" request is answered with (whatever
ids they name). A new "tree" command replaces the laid-out tree, so a test can
change the platform's tree between two loads. Without one, the generated tree
of --devices is served.
"""

import json


def setup(server):
    server.laid_tree = None


def set_tree(server, words):
    if len(words) != 2:
        return False
    try:
        with open(words[1], "r", encoding="utf-8") as f:
            tree = json.load(f)
    except (OSError, ValueError):
        return False
    if not isinstance(tree, dict) or not isinstance(tree.get("org"), str) \
            or not isinstance(tree.get("devices"), str):
        return False
    server.laid_tree = tree
    return True


COMMANDS = {
    "tree": set_tree,
}
