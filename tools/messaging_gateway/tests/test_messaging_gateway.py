#!/usr/bin/python3
"""Tests of the stand-in gateway on its own: it frames what it answers, refuses
a sign-in it cannot decipher, signs each user in as that user, answers a
scripted handshake answer without signing the connection in, resets to as
started, pages a folder's records in order with
nextKey/hasNext, files SIP text for a user who is away in that user's folder
(which no other user sees), and answers the token and host-list requests."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import messaging_gateway as gw  # noqa: E402  (generates the message modules)


class GatewayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kw-gw-test-")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "k.pem",
                        "-out", "c.pem", "-days", "1", "-subj", "/CN=gw"], cwd=cls.dir, check=True,
                       stderr=subprocess.DEVNULL)
        cls.proc = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(HERE), "messaging_gateway.py"),
                                     "--key", os.path.join(cls.dir, "k.pem"), "--user", "u:p", "--user", "b:q:20002",
                                     "--device-uid", "phone-b:20002",
                                     "--host-list", '["a.example", "b.example"]', "--lifetime", "60"],
                                    stdout=subprocess.PIPE, text=True)
        cls.primary, cls.wifi, cls.fallback, cls.http = map(int, cls.proc.stdout.readline().split())

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        shutil.rmtree(cls.dir, True)

    def control(self, **command):
        req = urllib.request.Request("http://127.0.0.1:%d/__control" % self.http, json.dumps(command).encode(),
                                     method="POST")
        return json.loads(urllib.request.urlopen(req, timeout=10).read())

    def exchange(self, sock, packet):
        sock.sendall(gw.Gateway.frame(packet))
        header = self.read(sock, 6)
        self.assertEqual(header[0], 2)
        reply = gw.OUTER.KWDormaPacket()
        reply.ParseFromString(self.read(sock, int.from_bytes(header[2:], "big")))
        return reply

    @staticmethod
    def read(sock, n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        return data

    def handshake(self, authorization):
        p = gw.OUTER.KWDormaPacket()
        p.sort = 273
        p.callbackId = "01"
        for name, value in (("Authorization", authorization), ("Refresh-Token", ""), ("Accept-Language", "CN"),
                            ("X-KVersion", ""), ("X-Client-ID", ""), ("X-Provider", "dorma")):
            h = p.httpReq.headers.add()
            h.name, h.value = name.encode(), value.encode()
        return p

    def oauth(self, udid):
        """KOAuth of an access token the gateway issued for the device (and so for its user)."""
        body = ("client_id=c&client_secret=secret&udid=%s&grant_type=udid" % udid).encode()
        reply = json.loads(urllib.request.urlopen(urllib.request.Request(
            "http://127.0.0.1:%d/app/token" % self.http, body, method="POST"), timeout=10).read())
        return "KOAuth " + self.basic(reply["result"]["access_token"]).split(" ", 1)[1]

    def sync_request(self, folder, key="0"):
        req = gw.INNER.SyncReq()
        req.key, req.folderId = key, folder
        p = gw.OUTER.KWDormaPacket()
        p.sort, p.callbackId, p.uri, p.content = 257, "07", b"\x00", req.SerializeToString()
        return p

    def unread_folders(self, s, *folders):
        """The folders a signed-in user's unread query names (all of the user's when none is asked)."""
        req = gw.INNER.GetItemUnreadReq()
        req.folderId.extend(folders)
        p = gw.OUTER.KWDormaPacket()
        p.sort, p.callbackId, p.uri, p.content = 257, "13", b"\x05", req.SerializeToString()
        resp = gw.INNER.GetItemUnreadResp()
        resp.ParseFromString(self.exchange(s, p).content)
        return {u.folderId: u.num for u in resp.unread}

    def basic(self, text):
        """KBasic of the text under the test certificate's key, in B - 12 byte chunks."""
        from cryptography import x509
        from cryptography.hazmat.primitives.asymmetric import padding
        with open(os.path.join(self.dir, "c.pem"), "rb") as f:
            key = x509.load_pem_x509_certificate(f.read()).public_key()
        data, chunk = text.encode(), key.key_size // 8 - 12
        cipher = b"".join(key.encrypt(data[i:i + chunk], padding.PKCS1v15()) for i in range(0, len(data), chunk))
        return "KBasic " + cipher.hex()

    def test_sign_in_it_cannot_decipher_is_refused_with_the_code(self):
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            reply = self.exchange(s, self.handshake("KBasic 00"))
        self.assertEqual(reply.callbackId, "01")
        self.assertEqual(json.loads(reply.content)["handshakeCode"], 600)

    def test_each_user_signs_in_as_itself_and_a_scripted_answer_signs_nobody_in(self):
        self.control(command="reset")
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            self.assertEqual(self.exchange(s, self.handshake(self.basic("b:q:" + "ab" * 16))).uid, "20002")
            self.assertEqual(self.control(command="state")["uids"], ["20002"])
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            reply = self.exchange(s, self.handshake(self.basic("b:p:" + "ab" * 16)))
            self.assertEqual(json.loads(reply.content)["handshakeCode"], 600, "another user's password")
        for code in (401, 902, 903, 901):
            self.control(command="handshake_answer", code=code)
            with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
                reply = self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16)))
                self.assertEqual((reply.code, reply.uid), (code, ""))
                self.assertEqual(self.control(command="state")["signed_in"], 0, code)
                # Asked again (901), the same connection signs in with the same handshake.
                self.assertEqual(self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16))).uid, "10086")
        self.control(command="handshake_answer", handshakeCode=601)
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            reply = self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16)))
            self.assertEqual(json.loads(reply.content)["handshakeCode"], 601)
            self.assertEqual(reply.uid, "")

    def test_reset_closes_every_connection_and_serves_again(self):
        self.control(command="stall")
        self.control(command="refuse", roles=["fallback"])
        self.control(command="handshake_answer", code=401)
        s = socket.create_connection(("127.0.0.1", self.primary), timeout=10)
        self.control(command="reset")
        self.assertEqual(s.recv(1), b"", "closed by the reset")
        s.close()
        with socket.create_connection(("127.0.0.1", self.fallback), timeout=10) as s:
            self.assertEqual(self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16))).uid, "10086")

    def test_signed_in_sync_pages_a_folder_in_order(self):
        self.control(command="add_records", folder="f1", count=120)
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            reply = self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16)))
            self.assertEqual(reply.uid, "10086")
            key, keys, indexes = "0", [], []
            for _ in range(5):
                req = gw.INNER.SyncReq()
                req.key, req.folderId = key, "f1"
                p = gw.OUTER.KWDormaPacket()
                p.sort, p.callbackId, p.uri, p.content = 257, "07", b"\x00", req.SerializeToString()
                resp = gw.INNER.SyncResp()
                resp.ParseFromString(self.exchange(s, p).content)
                indexes += [int(m.index.rsplit("-", 1)[1]) for m in resp.serverChanges]
                key = resp.nextKey
                keys.append((key, resp.hasNext))
                if not resp.hasNext:
                    break
        self.assertEqual(indexes, list(range(1, 121)))
        self.assertEqual(keys, [("p50", True), ("p100", True), ("p120.", False)])

    def test_the_read_mark_follows_the_keys_the_client_sends(self):
        # A key names how far the client has read; "0" (a client that has not
        # read the folder yet, a new session) reads on from there, and the
        # unread query counts past it. Records handed out never count as read.
        self.control(command="add_records", folder="marks", count=5)
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            self.exchange(s, self.handshake(self.basic("u:p:" + "ab" * 16)))

            def sync(key):
                resp = gw.INNER.SyncResp()
                resp.ParseFromString(self.exchange(s, self.sync_request("marks", key)).content)
                return [int(m.index.rsplit("-", 1)[1]) for m in resp.serverChanges], resp.nextKey

            self.assertEqual(sync("0"), ([1, 2, 3, 4, 5], "p5."))
            self.assertEqual(self.unread_folders(s, "marks"), {"marks": 5}, "handed out, not yet read")
            self.assertEqual(sync("0"), ([1, 2, 3, 4, 5], "p5."))
            self.assertEqual(sync("p2"), ([3, 4, 5], "p5."))
            self.assertEqual(self.unread_folders(s, "marks"), {"marks": 3})
            self.assertEqual(sync("0"), ([3, 4, 5], "p5."))
            self.assertEqual(sync("p5."), ([], "p5."))
            self.assertEqual(self.unread_folders(s, "marks"), {"marks": 0})
            self.assertEqual(sync("0"), ([], "p5."))

    def test_sip_text_for_a_user_away_waits_in_the_users_folder_stamped_by_the_gateway(self):
        packet = {"from": "99999", "to": "20002", "isInvite": "1", "isconference": 0, "content": "SU5WSVRF"}
        self.control(command="add_records", folder="10086-conv-sip-caller", count=1)
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            start = json.loads(self.exchange(s, self.handshake(self.basic("u:p:" + "cd" * 16))).content)["systemTime"]
            p = gw.OUTER.KWDormaPacket()
            p.sort, p.callbackId, p.content = 769, "0b", json.dumps(packet).encode()
            self.assertEqual(self.exchange(s, p).sort, 769)
            # The caller's own unread query and sync see nothing of the text it filed for the
            # user away: a client that synced it would hand its own text back to its engine.
            named = self.unread_folders(s)
            self.assertEqual(named.get("10086-conv-sip-caller"), 1, "the caller's own folders are named")
            self.assertNotIn("20002-sip-stack", named)
            self.assertEqual(self.unread_folders(s, "20002-sip-stack"), {})
            resp = gw.INNER.SyncResp()
            resp.ParseFromString(self.exchange(s, self.sync_request("20002-sip-stack")).content)
            self.assertEqual((len(resp.serverChanges), resp.hasNext), (0, False))
            self.control(command="advance_clock", seconds=60)
        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            reply = self.exchange(s, self.handshake(self.oauth("phone-b")))
            self.assertEqual(reply.uid, "20002")
            self.assertEqual(json.loads(reply.content)["systemTime"], start + 60)
            self.assertEqual(self.unread_folders(s).get("20002-sip-stack"), 1)
            self.assertNotIn("10086-conv-sip-caller", self.unread_folders(s), "nor the caller's to the addressee")
            resp = gw.INNER.SyncResp()
            resp.ParseFromString(self.exchange(s, self.sync_request("20002-sip-stack")).content)
        self.assertEqual(len(resp.serverChanges), 1)
        record = resp.serverChanges[0]
        self.assertEqual((record.type, getattr(record, "from"), record.time), (b"\x13", "10086", start))
        self.assertEqual(json.loads(record.content)["from"], "10086", "the sender the gateway knows")
        self.assertEqual(json.loads(record.content)["content"], packet["content"])

    def test_manage_group_decodes_the_operations_and_refuses_unknown_groups_and_codes(self):
        self.control(command="add_group", group="70", members=["bob"])

        def manage(index, group, code, members, kind=7):
            request = gw.INNER.MetaSet()
            for member in members:
                op = gw.INNER.GroupOperation()
                op.groupId, op.type, op.username = group, bytes([code]), member
                meta = request.meta.add()
                meta.index, meta.type, meta.content = index, bytes([kind]), op.SerializeToString()
            p = gw.OUTER.KWDormaPacket()
            p.sort, p.callbackId, p.uri, p.content = 257, "GM-" + index, b"\x06", request.SerializeToString()
            return p

        def members(s, group):
            req = gw.INNER.SyncReq()
            req.key, req.folderId = "0", group + "-prop-GMembers"
            p = gw.OUTER.KWDormaPacket()
            p.sort, p.callbackId, p.uri, p.content = 257, "07", b"\x00", req.SerializeToString()
            resp = gw.INNER.SyncResp()
            resp.ParseFromString(self.exchange(s, p).content)
            return [(m.index, m.type) for m in resp.serverChanges]

        with socket.create_connection(("127.0.0.1", self.primary), timeout=10) as s:
            self.exchange(s, self.handshake(self.basic("u:p:" + "12" * 16)))
            reply = self.exchange(s, manage("1", "G$70$1", 1, ["carol", "dave"]))
            self.assertEqual((reply.callbackId, reply.code), ("GM-1", 0))
            done = gw.INNER.MetaSet()
            done.ParseFromString(reply.content)
            applied = []
            for meta in done.meta:
                op = gw.INNER.GroupOperation()
                op.ParseFromString(meta.content)
                applied.append((meta.index, op.groupId, op.type, op.username))
            self.assertEqual(applied, [("1", "G$70$1", b"\x01", "carol"), ("1", "G$70$1", b"\x01", "dave")])
            for request, code in ((manage("2", "G$71$1", 1, ["erin"]), 404), (manage("3", "G$70$1", 9, ["erin"]), 400),
                                  (manage("4", "G$70$1", 1, ["erin"], kind=1), 404)):
                reply = self.exchange(s, request)
                self.assertEqual((reply.callbackId, reply.code, reply.content), (request.callbackId, code, b""))
            self.assertEqual(members(s, "G$70$1"), [("bob", b"\x09"), ("carol", b"\x09"), ("dave", b"\x09")])

    def test_token_and_host_list(self):
        body = "client_id=c&client_secret=secret&udid=d&grant_type=udid".encode()
        reply = json.loads(urllib.request.urlopen(urllib.request.Request(
            "http://127.0.0.1:%d/app/token" % self.http, body, method="POST"), timeout=10).read())
        self.assertIn("access_token", reply["result"])
        self.assertEqual(reply["result"]["uid"], 10086)
        hosts = json.loads(urllib.request.urlopen("http://127.0.0.1:%d/gwIpList" % self.http, timeout=10).read())
        self.assertEqual(hosts, ["a.example", "b.example"])

    def test_echo_decodes_once_and_held_or_shaped_replies_behave_as_asked(self):
        base = "http://127.0.0.1:%d" % self.http
        echo = json.loads(urllib.request.urlopen(urllib.request.Request(
            base + "/echo?q=%2541", b"a=50%2525+off&b=x%3Dy", method="POST"), timeout=10).read())
        self.assertEqual((echo["query"]["q"], echo["form"]["a"], echo["form"]["b"]), ("%41", "50%25 off", "x=y"))
        self.control(command="hold", path="/held")
        with socket.create_connection(("127.0.0.1", self.http), timeout=10) as s:
            s.sendall(b"GET /held HTTP/1.1\r\nHost: x\r\n\r\n")
            for _ in range(200):
                if self.control(command="held")["held"] == 1:
                    break
                __import__("time").sleep(0.01)
            self.assertEqual(self.control(command="held")["held"], 1)
            self.control(command="release", path="/held", stop_holding=True)
            self.assertIn(b"200 OK", s.recv(4096))
        # A counted hold keeps only that many requests: the next is answered at once.
        self.control(command="hold", path="/echo", count=1)
        with socket.create_connection(("127.0.0.1", self.http), timeout=10) as first:
            first.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
            for _ in range(200):
                if self.control(command="held")["held"] == 1:
                    break
                __import__("time").sleep(0.01)
            self.assertEqual(self.control(command="held")["held"], 1)
            with socket.create_connection(("127.0.0.1", self.http), timeout=10) as second:
                second.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertIn(b"200 OK", second.recv(4096))
            self.assertEqual(self.control(command="held")["held"], 1)
            self.control(command="release", path="/echo")
            self.assertIn(b"200 OK", first.recv(4096))
        self.control(command="http_shape", path="/echo", cut=5)
        with socket.create_connection(("127.0.0.1", self.http), timeout=10) as s:
            s.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
            reply = b""
            while chunk := s.recv(4096):
                reply += chunk
        head, _, body = reply.partition(b"\r\n\r\n")
        self.assertEqual(len(body), 5)
        self.assertNotIn(b"Content-Length: 5\r\n", head, "the full length is announced")

    def test_accept_answers_once_the_refused_port_serves_again(self):
        # The wifi role only: the other tests connect to the primary port.
        self.control(command="refuse", roles=["wifi"])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.wifi), timeout=10).close()
        # However late the listener comes back, a connect made as soon as the
        # answer is read is taken.
        for late in (0, 0.3):
            self.control(command="refuse", roles=["wifi"])
            answer = self.control(command="accept", roles=["wifi"], late=late)
            with socket.create_connection(("127.0.0.1", self.wifi), timeout=10) as s:
                reply = self.exchange(s, self.handshake("KBasic 00"))
                self.assertEqual(reply.callbackId, "01")
            self.assertEqual(answer.get("serving"), {"wifi": True}, answer)


if __name__ == "__main__":
    unittest.main()
