#!/usr/bin/python3
"""Reads the bodies a message test wrote with readers of other origins.

Input: a folder with one file per body ("<name>.form", "<name>.xml",
"<name>.json") and, for each form, "<name>.expect" holding the key/value
pairs set (one "key=value" per line, in wire order). Forms are read with
urllib's parse_qsl and must give exactly those pairs; XML bodies must pass
"xmllint --noout"; JSON bodies must be read by "jq .". Prints one line per
disagreement and exits 1 when there is any.
"""
import os
import subprocess
import sys
import urllib.parse


def main(folder):
    failures = []
    names = sorted(os.listdir(folder))
    xmls = []
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith(".form"):
            with open(path, encoding="utf-8") as f:
                body = f.read()
            with open(path[:-5] + ".expect", encoding="utf-8") as f:
                expected = [tuple(line.rstrip("\n").split("=", 1)) for line in f if line.strip()]
            got = urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=False)
            if got != expected:
                failures.append("%s: parse_qsl %r, set %r" % (name, got, expected))
        elif name.endswith(".xml"):
            xmls.append((name, path))
        elif name.endswith(".json"):
            r = subprocess.run(["jq", "."], stdin=open(path, "rb"), capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("%s: jq: %s" % (name, r.stderr.strip()))
    # One xmllint for every XML body; only when it refuses one are they read
    # one by one, to name each that fails.
    if xmls and subprocess.run(["xmllint", "--noout"] + [p for _, p in xmls], capture_output=True).returncode != 0:
        for name, path in xmls:
            r = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("%s: xmllint: %s" % (name, r.stderr.strip()))
    for line in failures:
        print(line)
    print("%d bodies read, %d disagreements" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
