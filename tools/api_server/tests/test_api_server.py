"""Tests of the API stand-in: routing, journal and misbehaviour rules."""

import gzip
import hashlib
import http.client
import datetime
import json
import os
import re
import secrets
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "api_server.py")
FIXTURES = os.path.join(HERE, "fixtures")
LINE_LIMIT_S = 10
REQUEST_LIMIT_S = 10


class StandIn:
    """The server as a child process; lines of its stdout read with a time-out."""

    def __init__(self, *extra):
        self.dir = tempfile.TemporaryDirectory()
        self.journal = os.path.join(self.dir.name, "journal.jsonl")
        self.control = os.path.join(self.dir.name, "control.json")
        # The control page's token, this test's own (given through the
        # environment, as the demo gives it).
        self.token = secrets.token_hex(16)
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, "--fixtures", os.path.join(FIXTURES, "first"),
             "--fixtures", os.path.join(FIXTURES, "second"), "--journal", self.journal,
             "--control", self.control, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, API_SERVER_CONTROL_TOKEN=self.token))
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)
        self.port = int(self.line())

    def line(self):
        if not self.sel.select(LINE_LIMIT_S):
            raise AssertionError("no line from the stand-in in time")
        return self.proc.stdout.readline().decode().strip()

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_LIMIT_S)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()

    def form(self, path, fields):
        return self.request("POST", path, urllib.parse.urlencode(fields),
                            {"Content-Type": "application/x-www-form-urlencoded"})

    def controlled(self, method, doc=None, token=None):
        """A request to the control page with this test's token (or the one given)."""
        return self.request(method, "/__control", None if doc is None else json.dumps(doc),
                            {"X-Control-Token": self.token if token is None else token})

    def rules(self, doc):
        status, _, _ = self.controlled("POST", doc)
        assert status == 200

    def entries(self):
        with open(self.journal, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(LINE_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()


class StandInTestCase(unittest.TestCase):
    """A test against one stand-in (self.s) whose replies are JSON documents."""

    def post(self, path, **fields):
        """The JSON reply to the form posted to path; the reply is a 200."""
        status, _, reply = self.s.form(path, fields)
        self.assertEqual(status, 200)
        return json.loads(reply)


class ApiServerTest(unittest.TestCase):
    def setUp(self):
        self.s = StandIn()
        self.addCleanup(self.s.close)

    def test_routes_by_path_and_action_in_fixture_folder_order(self):
        base = "http://127.0.0.1:%d/" % self.s.port
        multipart = (b"--XY\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nlogin\r\n"
                     b"--XY--\r\n")
        cases = [
            # (method, path, body, content type) -> msg
            ("POST", "/api_v6/user_api.php", "action=login", "application/x-www-form-urlencoded", "first"),
            ("GET", "/api_v6/user_api.php?action=login", None, None, "first"),
            ("POST", "/api_v6/user_api.php", multipart, "multipart/form-data; boundary=XY", "first"),
            ("POST", "/api_v6/user_api.php", "action=getInfo", "application/x-www-form-urlencoded",
             "second default"),
            ("POST", "/api_v6/user_api.php", "", "application/x-www-form-urlencoded", "second default"),
        ]
        for method, path, body, ctype, msg in cases:
            status, headers, reply = self.s.request(method, path, body, {"Content-Type": ctype} if ctype else {})
            self.assertEqual(status, 200, path)
            self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
            doc = json.loads(reply)
            self.assertEqual(doc["msg"], msg, (method, path, body))
        self.assertEqual(json.loads(self.s.request("GET", "/api_v6/user_api.php?action=login")[2])
                         ["data"]["base"], base)

    def test_routes_by_a_requested_field_and_serves_plain_files(self):
        base = "http://127.0.0.1:%d/" % self.s.port
        cases = [
            # (method, path, form) -> (content type, body)
            ("POST", "/api_v6/course_api.php", {"action": "get_course_detail", "id": "7"},
             ("text/html; charset=utf-8", '{"code":"1","msg":"course 7"}\n')),
            ("GET", "/api_v6/course_api.php?action=get_course_detail&uid=1&id=7", None,
             ("text/html; charset=utf-8", '{"code":"1","msg":"course 7"}\n')),
            ("POST", "/api_v6/course_api.php", {"action": "get_course_detail", "id": "8"},
             ("text/html; charset=utf-8", '{"code":"1","msg":"any course"}\n')),
            ("POST", "/api_v6/course_api.php", {"action": "get_course_detail", "id": "../7"},
             ("text/html; charset=utf-8", '{"code":"1","msg":"any course"}\n')),
            ("GET", "/h5_v6/page.html?&sid=9&uid=3", None,
             ("text/html; charset=utf-8", "<html><body>sid 9 at " + base + "</body></html>")),
            ("GET", "/h5_v6/page.html?sid=10", None, ("text/html; charset=utf-8", "<html><body>any page</body></html>")),
            ("GET", "/pic/dot.png", None, ("image/png", "\x89PNG{{base}}")),
        ]
        for method, path, form, (ctype, body) in cases:
            if form is None:
                status, headers, reply = self.s.request(method, path)
            else:
                status, headers, reply = self.s.form(path, form)
            self.assertEqual(status, 200, path)
            self.assertEqual(headers["Content-Type"], ctype, path)
            self.assertEqual(reply.decode("latin-1") if ctype == "image/png" else reply.decode(), body, (path, form))

    def test_unknown_routes_and_escapes_give_404_envelopes(self):
        for path in ["/nothing.php", "/../", "/api_v6/../../", "/api_v6/user_api.php/../../.."]:
            status, _, reply = self.s.request("GET", path)
            self.assertEqual(status, 404, path)
            self.assertEqual(json.loads(reply)["code"], "404")
        status, _, _ = self.s.form("/api_v6/user_api.php", {"action": "../../../default"})
        self.assertEqual(status, 200)  # the action is no path: the route's default answers

    def test_journal_keeps_each_request(self):
        self.s.form("/api_v6/user_api.php", {"action": "login", "name": "张三 & =+%", "empty": ""})
        self.s.request("GET", "/weburl.html?x=1")
        entries = self.s.entries()
        self.assertEqual([e["path"] for e in entries], ["/api_v6/user_api.php", "/weburl.html"])
        first = entries[0]
        self.assertEqual(first["method"], "POST")
        self.assertEqual(first["action"], "login")
        self.assertEqual(first["form"], {"action": "login", "name": "张三 & =+%", "empty": ""})
        self.assertIn("body_base64", first)
        self.assertEqual(entries[1]["query"], {"x": "1"})

    def test_rules_misbehave_as_told_and_count_down(self):
        self.s.rules({"rules": [
            {"path": "/api_v6/user_api.php", "action": "login", "mode": "status", "status": 500,
             "body": "boom", "times": 1},
            {"path": "/weburl.html", "mode": "nonjson"},
        ]})
        self.assertEqual(self.s.form("/api_v6/user_api.php", {"action": "login"})[:3:2], (500, b"boom"))
        self.assertEqual(self.s.form("/api_v6/user_api.php", {"action": "login"})[0], 200)
        status, _, body = self.s.request("GET", "/weburl.html")
        self.assertEqual(status, 200)
        with self.assertRaises(ValueError):
            json.loads(body)

        self.s.rules({"rules": [{"mode": "gzip"}]})
        status, headers, body = self.s.request("GET", "/weburl.html")
        self.assertEqual(headers["Content-Encoding"], "gzip")
        self.assertEqual(json.loads(gzip.decompress(body))["code"], "1")

        self.s.rules({"rules": [{"mode": "drop"}]})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.s.request("GET", "/weburl.html")
        self.assertEqual(self.s.controlled("DELETE")[0], 200)
        self.assertEqual(self.s.request("GET", "/weburl.html")[0], 200)

    def test_the_control_page_answers_only_the_token_given_at_start(self):
        # Without the token (or with another) nothing changes: no rule, no clock.
        for token in ("", "guess", self.s.token[:-1]):
            for method in ("GET", "POST", "DELETE"):
                status, _, _ = self.s.controlled(method, {"rules": [{"mode": "drop"}]}, token=token)
                self.assertEqual(status, 403, (token, method))
        self.assertEqual(self.s.request("GET", "/weburl.html")[0], 200, "no rule was taken")
        status, _, body = self.s.controlled("GET")
        self.assertEqual((status, json.loads(body)["rules"]), (200, []))
        # A stand-in started without a token has its control page closed.
        bare = subprocess.Popen([sys.executable, SERVER, "--fixtures", os.path.join(FIXTURES, "first")],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                env={k: v for k, v in os.environ.items() if k != "API_SERVER_CONTROL_TOKEN"})
        try:
            port = int(bare.stdout.readline())
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=REQUEST_LIMIT_S)
            conn.request("POST", "/__control", json.dumps({"now": 0}), {"X-Control-Token": ""})
            self.assertEqual(conn.getresponse().status, 403)
            conn.close()
        finally:
            bare.terminate()
            bare.wait(LINE_LIMIT_S)
            bare.stdout.close()

    def test_a_held_reply_comes_only_after_a_release(self):
        self.s.rules({"rules": [{"path": "/weburl.html", "mode": "status", "status": 200, "body": "late",
                                 "hold": True, "times": 1}]})
        answers = []
        waiter = threading.Thread(target=lambda: answers.append(self.s.request("GET", "/weburl.html")))
        waiter.start()
        deadline = time.monotonic() + REQUEST_LIMIT_S
        while not any(e["path"] == "/weburl.html" for e in self.s.entries()):
            self.assertLess(time.monotonic(), deadline, "the request did not arrive")
            time.sleep(0.01)
        # A control document without a release leaves it held.
        self.s.rules({"rules": []})
        waiter.join(0.3)
        self.assertTrue(waiter.is_alive())
        self.s.rules({"release": True})
        waiter.join(REQUEST_LIMIT_S)
        self.assertEqual([(200, b"late")], [(a[0], a[2]) for a in answers])

    def test_refuses_connections_while_the_control_file_says_so_and_never_shares_its_port(self):
        def others_take_the_port():
            """Which other sockets manage to bind the stand-in's port: one
            asking to share it (SO_REUSEPORT, as a second stand-in once did),
            one asking to reuse the address, and a plain one."""
            taken = []
            for name, options in (("reuse port", [socket.SO_REUSEADDR, socket.SO_REUSEPORT]),
                                  ("reuse address", [socket.SO_REUSEADDR]), ("plain", [])):
                other = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                try:
                    for option in options:
                        other.setsockopt(socket.SOL_SOCKET, option, 1)
                    other.bind(("127.0.0.1", self.s.port))
                    other.listen(1)
                    taken.append(name)
                except OSError:
                    pass
                finally:
                    other.close()
            return taken

        self.assertEqual(others_take_the_port(), [], "while listening")
        # A request served first, read to its end: the stand-in closed the
        # connection first, which lingers on the port (TIME_WAIT) when it
        # listens again.
        with socket.create_connection(("127.0.0.1", self.s.port), timeout=REQUEST_LIMIT_S) as served:
            served.sendall(b"GET /weburl.html HTTP/1.0\r\n\r\n")
            answer = b""
            while chunk := served.recv(65536):
                answer += chunk
        self.assertEqual(answer.split(b"\r\n")[0].split(b" ")[1], b"200", answer[:40])
        with open(self.s.control, "w") as f:
            json.dump({"refuse": True}, f)
        self.assertEqual(self.s.line(), "refusing")
        with self.assertRaises(ConnectionRefusedError):
            self.s.request("GET", "/weburl.html")
        self.assertEqual(others_take_the_port(), [], "while refusing")
        with open(self.s.control, "w") as f:
            json.dump({"refuse": False}, f)
        self.assertEqual(self.s.line(), "listening")
        self.assertEqual(self.s.request("GET", "/weburl.html")[0], 200)
        self.assertEqual(others_take_the_port(), [], "listening again")

    def test_a_second_stand_in_asking_for_a_port_one_listens_on_does_not_start_there(self):
        second = subprocess.run([sys.executable, SERVER, "--fixtures", os.path.join(FIXTURES, "first"),
                                 "--port", str(self.s.port)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=LINE_LIMIT_S)
        self.assertNotEqual(second.returncode, 0, second.stdout)
        self.assertIn(b"Address already in use", second.stderr)
        self.assertEqual(self.s.request("GET", "/weburl.html")[0], 200, "the first one serves on")


class Phone:
    """The demo's SMS stand-in (tools/sms_standin) as a child process: the texts
    it receives are the lines after its port, read with a time-out."""

    SERVER = os.path.join(HERE, "..", "..", "sms_standin", "sms_standin.py")

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, self.SERVER, "--quiet"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)
        self.url = "http://127.0.0.1:%s/sms" % self.line()

    def line(self):
        if not self.sel.select(LINE_LIMIT_S):
            raise AssertionError("no text on the phone in time")
        return self.proc.stdout.readline().decode().strip()

    def code(self, mobile):
        """The code of the next text, which must be for that number."""
        text = self.line()
        assert text.startswith("短信 %s: " % mobile), text
        found = re.search(r"验证码(\d+)", text)
        assert found, text
        return found.group(1)

    def close(self):
        self.proc.terminate()
        self.proc.wait(LINE_LIMIT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()


class AccountActionsTest(unittest.TestCase):
    USERS = os.path.join(HERE, "..", "account", "users.json")
    DEMO = os.path.join(HERE, "..", "demo")

    def setUp(self):
        self.phone = Phone()
        self.addCleanup(self.phone.close)
        self.s = StandIn("--accounts", self.USERS, "--union-login-salt", "s1", "--sms-url", self.phone.url)
        self.addCleanup(self.s.close)

    def post(self, **fields):
        status, _, reply = self.s.form("/api_v6/user_api.php", fields)
        self.assertEqual(status, 200)
        return json.loads(reply)

    def test_the_demo_user_logs_in_by_phone_or_signed_outside_account_and_reads_its_profile(self):
        ok = self.post(action="login", username="13800000000", password="demo1234")
        self.assertEqual((ok["code"], ok["data"]["id"]), ("1", "10086"))
        self.assertEqual(self.post(action="login", username="13800000000", password="x")["code"], "0")
        self.assertEqual(self.post(action="login", username="13900000000", password="demo1234")["code"], "0")

        sign = hashlib.md5(b"QQ-DEMO-OPENID|1700000000|s1").hexdigest()
        third = self.post(action="third_login", third_source="1", third_id="QQ-DEMO-OPENID",
                          timestamp="1700000000", sign=sign)
        self.assertEqual((third["code"], third["id"]), ("1", 10086))
        forged = self.post(action="third_login", third_source="1", third_id="QQ-DEMO-OPENID",
                           timestamp="1700000001", sign=sign)
        self.assertEqual(forged["code"], "0")

        info = self.post(action="getInfo", uid="10086")
        self.assertEqual((info["code"], info["data"]["org_id"], info["alert_order"]["count"]), ("1", "5", 2))
        self.assertTrue(info["data"]["avatar"].startswith("http://127.0.0.1:%d/" % self.s.port))
        self.assertEqual(self.post(action="getInfo", uid="1")["code"], "0")
        # Other actions still come from the fixtures.
        self.assertEqual(self.post(action="getShare")["msg"], "second default")

    def test_a_code_sent_to_the_phone_is_needed_verified_and_resent_before_registering_resetting_or_binding(self):
        new = "13911112222"
        self.assertEqual(self.post(action="register", username=new, password="secret1", code="1234")["code"], "0")
        self.assertEqual(self.post(action="sms_send", mobile=new, type="1")["msg"], "发送成功")
        code = self.phone.code(new)
        wrong = "%04d" % ((int(code) + 1) % 10000)
        self.assertEqual(self.post(action="sms_send", mobile="13800000000", type="1")["code"], "0")
        self.assertEqual(self.post(action="verify_code", username=new, code=wrong, type="1")["code"], "0")
        self.assertEqual(self.post(action="verify_code", username=new, code=code, type="1")["code"], "1")
        self.assertEqual(self.post(action="register", username=new, password="secret1", code=wrong)["code"], "0")
        made = self.post(action="register", username=new, password="secret1", code=code)
        self.assertEqual(made["code"], "1")
        logged = self.post(action="login", username=new, password="secret1")
        self.assertEqual(logged["data"]["id"], made["uid"])
        # The code is spent: a second registration needs a new one.
        self.assertEqual(self.post(action="register", username=new, password="secret1", code=code)["code"], "0")

        self.post(action="sms_send", mobile=new, type="2")
        code = self.phone.code(new)
        self.post(action="verify_code", username=new, code=code, type="2")
        reset = self.post(action="modify_phone_password", phone=new, password="secret2", code=code)
        self.assertEqual((reset["code"], reset["uid"]), ("1", made["uid"]))
        self.assertEqual(self.post(action="login", username=new, password="secret2")["code"], "1")

        other = "13733334444"
        self.assertEqual(self.post(action="modifyPhone", phone=other, type="3", uid="10086", code=code)["code"], "0")
        self.post(action="sms_send", mobile=other, type="3")
        code = self.phone.code(other)
        self.assertEqual(self.post(action="modifyPhone", phone=other, type="3", uid="10086", code=code)["code"], "1")
        self.assertEqual(self.post(action="getInfo", uid="10086")["data"]["mobile"], other)

    def test_a_code_takes_a_few_wrong_tries_lives_five_minutes_and_is_sent_again_only_so_often(self):
        start = 1_800_000_000
        self.s.rules({"now": start})
        other = lambda code: "%04d" % ((int(code) + 1) % 10000)  # noqa: E731
        register = "13911113333"
        self.assertEqual(self.post(action="sms_send", mobile=register, type="1")["code"], "1")
        code = self.phone.code(register)
        # Five wrong tries, by whichever action checks the code, kill it: the
        # right one is refused after, and a new one must be asked.
        said = [self.post(action="verify_code", username=register, code=other(code), type="1")["msg"]
                for _ in range(3)]
        said += [self.post(action="register", username=register, password="secret1", code=other(code))["msg"]]
        said += [self.post(action="verify_code", username=register, code=other(code), type="1")["msg"]]
        self.assertEqual(said, ["验证码错误"] * 3 + ["请先验证手机号码", "验证码错误次数过多，请重新获取"])
        refused = self.post(action="verify_code", username=register, code=code, type="1")
        self.assertEqual((refused["code"], refused["msg"]), ("0", "验证码错误次数过多，请重新获取"))
        # A new code, but not at once: a little under the app's countdown later.
        self.assertEqual(self.post(action="sms_send", mobile=register, type="1")["msg"], "验证码发送过于频繁，请稍后再试")
        self.s.rules({"now": start + 55})
        self.assertEqual(self.post(action="sms_send", mobile=register, type="1")["code"], "1")
        code = self.phone.code(register)
        self.assertEqual(self.post(action="verify_code", username=register, code=code, type="1")["code"], "1")
        self.assertEqual(self.post(action="register", username=register, password="secret1", code=code)["code"], "1")

        # A code lives five minutes: the password reset's code, used late, is dead.
        reset = "13800000000"
        self.assertEqual(self.post(action="sms_send", mobile=reset, type="2")["code"], "1")
        code = self.phone.code(reset)
        self.s.rules({"now": start + 55 + 301})
        late = self.post(action="verify_code", username=reset, code=code, type="2")
        self.assertEqual((late["code"], late["msg"]), ("0", "验证码已过期，请重新获取"))
        self.assertEqual(self.post(action="modify_phone_password", phone=reset, password="guessed1",
                                   code=code)["msg"], "验证码已过期，请重新获取")
        self.assertEqual(self.post(action="login", username=reset, password="guessed1")["code"], "0")
        # And a number gets only so many codes a day.
        sent = 1
        for i in range(1, 12):
            self.s.rules({"now": start + 400 + 60 * i})
            if self.post(action="sms_send", mobile=reset, type="2")["code"] == "1":
                self.phone.code(reset)
                sent += 1
        self.assertEqual(sent, 10)

    def test_a_new_user_starts_empty_but_for_the_worlds_new_user_coupon(self):
        s = StandIn("--fixtures", self.DEMO, "--accounts", self.USERS, "--sms-url", self.phone.url)
        self.addCleanup(s.close)

        def post(path="/api_v6/user_api.php", **fields):
            status, _, reply = s.form(path, fields)
            self.assertEqual(status, 200)
            return json.loads(reply)

        new = "13922223333"
        post(action="sms_send", mobile=new, type="1")
        code = self.phone.code(new)
        post(action="verify_code", username=new, code=code, type="1")
        uid = post(action="register", username=new, password="secret1", code=code)["uid"]

        info = post(action="getInfo", uid=uid)["data"]
        self.assertEqual((info["mobile"], info["nickname"], info["avatar"]), (new, new, ""))
        self.assertEqual((info["is_teacher"], info["show_teacher"], info["org_id"], info["is_auth"]),
                         ("0", "0", "0", "0"))
        self.assertEqual(info["cnum"], "1")
        coupons = post("/api_v6/order_api.php", action="user_coupon", uid=uid)["data"]
        self.assertEqual([c["batch_name"] for c in coupons], ["新用户立减券"])
        self.assertNotEqual(coupons[0]["id"], "501", "a coupon of its own")
        self.assertEqual(post("/api_v6/order_api.php", action="order_list", uid=uid, status="0",
                              limit="0,5")["data"], [])
        self.assertEqual(post(action="get_my_interest_list", uid=uid, type="1", limit="0,5").get("data") or [], [])

        # The coupon list page lists the coupons the user may use, and only theirs.
        page = s.request("GET", "/h5_v6/couponlist.html?uid=" + uid)[2].decode()
        self.assertIn("新用户立减券", page)
        self.assertNotIn("周末满送券", page)
        demo = s.request("GET", "/h5_v6/couponlist.html?uid=10086")[2].decode()
        self.assertIn("新用户立减券", demo)
        self.assertIn("周末满送券", demo)
        self.assertNotIn("老用户回馈券", demo, "a used coupon is not offered")
        self.assertEqual(post(action="getInfo", uid="10086")["data"]["cnum"], "2")
        nobody = s.request("GET", "/h5_v6/couponlist.html?uid=")[2].decode()
        self.assertIn("暂无可用的优惠券", nobody)

    def test_bindings_follows_and_messages_answer_for_the_user_named(self):
        self.assertEqual(self.post(action="user_bind_third", uid="10086", third_source="1", third_id="Q2")["code"],
                         "11112")
        page = self.post(action="get_my_interest_list", uid="10086", type="1", limit="5,5")
        self.assertEqual([t["teacher_id"] for t in page["data"]], ["506", "507"])
        # A world pinned at a test's date dates its messages from there, as the
        # application on that date reads them, and they age with the world.
        start = 1797300000
        self.s.rules({"start": start})
        box = json.loads(self.s.form("/api_v6/common_api.php", {"action": "message_box", "uid": "10086"})[2])
        self.assertEqual((box["time"], box["data"][0]["create_time"]), (str(start), str(start - 45)))
        self.s.rules({"now": start + 600})
        box = json.loads(self.s.form("/api_v6/common_api.php", {"action": "message_box", "uid": "10086"})[2])
        self.assertEqual((box["time"], box["data"][0]["create_time"]), (str(start + 600), str(start - 45)))
        self.s.form("/api_v6/common_api.php", {"action": "message_read", "uid": "10086", "type": "1,2,7"})
        box = json.loads(self.s.form("/api_v6/common_api.php", {"action": "message_box", "uid": "10086"})[2])
        self.assertEqual({m["is_read"] for m in box["data"] if m["type"] == "1"}, {"1"})
        self.assertIn("0", {m["is_read"] for m in box["data"] if m["type"] != "1"}, "other kinds stay unread")

    def test_the_worlds_record_notes_each_request_that_changed_its_state_with_what_it_changed(self):
        def noted():
            status, _, body = self.s.request("GET", "/__control?changes=1", headers={"X-Control-Token": self.s.token})
            self.assertEqual(status, 200)
            return [(c["action"], c["what"]) for c in json.loads(body)["changes"]]

        def read(types):
            return self.s.form("/api_v6/common_api.php", {"action": "message_read", "uid": "10086", "type": types})

        before = noted()
        # A read changes nothing.
        self.post(action="get_my_interest_list", uid="10086", type="1", limit="0,5")
        self.assertEqual(noted(), before)
        # A receipt marks the user's messages read: noted once, with the part it changed.
        read("1,8")
        self.assertEqual(noted(), before + [("message_read", ["accounts.users"])])
        # Sent again, it changes nothing more.
        read("1,8")
        self.assertEqual(noted(), before + [("message_read", ["accounts.users"])])
        # Refused by a rule (the world does not act), nothing; done with its
        # answer lost on the way back, noted.
        self.s.rules({"rules": [{"mode": "refusal", "with_action": True, "times": 1}]})
        read("14")
        self.assertEqual(len(noted()), len(before) + 1)
        self.s.rules({"rules": [{"mode": "lose", "with_action": True, "times": 1}]})
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            read("14")
        self.assertEqual(noted(), before + [("message_read", ["accounts.users"])] * 2)


class MessagesOfTheWorldTest(StandInTestCase):
    """The demo user's messages against the orders world: an order message is
    about an order the world holds, and the start reminder (陪读提醒) is sent
    the user's lead time before the booked live view's start."""
    DEMO = os.path.join(HERE, "..", "demo")
    USERS = os.path.join(HERE, "..", "account", "users.json")
    START = 1797300000  # 2026-12-15 10:00 in Shanghai

    def setUp(self):
        self.s = StandIn("--fixtures", self.DEMO, "--accounts", self.USERS)
        self.addCleanup(self.s.close)
        self.s.rules({"start": self.START})

    def messages(self, kind):
        box = self.post("/api_v6/common_api.php", action="message_box", uid="10086")
        return [m for m in box["data"] if m["type"] == kind]

    def test_order_messages_name_orders_of_the_user(self):
        orders = {o["id"]: o for o in self.post("/api_v6/order_api.php", action="order_list", uid="10086",
                                                status="0", limit="0,20")["data"]}
        kinds = {"1": ("0",), "10": ("1", "101")}  # awaiting payment; paid
        for kind, states in kinds.items():
            for m in self.messages(kind):
                with self.subTest(message=m["id"]):
                    self.assertIn(m["detail_id"], orders)
                    self.assertIn(orders[m["detail_id"]]["status"], states)
        # The unpaid order's message is younger than the order, and while it
        # leads to the unpaid orders (its first 300 s) the order can be paid.
        pay = self.messages("1")[0]
        order = orders[pay["detail_id"]]
        self.assertGreaterEqual(int(pay["create_time"]), int(order["create_time"]))
        self.assertLess(int(pay["create_time"]) + 300, int(order["expire_time"]))

    def booked_starts(self):
        """The starts of the demo booking of 12345 as the world file dates them
        (a room-date's `day` counts from the world's first day, in Shanghai)."""
        shanghai = datetime.timezone(datetime.timedelta(hours=8))
        first = datetime.datetime.fromtimestamp(self.START, shanghai).date()
        with open(os.path.join(self.DEMO, "orders.json"), encoding="utf-8") as f:
            orders = json.load(f)["orders"]
        starts = set()
        for order in orders:
            for sub in order.get("order2", []):
                for rd in sub.get("order3", []):
                    if rd.get("video_pas") != "12345":
                        continue
                    day = datetime.date.fromisoformat(rd["date"]) if "date" in rd \
                        else first + datetime.timedelta(days=rd["day"])
                    t = rd["start_time"]
                    at = datetime.datetime.combine(day, datetime.time(int(t[:-2] or 0), int(t[-2:])), shanghai)
                    starts.add(int(at.timestamp()))
        return sorted(starts)

    def test_the_start_reminder_is_sent_its_lead_time_before_the_start(self):
        starts = self.booked_starts()
        self.assertGreaterEqual(len(starts), 2)
        words = {"15": "将在15分钟后开始", "60": "将在1小时后开始", "1440": "将在1天后开始", "0": "已开始"}
        for lead, said in words.items():
            early = int(lead) * 60
            cases = [(starts[0] - early - 60, None)]  # before the first is due: no reminder yet
            cases += [(s - early + 300, s - early) for s in starts]  # five minutes after each is due
            for now, sent in cases:
                with self.subTest(lead=lead, now=now):
                    self.s.rules({"now": now})
                    self.assertEqual(self.post("/api_v6/user_api.php", action="modifyTime", uid="10086",
                                               time=lead)["code"], "1")
                    reminders = self.messages("3")
                    if sent is None:
                        self.assertEqual(reminders, [])
                        continue
                    self.assertEqual(len(reminders), 1)
                    self.assertEqual(int(reminders[0]["create_time"]), sent)
                    self.assertIn("人民广场琴房钢琴房", reminders[0]["content"])
                    self.assertIn(said, reminders[0]["content"])


class OrdersActionsTest(unittest.TestCase):
    DEMO = os.path.join(HERE, "..", "demo")
    USER = "10086"
    # Monday 14 December 2026, 10:00 in Shanghai: the world's orders price
    # their room-dates by the day type of their days from the start.
    START = 1797213600

    def setUp(self):
        self.s = StandIn("--fixtures", self.DEMO)
        self.addCleanup(self.s.close)
        self.s.rules({"start": self.START})

    def post(self, path="/api_v6/order_api.php", **fields):
        status, _, reply = self.s.form(path, fields)
        self.assertEqual(status, 200)
        return json.loads(reply)

    def detail(self, oid):
        return self.post(action="order_detail", uid=self.USER, oid=oid, level="1")["data"][0]

    def test_a_room_bookings_arrangement_is_offered_for_its_usage_and_type_kept_and_carried_back(self):
        def schedule(**fields):
            return self.post("/api_v6/schedule_api.php", **fields)

        def devices(**fields):
            return {d["name"]: (d["recommend"], d["num"])
                    for d in schedule(action="edit_device_list_new", order2_id="9104", **fields)["data"]}

        choices = schedule(action="classroom_arrange", order2_id="9104")
        self.assertEqual(choices["is_meeting"], "0")
        self.assertNotIn("4", [g["puse_id"] for g in choices["data"]], "meeting usages are for meeting rooms")
        self.assertEqual([t["type_desc"] for t in choices["student_type"]], ["儿童", "成人"])
        # A piano room of 4: chairs or children's desks by student type, music stands for music.
        self.assertEqual(devices(), {"儿童桌椅": ("4", "4"), "白板": ("1", "1")})
        self.assertEqual(devices(use_id="11", student_type="2"),
                         {"椅子": ("4", "4"), "谱架": ("2", "2"), "白板": ("1", "1")})
        self.assertEqual(devices(use_id="21", student_type="1"),
                         {"儿童桌椅": ("4", "4"), "把杆": ("2", "2"), "舞蹈垫": ("4", "4"), "白板": ("1", "1")})

        # Saved, it is what the booking carries and what the list starts from.
        saved = schedule(action="edit_device_finish_new", order2_id="9104", use_id="11", student_type="2",
                         device_str=json.dumps({"41": 3, "42": 1, "43": 0}))
        self.assertEqual(saved["code"], "1")
        booking = self.detail("7103")["order2"][0]
        self.assertEqual((booking["use_id"], booking["use_desc"], booking["student_type"], booking["student_desc"]),
                         ("11", "钢琴课", "2", "成人"))
        self.assertEqual({d["device_name"]: d["num"] for d in booking["device_free"]}, {"椅子": "3", "谱架": "1"})
        self.assertEqual(devices(), {"椅子": ("4", "3"), "谱架": ("2", "1"), "白板": ("1", "0")})
        self.assertEqual(devices(use_id="21", student_type="2")["椅子"], ("4", "4"), "another usage starts afresh")

        refusals = [
            (dict(order2_id="999999"), "订单不存在"),
            (dict(use_id="41"), "请选择课室用途"),
            (dict(use_id="99"), "请选择课室用途"),
            (dict(student_type="9"), "请选择学生类型"),
            (dict(device_str=json.dumps({"45": 1})), "该课室用途没有此设备"),
            (dict(device_str=json.dumps({"41": -1})), "设备数量不正确"),
            (dict(device_str="[1]"), "设备格式不正确"),
        ]
        for changes, msg in refusals:
            with self.subTest(changes=changes):
                fields = dict(action="edit_device_finish_new", order2_id="9104", use_id="11", student_type="2",
                              device_str=json.dumps({"41": 2}))
                fields.update(changes)
                reply = schedule(**fields)
                self.assertEqual((reply["code"], reply["msg"]), ("0", msg))
        self.assertEqual(schedule(action="classroom_arrange", order2_id="999999")["code"], "0")
        self.assertEqual(self.detail("7103")["order2"][0]["device_free"][0]["num"], "3", "a refusal keeps nothing")

    def test_a_meeting_room_is_arranged_with_its_usage_alone(self):
        def schedule(**fields):
            return self.post("/api_v6/schedule_api.php", **fields)

        choices = schedule(action="classroom_arrange", order2_id="9106")
        self.assertEqual(choices["is_meeting"], "1")
        self.assertEqual([g["puse_id"] for g in choices["data"]], ["4"])
        # No student type: nothing offered for children or adults only.
        rows = schedule(action="edit_device_list_new", order2_id="9106")["data"]
        self.assertEqual([d["name"] for d in rows], ["白板"])
        saves = [
            (dict(use_id="41"), ("1", "设备编辑成功")),
            (dict(use_id="41", student_type=""), ("1", "设备编辑成功")),
            (dict(), ("0", "请选择课室用途")),
            (dict(use_id="11"), ("0", "请选择课室用途")),
            (dict(use_id="41", student_type="9"), ("0", "请选择学生类型")),
        ]
        for changes, expected in saves:
            with self.subTest(changes=changes):
                reply = schedule(action="edit_device_finish_new", order2_id="9106",
                                 device_str=json.dumps({"43": 1}), **changes)
                self.assertEqual((reply["code"], reply["msg"]), expected)
        booking = self.detail("7105")["order2"][0]
        self.assertEqual((booking["use_id"], booking["use_desc"], booking["student_type"], booking["student_desc"]),
                         ("41", "会议", "", ""))
        self.assertEqual([(d["device_name"], d["num"]) for d in booking["device_free"]], [("白板", "1")])
        # Another room still needs its student type.
        reply = schedule(action="edit_device_finish_new", order2_id="9104", use_id="11", device_str="{}")
        self.assertEqual((reply["code"], reply["msg"]), ("0", "请选择学生类型"))

    def test_orders_list_by_state_for_their_user_only(self):
        unpaid = self.post(action="order_list", uid=self.USER, status="-1", limit="0,5")
        self.assertEqual([o["id"] for o in unpaid["data"]], ["7101"])
        every = self.post(action="order_list", uid=self.USER, status="0", limit="0,5")
        self.assertEqual(len(every["data"]), 5)
        more = self.post(action="order_list", uid=self.USER, status="0", limit="5,5")
        self.assertEqual([o["status"] for o in more["data"]], ["100", "101", "1"])
        self.assertEqual(self.post(action="order_list", uid="88", status="0", limit="0,5")["data"], [])
        self.assertEqual(self.post(action="order_detail", uid="88", oid="7101")["code"], "0")
        self.assertEqual(self.post(action="order_cancel", uid="88", oid="7101")["code"], "0")

    def test_room_pictures_are_addresses_of_this_server(self):
        orders = self.post(action="order_list", uid=self.USER, status="0", limit="0,5")["data"]
        self.assertTrue(any(order["order2"] for order in orders))
        for order in orders:
            for room in order["order2"]:
                root = "http://127.0.0.1:%d/" % self.s.port
                self.assertTrue(room["pic_url"].startswith(root), room["pic_url"])
                status, _, _ = self.s.request("GET", "/" + room["pic_url"][len(root):])
                self.assertEqual(status, 200, room["pic_url"])

    def test_closes_deletes_and_refunds_show_in_later_replies(self):
        self.assertEqual(self.post(action="order_cancel", uid=self.USER, oid="7103")["code"], "0")
        self.assertEqual(self.post(action="order_cancel", uid=self.USER, oid="7101")["code"], "1")
        self.assertEqual(self.detail("7101")["status"], "2")
        self.assertEqual(self.post(action="order_delete", uid=self.USER, oid="7101")["code"], "1")
        self.assertNotIn("7101", [o["id"] for o in self.post(action="order_list", uid=self.USER, status="0")["data"]])

        rooms = self.detail("7103")["order2"][0]["order3"]
        pending = [r for r in rooms if r["is_refund"] == "0" and r["date"] > rooms[0]["date"]][:2]
        # The Sunday refunded before: two rooms at the weekend's 240.00 and their projectors.
        self.assertEqual(self.detail("7103")["refund_fee_total"], "580.00")
        ids = ",".join(r["id"] for r in pending)
        self.assertEqual(self.post(action="refund", uid=self.USER, oid=ids, level="3")["code"], "1")
        self.assertEqual(self.post(action="refund", uid=self.USER, oid=ids, level="3")["code"], "0")
        after = self.detail("7103")
        refunded = {r["id"] for r in after["order2"][0]["order3"] if r["is_refund"] == "1"}
        self.assertTrue({r["id"] for r in pending} <= refunded)
        # Two rooms of 180.00 on Thursday and their date group's two projectors
        # (100.00) once, beside the date refunded before.
        self.assertEqual(after["refund_fee_total"], "1040.00")

    def test_a_drawn_refusal_is_the_worlds_own_and_a_released_request_is_acted_on_before_the_release_is_answered(self):
        status, _, body = self.s.request("GET", "/__control?refusals=1", headers={"X-Control-Token": self.s.token})
        self.assertEqual(status, 200)
        listed = json.loads(body)["refusals"]
        # Read from the handler itself: the code and message it writes.
        self.assertEqual(listed["/api_v6/order_api.php order_cancel"],
                         {"refusals": [{"code": "0", "msg": "订单无法关闭"}], "success": ["订单已关闭"]})
        self.assertEqual({r["code"] for r in listed["/api_v6/order_api.php commit_cart"]["refusals"]},
                         {"0", "40003", "40050", "40051", "50025", "50027"})
        # The live view's actions too, their handlers routed by path and action;
        # a message written either way is each a word of success.
        self.assertEqual(listed["/api_v6/classroom_api.php remember_video"],
                         {"refusals": [{"code": "0", "msg": "参数错误"}], "success": ["加入提醒成功", "取消提醒成功"]})
        self.assertEqual(listed["/api_v6/teacher_api.php interest_teacher"],
                         {"refusals": [{"code": "0", "msg": "参数错误"}], "success": ["操作成功"]})
        # Without a path, the next request with an action meets the rule; a
        # page does not; the world does not act on what it refuses.
        self.s.rules({"rules": [{"mode": "refusal", "index": 3, "with_action": True, "times": 1}]})
        self.assertEqual(self.s.request("GET", "/nothing.html")[0], 404)
        self.assertEqual(self.post(action="order_cancel", uid=self.USER, oid="7101"),
                         {"code": "0", "msg": "订单无法关闭", "data": []})
        self.assertNotEqual(self.detail("7101")["status"], "2")
        # Held past its client's patience, then released: acted on by the
        # time the release is answered.
        self.s.rules({"rules": [{"mode": "lose", "hold": True, "with_action": True, "times": 1}]})
        late = threading.Thread(target=lambda: self.s.form("/api_v6/order_api.php",
                                                           {"action": "order_cancel", "uid": self.USER, "oid": "7101"}))
        late.start()
        deadline = time.monotonic() + REQUEST_LIMIT_S
        while not any(e.get("action") == "order_cancel" for e in self.s.entries()[-1:]):
            self.assertLess(time.monotonic(), deadline, "the request did not arrive")
            time.sleep(0.01)
        self.s.rules({"release": True})
        self.assertEqual(self.detail("7101")["status"], "2")
        late.join(REQUEST_LIMIT_S)

    def test_contacts_keep_one_default_and_delete_by_id_alone(self):
        self.post(action="insert_mail", uid=self.USER, name="张三", mobile="13912345678", is_default="1")
        contacts = self.post(action="get_mail", uid=self.USER)["data"]
        self.assertEqual([c["name"] for c in contacts if c["isdefault"] == "1"], ["张三"])
        self.assertEqual(self.post(action="get_mail", uid="88")["data"], [])
        new_id = contacts[-1]["id"]
        self.post(action="edit_mail", uid=self.USER, id=new_id, name="张三丰", mobile="13912345678", is_default="0")
        self.assertEqual(self.post(action="get_mail", uid=self.USER)["data"][-1]["name"], "张三丰")
        self.assertEqual(self.post(action="delete_mail", id=new_id)["code"], "1")
        self.assertNotIn(new_id, [c["id"] for c in self.post(action="get_mail", uid=self.USER)["data"]])

    def test_a_course_order_is_closed_then_deleted(self):
        course = "/api_v6/course_api.php"
        self.assertEqual(self.post(action="get_order_course_detail", id="8101")["data"]["status"], "0")
        self.assertEqual(self.post(course, action="delete_course_order", id="8101", uid=self.USER)["code"], "0")
        self.assertEqual(self.post(course, action="close_course_order", id="8101", uid=self.USER)["msg"],
                         "关闭订单成功")
        self.assertEqual(self.post(course, action="delete_course_order", id="8101", uid=self.USER)["msg"],
                         "删除订单成功")
        status, _, reply = self.s.form("/api_v6/order_api.php", {"action": "get_order_course_detail", "id": "8101"})
        self.assertNotEqual(json.loads(reply)["code"], "1")

    def test_a_course_orders_lessons_follow_the_worlds_day(self):
        lessons = self.post(action="get_order_course_detail", id="8102")["data"]["classlist"]
        self.assertEqual([l["classstatus"] for l in lessons], ["已结束", "已结束", "即将开始", "未开始", "未开始"])
        schedule = self.post(action="get_course_schedule_detail", id="8102")["data"]
        self.assertEqual((len(schedule["complete"]), len(schedule["nocomplete"])), (2, 3))
        self.assertEqual(self.post(action="get_course_schedule_detail", id="9999")["code"], "0")


if __name__ == "__main__":
    unittest.main()
