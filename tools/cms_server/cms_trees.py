"""The device tree the stand-in central management server serves: the
devices it was started with (ids 1000001 onward, each with encoder channel
1, whose "rights" are the user's on it: the live picture only, unless the
server was told others with --rights), or the tree laid out with the "tree"
command (cms_handlers_tree.py), and the lookups of its channels that the
handler modules share.
"""

import xml.etree.ElementTree as ElementTree

from cms_wire import escape_xml

# The rights a channel grants the user, as the platform writes them: binary
# digits, the lowest the live picture, then playback, then download.
LIVE_ONLY = "1"


def device_ids(count):
    return ["1%06d" % (i + 1) for i in range(count)]


def org_tree_xml(coding, ids):
    """An organisation tree: one department listing the devices by id."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Organization>\n',
             '\t<Department coding="%s" name="root" modifytime="2026-01-02 10:00:00">\n'
             % escape_xml(coding)]
    for device in ids:
        parts.append('\t\t<Device id="%s" />\n' % device)
    parts.append("\t</Department>\n</Organization>\n")
    return "".join(parts)


def device_tree_xml(ids, camera_type=None, rights=LIVE_ONLY):
    """The details of the devices: one encoder unit with one channel each
    (with that "cameraType" when one is given, and those rights)."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Organization>\n\t<Devices>\n']
    kind = ' cameraType="%s"' % escape_xml(camera_type) if camera_type else ""
    for device in ids:
        parts.append('\t\t<Device id="%s" type="65537" name="Camera %s" status="1">\n'
                     '\t\t\t<UnitNodes type="1" index="0" channelnum="1">\n'
                     '\t\t\t\t<Channel id="%s$1$0$1" name="Channel %s" status="1" rights="%s"%s />\n'
                     '\t\t\t</UnitNodes>\n\t\t</Device>\n' % (device, device, device, device, escape_xml(rights), kind))
    parts.append("\t</Devices>\n</Organization>\n")
    return "".join(parts)


def laid_tree(server, part):
    """The part ("org" or "devices") of a tree laid out with the "tree"
    command (cms_handlers_tree.py), or None."""
    tree = getattr(server, "laid_tree", None)
    return tree.get(part) if tree else None


def tree_channels(server):
    """Device id -> the numbers of its encoder channels, in the tree served."""
    document = laid_tree(server, "devices") or device_tree_xml(device_ids(server.config.devices))
    channels = {}
    for node in ElementTree.fromstring(document.encode("utf-8")).iter("Channel"):
        parts = node.get("id", "").split("$")
        if len(parts) == 4 and parts[1] == "1" and parts[3].isdigit():
            channels.setdefault(parts[0], set()).add(int(parts[3]))
    return channels


def tree_channel(server, form):
    """(devid, channel) when the device is in the tree and has the channel, else None."""
    devid, channel = form.get("devid", ""), form.get("channelno", "")
    channels = tree_channels(server).get(devid)
    if not channel.isdigit() or channels is None or int(channel) not in channels:
        return None
    return devid, int(channel)
