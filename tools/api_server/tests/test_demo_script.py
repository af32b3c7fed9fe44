"""Tests of the demo's start (scripts/demo.sh, which ./run.sh runs after its
build, and scripts/samples.sh, which "./run.sh samples" runs) with the demo's
ports taken (the API's by a first run's API stand-in that serves on, the
others by plain sockets): every stand-in starts on another port and says
where, nothing of the run reaches the first run's world, and the
program follows it: every address the application is given (switch page,
API, pictures, uploads, search, Wi-Fi check, the product's site, the wallet
gateway) is answered there, the demo classroom's live view reaches the
video platform's management stand-in where the API stand-in's online watch
says it is, logs in with the account named there and is handed the media
stand-in's address, where RTSP answers; the sample program reaches the
management, device-management and alarm stand-ins the same way. A stand-in
that cannot start is said plainly (with its error) and the application runs
without it; the application runs in the demo world's zone, Shanghai's
(UTC+8). The programs are stand-ins of our own that read their settings and
walk those roads; the stand-ins are the real ones. The settings merge
itself is also run alone with another port."""

import fcntl
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import demo_settings  # noqa: E402  (the settings merge demo.sh runs)

RUN_LIMIT_S = 240
START_LIMIT_S = 30   # for a stand-in to name its port on a loaded machine
LOOPBACK_ADDRESS = re.compile(r"(?:https?://)?(?:127\.0\.0\.1|localhost):(\d+)")
SHANGHAI_OFFSET_S = 8 * 3600
DEMO_VIDEO_PASSWORD = "12345"   # the README's demo classroom

with open(os.path.join(ROOT, "tools", "api_server", "demo", "orders.json"), encoding="utf-8") as f:
    VENUE_PLATFORM = json.load(f)["venue_platform"]

# How our own programs talk to the video platform: one request and its reply
# over a socket (management, device management and alarms all frame them so),
# the management stand-in's digest login, and an RTSP OPTIONS.
PLATFORM_CLIENT = r'''
import hashlib, re, socket

def exchange(sock, operation, sequence, form=""):
    """(status, body) of the reply to one request; requests the server pushes are skipped."""
    raw = form.encode()
    sock.sendall(("POST http://127.0.0.1:1/%s HTTP/1.1\r\nContent-Length: %d\r\n"
                  "CFL_Asynch:operation=%s&session=0&sequence=%d&unit=CU&id=0\r\n\r\n"
                  % (operation, len(raw), operation, sequence)).encode() + raw)
    pending = b""
    while True:
        while b"\r\n\r\n" not in pending:
            data = sock.recv(65536)
            if not data:
                raise OSError("closed before a reply to %s" % operation)
            pending += data
        head, _, rest = pending.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
        while len(rest) < length:
            data = sock.recv(65536)
            if not data:
                raise OSError("closed inside a reply to %s" % operation)
            rest += data
        body, pending = rest[:length], rest[length:]
        if head.startswith(b"HTTP/"):
            return int(head.split()[1]), body.decode("utf-8", "replace")

def element(body, name):
    m = re.search(r"<%s>([^<]*)</%s>" % (name, name), body)
    return m.group(1) if m else None

def md5_hex(text):
    return hashlib.md5(text.encode()).hexdigest()

def login(sock, user, password):
    """The management stand-in's digest login: the status of its last step."""
    form = ("id=0&username=%s&password=&_role=0&_macAddr=&auth=1&realm=%s&nonce=%s&response=%s"
            "&loginType=0&cuVersion=&userPhone=&IMEINumber=&PhoneType=")
    _, challenge = exchange(sock, "cuLogin", 1, form % (user, "", "", ""))
    realm, nonce = element(challenge, "realm"), element(challenge, "nonce")
    response = md5_hex(md5_hex("%s:%s:%s" % (user, realm, password)) + ":" + nonce)
    return exchange(sock, "cuLogin", 2, form % (user, realm, nonce, response))[0]

def rtsp_options(url):
    """The status line RTSP answers an OPTIONS on the address with."""
    host, port = re.match(r"rtsp://([^:/]+):(\d+)/", url).groups()
    with socket.create_connection((host, int(port)), timeout=20) as s:
        s.sendall(("OPTIONS %s RTSP/1.0\r\nCSeq: 1\r\n\r\n" % url).encode())
        answer = b""
        while b"\r\n" not in answer:
            data = s.recv(4096)
            if not data:
                break
            answer += data
    return answer.split(b"\r\n")[0].decode()

def attempt(report, key, walk):
    try:
        report[key] = walk()
    except Exception as e:  # what went wrong is the finding
        report[key] = {"error": "%s: %s" % (type(e).__name__, e)}
'''

# The application as demo.sh starts it: reads $VT_SETTINGS, asks each
# loopback address once, goes the live view's road for the demo classroom
# (the API stand-in's online watch, the platform it names, the media address
# handed out there) and writes its zone's offset, the settings and what it met
# to $VT_TEST_REPORT.
FAKE_APP = r'''#!/usr/bin/env python3
import json, os, re, socket, time, urllib.error, urllib.parse, urllib.request
''' + PLATFORM_CLIENT + r'''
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
report = {"offset": time.localtime().tm_gmtoff, "settings": settings, "answers": answers}

def live_view():
    form = urllib.parse.urlencode({"action": "online_watch", "vcode": "@VCODE@"}).encode()
    with opener.open(settings["api"]["request_base"] + "api_v6/classroom_api.php", data=form, timeout=10) as r:
        room = json.load(r)["data"][0]
    met = {"platform": "%s:%s" % (room["video_ip"], room["video_port"])}
    with socket.create_connection((room["video_ip"], int(room["video_port"])), timeout=20) as s:
        met["login"] = login(s, room["video_username"], room["video_password"])
        status, body = exchange(s, "cuRequestVideo", 3,
                                "cameraid=%s&type=3&mobile=0&planId=0&_trackID=701&streamtype=1" % room["video_id"])
        met["video"] = status
        met["media_url"] = element(body, "url")
    met["rtsp"] = rtsp_options(met["media_url"])
    return met
attempt(report, "live_view", live_view)

def wallet_order():
    # The demo user's unpaid order, its wallet body signed by the API stand-in
    # and taken by the gateway stand-in: both hold this run's partner key.
    form = urllib.parse.urlencode({"action": "create_order", "trade_id": "T7101", "terminalType": "SDK"}).encode()
    with opener.open(settings["api"]["request_base"] + "api_v6/pay_api.php", data=form, timeout=10) as r:
        created = json.load(r)
    request = urllib.request.Request(settings["wallet"]["gateway_base"] + "/gateway-outrpc/acquirer/interact",
                                     data=created["body"].encode(), method="POST",
                                     headers={"partner": "VT-PARTNER-DEMO", "sign": created["sign"],
                                              "version": "v1.1", "Content-Type": "application/json"})
    with opener.open(request, timeout=10) as r:
        return json.load(r)["responseCode"]
attempt(report, "wallet_order", wallet_order)
json.dump(report, open(os.environ["VT_TEST_REPORT"], "w", encoding="utf-8"), ensure_ascii=False)
'''.replace("@VCODE@", DEMO_VIDEO_PASSWORD)

# The sample program as samples.sh starts it: logs in where its settings say
# with the account's password (typed by its user), asks for the
# device-management and alarm servers and sends each a request; writes its
# zone's offset too.
FAKE_SAMPLES = r'''#!/usr/bin/env python3
import json, os, re, socket, time
''' + PLATFORM_CLIENT + r'''
form = json.load(open(os.environ["VT_SETTINGS"], encoding="utf-8"))["samples"]
report = {"form": form, "offset": time.localtime().tm_gmtoff}
def platform():
    met = {}
    with socket.create_connection((form["server"], int(form["port"])), timeout=20) as s:
        met["login"] = login(s, form["user"], os.environ["VT_TEST_VENUE_PASSWORD"])
        for kind, name, operation in ((4, "dms", "cuPtz"), (16, "ads", "cuHeartbeat")):
            _, body = exchange(s, "cuGetServerList", 3 + kind, "type=%d" % kind)
            host, port = re.search(r'TcpListenInfo="([^:"]+):(\d+)"', body).groups()
            with socket.create_connection((host, int(port)), timeout=20) as peer:
                met[name] = {"port": int(port), "status": exchange(peer, operation, 1)[0]}
    return met
attempt(report, "platform", platform)
json.dump(report, open(os.environ["VT_TEST_REPORT"], "w", encoding="utf-8"), ensure_ascii=False)
'''

# The application as demo.sh starts it, walking the README's roads that are
# not the happy one while the demo runs: it lists the run's folder (the
# folder of $VT_SETTINGS), takes the README's block of examples, runs each
# with the run's folder and gateway address, and reads back from the stand-in
# concerned whether the example took: the rules and refusal in force at the
# API stand-in (its control page, with the run's token), the rules at the
# wallet gateway stand-in, the command journaled by the video platform
# stand-in ($VT_TEST_PLATFORM_LOGS). Writes what it met to $VT_TEST_REPORT and
# ends with status 3.
FAKE_README_APP = r'''#!/usr/bin/env python3
import json, os, re, shlex, socket, stat, subprocess, time, urllib.error, urllib.request
settings_path = os.environ["VT_SETTINGS"]
run = os.path.dirname(settings_path)
settings = json.load(open(settings_path, encoding="utf-8"))
api = settings["api"]["request_base"].rstrip("/")
gateway = settings["wallet"]["gateway_base"].rstrip("/")
logs = os.environ["VT_TEST_PLATFORM_LOGS"]
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
token = {name: open(os.path.join(run, name + "_control_token"), encoding="utf-8").read().strip()
         for name in ("api", "gateway")}
report = {"run": run, "files": {n: ("pipe" if stat.S_ISFIFO(os.stat(os.path.join(run, n)).st_mode) else "file")
                                for n in os.listdir(run)}}

def control(base, name):
    """The stand-in's control page as it answers now; "refused" when it takes no connection."""
    request = urllib.request.Request(base + "/__control", headers={"X-Control-Token": token[name]})
    try:
        with opener.open(request, timeout=10) as r:
            return json.load(r)
    except urllib.error.URLError as e:
        # (A connection taken as the stand-in stops listening is reset.)
        return "refused" if isinstance(e.reason, ConnectionRefusedError) else str(e)
    except OSError as e:
        return str(e)

def journaled(stand_in, command):
    try:
        with open(os.path.join(logs, stand_in + ".jsonl"), encoding="utf-8") as f:
            return any(json.loads(l).get("note") == "control" and json.loads(l).get("command") == command
                       for l in f if l.strip())
    except OSError:
        return False

seen = []  # what the last wait saw last, for a failure's message

def until(check, limit=20):
    end = time.time() + limit
    while True:
        got = check()
        if got is True or time.time() > end:
            return got
        time.sleep(0.1)

def answers(want):
    """A check that the answer is what is wanted, keeping what it saw."""
    def check():
        seen[:] = [answer()]
        return seen[0] == want
    return check

readme = open(os.environ["VT_TEST_README"], encoding="utf-8").read()
block = next(b for b in re.findall(r"```sh\n(.*?)```", readme, re.S) if "run=/tmp/vt-demo" in b)
prelude = []
examples = []
for line in block.splitlines():
    code = line.split("  #")[0].strip()
    if not code or code.startswith("#"):
        continue
    if code.startswith("run="):
        code = "run=" + shlex.quote(run)
    elif code.startswith("gateway="):
        code = "gateway=" + shlex.quote(gateway)
    if re.match(r"^[a-z_]+=", code):
        prelude.append(code)
        continue
    ran = subprocess.run(["bash", "-c", "\n".join(prelude + [code])], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=60)
    doc = re.search(r"'(\{.*\})'", code)
    doc = json.loads(doc.group(1)) if doc else None
    seen[:] = []
    if "api_control.json" in code:
        answer = lambda: control(api, "api")
        took = until(answers("refused" if doc.get("refuse") else {"rules": doc.get("rules", []), "refuse": False}))
    elif "$gateway/__control" in code:
        want = [] if "-X DELETE" in code else doc.get("rules")
        answer = lambda: control(gateway, "gateway")["rules"]
        took = want is None or until(answers(want), 5)
    else:
        # The management stand-in journals a command by its first word, the media stand-in whole.
        line = shlex.split(code)[1]
        stand_in = re.search(r"/(\w+)_control", code).group(1)
        took = until(lambda: journaled(stand_in, line) or journaled(stand_in, line.split()[0]))
    examples.append({"example": code, "status": ran.returncode, "said": ran.stdout.decode("utf-8", "replace"),
                     "took": took is True, "seen": repr(seen)})
report["examples"] = examples
json.dump(report, open(os.environ["VT_TEST_REPORT"], "w", encoding="utf-8"), ensure_ascii=False)
raise SystemExit(3)
'''

# A management stand-in that cannot start wherever it is asked to.
DEAD_CMS = r'''import sys
sys.stderr.write("OSError: [Errno 98] error while attempting to bind on address: address already in use\n")
sys.exit(1)
'''
# An ffmpeg that cannot make the clip.
BROKEN_FFMPEG = "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n"


def held_port():
    """A loopback port this process listens on (taken for anyone else)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    return s, s.getsockname()[1]


class FirstDemoApi:
    """The API stand-in of a first demo run, still running on its port, with
    the demo's world and a control token of its own."""

    def __init__(self, journal):
        self.journal = journal
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tools", "api_server", "api_server.py"),
             "--fixtures", os.path.join(ROOT, "tools", "api_server", "demo"), "--journal", journal,
             "--accounts", os.path.join(ROOT, "tools", "api_server", "account", "users.json")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(os.environ, API_SERVER_CONTROL_TOKEN="first"))
        line = self.proc.stdout.readline() if select.select([self.proc.stdout], [], [], START_LIMIT_S)[0] else b""
        if not line.strip().isdigit():
            self.close()
            raise AssertionError("the first run's API stand-in named no port")
        self.port = int(line)

    def requests(self):
        """How many requests reached it."""
        if not os.path.exists(self.journal):
            return 0
        with open(self.journal, encoding="utf-8") as f:
            return sum(1 for _ in f)

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def loopback_ports(value):
    """The ports of every loopback address in the settings."""
    text = json.dumps(value, ensure_ascii=False)
    return {int(p) for p in LOOPBACK_ADDRESS.findall(text)}


def said_port(out, pattern):
    """The port the run's output names in the pattern's group."""
    m = re.search(pattern, out)
    if not m:
        raise AssertionError("the run does not say %r:\n%s" % (pattern, out))
    return int(m.group(1))


class DemoScriptTest(unittest.TestCase):
    # The live classroom's clip the first run made with ffmpeg, given to the
    # later runs' build folders (making it takes seconds on a loaded machine).
    clip = None

    @classmethod
    def setUpClass(cls):
        cls.clips = tempfile.TemporaryDirectory(prefix="vt-demo-clip-")

    @classmethod
    def tearDownClass(cls):
        cls.clips.cleanup()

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

    def hold(self, *names):
        """A taken loopback port for each name."""
        ports = {}
        for name in names:
            holder, ports[name] = held_port()
            self.addCleanup(holder.close)
        return ports

    def first_run_api(self):
        """A first demo run's API stand-in, running while the test runs."""
        first = FirstDemoApi(os.path.join(self.dir, "first-journal.jsonl"))
        self.addCleanup(first.close)
        return first

    def build(self, with_clip, app=FAKE_APP):
        """A build folder holding our own programs where the scripts look for
        theirs (and the clip an earlier run made, when asked and there is one)."""
        self.write("build/tools/api_server/api_smoke", "#!/bin/sh\nexit 0\n", 0o755)
        self.write("build/app/vt_app", app, 0o755)
        self.write("build/app/samples/vt_samples", FAKE_SAMPLES, 0o755)
        build = os.path.join(self.dir, "build")
        if with_clip and DemoScriptTest.clip:
            os.makedirs(os.path.join(build, "demo"), exist_ok=True)
            shutil.copy(DemoScriptTest.clip, os.path.join(build, "demo", "live_clip.h264"))
        return build

    def assert_moved(self, taken, ports, out):
        """Each stand-in whose port was taken listens elsewhere, and the run says
        which port was taken."""
        for name, port in ports.items():
            with self.subTest(stand_in=name):
                self.assertNotEqual(port, taken[name], out)
                self.assertIn("port %d is taken" % taken[name], out, "the run says which port was taken")

    def run_script(self, script, ports, root=ROOT, path_first=None, with_clip=True, app=FAKE_APP, env_extra=None):
        """Runs the script with the demo's ports set to these (and the
        application given, and the environment's entries given); (exit
        status, output, what the program it started met or None)."""
        # The data root is the test's own: the demo fills its photo album.
        settings = self.write("settings.json", json.dumps({"demo": {k + "_port": v for k, v in ports.items()},
                                                           "data_root": os.path.join(self.dir, "data")}))
        report = os.path.join(self.dir, "report.json")
        env = dict(os.environ, VT_SETTINGS=settings, VT_TEST_REPORT=report, DISPLAY=":vt-test",
                   VT_TEST_VENUE_PASSWORD=VENUE_PLATFORM["video_password"])
        if path_first:
            env["PATH"] = path_first + os.pathsep + env["PATH"]
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TZ", None)
        env.pop("VT_DEMO_KEEP", None)
        env.update(env_extra or {})
        build = self.build(with_clip, app)
        run = subprocess.run(["bash", os.path.join(root, "scripts", script), build], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_LIMIT_S)
        made = os.path.join(build, "demo", "live_clip.h264")
        if not DemoScriptTest.clip and os.path.exists(made):
            DemoScriptTest.clip = shutil.copy(made, self.clips.name)
        seen = None
        if os.path.exists(report):
            with open(report, encoding="utf-8") as f:
                seen = json.load(f)
        return run.returncode, run.stdout.decode("utf-8", "replace"), seen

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

    def test_with_its_ports_taken_the_application_reaches_every_stand_in_where_it_listens(self):
        # The API port is a first demo run's, whose stand-in serves on: this
        # run's world is its own, on another port.
        first = self.first_run_api()
        taken = dict(self.hold("gateway", "cms", "media"), api=first.port)
        status, out, seen = self.run_script("demo.sh", taken)
        self.assertEqual(status, 0, out)
        self.assertEqual(first.requests(), 0, "nothing of this run reached the first run's stand-in")
        ports = {
            "api": said_port(out, r"API stand-in on http://127\.0\.0\.1:(\d+)/"),
            "gateway": said_port(out, r"wallet gateway stand-in on http://127\.0\.0\.1:(\d+)/"),
            "cms": said_port(out, r"video platform stand-ins on 127\.0\.0\.1:(\d+) \(management\)"),
            "media": said_port(out, r"and 127\.0\.0\.1:(\d+) \(media\)"),
        }
        self.assert_moved(taken, ports, out)
        self.assertIsNotNone(seen, out)
        self.assertEqual(seen["offset"], SHANGHAI_OFFSET_S, "the application runs in the world's zone")

        # Every address of the settings, at the API and gateway stand-ins.
        self.assertEqual(loopback_ports(seen["settings"]), {ports["api"], ports["gateway"]}, seen["settings"])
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
        self.assertIn("point at port %d" % ports["api"], out, "the run says where the addresses went")

        # The live view: the platform the online watch names is the management
        # stand-in on its new port; it takes the world's account and hands out
        # the media stand-in, where RTSP answers.
        live = seen["live_view"]
        self.assertNotIn("error", live, live)
        self.assertEqual(live["platform"], "127.0.0.1:%d" % ports["cms"])
        self.assertEqual((live["login"], live["video"]), (200, 200), live)
        self.assertEqual(live["media_url"], "rtsp://127.0.0.1:%d/live/1" % ports["media"])
        self.assertTrue(live["rtsp"].startswith("RTSP/1.0 200"), live)
        # The wallet: the gateway takes the order body the API signed with this
        # run's partner key (made at the start, in no file of the repository).
        self.assertEqual(seen["wallet_order"], "000", seen["wallet_order"])
        # The photo album under the data root holds the demo's pictures, as said.
        album = os.path.join(self.dir, "data", "Pictures")
        self.assertEqual(sorted(os.listdir(album)), DEMO_PICTURES)
        self.assertIn("the photo album %s has the demo's %d pictures" % (album, len(DEMO_PICTURES)), out)

    def test_a_run_beside_one_holding_the_build_folders_platform_logs_leaves_them_and_runs_its_own(self):
        # A first run of this build folder holds its video platform logs, with
        # its stand-ins' port lines, while they serve on their ports. The
        # second run reads its own stand-ins' ports, never the first one's, and
        # writes nothing over the first run's logs.
        taken = self.hold("api", "gateway", "cms", "media")
        logs = os.path.join(self.dir, "build", "demo")
        os.makedirs(logs, exist_ok=True)
        lock = open(os.path.join(logs, ".lock"), "a")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        first = {}
        for name in ("cms", "media"):
            for kind, text in (("out", "%d\n" % taken[name]), ("err", "the first run's %s stand-in\n" % name)):
                first[self.write(os.path.join("build", "demo", "%s.%s" % (name, kind)), text)] = text
        status, out, seen = self.run_script("demo.sh", taken)
        self.assertEqual(status, 0, out)
        for path, text in first.items():
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), text, "the first run's %s" % os.path.basename(path))
        self.assertIn("another run uses %s" % logs, out)
        ports = {
            "cms": said_port(out, r"video platform stand-ins on 127\.0\.0\.1:(\d+) \(management\)"),
            "media": said_port(out, r"and 127\.0\.0\.1:(\d+) \(media\)"),
        }
        self.assert_moved({k: taken[k] for k in ports}, ports, out)
        self.assertIsNotNone(seen, out)
        live = seen["live_view"]
        self.assertNotIn("error", live, live)
        self.assertEqual(live["platform"], "127.0.0.1:%d" % ports["cms"])
        self.assertEqual(live["media_url"], "rtsp://127.0.0.1:%d/live/1" % ports["media"])
        self.assertTrue(live["rtsp"].startswith("RTSP/1.0 200"), live)

    def test_with_its_ports_taken_the_sample_program_reaches_every_platform_stand_in(self):
        taken = self.hold("cms", "media", "dms", "ads")
        status, out, seen = self.run_script("samples.sh", taken)
        self.assertEqual(status, 0, out)
        ports = {
            "cms": said_port(out, r"127\.0\.0\.1:(\d+) \(management\)"),
            "media": said_port(out, r"127\.0\.0\.1:(\d+) \(media\)"),
            "dms": said_port(out, r"127\.0\.0\.1:(\d+) \(device management\)"),
            "ads": said_port(out, r"127\.0\.0\.1:(\d+) \(alarms\)"),
        }
        self.assert_moved(taken, ports, out)
        self.assertIsNotNone(seen, out)
        self.assertEqual(int(seen["form"]["port"]), ports["cms"], "the form names the management stand-in")
        self.assertEqual(seen["offset"], SHANGHAI_OFFSET_S, "the sample program runs in the world's zone")
        met = seen["platform"]
        self.assertNotIn("error", met, met)
        self.assertEqual(met["login"], 200, met)
        for name in ("dms", "ads"):
            with self.subTest(server=name):
                self.assertEqual(met[name]["port"], ports[name], "the management stand-in lists it where it listens")
                self.assertIsInstance(met[name]["status"], int)

    def test_the_readmes_examples_take_on_a_run_whose_files_are_said_kept_and_gone(self):
        # The README's examples, run from the folder the run names while the
        # application runs: each is taken by its stand-in. The run's folder
        # holds what the README says; it goes at the end, its files (but the
        # partner's key) and the platform's journals kept in the folder
        # VT_DEMO_KEEP names; the run ends with the application's status, said.
        kept = os.path.join(self.dir, "kept")
        logs = os.path.join(self.dir, "build", "demo")
        status, out, seen = self.run_script(
            "demo.sh", self.hold("api", "gateway", "cms", "media"), app=FAKE_README_APP,
            env_extra={"VT_DEMO_KEEP": kept, "VT_TEST_PLATFORM_LOGS": logs,
                       "VT_TEST_README": os.path.join(ROOT, "README.md")})
        self.assertEqual(status, 3, "the run ends with the application's status:\n" + out)
        self.assertIn("demo: the application ended with exit status 3", out)
        self.assertIsNotNone(seen, out)
        run = seen["run"]
        self.assertIn("demo: this run's journals and control files are in %s" % run, out)
        files = seen["files"]
        for name in ("journal.jsonl", "gateway.jsonl", "sms.jsonl", "server.out", "server.err", "gateway.out",
                     "gateway.err", "sms.out", "sms.err", "settings.json", "api_control_token",
                     "gateway_control_token"):
            self.assertEqual(files.get(name), "file", "%s in the run's folder: %s" % (name, files))
        for name in ("cms_control", "media_control"):
            self.assertEqual(files.get(name), "pipe", "%s in the run's folder: %s" % (name, files))

        examples = seen["examples"]
        words = {"api_control.json": 0, "$gateway/__control": 0, "cms_control": 0, "media_control": 0}
        for example in examples:
            with self.subTest(example=example["example"]):
                self.assertEqual(example["status"], 0, example["said"])
                self.assertTrue(example["took"], "the stand-in did not take it: %s (it answers %s)"
                                % (example["said"], example["seen"]))
            for where in words:
                words[where] += where in example["example"]
        self.assertTrue(all(words.values()), "an example for each stand-in: %s" % words)

        self.assertFalse(os.path.exists(run), "the run's folder outlived the run")
        self.assertIn("demo: this run's journals and control files are kept in %s" % kept, out)
        for name, kind in files.items():
            if kind == "file" and name != "partner_key":
                self.assertTrue(os.path.isfile(os.path.join(kept, name)), name)
        self.assertFalse(os.path.exists(os.path.join(kept, "partner_key")), "the run's secret was kept")
        for name in ("cms.jsonl", "media.jsonl"):
            self.assertTrue(os.path.isfile(os.path.join(kept, "platform", name)), name)

    def root_with_dead_management_stand_in(self):
        """A copy of the repository's layout, links to it but for a management
        stand-in that dies at its start."""
        root = os.path.join(self.dir, "root")
        os.makedirs(os.path.join(root, "tools"))
        for name in ("scripts", "config"):
            os.symlink(os.path.join(ROOT, name), os.path.join(root, name))
        for name in os.listdir(os.path.join(ROOT, "tools")):
            if name != "cms_server":
                os.symlink(os.path.join(ROOT, "tools", name), os.path.join(root, "tools", name))
        self.write("root/tools/cms_server/cms_server.py", DEAD_CMS)
        return root

    def test_a_platform_stand_in_that_cannot_start_is_said_plainly_and_the_application_runs(self):
        cases = [
            # (case, how it is broken, the label said, its error said)
            ("ffmpeg makes no clip", "ffmpeg", "media stand-in (ffmpeg made no clip)", "Unknown encoder 'libx264'"),
            ("the management stand-in dies", "cms", "management stand-in", "address already in use"),
        ]
        for case, broken, label, error in cases:
            with self.subTest(case=case):
                for leftover in ("build", "root", "bin"):
                    subprocess.run(["rm", "-rf", os.path.join(self.dir, leftover)], check=True)
                root, path_first = ROOT, None
                if broken == "ffmpeg":
                    self.write("bin/ffmpeg", BROKEN_FFMPEG, 0o755)
                    path_first = os.path.join(self.dir, "bin")
                else:
                    root = self.root_with_dead_management_stand_in()
                status, out, seen = self.run_script("demo.sh", self.hold("api", "gateway", "cms", "media"),
                                                    root=root, path_first=path_first,
                                                    with_clip=broken != "ffmpeg")
                self.assertEqual(status, 0, out)
                self.assertIn("the video platform's %s did not start:" % label, out)
                self.assertIn(error, out, "the run shows why")
                self.assertIn("the live view (陪读) cannot reach the video platform", out)
                self.assertNotIn("video platform stand-ins on", out, "no port is said for what is not running")
                self.assertIsNotNone(seen, "the application runs without the platform:\n" + out)


DEMO_PICTURES = sorted(n for n in os.listdir(os.path.join(ROOT, "tools", "demo_album")) if n.endswith(".jpg"))


class DemoAlbumTest(unittest.TestCase):
    """The demo's photo album (scripts/demo_album.py, which demo.sh runs with
    the application's settings): the folder the application reads gets the
    demo's pictures when it holds none, and an album holding a picture of the
    user's is left as it is."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vt-demo-album-")
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def fill(self, settings, home=None):
        path = os.path.join(self.dir, "settings.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(settings, f)
        env = dict(os.environ, HOME=home or os.path.join(self.dir, "home"))
        run = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "demo_album.py"), "--root", ROOT,
                              "--settings", path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=60)
        return run.returncode, run.stdout.decode(), run.stderr.decode()

    def test_the_album_the_application_reads_gets_the_demos_pictures(self):
        home = os.path.join(self.dir, "home")
        cases = [
            ("the data root's Pictures", {"data_root": os.path.join(self.dir, "root")},
             os.path.join(self.dir, "root", "Pictures")),
            ("the data root under the home", {"data_root": "~/vt"}, os.path.join(home, "vt", "Pictures")),
            ("no data root: the application's default", {}, os.path.join(home, ".local", "share", "vt", "Pictures")),
            ("the photo_album setting", {"data_root": os.path.join(self.dir, "r2"),
                                         "device": {"photo_album": "~/album"}}, os.path.join(home, "album")),
            ("an empty photo_album setting", {"data_root": os.path.join(self.dir, "r3"), "device": {"photo_album": ""}},
             os.path.join(self.dir, "r3", "Pictures")),
        ]
        for name, settings, album in cases:
            with self.subTest(name):
                status, out, err = self.fill(settings, home)
                self.assertEqual(status, 0, err)
                self.assertEqual(out.strip(), "%s %d" % (album, len(DEMO_PICTURES)))
                self.assertEqual(sorted(os.listdir(album)), DEMO_PICTURES)
                for picture in DEMO_PICTURES:
                    with open(os.path.join(album, picture), "rb") as f:
                        self.assertEqual(f.read(2), b"\xff\xd8", "%s is a JPEG" % picture)
                # A second run finds the album holding pictures: nothing more.
                status, out, _ = self.fill(settings, home)
                self.assertEqual((status, out.strip()), (0, "%s 0" % album))

    def test_an_album_holding_the_users_pictures_is_left_as_it_is(self):
        album = os.path.join(self.dir, "root", "Pictures")
        os.makedirs(album)
        mine = os.path.join(album, "IMG_0001.PNG")
        with open(mine, "wb") as f:
            f.write(b"mine")
        status, out, err = self.fill({"data_root": os.path.join(self.dir, "root")})
        self.assertEqual((status, out.strip()), (0, "%s 0" % album), err)
        self.assertEqual(os.listdir(album), ["IMG_0001.PNG"])
        # A file of the demo's name that is no picture of the album's is kept too.
        os.remove(mine)
        with open(os.path.join(album, DEMO_PICTURES[0]), "w", encoding="utf-8") as f:
            f.write("not the demo's")
        os.rename(os.path.join(album, DEMO_PICTURES[0]), os.path.join(album, DEMO_PICTURES[0] + ".txt"))
        os.makedirs(os.path.join(album, DEMO_PICTURES[1]))  # a folder of a picture's name
        status, out, err = self.fill({"data_root": os.path.join(self.dir, "root")})
        self.assertEqual(status, 0, err)
        self.assertEqual(out.strip(), "%s %d" % (album, len(DEMO_PICTURES) - 1))
        self.assertTrue(os.path.isdir(os.path.join(album, DEMO_PICTURES[1])), "a folder was written over")

    def test_unreadable_settings_are_said_and_fill_nothing(self):
        path = os.path.join(self.dir, "settings.json")
        for text in ("{not json", "[1, 2]"):
            with self.subTest(text):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                run = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "demo_album.py"), "--root", ROOT,
                                      "--settings", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(run.returncode, 1)
                self.assertIn("demo_album:", run.stderr.decode())


if __name__ == "__main__":
    unittest.main()
