"""Drives the stand-in central management server over a real loopback socket."""

import hashlib
import json
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import base64
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cfl_standin"))

from cfl_testing import WAIT, json_request, json_text, unpacked  # noqa: E402

SERVER = os.path.join(HERE, "..", "cms_server.py")
USER, PASSWORD = "alice", "s3cret-pw"


def md5_hex(text):
    return hashlib.md5(text.encode()).hexdigest()


def request(operation, sequence, body=""):
    raw = body.encode()
    return ("POST http://127.0.0.1:1/%s HTTP/1.1\r\nContent-Length: %d\r\n"
            "Content-Type: application/octet-stream\r\n"
            "CFL_Asynch:operation=%s&session=0&sequence=%d&unit=OP_CLIENT&id=0\r\n\r\n"
            % (operation, len(raw), operation, sequence)).encode() + raw


def login_form(auth, realm="duv", nonce="", response="", password=""):
    return ("id=0&username=%s&password=%s&_role=0&_macAddr=&auth=%d&realm=%s&nonce=%s"
            "&response=%s&loginType=0&cuVersion=&userPhone=&IMEINumber=&PhoneType="
            % (USER, password, auth, realm, nonce, response))


class Reply:
    def __init__(self, status, headers, cfl, body):
        self.status, self.headers, self.cfl, self.body = status, headers, cfl, body

    def element(self, name):
        text = self.body.decode()
        start = text.find("<%s>" % name)
        if start < 0:
            return None
        start += len(name) + 2
        return text[start:text.find("</%s>" % name, start)]


class ServerProcess:
    def __init__(self, *args):
        self.journal = tempfile.NamedTemporaryFile(delete=False, suffix=".journal")
        self.journal.close()
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--journal", self.journal.name,
             "--lifetime", "60"] + list(args),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        if not ready:
            self.stop()
            raise AssertionError("server printed no port")
        self.port = int(self.proc.stdout.readline())

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        return Client(sock)

    def journal_lines(self):
        with open(self.journal.name, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def command(self, line):
        """Sends a control command and waits until the journal shows it."""
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        word = line.split(" ", 1)[0]
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if any(entry.get("command") == word for entry in self.journal_lines()):
                return
            time.sleep(0.01)
        raise AssertionError("command %r not carried out" % line)

    def journal_text(self):
        with open(self.journal.name, encoding="utf-8") as f:
            return f.read()

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=WAIT)
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.proc.stderr.close()
        os.unlink(self.journal.name)


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""
        self.reads = 0

    def send(self, data):
        self.sock.sendall(data)

    def receive_raw(self, timeout=WAIT):
        """Whatever arrives next; b"" when the peer closed."""
        self.sock.settimeout(timeout)
        data = self.sock.recv(65536)
        self.reads += 1
        return data

    def reply(self):
        deadline = time.monotonic() + WAIT
        while b"\r\n\r\n" not in self.pending or not self._complete():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no whole reply within %ss: %r" % (WAIT, self.pending))
            data = self.receive_raw(left)
            if not data:
                raise AssertionError("connection closed: %r" % self.pending)
            self.pending += data
        head, _, rest = self.pending.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        status = int(lines[0].split(" ")[1])
        headers, cfl = {}, {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name == "CFL_Asynch":
                cfl = dict(item.split("=", 1) for item in value.split("&"))
            else:
                headers[name.lower()] = value.strip()
        length = int(headers["content-length"])
        body, self.pending = rest[:length], rest[length:]
        return Reply(status, headers, cfl, body)

    def _complete(self):
        head, _, rest = self.pending.partition(b"\r\n\r\n")
        for line in head.decode("latin-1").split("\r\n"):
            if line.lower().startswith("content-length:"):
                return len(rest) >= int(line.split(":")[1])
        return True

    def exchange(self, operation, sequence, body=""):
        self.send(request(operation, sequence, body))
        return self.reply()

    def digest_login(self, password=PASSWORD, first_sequence=1):
        challenge = self.exchange("cuLogin", first_sequence, login_form(1))
        realm, nonce = challenge.element("realm"), challenge.element("nonce")
        response = md5_hex(md5_hex("%s:%s:%s" % (USER, realm, password)) + ":" + nonce)
        return challenge, self.exchange("cuLogin", first_sequence + 1,
                                        login_form(1, realm, nonce, response))

    def request_pdu(self):
        """The next PDU when it is a request the server pushed: (operation, body)."""
        deadline = time.monotonic() + WAIT
        while b"\r\n\r\n" not in self.pending or not self._complete():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no whole request within %ss" % WAIT)
            data = self.receive_raw(left)
            if not data:
                raise AssertionError("connection closed")
            self.pending += data
        head, _, rest = self.pending.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        length = 0
        operation = None
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.lower() == "content-length":
                length = int(value)
            if name == "CFL_Asynch":
                operation = dict(item.split("=", 1) for item in value.split("&"))["operation"]
        body, self.pending = rest[:length], rest[length:]
        return lines[0].split(" ")[0], operation, body

    def close(self):
        self.sock.close()


def logged_in_server(test, *arguments):
    """A stand-in with the test's user (and further arguments) and a client
    logged in to it (both closed when the test ends): (server, client, the
    login's answer)."""
    server = ServerProcess("--user", USER, "--password", PASSWORD, *arguments)
    test.addCleanup(server.stop)
    client = server.connect()
    test.addCleanup(client.close)
    _, login = client.digest_login()
    return server, client, login


def logged_in_client(test):
    """logged_in_server without the server: (client, the login's answer)."""
    return logged_in_server(test)[1:]


class LoggedInTestCase(unittest.TestCase):
    """A test on a logged-in client that asks with rising sequence numbers."""

    def setUp(self):
        self.client, _ = logged_in_client(self)
        self.sequence = 10

    def ask(self, operation, body):
        self.sequence += 1
        return self.client.exchange(operation, self.sequence, body)


def unpack(body):
    return zlib.decompress(base64.b64decode(body)).decode()


class ServerTest(unittest.TestCase):
    def start(self, *args):
        server = ServerProcess("--user", USER, "--password", PASSWORD, *args)
        self.addCleanup(server.stop)
        return server

    def test_digest_login_then_heartbeat_and_logout(self):
        server = self.start("--expires", "12")
        client = server.connect()
        self.addCleanup(client.close)
        challenge, login = client.digest_login()
        self.assertEqual(443, challenge.status)
        self.assertEqual("duv", challenge.element("realm"))
        self.assertEqual(32, len(challenge.element("nonce")))
        self.assertEqual("1", challenge.cfl["sequence"])
        self.assertEqual("cuLogin", challenge.cfl["operation"])
        self.assertEqual(200, login.status)
        self.assertEqual("2", login.cfl["sequence"])
        self.assertNotEqual("0", login.cfl["session"])
        self.assertEqual(login.element("id"), login.cfl["id"])
        self.assertEqual("12", login.element("expires"))

        beat = client.exchange("cuHeartbeat", 3, "id=%s&expires=1" % login.element("id"))
        self.assertEqual((200, "12"), (beat.status, beat.element("expires")))
        self.assertIsNotNone(beat.element("unit"))
        self.assertIsNotNone(beat.element("time"))
        bye = client.exchange("cuLogout", 4, "id=%s" % login.element("id"))
        self.assertEqual(200, bye.status)
        self.assertEqual("", bye.element("useless"))

    def test_refusals(self):
        cases = [
            ("wrong password", lambda c: c.digest_login(password="nope")[1], 423),
            ("digest over a foreign realm",
             lambda c: (c.exchange("cuLogin", 1, login_form(1)),
                        c.exchange("cuLogin", 2, login_form(1, "fty", "x", "0" * 32)))[1], 423),
            ("digest without a challenge",
             lambda c: c.exchange("cuLogin", 1, login_form(1, "duv", "n", "0" * 32)), 423),
            ("plain login when the digest is wanted",
             lambda c: c.exchange("cuLogin", 1, login_form(0, password=PASSWORD)), 423),
            ("heartbeat before login", lambda c: c.exchange("cuHeartbeat", 1, "id=0&expires=0"), 401),
            ("unknown operation", lambda c: c.exchange("cuNoSuchThing", 1), 400),
        ]
        server = self.start()
        for name, act, status in cases:
            with self.subTest(name):
                client = server.connect()
                self.assertEqual(status, act(client).status)
                client.close()

    def test_golden_replies_fill_in_the_request_and_hide_credentials(self):
        server = self.start()
        client = server.connect()
        self.addCleanup(client.close)
        self.assertEqual(401, client.exchange("queryFTPConfig", 1, "picType=3").status)
        client.digest_login(first_sequence=2)
        ftp = client.exchange("queryFTPConfig", 4, "picType=47")
        self.assertEqual(200, ftp.status)
        self.assertEqual(b"url=ftp://127.0.0.1:21/pictures/47&username=picuser&userpsw=picpass&picType=47",
                         ftp.body)
        client.exchange("queryFTPConfig", 6, "picType=1&userpsw=x")
        lines = [l for l in server.journal_lines() if l.get("operation") == "queryFTPConfig"]
        self.assertEqual(["3", "47", "1"], [l["fields"]["picType"] for l in lines])
        self.assertEqual("***", lines[-1]["fields"]["userpsw"])
        self.assertEqual("http://127.0.0.1:1/queryFTPConfig", lines[-1]["target"])

    def test_nonce_answers_one_attempt(self):
        server = self.start("--nonce", "fixednonce")
        client = server.connect()
        self.addCleanup(client.close)
        challenge, login = client.digest_login()
        self.assertEqual(200, login.status)
        response = md5_hex(md5_hex("%s:duv:%s" % (USER, PASSWORD)) + ":fixednonce")
        replay = client.exchange("cuLogin", 9, login_form(1, "duv", "fixednonce", response))
        self.assertEqual(423, replay.status)

    def test_plain_login_when_told(self):
        server = self.start("--plain")
        client = server.connect()
        self.addCleanup(client.close)
        self.assertEqual(424, client.exchange("cuLogin", 1, login_form(1)).status)
        self.assertEqual(423, client.exchange("cuLogin", 2, login_form(0, password="bad")).status)
        self.assertEqual(200, client.exchange("cuLogin", 3, login_form(0, password=PASSWORD)).status)

    def test_script_sets_users_realm_and_faults(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"users": {"bob": "pw"}, "realm": "fty", "nonce": "n1",
                       "faults": ["cuLogin#1:status=426"]}, f)
        self.addCleanup(os.unlink, f.name)
        server = ServerProcess("--script", f.name)
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        self.assertEqual(426, client.exchange("cuLogin", 1, login_form(1)).status)
        challenge = client.exchange("cuLogin", 2, login_form(1).replace(USER, "bob"))
        self.assertEqual(("fty", "n1"), (challenge.element("realm"), challenge.element("nonce")))
        response = md5_hex(md5_hex("bob:fty:pw") + ":n1")
        form = login_form(1, "fty", "n1", response).replace(USER, "bob")
        self.assertEqual(200, client.exchange("cuLogin", 3, form).status)

    def test_json_travels_packed_above_32768_bytes_both_ways(self):
        def json_fields(server):
            return [e for e in server.journal_lines() if e["operation"] == "generalJsonTransport"][-1]["fields"]

        server = self.start()
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        for sequence, (length, packed) in enumerate(((32768, False), (32769, True)), start=10):
            with self.subTest(length=length):
                text = json_text(length)
                client.send(json_request(sequence, text, packed))
                answer = client.reply()
                self.assertEqual(answer.status, 200)
                document = unpacked(answer)
                self.assertEqual(json.loads(document)["result"], json.loads(text)["params"])
                self.assertEqual(answer.headers.get("content-compress-type"),
                                 "1" if len(document) > 32768 else None)
                if len(document) > 32768:
                    self.assertEqual(int(answer.headers["content-beforecompress-length"]), len(document))
                fields = json_fields(server)
                self.assertEqual((fields["compress"], fields["bytes"], fields["method"]),
                                 (1 if packed else 0, length, "echo"))
        # A packed request whose headers do not hold is refused.
        client.send(json_request(20, json_text(40000), True, before_compress=100))
        self.assertEqual(client.reply().status, 400)
        self.assertEqual(json_fields(server)["bytes"], -1)

    def test_request_in_pieces_is_reassembled(self):
        server = self.start()
        client = server.connect()
        self.addCleanup(client.close)
        data = request("cuLogin", 1, login_form(1)) + request("cuLogin", 2, login_form(1))
        for i in range(0, len(data), 7):
            client.send(data[i:i + 7])
        self.assertEqual([443, 443], [client.reply().status, client.reply().status])

    def test_split_reply_arrives_in_pieces(self):
        server = self.start("--fault", "cuLogin#1:split=10")
        client = server.connect()
        self.addCleanup(client.close)
        challenge = client.exchange("cuLogin", 1, login_form(1))
        self.assertEqual(443, challenge.status)
        self.assertGreater(client.reads, 2)

    def test_late_reply_comes_after_its_delay(self):
        server = self.start("--fault", "cuLogin#1:delay=0.3")
        client = server.connect()
        self.addCleanup(client.close)
        # The server holds the reply from its reading of the request, which
        # comes after the send: the time from the send bounds the delay from
        # below however the two processes are scheduled.
        sent = time.monotonic()
        client.send(request("cuLogin", 1, login_form(1)))
        self.assertEqual(443, client.reply().status)
        self.assertGreaterEqual(time.monotonic() - sent, 0.3)

    def test_garbage_silence_and_close(self):
        server = self.start("--fault", "cuLogin#1:garbage", "--fault", "cuLogin#2:silent",
                            "--fault", "cuLogin#3:close")
        client = server.connect()
        self.addCleanup(client.close)
        client.send(request("cuLogin", 1, login_form(1)))
        self.assertFalse(client.receive_raw().startswith(b"HTTP"))
        client.send(request("cuLogin", 2, login_form(1)))
        client.send(request("cuLogin", 3, login_form(1)))
        self.assertEqual(b"", client.receive_raw())
        self.assertEqual(["garbage", "silent", "closed"],
                         [line.get("note") for line in server.journal_lines()])

    def test_journal_has_one_line_per_request_and_no_secrets(self):
        server = self.start("--nonce", "nonce-not-logged")
        client = server.connect()
        self.addCleanup(client.close)
        _, login = client.digest_login()
        client.exchange("cuHeartbeat", 3, "id=1&expires=0")
        client.exchange("cuLogin", 4, login_form(0, password=PASSWORD))
        lines = server.journal_lines()
        self.assertEqual([("cuLogin", 443), ("cuLogin", 200), ("cuHeartbeat", 200),
                          ("cuLogin", 423)],
                         [(line["operation"], line["status"]) for line in lines])
        self.assertEqual(USER, lines[1]["fields"]["username"])
        text = server.journal_text()
        for secret in (PASSWORD, "nonce-not-logged",
                       md5_hex(md5_hex("%s:duv:%s" % (USER, PASSWORD)) + ":nonce-not-logged")):
            self.assertNotIn(secret, text)

    def test_playback_starts_name_where_the_recording_begins_and_sessions_tell_what_is_open(self):
        mount = "rtsp://127.0.0.1:9/playback/1"
        server = self.start("--playback-url", mount, "--control")
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        camera = "cameraid=1000001$1"
        self.assertEqual(200, client.exchange("cuQueryRecord", 3, camera + "&begintime=1000&endtime=9000").status)
        cases = [("cuStartPlayBack", camera + "&filename=rec0002.vsav", mount + "?begin=1120"),   # file 2: 2 minutes on
                 ("cuStartTimePlayback", camera + "&begintime=500&endtime=900", mount + "?begin=500"),
                 ("cuStartPlayBack", camera + "&filename=other.mp4", mount),          # a file it never listed
                 ("cuStartPlayBack", "cameraid=1000002$1&filename=rec0001.vsav", mount)]  # a camera never queried
        sessions = []
        for sequence, (operation, form, url) in enumerate(cases, 4):
            with self.subTest(form=form):
                answer = client.exchange(operation, sequence, form)
                self.assertEqual(200, answer.status)
                self.assertEqual(url, answer.element("url"))
                sessions.append(answer.element("session"))
        self.assertEqual(200, client.exchange("cuStopPlayBack", 9, "session=" + sessions[1]).status)

        def told_open():
            def told():
                return [line for line in server.journal_lines() if line.get("command") == "sessions"]
            before = len(told())
            server.command("sessions")
            deadline = time.monotonic() + WAIT
            while len(told()) <= before and time.monotonic() < deadline:
                time.sleep(0.01)
            return told()[-1]["fields"]["open"]
        self.assertEqual(" ".join(s for i, s in enumerate(sessions) if i != 1), told_open())
        for i in (0, 2, 3):
            client.exchange("cuStopPlayBack", 10 + i, "session=" + sessions[i])
        self.assertEqual("", told_open())

    def test_a_record_query_finds_the_files_of_its_range_and_none_outside(self):
        server = self.start("--control", "--playback-url", "rtsp://127.0.0.1:9/playback/1")
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        now = int(time.time())
        hour = 3600
        cases = [  # begin, end, records per answer, (first file's begin, files) or None for none
            ("a past hour", now - 2 * hour, now - hour, 320, (now - 2 * hour, 60)),
            ("part of a minute", now - 2 * hour, now - 2 * hour + 30, 320, (now - 2 * hour, 1)),
            ("up to now", now - 570, now + hour, 320, (now - 570, 10)),
            ("more than one answer holds", now - 2 * hour, now - hour, 25, (now - 2 * hour, 25)),
            ("reversed", now - hour, now - 2 * hour, 320, None),
            ("empty", now - hour, now - hour, 320, None),
            ("in the future", now + hour, now + 2 * hour, 320, None),
        ]
        for sequence, (name, begin, end, per_answer, found) in enumerate(cases, 3):
            with self.subTest(name):
                server.command("records %d" % per_answer)
                answer = client.exchange("cuQueryRecord", sequence,
                                         "cameraid=1000001$1&begintime=%d&endtime=%d" % (begin, end))
                self.assertEqual(200, answer.status)
                self.assertEqual(0, len(answer.body) % 240)
                files = [struct.unpack_from("<II", answer.body, at + 12) for at in range(0, len(answer.body), 240)]
                if found is None:
                    self.assertEqual([], files)
                    continue
                first, count = found
                self.assertEqual(count, len(files))
                for i, (start, stop) in enumerate(files):
                    self.assertEqual((first + 60 * i, first + 60 * (i + 1)), (start, stop))
                    self.assertLess(start, min(end, now + WAIT))
        self.assertEqual(400, client.exchange("cuQueryRecord", 20, "cameraid=1000001$1&begintime=1&endtime=x").status)

        # A long list paged as a client pages it: the next query from where an
        # answer ended goes on with the list's numbers, and a file of any
        # page starts playing where it was recorded.
        server.command("records 25")
        begin = now - 2 * hour
        names = []
        for sequence, start in enumerate((begin, begin + 25 * 60), 21):
            answer = client.exchange("cuQueryRecord", sequence,
                                     "cameraid=1000001$1&begintime=%d&endtime=%d" % (start, now - hour))
            names += [answer.body[at + 20:at + 84].rstrip(b"\0").decode() for at in range(0, len(answer.body), 240)]
        self.assertEqual(["rec%04d.vsav" % i for i in range(50)], names)
        mount = client.exchange("cuStartPlayBack", 23, "cameraid=1000001$1&filename=rec0030.vsav").element("url")
        self.assertTrue(mount.endswith("begin=%d" % (begin + 30 * 60)), mount)

    def test_answers_carrying_secrets_are_journaled_with_the_secrets_hidden(self):
        server = self.start("--media-token", "4242", "--nonce", "nonce-not-logged")
        client = server.connect()
        self.addCleanup(client.close)
        _, login = client.digest_login()
        playback = client.exchange("cuStartTimePlayback", 3, "cameraid=1000001$1&source=1&begintime=1&endtime=2")
        ftp = client.exchange("queryFTPConfig", 4, "picType=47")
        self.assertEqual((200, 200), (playback.status, ftp.status))
        answers = {line["operation"] + str(line["status"]): line.get("answer", "") for line in server.journal_lines()}
        hidden = (("cuLogin443", "<nonce>***</nonce>", "<realm>"),
                  ("cuLogin200", "<sessionkey>***</sessionkey>", "<id>%s</id>" % login.element("id")),
                  ("cuStartTimePlayback200", "<token>***</token>", "<session>%s</session>" % playback.element("session")),
                  ("queryFTPConfig200", "userpsw=***", "username=picuser"))
        for key, secret, shown in hidden:
            with self.subTest(key=key):
                self.assertIn(secret, answers[key])
                self.assertIn(shown, answers[key])
        text = server.journal_text()
        for secret in ("4242", "nonce-not-logged", "picpass", login.element("sessionkey")):
            self.assertNotIn(secret, text)

    def test_a_secret_is_hidden_in_every_form_it_takes_or_the_answer_is_left_out(self):
        sys.path.insert(0, os.path.join(HERE, ".."))
        from cms_core import hide_secrets
        cases = (
            ("<a>1</a><token>99</token>", "<a>1</a><token>***</token>"),
            ('<Media url="u" token="99" />', '<Media url="u" token="***" />'),
            ('{"url": "u", "token": 99, "password": "p\\"w"}', '{"url": "u", "token": "***", "password": "***"}'),
            ("url=u&token=99&prot=1", "url=u&token=***&prot=1"),
            ("url=u", "url=u"),
            # Named in a form whose value cannot be told apart: left out.
            ("<token><v>99</v></token>", None),
            ('{"token": {"v": 99}}', None),
            ("the token is 99", None),
        )
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(shown, hide_secrets(text, {"token", "password"}))

    def test_bad_start_line_closes_the_connection(self):
        server = self.start()
        client = server.connect()
        self.addCleanup(client.close)
        client.send(b"\x16\x03\x01garbage\r\n\r\n")
        self.assertEqual(b"", client.receive_raw())


class PlatformDataTest(unittest.TestCase):
    """Server lists, trees and what the platform does on its own."""

    def start(self, *args, script=None):
        extra = []
        if script is not None:
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                json.dump(script, f)
            self.addCleanup(os.unlink, f.name)
            extra = ["--script", f.name]
        server = ServerProcess("--user", USER, "--password", PASSWORD, *(extra + list(args)))
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        return server, client

    def test_server_lists_by_type(self):
        script = {"servers": {"28": [{"Id": "scs1", "TcpListenInfo": "127.0.0.1:7000"}],
                              "4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:9000|127.0.0.2:9001",
                                     "OrgCode": "001"}]}}
        server, client = self.start(script=script)
        self.assertEqual(401, client.exchange("cuGetServerList", 1, "type=4").status)
        client.digest_login(first_sequence=2)
        cases = [
            ("4", 200, '<DMSList>', 'TcpListenInfo="127.0.0.1:9000|127.0.0.2:9001" OrgCode="001"'),
            ("28", 200, '<SCSList>', '<SCS Id="scs1"'),
            ("16", 200, '<ADSList>', '</ADSList>'),
            ("999", 400, '', ''),
        ]
        for server_type, status, root, entry in cases:
            with self.subTest(server_type):
                reply = client.exchange("cuGetServerList", 10, "type=" + server_type)
                self.assertEqual(status, reply.status)
                self.assertIn(root, reply.body.decode())
                self.assertIn(entry, reply.body.decode())

    def test_server_lists_take_entries_told_at_run_time(self):
        server, client = self.start("--control")
        client.digest_login()
        server.command("server 4 dms1 127.0.0.1:9100|127.0.0.2:9101")
        server.command("server 16 ads1 127.0.0.1:9200")
        server.command("server 16 ads2 127.0.0.1:9300")
        server.command("server 16 ads1")
        deadline = time.monotonic() + WAIT
        while sum(e.get("command") == "server" for e in server.journal_lines()) < 4:
            self.assertLess(time.monotonic(), deadline, "server commands not carried out")
            time.sleep(0.01)
        cases = [("4", ['<DMS Id="dms1" TcpListenInfo="127.0.0.1:9100|127.0.0.2:9101"'], []),
                 ("16", ['<ADS Id="ads2" TcpListenInfo="127.0.0.1:9300"'], ['ads1'])]
        for server_type, present, absent in cases:
            with self.subTest(server_type):
                body = client.exchange("cuGetServerList", 10, "type=" + server_type).body.decode()
                for text in present:
                    self.assertIn(text, body)
                for text in absent:
                    self.assertNotIn(text, body)

    def test_device_dms_follows_the_organisation_tree(self):
        org = ('<?xml version="1.0" encoding="utf-8"?><Organization><Department coding="001" name="HQ">'
               '<Department coding="001001" name="East"><Device id="1000001" /></Department>'
               '<Department coding="001002" name="West"><Device id="1000002" /></Department>'
               '</Department></Organization>')
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"org": org, "devices": "<Organization><Devices /></Organization>"}, f)
        self.addCleanup(os.unlink, f.name)
        script = {"servers": {"4": [{"Id": "dmsA", "TcpListenInfo": "127.0.0.1:9100"},
                                    {"Id": "dmsB", "TcpListenInfo": "127.0.0.1:9200", "OrgCode": "001002"}]}}
        server, client = self.start("--control", script=script)
        client.digest_login()
        server.command("server 4 dmsC 127.0.0.1:9300 001")
        server.command("tree " + f.name)
        cases = [("1000001", "dmsC", "127.0.0.1:9300"),   # its department has none: the enclosing one's
                 ("1000002", "dmsB", "127.0.0.1:9200"),   # its own department's
                 ("1000009", "dmsA", "127.0.0.1:9100")]   # not in the tree: the first listed
        for device, dms, address in cases:
            with self.subTest(device):
                reply = client.exchange("cuGetDevDms", 5, "id=1&devid=%s&reserved=4" % device)
                self.assertEqual(200, reply.status)
                self.assertIn("<dmsId>%s</dmsId>" % dms, reply.body.decode())
                self.assertIn("<dmsAddr>%s</dmsAddr>" % address, reply.body.decode())
        self.assertEqual(400, client.exchange("cuGetDevDms", 6, "id=1&devid=&reserved=4").status)
        # Each kind of server is asked for by its own number; one none is listed of is refused.
        for kind in ("11", "1", ""):
            self.assertEqual(400, client.exchange("cuGetDevDms", 7, "id=1&devid=1000001&reserved=" + kind).status)
        server.command("server 11 pes1 127.0.0.1:9400")
        reply = client.exchange("cuGetDevDms", 8, "id=1&devid=1000001&reserved=11")
        self.assertIn("<dmsId>pes1</dmsId>", reply.body.decode())

    def test_org_tree_plain_and_packed(self):
        server, client = self.start("--devices", "4")
        client.digest_login()
        plain = client.exchange("cuGetOrgTree", 3, "id=1&type=13&compresstype=0&subType=-1&code=001&time=0&reserved=0")
        packed = client.exchange("cuGetOrgTree", 4, "id=1&type=13&compresstype=1&subType=-1&code=001&time=0&reserved=0")
        self.assertEqual((200, 200), (plain.status, packed.status))
        self.assertEqual(4, plain.body.decode().count("<Device id="))
        self.assertEqual(plain.body.decode(), unpack(packed.body))

    def test_device_tree_batches(self):
        server, client = self.start("--devices", "650")
        client.digest_login()
        ids = ["1%06d" % (i + 1) for i in range(300)]
        full = client.exchange("cuGetDevTree", 3, "id=1&compresstype=0&count=300&devid=" + "$".join(ids))
        self.assertEqual(300, full.body.decode().count("<Device id="))
        last = client.exchange("cuGetDevTree", 4, "id=1&compresstype=0&count=2&devid=1000649$1000650")
        self.assertEqual(2, last.body.decode().count("<Device id="))
        empty = client.exchange("cuGetDevTree", 5, "id=1&compresstype=0&count=0&devid=")
        self.assertEqual((200, 0), (empty.status, empty.body.decode().count("<Device id=")))
        self.assertEqual(400, client.exchange("cuGetDevTree", 6, "id=1&count=3&devid=1000001").status)
        counts = [line["fields"].get("count") for line in server.journal_lines()
                  if line["operation"] == "cuGetDevTree"]
        self.assertEqual(["300", "2", "0", "3"], counts)

    def test_device_tree_ex_all_or_listed(self):
        server, client = self.start("--devices", "5")
        client.digest_login()
        every = ('<?xml version="1.0" encoding="UTF-8"?>\n<DeviceTree userId="1" compressType="1" '
                 'allDevices="1" />')
        listed = ('<?xml version="1.0" encoding="UTF-8"?>\n<DeviceTree userId="1" compressType="0">'
                  '<Device id="1000002" /><Device id="9999999" /></DeviceTree>')
        self.assertEqual(5, unpack(client.exchange("cuGetDevTreeEx", 3, every).body).count("<Device id="))
        reply = client.exchange("cuGetDevTreeEx", 4, listed).body.decode()
        self.assertEqual(1, reply.count("<Device id="))
        self.assertIn('id="1000002"', reply)

    def test_channels_grant_the_live_picture_unless_told_other_rights(self):
        request = ('<?xml version="1.0" encoding="UTF-8"?>\n<DeviceTree userId="1" compressType="0">'
                   '<Device id="1000001" /></DeviceTree>')
        for args, rights in (((), "1"), (("--rights", "111"), "111")):
            with self.subTest(args=args):
                server, client = self.start("--devices", "1", *args)
                client.digest_login()
                batch = client.exchange("cuGetDevTree", 3, "id=1&compresstype=0&count=1&devid=1000001").body.decode()
                listed = client.exchange("cuGetDevTreeEx", 4, request).body.decode()
                for reply in (batch, listed):
                    self.assertIn('<Channel id="1000001$1$0$1" name="Channel 1000001" status="1" rights="%s"'
                                  % rights, reply)

    def test_push_reaches_logged_in_clients_only(self):
        server, client = self.start("--control")
        other = server.connect()
        self.addCleanup(other.close)
        client.digest_login()
        server.command("push cuFunMessage code=9&param1=0&param2=0&msg1=dev$001&msg2=")
        method, operation, body = client.request_pdu()
        self.assertEqual(("POST", "cuFunMessage"), (method, operation))
        self.assertEqual(b"code=9&param1=0&param2=0&msg1=dev$001&msg2=", body)
        server.command("pushb64 notify " + base64.b64encode(b"<a>\n</a>").decode())
        self.assertEqual(("POST", "notify", b"<a>\n</a>"), client.request_pdu())
        other.sock.setblocking(False)
        with self.assertRaises(BlockingIOError):
            other.sock.recv(1)

    def test_client_answers_to_pushes_are_journaled(self):
        server, client = self.start("--control")
        client.digest_login()
        server.command("push syncTime ip=&level=0&step=1&time=1000&_devId=")
        self.assertEqual("syncTime", client.request_pdu()[1])
        body = b"<?xml version=\"1.0\"?><body><step>2</step></body>"
        client.send(("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n"
                     "CFL_Asynch:operation=syncTime&session=1&sequence=1&unit=OP_CLIENT&id=1\r\n\r\n"
                     % len(body)).encode() + body)
        self.assertEqual(200, client.exchange("cuHeartbeat", 9, "id=1&expires=1").status)
        replies = [line for line in server.journal_lines() if line.get("note") == "reply"]
        self.assertEqual([("syncTime", 200, "2")],
                         [(r["operation"], r["status"], r["fields"]["step"]) for r in replies])

    def test_drop_down_and_up(self):
        server, client = self.start("--control")
        self.assertEqual(443, client.exchange("cuLogin", 1, login_form(1)).status)
        server.command("drop")
        self.assertEqual(b"", client.receive_raw())
        server.command("down")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", server.port), timeout=WAIT).close()
        server.command("up")
        again = server.connect()
        self.addCleanup(again.close)
        self.assertEqual(443, again.exchange("cuLogin", 1, login_form(1)).status)


if __name__ == "__main__":
    unittest.main()


class MediaTest(unittest.TestCase):
    """Video and talk requests: the reply elements, stops and told refusals."""

    VIDEO_ELEMENTS = ("port", "type", "rate", "stum", "protocol", "stumport", "session", "token", "ip",
                      "url", "model", "manufacturer", "username", "password")

    def start(self, *args):
        server = ServerProcess("--user", USER, "--password", PASSWORD, *args)
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        return server, client

    def test_video_request_answers_every_element(self):
        server, client = self.start("--media-url", "rtsp://127.0.0.1:8554/live/3", "--media-token", "42")
        form = "cameraid=dev01$3&type=3&mobile=0&planId=0&_trackID=701&streamtype=1"
        reply = client.exchange("cuRequestVideo", 5, form)
        self.assertEqual(200, reply.status)
        for name in self.VIDEO_ELEMENTS:
            self.assertIsNotNone(reply.element(name), name)
        self.assertEqual("rtsp://127.0.0.1:8554/live/3", reply.element("url"))
        self.assertEqual(("127.0.0.1", "8554", "42"), (reply.element("ip"), reply.element("port"), reply.element("token")))
        first = int(reply.element("session"))
        second = int(client.exchange("cuRequestVideo", 6, form).element("session"))
        self.assertNotEqual(first, second)
        self.assertEqual(200, client.exchange("cuStopVideo", 7, "planId=0&session=%d" % first).status)
        stops = [line for line in server.journal_lines() if line.get("operation") == "cuStopVideo"]
        self.assertEqual(str(first), stops[0]["fields"]["session"])

    def test_video_lock_and_wall_recording_are_acknowledged(self):
        _, client = self.start()
        self.assertEqual(200, client.exchange("CU_VideoLock", 5, "cameraId=dev01$3&opratorType=1").status)
        reply = client.exchange("cuVideoWallRecord", 6, "recordFlag=1&cameraId=dev01$3&devId=dev01")
        self.assertEqual(200, reply.status)

    def test_no_token_is_handed_out_as_all_ones(self):
        _, client = self.start("--media-token", "-1")
        reply = client.exchange("cuRequestVideo", 5, "cameraid=dev$1&type=3&streamtype=1")
        self.assertEqual("4294967295", reply.element("token"))

    def test_talk_start_and_stop(self):
        _, client = self.start()
        reply = client.exchange("cuStartTalk", 5, "cameraid=dev01&autiotype=2&talkMode=0&type=1&audiobit=16"
                                                   "&auSampleRate=8000&channelno=0&source=&target=")
        self.assertEqual(200, reply.status)
        self.assertEqual(("2", "16", "8000"), (reply.element("autiotype"), reply.element("audiobit"),
                                               reply.element("auSampleRate")))
        session = reply.element("session")
        self.assertEqual(200, client.exchange("cuStopTalk", 6, "cameraid=dev01&session=%s&type=1" % session).status)

    def test_refusal_on_command_and_media_address_change(self):
        server, client = self.start("--control")
        server.command("refuse cuRequestVideo 5600")
        self.assertEqual(5600, client.exchange("cuRequestVideo", 5, "cameraid=dev$1&type=3").status)
        self.assertEqual(200, client.exchange("cuRequestVideo", 6, "cameraid=dev$1&type=3").status)
        server.command("media rtsp://127.0.0.1:9000/other 9")
        reply = client.exchange("cuRequestVideo", 7, "cameraid=dev$1&type=3")
        self.assertEqual(("rtsp://127.0.0.1:9000/other", "9"), (reply.element("url"), reply.element("token")))

    def test_video_lock_notice_is_pushed(self):
        server, client = self.start("--control")
        server.command("push CU_VideoLockNotify cameraId=dev01$3&opratorType=1&strMsg=locked")
        self.assertEqual(("POST", "CU_VideoLockNotify", b"cameraId=dev01$3&opratorType=1&strMsg=locked"),
                         client.request_pdu())


class LoginCountTest(unittest.TestCase):
    """The "logins" command counts the connections whose login stands."""

    def test_a_session_is_up_from_the_accepted_login_to_the_logout_or_the_close(self):
        server = ServerProcess("--user", USER, "--password", PASSWORD, "--control")
        self.addCleanup(server.stop)
        first, second = server.connect(), server.connect()
        self.addCleanup(first.close)
        self.addCleanup(second.close)

        def counts():
            before = len([e for e in server.journal_lines() if e.get("command") == "logins"])
            server.proc.stdin.write(b"logins\n")
            server.proc.stdin.flush()
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:
                lines = [e for e in server.journal_lines() if e.get("command") == "logins"]
                if len(lines) > before:
                    return lines[-1]["fields"]["clients"], lines[-1]["fields"]["logins"]
                time.sleep(0.01)
            raise AssertionError("logins not counted")

        def becomes(expected):
            deadline = time.monotonic() + WAIT
            while counts() != expected:
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.01)
            return True

        self.assertTrue(becomes((2, 0)), "connected, not logged in")
        self.assertEqual(423, second.digest_login(password="nope")[1].status)
        self.assertEqual((2, 0), counts(), "a refused login opens no session")
        login = first.digest_login()[1]
        self.assertEqual(200, login.status)
        self.assertEqual((2, 1), counts())
        self.assertEqual(200, first.exchange("cuLogout", 4, "id=%s" % login.element("id")).status)
        self.assertEqual((2, 0), counts())
        self.assertEqual(200, second.digest_login(first_sequence=3)[1].status)
        self.assertEqual((2, 1), counts())
        # A told refusal carries nothing out: a refused logout ends no session,
        # a refused digest step opens none.
        server.command("fault cuLogout#2:status=500")
        server.command("fault cuLogin#8:status=403")
        self.assertEqual((2, 1), counts())  # after the two rules: the control lines are read in order
        self.assertEqual(500, second.exchange("cuLogout", 6, "id=0").status)
        self.assertEqual((2, 1), counts(), "a refused logout logs nobody out")
        self.assertEqual(403, first.digest_login(first_sequence=7)[1].status)
        self.assertEqual((2, 1), counts(), "a refused login opens no session")
        second.close()
        self.assertTrue(becomes((1, 0)), "a closed connection's session is down")


class DataTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerProcess("--user", USER, "--password", PASSWORD, "--control")
        self.client = self.server.connect()
        self.client.digest_login()

    def tearDown(self):
        self.client.close()
        self.server.stop()

    def test_files_data_and_emap_answers(self):
        self.assertIn(b"stand-in file", self.client.exchange("cuGetFile", 10, "type=100").body)
        self.assertIn(b'<UserOrg user="alice">', self.client.exchange("cuGetFile", 13, "type=101").body)
        data = self.client.exchange("cuLoadData", 11, "clientid=1&filename=a.xml").body.decode()
        size, xml = data.split("&", 1)
        self.assertEqual(int(size.split("=")[1]), len(xml.split("=", 1)[1]))
        emap = self.client.exchange("getEmapInfo", 12)
        self.assertEqual(emap.element("ip"), "127.0.0.1")
        self.assertEqual(emap.element("port"), str(self.server.port))

    def test_told_answers_and_replies_on_command(self):
        self.server.command("answer cuLoadData " + base64.b64encode(b"size=99&xml=<a/>").decode())
        self.assertEqual(self.client.exchange("cuLoadData", 13).body, b"size=99&xml=<a/>")
        self.server.command("answer cuGetFile")
        self.assertEqual(self.client.exchange("cuGetFile", 14).body, b"")
        self.server.command("reply cuGetFile 77 200 " + base64.b64encode(b"abc").decode())
        reply = self.client.reply()
        self.assertEqual((reply.status, reply.cfl["sequence"], reply.cfl["operation"], reply.body),
                         (200, "77", "cuGetFile", b"abc"))

    def test_information_records_by_type(self):
        for kind, size in ((0, 1880), (5, 1344), (7, 256), (6, 0)):
            reply = self.client.exchange("VSSTCUQueryInformation", 20 + kind,
                                         "id=1&type=%d&subType=1&orgCode=001" % kind)
            self.assertEqual(len(reply.body), 3 * size, kind)
            if size:
                self.assertTrue(reply.body.startswith(b"001\0"), kind)
