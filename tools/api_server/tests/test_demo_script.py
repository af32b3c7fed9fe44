"""Tests of the demo's start (scripts/demo.sh, which ./run.sh runs) with the
demo's ports taken: the stand-ins start on other ports, and every address the
application is given (switch page, API, pictures, uploads, search, Wi-Fi
check, the product's site, the wallet gateway) points at the stand-in that
listens there and is answered by it; the application runs in the demo
world's zone, Shanghai's (UTC+8). The application is a stand-in of our own
that reads its settings, asks every loopback address in them and writes what
it found; the stand-ins are the real ones. The settings merge itself is also
run alone with another port."""

import datetime
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import demo_settings  # noqa: E402  (the settings merge demo.sh runs)

RUN_LIMIT_S = 120
LOOPBACK_ADDRESS = re.compile(r"(?:https?://)?(?:127\.0\.0\.1|localhost):(\d+)")
SHANGHAI_OFFSET_S = 8 * 3600

# The application as demo.sh starts it: reads $VT_SETTINGS, asks each
# loopback address once and writes its zone's offset, the settings and the
# answers (a status, or the error when nothing answered) to $VT_TEST_REPORT.
FAKE_APP = r'''#!/usr/bin/env python3
import json, os, re, time, urllib.error, urllib.request
settings = json.load(open(os.environ["VT_SETTINGS"], encoding="utf-8"))
found = []
def walk(v):
    if isinstance(v, str) and re.match(r"https?://(127\.0\.0\.1|localhost):\d+", v):
        found.append(v)
    elif isinstance(v, dict):
        for x in v.values(): walk(x)
    elif isinstance(v, list):
        for x in v: walk(x)
walk(settings)
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
answers = {}
for url in found:
    try:
        with opener.open(url, timeout=10) as r:
            answers[url] = r.status
    except urllib.error.HTTPError as e:
        answers[url] = e.code
    except OSError as e:
        answers[url] = str(e)
json.dump({"offset": time.localtime().tm_gmtoff, "settings": settings, "answers": answers},
          open(os.environ["VT_TEST_REPORT"], "w", encoding="utf-8"), ensure_ascii=False)
'''


def held_port():
    """A loopback port this process listens on (taken for anyone else)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    return s, s.getsockname()[1]


def loopback_ports(value):
    """The ports of every loopback address in the settings."""
    text = json.dumps(value, ensure_ascii=False)
    return {int(p) for p in LOOPBACK_ADDRESS.findall(text)}


class DemoScriptTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vt-demo-script-")
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def write(self, relative, text, mode=0o644):
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def test_the_merge_moves_every_demo_address_to_the_port_given(self):
        with open(os.path.join(ROOT, "config", "demo.json"), encoding="utf-8") as f:
            demo = json.load(f)
        written_for = demo["demo"]["api_port"]
        self.assertEqual(loopback_ports(demo), {written_for}, "the demo settings name the API stand-in only")
        extra = self.write("extra.json", json.dumps({"app": {"hotline": "400-1"},
                                                     "other": {"url": "http://10.0.0.1:%d/" % written_for}}))
        s = demo_settings.demo_settings(ROOT, 41234, 41235, extra)
        self.assertEqual(loopback_ports(s), {41234, 41235})
        for key in ("request_base", "upload_base", "picture_base", "switch_url"):
            self.assertTrue(s["api"][key].startswith("http://127.0.0.1:41234/"), (key, s["api"][key]))
        self.assertEqual(s["api"]["search_base"], "http://127.0.0.1:41234")
        self.assertEqual(s["app"]["wifi_probe_url"], "http://127.0.0.1:41234/weburl.html")
        self.assertEqual(s["account"]["wifi_check_base"], "http://127.0.0.1:41234/api_v6/")
        self.assertEqual(s["wallet"]["gateway_base"], "http://127.0.0.1:41235")
        self.assertEqual(s["app"]["hotline"], "400-1", "the file in VT_SETTINGS is laid over")
        self.assertEqual(s["other"]["url"], "http://10.0.0.1:%d/" % written_for, "another host is left alone")
        # On the ports the demo settings name, nothing moves.
        same = demo_settings.demo_settings(ROOT, written_for, 18090)
        for key, value in demo["api"].items():
            self.assertEqual(same["api"][key], value, key)

    def test_with_its_ports_taken_the_demo_points_the_application_at_its_stand_ins(self):
        api_holder, api_taken = held_port()
        gateway_holder, gateway_taken = held_port()
        self.addCleanup(api_holder.close)
        self.addCleanup(gateway_holder.close)
        build = os.path.join(self.dir, "build")
        self.write("build/tools/api_server/api_smoke", "#!/bin/sh\nexit 0\n", 0o755)
        self.write("build/app/vt_app", FAKE_APP, 0o755)
        settings = self.write("settings.json", json.dumps(
            {"demo": {"api_port": api_taken, "gateway_port": gateway_taken}}))
        report = os.path.join(self.dir, "report.json")
        env = dict(os.environ, VT_SETTINGS=settings, VT_TEST_REPORT=report, DISPLAY=":vt-test")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TZ", None)
        run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "demo.sh"), build], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_LIMIT_S)
        out = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, out)
        api_port = int(re.search(r"API stand-in on http://127\.0\.0\.1:(\d+)/", out).group(1))
        gateway_port = int(re.search(r"wallet gateway stand-in on http://127\.0\.0\.1:(\d+)/", out).group(1))
        self.assertNotIn(api_port, (api_taken, 18080), out)
        self.assertNotIn(gateway_port, (gateway_taken, 18090), out)

        with open(report, encoding="utf-8") as f:
            seen = json.load(f)
        self.assertEqual(seen["offset"], SHANGHAI_OFFSET_S, "the application runs in the world's zone")
        self.assertEqual(loopback_ports(seen["settings"]), {api_port, gateway_port}, seen["settings"])
        answers = seen["answers"]
        with open(os.path.join(ROOT, "config", "demo.json"), encoding="utf-8") as f:
            demo = json.load(f)
        addresses = [(section, key) for section, values in demo.items() if isinstance(values, dict)
                     for key, value in values.items() if isinstance(value, str) and LOOPBACK_ADDRESS.match(value)]
        self.assertGreaterEqual(len(addresses), 8, "switch page, API, pictures, uploads, search, Wi-Fi, site")
        for section, key in addresses + [("wallet", "gateway_base")]:
            with self.subTest(setting=section + "." + key):
                url = seen["settings"][section][key]
                self.assertIsInstance(answers.get(url), int, "nothing answered at %s" % url)
        # The switch page and the API are the demo stand-in's.
        self.assertEqual(answers[seen["settings"]["api"]["switch_url"]], 200)
        self.assertIn("point at port %d" % api_port, out, "the run says where the addresses went")


if __name__ == "__main__":
    unittest.main()
