#!/usr/bin/env python3
"""The application's settings for a demo run (scripts/demo.sh): the defaults
(config/settings.json), the demo settings (config/demo.json), then the file in
$VT_SETTINGS, laid over one another key by key, with every demo address
pointing at the stand-ins where they actually listen.

The demo settings name the API stand-in's addresses (switch page, API,
pictures, uploads, search, Wi-Fi check, the product's site) on loopback at the
demo's API port, and the wallet gateway at its port. When demo.sh had to start
a stand-in on another port (the wanted one was taken), every loopback address
naming the port the demo settings were written for, or the port asked for, is
rewritten to the port the stand-in got; an API address left empty gets the
stand-in's root, the wallet gateway likewise. Addresses of other hosts are left
as they are.

Usage:
  demo_settings.py --root DIR --out FILE --api-port N --gateway-port N [--extra FILE]
"""

import argparse
import json
import re
import sys

DEFAULT_API_PORT = 18080      # demo.api_port when no settings file names one
DEFAULT_GATEWAY_PORT = 18090  # demo.gateway_port likewise
LOOPBACK = re.compile(r"(?<![\w.-])(127\.0\.0\.1|localhost|\[::1\]):(\d+)(?!\d)")


def load(path):
    """The JSON object in the file; {} for a file that is absent or no object."""
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    return doc if isinstance(doc, dict) else {}


def merge(a, b):
    """b laid over a, key by key; objects merge, everything else replaces."""
    for k, v in b.items():
        a[k] = merge(a[k], v) if isinstance(v, dict) and isinstance(a.get(k), dict) else v
    return a


def port_of(settings, key, default):
    value = settings.get("demo", {}).get(key) if isinstance(settings.get("demo"), dict) else None
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


def readdress(value, ports):
    """The value with every loopback address on a port of `ports` moved to
    the port it maps to; lists and objects throughout."""
    if isinstance(value, str):
        return LOOPBACK.sub(lambda m: "%s:%d" % (m.group(1), ports.get(int(m.group(2)), int(m.group(2)))), value)
    if isinstance(value, list):
        return [readdress(v, ports) for v in value]
    if isinstance(value, dict):
        return {k: readdress(v, ports) for k, v in value.items()}
    return value


def demo_settings(root, api_port, gateway_port, extra=None):
    """The settings a demo run gives the application, the stand-ins on these ports."""
    demo = load(root + "/config/demo.json")
    s = merge(load(root + "/config/settings.json"), json.loads(json.dumps(demo)))
    if extra:
        s = merge(s, load(extra))
    ports = {}
    for key, default, chosen in (("gateway_port", DEFAULT_GATEWAY_PORT, gateway_port),
                                 ("api_port", DEFAULT_API_PORT, api_port)):
        for named in (port_of(demo, key, default), port_of(s, key, default)):
            ports[named] = chosen
    s = readdress(s, ports)
    s.setdefault("demo", {}).update({"api_port": api_port, "gateway_port": gateway_port})
    api = s.setdefault("api", {})
    base = "http://127.0.0.1:%d/" % api_port
    for key in ("request_base", "search_base", "upload_base"):
        if not api.get(key):
            api[key] = base
    wallet = s.setdefault("wallet", {})
    if not wallet.get("gateway_base"):
        wallet["gateway_base"] = "http://127.0.0.1:%d" % gateway_port
    return s


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", required=True, help="the repository's root")
    ap.add_argument("--out", required=True, help="the settings file to write")
    ap.add_argument("--api-port", type=int, required=True, help="where the API stand-in listens")
    ap.add_argument("--gateway-port", type=int, required=True, help="where the wallet gateway stand-in listens")
    ap.add_argument("--extra", default="", help="the file in $VT_SETTINGS, laid over the demo settings")
    args = ap.parse_args(argv)
    s = demo_settings(args.root, args.api_port, args.gateway_port, args.extra)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(s, f, ensure_ascii=False, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
