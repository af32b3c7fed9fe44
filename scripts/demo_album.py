#!/usr/bin/env python3
"""The demo's photo album (scripts/demo.sh): the album folder the application
reads, as the settings name it ("device.photo_album"; when that is empty,
"Pictures" under "data_root", itself "~/.local/share/vt" when unset), gets
the demo's own pictures (tools/demo_album/*.jpg) when it holds no picture,
so that publishing a course, a teacher's pictures, a certificate and the
avatar can be picked from the album on the first run. An album that holds a
picture is left as it is, and a picture of the same name is never written
over: the album is the user's.

Usage:
  demo_album.py --root DIR --settings FILE
Prints the album folder and how many pictures it received.
"""

import argparse
import json
import os
import shutil
import sys

PICTURE_ENDINGS = (".png", ".jpg", ".jpeg", ".gif")  # what the album offers (kit/device/PhotoAlbum)
DEFAULT_DATA_ROOT = "~/.local/share/vt"


def expand_home(path):
    """~ and ~/... under $HOME, as the application expands them."""
    if path == "~" or path.startswith("~/"):
        home = os.environ.get("HOME") or "/tmp"
        return home if len(path) <= 2 else os.path.join(home, path[2:])
    return path


def album_folder(settings):
    """The album the application reads with these settings."""
    device = settings.get("device") if isinstance(settings.get("device"), dict) else {}
    album = device.get("photo_album")
    if isinstance(album, str) and album:
        return expand_home(album)
    root = settings.get("data_root")
    root = root if isinstance(root, str) and root else DEFAULT_DATA_ROOT
    return os.path.join(expand_home(root), "Pictures")


def is_picture(name):
    return name.lower().endswith(PICTURE_ENDINGS)


def fill_album(folder, pictures):
    """Copies the demo's pictures into folder when it holds none; the
    number copied."""
    # A picture is a file of a picture's ending, as the application lists them.
    if os.path.isdir(folder) and any(is_picture(n) and os.path.isfile(os.path.join(folder, n))
                                     for n in os.listdir(folder)):
        return 0
    os.makedirs(folder, exist_ok=True)
    copied = 0
    for name in sorted(os.listdir(pictures)):
        target = os.path.join(folder, name)
        if not is_picture(name) or os.path.exists(target):
            continue
        shutil.copyfile(os.path.join(pictures, name), target)
        copied += 1
    return copied


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the repository's root")
    parser.add_argument("--settings", required=True, help="the application's settings file")
    args = parser.parse_args()
    try:
        with open(args.settings, encoding="utf-8") as f:
            settings = json.load(f)
    except (OSError, ValueError) as e:
        print("demo_album: cannot read %s: %s" % (args.settings, e), file=sys.stderr)
        return 1
    if not isinstance(settings, dict):
        print("demo_album: %s holds no settings" % args.settings, file=sys.stderr)
        return 1
    folder = album_folder(settings)
    try:
        copied = fill_album(folder, os.path.join(args.root, "tools", "demo_album"))
    except OSError as e:
        print("demo_album: cannot fill the album %s: %s" % (folder, e), file=sys.stderr)
        return 1
    print("%s %d" % (folder, copied))
    return 0


if __name__ == "__main__":
    sys.exit(main())
