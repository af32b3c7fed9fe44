"""Tests of the wallet gateway stand-in: signatures, field cipher, every
service, the control endpoint (behind its token) and its misbehaviour, a
journal and a control page without keys, secrets or codes, and the strictness
of a real gateway (orders paid once and not after their host closed them,
settlements repeated until the host answers and reversed when it refuses, SMS
codes that expire and run out of tries, money-moving requests applied once per
request id, outside channels paid only when they report it, members registered
by their host)."""

import hashlib
import http.client
import http.server
import json
import os
import re
import secrets
import selectors
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import wallet_gateway  # noqa: E402  (the stand-in's cipher, for the test's own requests)

SERVER = os.path.join(HERE, "..", "wallet_gateway.py")
DATA = os.path.join(HERE, "..", "demo", "gateway.json")
PATH = "/gateway-outrpc/acquirer/interact"
LINE_LIMIT_S = 10
REQUEST_LIMIT_S = 10
MEMBER, SIGN_KEY, DES_KEY = "880001", "demo-sign-key-not-a-secret", "demo-des-key-not-a-secret"
PARTNER = "VT-PARTNER-DEMO"
# The partner's host key is no part of the data: this test program makes its
# own and hands it to the stand-ins in a file only its user may read, as the
# demo's start-up does.
HOST_KEY = secrets.token_hex(16)
_KEY_DIR = tempfile.TemporaryDirectory()
KEY_FILE = os.path.join(_KEY_DIR.name, "partner_key")
with open(os.open(KEY_FILE, os.O_WRONLY | os.O_CREAT, 0o600), "w") as _f:
    _f.write(HOST_KEY + "\n")


class Gateway:
    """The stand-in with a control token of its own. SMS codes go to a phone
    (a Receiver here, unless --sms-url is given), where sms_code() reads them."""

    def __init__(self, *extra):
        self.dir = tempfile.TemporaryDirectory()
        self.journal = os.path.join(self.dir.name, "journal.jsonl")
        self.token = secrets.token_hex(16)
        self.phone = None
        if "--sms-url" not in extra:
            self.phone = Receiver()
            extra = extra + ("--sms-url", self.phone.url + "sms")
        if "--partner-key-file" not in extra:
            extra = extra + ("--partner-key-file", KEY_FILE)
        env = dict(os.environ, WALLET_GATEWAY_CONTROL_TOKEN=self.token)
        self.proc = subprocess.Popen([sys.executable, SERVER, "--data", DATA, "--journal", self.journal, *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if not sel.select(LINE_LIMIT_S):
            raise AssertionError("the stand-in printed no port in time")
        self.port = int(self.proc.stdout.readline())

    def close(self):
        self.proc.terminate()
        self.proc.wait(REQUEST_LIMIT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()
        if self.phone:
            self.phone.close()

    def sms_code(self):
        """The code of the last SMS the phone got."""
        texts = [json.loads(b)["text"] for p, _, b in self.phone.received if p == "/sms"]
        return re.search(r"(?<!\d)\d{6}(?!\d)", texts[-1]).group(0) if texts else None

    def raw(self, method, path, body=b"", headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_LIMIT_S)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def post(self, body_bytes, partner=MEMBER, key=SIGN_KEY, version="v1.1", sign=None):
        sign = sign or hashlib.md5(body_bytes + key.encode()).hexdigest()
        status, data = self.raw("POST", PATH, body_bytes,
                                {"partner": partner, "sign": sign, "version": version,
                                 "Content-Type": "application/json"})
        return json.loads(data) if data.strip().startswith(b"{") else data

    def call(self, service, **fields):
        body = {"service": service, "requestTime": str(int(time.time() * 1000)), **fields}
        return self.post(json.dumps(body, ensure_ascii=False, indent=2).encode())

    def control(self, doc=None):
        token = {"X-Control-Token": self.token}
        if doc is None:
            return json.loads(self.raw("GET", "/__control", headers=token)[1])
        return json.loads(self.raw("POST", "/__control", json.dumps(doc).encode(), headers=token)[1])

    def journal_lines(self):
        with open(self.journal, encoding="utf-8") as f:
            return [json.loads(l) for l in f if l.strip()]


def E(text, key=DES_KEY):
    return wallet_gateway.des_encipher(text, key)


class Receiver:
    """A loopback HTTP peer that keeps every POST it gets (the host's notify
    address, the SMS stand-in's place) and answers as a host that took a
    settlement; `answer` changes that (a refusal, or None: no reply at all)."""

    ACK = b'{"code":"1","msg":"\xe6\x88\x90\xe5\x8a\x9f"}'
    REFUSAL = json.dumps({"code": "0", "msg": "订单已关闭"}).encode()

    def __init__(self):
        received = self.received = []
        self.answer = self.ACK
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                received.append((self.path, {k.lower(): v for k, v in self.headers.items()}, body))
                answer = receiver.answer
                if answer is None:  # a host that is down: the connection closes unanswered
                    self.close_connection = True
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class GatewayTest(unittest.TestCase):
    def setUp(self):
        self.gw = Gateway()

    def tearDown(self):
        self.gw.close()

    def test_signature_is_checked_over_the_raw_bytes(self):
        body = json.dumps({"service": "queryAccount", "requestTime": "1", "memberId": MEMBER}, indent=2).encode()
        self.assertEqual(self.gw.post(body)["responseCode"], "000")
        changed = body.replace(b"queryAccount", b"queryAccounT")
        sign = hashlib.md5(body + SIGN_KEY.encode()).hexdigest()
        self.assertEqual(self.gw.post(changed, sign=sign)["responseCode"], "gateway00")
        self.assertEqual(self.gw.post(body, key=SIGN_KEY + "x")["responseCode"], "gateway00")
        self.assertEqual(self.gw.post(body, partner="nobody")["responseCode"], "gateway00")
        self.assertEqual(self.gw.post(body, version="v1.0")["responseCode"], "gateway01")
        # Reordered members are other bytes: the signature must cover what is sent.
        reordered = json.dumps({"memberId": MEMBER, "requestTime": "1", "service": "queryAccount"}).encode()
        self.assertEqual(self.gw.post(reordered, sign=sign)["responseCode"], "gateway00")

    def test_every_service_is_accepted(self):
        gw = self.gw
        gw.control({"members": {"990001": {"signatureKey": "k-990001", "cipherKey": "c-990001-x",
                                           "accounts": [{"id": 601, "type": 1, "cents": 0},
                                                        {"id": 602, "type": 2, "cents": 0}]}}})
        self.assertEqual(gw.call("idCertification", memberId=MEMBER)["idCertification"], 1)
        self.assertEqual(gw.call("isSetPayPassword", memberId=MEMBER)["setPayPassword"], 1)
        accounts = gw.call("queryAccount", memberId=MEMBER)["accounts"]
        self.assertEqual([a["balance"] for a in accounts], [1234567.89, 500.0])
        self.assertEqual(gw.call("checkPayPassword", memberId=MEMBER, payPassword=E("147258"))["responseCode"], "000")
        self.assertEqual(gw.call("checkPayPassword", memberId=MEMBER, payPassword=E("111111"))["responseCode"], "pwd02")
        self.assertEqual(gw.call("changePayPassword", memberId=MEMBER, oldPayPassword=E("147258"),
                                 newPayPassword=E("258369"))["responseCode"], "000")
        self.assertEqual(gw.call("queryIdCertification", memberId=MEMBER)["certName"], "王小明")
        self.assertEqual(gw.call("searchKabin", cardNum=E("6217001234567890123"))["bankCode"], "CCB")
        self.assertEqual(len(gw.call("queryBrands", toolCode="quickPay")["brands"]), 6)
        sent = gw.call("sendBindCode", memberId=MEMBER, brandId=2, cardNum=E("6217001234567890123"),
                       certName="王小明", certNumber=E("11010519900307451X"), mobile="13800138000",
                       bankCode="CCB", categoryCode="debit", toolCode="quickPay")
        self.assertEqual(sent["responseCode"], "000")
        wrong = gw.call("checkBindCode", cardId=sent["cardId"], verifyCode="x")
        self.assertEqual(wrong["responseMsg"], wallet_gateway.SMS_MSG_WRONG)
        code = gw.sms_code()
        self.assertEqual(gw.call("checkBindCode", cardId=sent["cardId"], verifyCode=code)["responseCode"], "000")
        self.assertEqual(len(gw.call("queryCards", memberId=MEMBER)["cards"]), 3)
        self.assertEqual(len(gw.call("queryCards", memberId=MEMBER, toolCode="withdraw2card")["cards"]), 3)
        credit = gw.call("sendBindCode", memberId=MEMBER, brandId=6, cardNum=E("6225751234567890"),
                         mobile="13800138000")
        self.assertEqual(credit["responseCode"], "channel187")
        order = gw.post(json.dumps({"memberId": MEMBER, "orderAmount": "12.50"}).encode(),
                        partner=PARTNER, key=HOST_KEY)
        self.assertEqual((order["responseCode"], order["orderAmount"]), ("000", 12.5))
        self.assertEqual(gw.call("queryMerge", mergeId=str(order["mergeId"]))["responseCode"], "merge01")
        self.assertEqual(gw.call("balancePay", orderId=str(order["mergeId"]), payerId=MEMBER,
                                 payPassword=E("258369"), payAmount="12.50")["responseCode"], "000")
        self.assertEqual(gw.call("queryMerge", mergeId=str(order["mergeId"]))["responseCode"], "000")
        recharge = gw.call("recharge", memberId=MEMBER, amount="100", terminalType="SDK", requestId="r1")
        self.assertEqual(gw.call("alipaySDKPay", orderId=str(recharge["mergeId"]),
                                 payAmount="100")["responseCode"], "111")
        recharge = gw.call("recharge", memberId=MEMBER, amount="1", terminalType="SDK", requestId="r2")
        self.assertEqual(gw.call("weixinSDKPay", orderId=str(recharge["mergeId"]),
                                 payAmount="1.00")["responseCode"], "111")
        order = gw.post(json.dumps({"memberId": MEMBER, "orderAmount": 3}).encode(), partner=PARTNER, key=HOST_KEY)
        quick = gw.call("quickPay", orderId=str(order["mergeId"]), cardId=9001, payPassword=E("258369"),
                        payAmount="3.00")
        self.assertEqual(quick["responseCode"], "111")
        self.assertEqual(gw.call("checkQuicklyCode", paymentId=str(quick["paymentId"]),
                                 verifyCode=gw.sms_code())["responseCode"], "000")
        self.assertEqual(gw.call("withdraw", cardId=9001, amount="10.00",
                                 payPassword=E("258369"), requestId="w1")["responseCode"], "111")
        page = gw.call("queryFlow", accountId=501, type=0, beginTime=0, endTime=int(time.time() * 1000) + 1,
                       pageSize=10, pageNum=1)
        self.assertEqual(len(page["flows"]), 10)
        # A member without certification answers with its own code, not "000".
        body = json.dumps({"service": "idCertification", "requestTime": "1", "memberId": "990001"}).encode()
        self.assertEqual(gw.post(body, partner="990001", key="k-990001")["responseCode"], "cert01")
        body = json.dumps({"service": "openAccount", "requestTime": "1", "memberId": "990001", "certType": "1",
                           "certName": "李四", "certNumber": E("440301198511202335", "c-990001-x"),
                           "payPassword": E("123123", "c-990001-x")}).encode()
        self.assertEqual(gw.post(body, partner="990001", key="k-990001")["responseCode"], "000")
        state = gw.control()["members"]["990001"]
        self.assertTrue(state["certified"] and state["payPasswordSet"])
        self.assertTrue(gw.control({"payPasswordIs": {"member": "990001", "value": "123123"}})["payPasswordIs"])

    def test_state_follows_account_opening_and_pay_password(self):
        gw = self.gw
        gw.control({"members": {"990002": {"signatureKey": "key-2", "cipherKey": "cipher-2",
                                           "accounts": [{"id": 1, "type": 1, "cents": 0}]}}})
        def call(service, **fields):
            body = json.dumps({"service": service, "requestTime": "1", "memberId": "990002", **fields}).encode()
            return gw.post(body, partner="990002", key="key-2")
        self.assertEqual(call("isSetPayPassword")["setPayPassword"], 0)
        self.assertEqual(call("idCertification", certType="1", certName="赵六",
                              certNumber=E("440301198511202335", "cipher-2"))["idCertification"], 1)
        self.assertEqual(call("createPayPassword", payPassword=E("000000", "cipher-2"))["responseCode"], "000")
        self.assertEqual(call("createPayPassword", payPassword=E("000000", "cipher-2"))["responseCode"], "pwd01")
        state = gw.control()["members"]["990002"]
        self.assertEqual((state["certified"], state["certName"], state["payPasswordSet"]), (True, "赵六", True))
        self.assertEqual(call("checkPayPassword", payPassword="00")["responseCode"], "gateway03")

    def test_statement_pages_filter_and_time(self):
        gw = self.gw
        now = int(time.time() * 1000)
        lines = gw.control({"members": {"990003": {
            "signatureKey": "key-3", "cipherKey": "cipher-3",
            "accounts": [{"id": 7, "type": 1, "cents": 100}],
            "flows": {"generate": [{"account": 7, "count": 13, "days": 30}]}}}})["members"]["990003"]["flows"]
        self.assertEqual(lines, {"7": 13})

        def page(n, kind=0):
            body = json.dumps({"service": "queryFlow", "requestTime": "1", "accountId": 7, "type": kind,
                               "beginTime": now - 30 * 86_400_000, "endTime": now + 60_000,
                               "pageSize": 10, "pageNum": n}).encode()
            return gw.post(body, partner="990003", key="key-3")
        self.assertEqual([len(page(n)["flows"]) for n in (1, 2, 3)], [10, 3, 0])
        self.assertTrue(all(f["type"] == 1 for f in page(1, 1)["flows"]))
        self.assertEqual(len(page(1, 1)["flows"]) + len(page(1, 2)["flows"]), 13)
        body = json.dumps({"service": "queryFlow", "requestTime": "1", "accountId": 7, "type": "0",
                           "beginTime": 0, "endTime": now, "pageSize": 10, "pageNum": 1}).encode()
        self.assertEqual(gw.post(body, partner="990003", key="key-3")["responseCode"], "param02")

    def test_rules_misbehave_per_service(self):
        gw = self.gw
        gw.control({"rules": [{"service": "queryAccount", "mode": "empty", "times": 1},
                              {"service": "queryAccount", "mode": "nonjson", "times": 1},
                              {"service": "queryAccount", "mode": "code", "responseCode": "sys09",
                               "responseMsg": "维护中", "times": 1},
                              {"service": "queryAccount", "mode": "code", "responseCode": "sys01",
                               "fields": {"mergeId": 0, "responseCode": "000"}, "times": 1},
                              {"service": "queryAccount", "mode": "delay", "delay_ms": 300, "times": 1}]})
        self.assertEqual(gw.call("queryAccount", memberId=MEMBER), b"")
        self.assertTrue(gw.call("queryAccount", memberId=MEMBER).startswith(b"<html>"))
        self.assertEqual(gw.call("queryAccount", memberId=MEMBER)["responseMsg"], "维护中")
        # Fields besides the code come too; the code is the rule's own.
        self.assertEqual(gw.call("queryAccount", memberId=MEMBER),
                         {"mergeId": 0, "responseCode": "sys01", "responseMsg": "系统繁忙"})
        started = time.monotonic()
        self.assertEqual(gw.call("queryAccount", memberId=MEMBER)["responseCode"], "000")
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        # Rules of one service leave the others alone.
        self.assertEqual(gw.call("isSetPayPassword", memberId=MEMBER)["responseCode"], "000")
        gw.control({"rules": [{"service": "queryAccount", "mode": "drop"}]})
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            gw.call("queryAccount", memberId=MEMBER)
        gw.raw("DELETE", "/__control", headers={"X-Control-Token": gw.token})
        self.assertEqual(gw.call("queryAccount", memberId=MEMBER)["responseCode"], "000")

    def test_journal_and_state_hold_no_key(self):
        gw = self.gw
        gw.call("checkPayPassword", memberId=MEMBER, payPassword=E("147258"))
        gw.post(json.dumps({"memberId": MEMBER, "orderAmount": "1"}).encode(), partner=PARTNER, key=HOST_KEY)
        with open(gw.journal, encoding="utf-8") as f:
            text = f.read() + json.dumps(gw.control(), ensure_ascii=False)
        for secret in (SIGN_KEY, DES_KEY, HOST_KEY, "147258"):
            self.assertNotIn(secret, text)
        services = [l["service"] for l in gw.journal_lines()]
        self.assertEqual(services, ["checkPayPassword", "createOrder"])

    def test_reset_goes_back_to_the_data(self):
        gw = self.gw
        gw.call("createPayPassword", memberId=MEMBER, payPassword=E("1"))
        gw.call("changePayPassword", memberId=MEMBER, oldPayPassword=E("147258"), newPayPassword=E("999999"))
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "999999"}})["payPasswordIs"])
        gw.control({"reset": True})
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "147258"}})["payPasswordIs"])


class StrictGatewayTest(unittest.TestCase):
    def setUp(self):
        self.peer = Receiver()
        self.addCleanup(self.peer.close)
        self.gw = Gateway()
        self.addCleanup(self.gw.close)

    def host_order(self, number, amount="280.00", notify=True):
        body = {"merchantOrderNo": number, "memberId": MEMBER, "orderAmount": amount, "orderDescribe": "课室预订"}
        if notify:
            body["notifyUrl"] = self.peer.url + "notify?action=pay_notify"
        return self.gw.post(json.dumps(body, ensure_ascii=False).encode(), partner=PARTNER, key=HOST_KEY)

    def balance(self):
        return self.gw.call("queryAccount", memberId=MEMBER)["accounts"][0]["balance"]

    def test_a_merchant_order_is_paid_once_and_its_host_is_told_once(self):
        gw = self.gw
        first = self.host_order("T1")
        again = self.host_order("T1")
        self.assertEqual(again["mergeId"], first["mergeId"])
        self.assertEqual(self.host_order("T1", amount="1.00")["responseCode"], "order04")
        before = self.balance()
        order = str(first["mergeId"])
        pay = dict(orderId=order, payerId=MEMBER, payPassword=E("147258"), payAmount="280.00")
        self.assertEqual(gw.call("balancePay", **pay)["responseCode"], "000")
        self.assertEqual(gw.call("balancePay", **pay)["responseCode"], "pay03")
        self.assertAlmostEqual(before - self.balance(), 280.0)
        # Paid: a new cashier, a card or an outside app are all refused.
        self.assertEqual(self.host_order("T1")["responseCode"], "pay03")
        self.assertEqual(gw.call("quickPay", orderId=order, cardId=9001, payPassword=E("147258"),
                                 payAmount="280.00")["responseCode"], "pay03")
        self.assertEqual(gw.call("alipaySDKPay", orderId=order, payAmount="280.00")["responseCode"], "pay03")
        notices = [r for r in self.peer.received if r[0].startswith("/notify")]
        self.assertEqual(len(notices), 1)
        _, headers, body = notices[0]
        self.assertEqual(headers["sign"], hashlib.md5(body + HOST_KEY.encode()).hexdigest())
        self.assertEqual(json.loads(body)["merchantOrderNo"], "T1")
        self.assertEqual(json.loads(body)["orderAmount"], "280.00")
        # Only loopback hosts are told.
        far = {"merchantOrderNo": "T2", "memberId": MEMBER, "orderAmount": "1.00",
               "notifyUrl": "http://example.com/notify"}
        self.assertEqual(gw.post(json.dumps(far).encode(), partner=PARTNER, key=HOST_KEY)["responseCode"], "param06")

    def test_a_recharge_is_not_paid_from_the_balance_it_tops_up(self):
        gw = self.gw
        recharge = gw.call("recharge", memberId=MEMBER, amount="100", terminalType="SDK", requestId="r1")
        self.assertNotIn("balancePay", [t["code"] for t in recharge["tools"]])
        self.assertIn("balancePay", [t["code"] for t in self.host_order("T9")["tools"]])
        before = self.balance()
        refused = gw.call("balancePay", orderId=str(recharge["mergeId"]), payerId=MEMBER,
                          payPassword=E("147258"), payAmount="100.00")
        self.assertEqual(refused["responseCode"], "pay08")
        self.assertEqual(self.balance(), before)

    def test_an_sms_code_confirms_one_payment_once(self):
        gw = self.gw
        before = self.balance()
        recharge = gw.call("recharge", memberId=MEMBER, amount="100", terminalType="SDK", requestId="r1")
        quick = gw.call("quickPay", orderId=str(recharge["mergeId"]), cardId=9001, payPassword=E("147258"),
                        payAmount="100")
        self.assertEqual(quick["responseCode"], "111")
        sms = [json.loads(b) for p, _, b in gw.phone.received if p == "/sms"]
        self.assertEqual(len(sms), 1)
        code = gw.sms_code()
        self.assertIn(code, sms[0]["text"])
        self.assertEqual(sms[0]["mobile"], "13800138000")
        confirm = dict(paymentId=str(quick["paymentId"]), verifyCode=code)
        wrong = gw.call("checkQuicklyCode", paymentId=str(quick["paymentId"]), verifyCode="000000" if code != "000000"
                        else "111111")
        self.assertEqual(wrong["responseCode"], "channel1020")
        self.assertEqual(gw.call("checkQuicklyCode", **confirm)["responseCode"], "000")
        self.assertEqual(gw.call("checkQuicklyCode", **confirm)["responseCode"], "pay07")
        self.assertEqual(gw.call("checkQuicklyCode", **confirm)["responseCode"], "pay07")
        self.assertAlmostEqual(self.balance() - before, 100.0)
        # A second payment of the paid recharge is refused before a code is sent.
        self.assertEqual(gw.call("quickPay", orderId=str(recharge["mergeId"]), cardId=9001,
                                 payPassword=E("147258"), payAmount="100")["responseCode"], "pay03")

    def test_an_outside_app_pays_only_when_its_channel_reports_the_payment(self):
        gw = self.gw
        order = str(self.host_order("T3", amount="12.50")["mergeId"])
        # Asking is no paying: the order stays open until the channel reports.
        self.assertEqual(gw.call("queryMerge", mergeId=order)["responseCode"], "merge01")
        # Not prepared for a channel: there is nothing a channel could report.
        self.assertIn("error", gw.control({"channelPaid": order}))
        self.assertEqual(gw.call("weixinSDKPay", orderId=order, payAmount="12.50")["responseCode"], "111")
        for _ in range(3):
            self.assertEqual(gw.call("queryMerge", mergeId=order)["responseCode"], "merge01")
        self.assertEqual(gw.control()["orders"][order]["state"], "open")
        self.assertEqual(self.notices(), [])
        gw.control({"channelPaid": order})
        self.assertEqual(gw.call("queryMerge", mergeId=order)["responseCode"], "000")
        self.assertEqual(len(self.notices()), 1)
        # A recharge through Alipay credits nothing until Alipay reports it.
        before = self.balance()
        recharge = str(gw.call("recharge", memberId=MEMBER, amount="500", terminalType="SDK",
                               requestId="r1")["mergeId"])
        self.assertEqual(gw.call("alipaySDKPay", orderId=recharge, payAmount="500.00")["responseCode"], "111")
        self.assertEqual(gw.call("queryMerge", mergeId=recharge)["responseCode"], "merge01")
        self.assertEqual(self.balance(), before)
        gw.control({"channelPaid": recharge})
        self.assertAlmostEqual(self.balance() - before, 500.0)

    def notices(self):
        return [r for r in self.peer.received if r[0].startswith("/notify")]

    def pay(self, order, amount="280.00"):
        return self.gw.call("balancePay", orderId=str(order), payerId=MEMBER, payPassword=E("147258"),
                            payAmount=amount)

    def test_an_order_its_host_closed_is_refused_and_charges_nothing(self):
        gw = self.gw
        start = 1_800_000_000
        gw.control({"now": start})
        body = {"merchantOrderNo": "T5", "memberId": MEMBER, "orderAmount": "420.00", "expireTime": start + 900,
                "notifyUrl": self.peer.url + "notify"}
        order = gw.post(json.dumps(body).encode(), partner=PARTNER, key=HOST_KEY)
        self.assertEqual(gw.control()["orders"][str(order["mergeId"])]["expires"], start + 900)
        before = self.balance()
        gw.control({"now": start + 960})
        self.assertEqual(self.pay(order["mergeId"], "420.00")["responseCode"], "pay06")
        self.assertEqual(gw.post(json.dumps(body).encode(), partner=PARTNER, key=HOST_KEY)["responseCode"], "pay06")
        self.assertEqual(gw.call("queryMerge", mergeId=str(order["mergeId"]))["responseCode"], "pay06")
        self.assertEqual(self.balance(), before)
        self.assertEqual(self.notices(), [])

    def test_a_settlement_the_host_refuses_is_reversed_and_the_payer_told(self):
        gw = self.gw
        order = self.host_order("T6")["mergeId"]
        before = self.balance()
        self.peer.answer = Receiver.REFUSAL
        refused = self.pay(order)
        self.assertEqual((refused["responseCode"], refused["responseMsg"]), ("pay06", wallet_gateway.REVERSED_MSG))
        self.assertEqual(self.balance(), before)
        self.assertEqual(gw.control()["orders"][str(order)]["state"], "closed")
        self.assertEqual(gw.control()["notices"], [])
        flows = gw.call("queryFlow", accountId=501, type=0, beginTime=0, endTime=int(time.time() * 1000) + 1,
                        pageSize=2, pageNum=1)["flows"]
        self.assertEqual([(f["describe"], f["amount"]) for f in flows], [("退款", 280.0), ("课室预订", 280.0)])
        self.assertEqual(self.pay(order)["responseCode"], "pay06")

    def test_an_unanswered_settlement_is_posted_again_until_the_host_takes_it(self):
        gw = self.gw
        start = 1_800_000_000
        gw.control({"now": start})
        order = self.host_order("T7")["mergeId"]
        self.peer.answer = None  # the host is down
        self.assertEqual(self.pay(order)["responseCode"], "000")
        rounds = []
        for offset in (0.5, 1, 2, 3, 5, 7):
            gw.control({"now": start + offset})
            rounds.append(len(self.notices()))
        # Posted at once, then 1, 2 and 4 seconds after each unanswered try.
        self.assertEqual(rounds, [1, 2, 2, 3, 3, 4])
        self.peer.answer = Receiver.ACK
        gw.control({"now": start + 15})
        self.assertEqual(len(self.notices()), 5)
        self.assertEqual(gw.control({"now": start + 500})["notices"], [])
        self.assertEqual(len(self.notices()), 5)
        # Every try carried the same settlement; the host applies it once.
        self.assertEqual(len({body for _, _, body in self.notices()}), 1)

    def test_an_sms_code_expires_and_runs_out_of_tries(self):
        gw = self.gw
        start = 1_800_000_000
        gw.control({"now": start})

        def payment():
            order = gw.call("recharge", memberId=MEMBER, amount="10", terminalType="SDK",
                            requestId=secrets.token_hex(4))["mergeId"]
            return gw.call("quickPay", orderId=str(order), cardId=9001, payPassword=E("147258"),
                           payAmount="10")["paymentId"]
        # The limits a phone's user meets, as numbers of their own (not the
        # stand-in's constants, which a test must not take on trust): a code
        # lives 300 s and takes 5 wrong tries.
        lifetime_s, tries = 300, 5
        in_time = payment()
        gw.control({"now": start + lifetime_s - 1})
        self.assertEqual(gw.call("checkQuicklyCode", paymentId=str(in_time), verifyCode=gw.sms_code())["responseCode"],
                         "000")
        gw.control({"now": start})
        late = payment()
        gw.control({"now": start + lifetime_s + 1})
        self.assertEqual(gw.call("checkQuicklyCode", paymentId=str(late), verifyCode=gw.sms_code())["responseCode"],
                         "sms01")
        tried = payment()
        code = gw.sms_code()
        wrong = "%06d" % ((int(code) + 1) % 1_000_000)
        answers = [gw.call("checkQuicklyCode", paymentId=str(tried), verifyCode=wrong)["responseCode"]
                   for _ in range(tries)]
        self.assertEqual(answers, ["channel1020"] * (tries - 1) + ["sms02"])
        self.assertEqual(gw.call("checkQuicklyCode", paymentId=str(tried), verifyCode=code)["responseCode"], "sms02")
        # A card bind's code likewise.
        sent = gw.call("sendBindCode", memberId=MEMBER, brandId=2, cardNum=E("6217001234567890123"),
                       mobile="13800138000")
        for _ in range(tries):
            gw.call("checkBindCode", cardId=sent["cardId"], verifyCode="x")
        self.assertEqual(gw.call("checkBindCode", cardId=sent["cardId"], verifyCode=gw.sms_code())["responseCode"],
                         "sms02")

    def test_a_withdrawal_and_a_recharge_apply_once_per_request_id(self):
        gw = self.gw
        before = self.balance()
        withdraw = dict(cardId=9001, amount="10.00", payPassword=E("147258"))
        self.assertEqual(gw.call("withdraw", **withdraw)["responseCode"], "param01")
        first = gw.call("withdraw", requestId="w-1", **withdraw)
        again = gw.call("withdraw", requestId="w-1", **withdraw)
        self.assertEqual(first, again)
        self.assertAlmostEqual(before - self.balance(), 10.0)
        gw.call("withdraw", requestId="w-2", **withdraw)
        self.assertAlmostEqual(before - self.balance(), 20.0)
        one = gw.call("recharge", memberId=MEMBER, amount="50", terminalType="SDK", requestId="r-1")
        two = gw.call("recharge", memberId=MEMBER, amount="50", terminalType="SDK", requestId="r-1")
        self.assertEqual(one["mergeId"], two["mergeId"])
        self.assertNotEqual(gw.call("recharge", memberId=MEMBER, amount="50", terminalType="SDK",
                                    requestId="r-2")["mergeId"], one["mergeId"])

    def test_an_answer_lost_or_late_comes_after_the_work_and_the_same_id_moves_nothing_again(self):
        gw = self.gw
        withdraw = dict(cardId=9001, amount="10.00", payPassword=E("147258"))
        # "drop": no work; "lost": the work, then the connection closes; "late":
        # the work, journalled, and the answer held until released.
        for mode, moved in (("drop", 0.0), ("lost", 10.0), ("late", 10.0)):
            with self.subTest(mode):
                before, sent = self.balance(), len(gw.journal_lines())
                gw.control({"rules": [{"service": "withdraw", "mode": mode, "times": 1}]})
                answers = []
                caller = threading.Thread(target=lambda: answers.append(
                    self.quietly(lambda: gw.call("withdraw", requestId="w-" + mode, **withdraw))))
                caller.start()
                deadline = time.monotonic() + REQUEST_LIMIT_S
                while len(gw.journal_lines()) == sent:
                    self.assertLess(time.monotonic(), deadline, "the request did not arrive")
                    time.sleep(0.01)
                self.assertAlmostEqual(before - self.balance(), moved)
                if mode == "late":
                    caller.join(0.3)
                    self.assertTrue(caller.is_alive(), "the answer is held")
                    gw.control({"release": True})
                caller.join(REQUEST_LIMIT_S)
                self.assertEqual(answers[0] is not None and answers[0]["responseCode"] == "111", mode == "late")
                # Asked again with the same id: the first reply, no money twice.
                again = gw.call("withdraw", requestId="w-" + mode, **withdraw)
                self.assertEqual(again["responseCode"], "111")
                self.assertAlmostEqual(before - self.balance(), 10.0)

    def test_a_stalled_request_does_its_work_when_resumed_before_or_after_its_client_left_or_never(self):
        gw = self.gw
        order = self.host_order("T-stall-%d" % time.monotonic_ns(), notify=False)

        def stalled_pay(fate, client_waits):
            """A balance payment held before its work; the control gives it its
            fate while its client waits or after it gave up (a short time-out)."""
            before, sent = self.balance(), len(gw.journal_lines())
            gw.control({"rules": [{"service": "balancePay", "mode": "stall", "times": 1}]})
            answers = []
            limit = REQUEST_LIMIT_S if client_waits else 0.3

            def pay():
                conn = http.client.HTTPConnection("127.0.0.1", gw.port, timeout=limit)
                body = json.dumps({"service": "balancePay", "requestTime": "1", "orderId": order["mergeId"],
                                   "payerId": MEMBER, "payPassword": E("147258"), "payAmount": "280.00"}).encode()
                try:
                    conn.request("POST", PATH, body=body, headers={
                        "partner": MEMBER, "version": "v1.1",
                        "sign": hashlib.md5(body + SIGN_KEY.encode()).hexdigest()})
                    answers.append(json.loads(conn.getresponse().read()))
                except (OSError, http.client.HTTPException):
                    answers.append(None)
                finally:
                    conn.close()
            caller = threading.Thread(target=pay)
            caller.start()
            deadline = time.monotonic() + REQUEST_LIMIT_S
            while not gw.control()["stalled"]:
                self.assertLess(time.monotonic(), deadline, "the request is not held")
                time.sleep(0.01)
            arrival = gw.journal_lines()[sent]
            self.assertEqual((arrival["rule"], arrival["responseCode"]), ("stall", None), "journalled as it arrives")
            self.assertEqual(gw.control({"state": False, "holding": True}), {"holding": 1}, "held back")
            self.assertAlmostEqual(self.balance(), before, msg="held before the work")
            if not client_waits:
                caller.join(REQUEST_LIMIT_S)
                self.assertEqual(answers, [None], "the client gave up first")
                self.assertEqual(gw.control({"state": False, "holding": True}), {"holding": 0},
                                 "held, but nobody waits for it")
            told = gw.control({fate: [arrival["stall"]]})
            self.assertEqual(gw.control({"state": False, "holding": True})["holding"], 0,
                             "told its fate: no longer held back")
            caller.join(REQUEST_LIMIT_S)
            self.assertEqual(gw.control()["stalled"], [])
            last = gw.journal_lines()[-1]
            self.assertEqual(last["stall"], arrival["stall"])
            return before - self.balance(), answers, told, last

        moved, answers, told, last = stalled_pay("abandon", client_waits=True)
        self.assertEqual((moved, answers, last["rule"]), (0, [None], "abandoned"), "no work, the connection closed")
        moved, answers, told, last = stalled_pay("resume", client_waits=False)
        self.assertAlmostEqual(moved, 280.0, msg="the work done after the client left")
        self.assertEqual(told["resumed"], [last["stall"]], "the resume is answered once the work is done")
        self.assertEqual((last["rule"], last["responseCode"]), ("resumed", "000"))
        self.assertEqual(answers, [None])
        # Paid now: a payment held and resumed while its client waits is answered.
        moved, answers, told, last = stalled_pay("resume", client_waits=True)
        self.assertEqual((moved, answers[0]["responseCode"], last["responseCode"]), (0, "pay03", "pay03"))
        # A reset lets nothing held do its work later.
        gw.control({"rules": [{"service": "withdraw", "mode": "stall", "times": 1}]})
        caller = threading.Thread(target=lambda: self.quietly(lambda: gw.call(
            "withdraw", requestId="w-reset", cardId=9001, amount="10.00", payPassword=E("147258"))))
        caller.start()
        deadline = time.monotonic() + REQUEST_LIMIT_S
        while not gw.control()["stalled"]:
            self.assertLess(time.monotonic(), deadline, "the request is not held")
            time.sleep(0.01)
        gw.control({"reset": True})
        caller.join(REQUEST_LIMIT_S)
        self.assertEqual(gw.control()["members"][MEMBER]["withdrawals"], [])

    def test_a_statement_page_holds_at_most_twenty_lines_and_counts_its_pages_so(self):
        gw = self.gw
        now = int(time.time() * 1000)
        gw.control({"members": {"990004": {
            "signatureKey": "key-4", "cipherKey": "cipher-4", "accounts": [{"id": 8, "type": 1, "cents": 100}],
            "flows": {"generate": [{"account": 8, "count": 45, "days": 30}]}}}})

        def page(n, size):
            body = json.dumps({"service": "queryFlow", "requestTime": "1", "accountId": 8, "type": 0,
                               "beginTime": now - 31 * 86_400_000, "endTime": now + 60_000,
                               "pageSize": size, "pageNum": n}).encode()
            return gw.post(body, partner="990004", key="key-4")
        self.assertEqual([(len(page(n, 50)["flows"]), page(n, 50)["pageCount"]) for n in (1, 2, 3, 4)],
                         [(20, 3), (20, 3), (5, 3), (0, 3)])
        self.assertEqual([len(page(n, 10)["flows"]) for n in (1, 5)], [10, 5])
        ids = [f["id"] for n in (1, 2, 3) for f in page(n, 50)["flows"]]
        self.assertEqual(len(set(ids)), 45, "every line on one page only")

    def test_the_state_shows_withdrawals_and_held_answers_on_the_gateways_clock(self):
        gw = self.gw
        pinned = 1924992000.5
        gw.control({"now": pinned, "rules": [{"service": "withdraw", "mode": "late", "times": 1}]})
        sent = len(gw.journal_lines())
        answers = []
        caller = threading.Thread(target=lambda: answers.append(self.quietly(lambda: gw.call(
            "withdraw", requestId="w-held", cardId=9001, amount="12.30", payPassword=E("147258")))))
        caller.start()
        deadline = time.monotonic() + REQUEST_LIMIT_S
        while len(gw.journal_lines()) == sent:
            self.assertLess(time.monotonic(), deadline, "the request did not arrive")
            time.sleep(0.01)
        self.assertEqual(gw.journal_lines()[-1]["rule"], "late", "the journal names the rule met")
        while gw.control()["held"] != 1:
            self.assertLess(time.monotonic(), deadline, "the answer is not counted as held")
            time.sleep(0.01)
        holding = lambda: gw.control({"state": False, "holding": True})["holding"]
        self.assertEqual(holding(), 1, "held back")
        gw.control({"release": True})
        self.assertEqual(holding(), 0, "released: on its way out, whether or not it has left yet")
        caller.join(REQUEST_LIMIT_S)
        self.assertEqual(answers[0]["responseCode"], "111")
        state = gw.control()
        self.assertEqual(state["held"], 0)
        made = state["members"][MEMBER]["withdrawals"]
        self.assertEqual(len(made), 1)
        self.assertEqual(made[0]["cents"], 1230)
        self.assertIn("尾号0123", made[0]["opposite"])
        # Stamped by the gateway's clock, as the statement tells it too.
        self.assertEqual(made[0]["time"], int(pinned * 1000))
        flows = gw.call("queryFlow", accountId=501, type=2, beginTime=int(pinned * 1000) - 1000,
                        endTime=int(pinned * 1000) + 1000, pageSize=10, pageNum=1)["flows"]
        self.assertEqual([(f["time"], f["describe"]) for f in flows], [(int(pinned * 1000), "提现")])
        # A request that met no rule names none.
        gw.call("queryAccount", memberId=MEMBER)
        self.assertIsNone(gw.journal_lines()[-1]["rule"])

    def test_pay_passwords_set_after_fewer_rounds_are_checked_alike(self):
        gw = self.gw
        gw.control({"payPasswordRounds": 10, "reset": True})
        self.assertEqual(gw.call("checkPayPassword", memberId=MEMBER, payPassword=E("147258"))["responseCode"], "000")
        self.assertEqual(gw.call("checkPayPassword", memberId=MEMBER, payPassword=E("147259"))["responseCode"],
                         "pwd02")
        status, _ = gw.raw("POST", "/__control", json.dumps({"payPasswordRounds": "many"}).encode(),
                           headers={"X-Control-Token": gw.token})
        self.assertEqual(status, 400)

    @staticmethod
    def quietly(call):
        """The call's answer, or None when the connection closed without one."""
        try:
            return call()
        except (http.client.RemoteDisconnected, ConnectionError):
            return None

    def test_a_request_id_reused_with_other_fields_is_refused_and_moves_nothing(self):
        gw = self.gw
        before = self.balance()
        first = gw.call("withdraw", requestId="w-7", cardId=9001, amount="200.00", payPassword=E("147258"))
        self.assertEqual(first["responseCode"], "111")
        # Another amount, card or password under the same id: not the first
        # withdrawal's answer, and no money.
        for changed in (dict(amount="300.00"), dict(cardId=9002), dict(payPassword=E("111111"))):
            fields = {**dict(cardId=9001, amount="200.00", payPassword=E("147258")), **changed}
            refused = gw.call("withdraw", requestId="w-7", **fields)
            self.assertEqual(refused["responseCode"], "req01", changed)
            self.assertNotIn("tradeId", refused)
        self.assertAlmostEqual(before - self.balance(), 200.0)
        # The same fields again (a retry after a lost answer) still answer the first reply.
        self.assertEqual(gw.call("withdraw", requestId="w-7", cardId=9001, amount="200.00",
                                 payPassword=E("147258")), first)
        one = gw.call("recharge", memberId=MEMBER, amount="50", terminalType="SDK", requestId="r-7")
        other = gw.call("recharge", memberId=MEMBER, amount="60", terminalType="SDK", requestId="r-7")
        self.assertEqual(other["responseCode"], "req01")
        self.assertEqual(len([o for o in gw.control()["orders"].values() if o["kind"] == "recharge"]), 1)
        self.assertEqual(gw.call("recharge", memberId=MEMBER, amount="50", terminalType="SDK",
                                 requestId="r-7")["mergeId"], one["mergeId"])

    def test_five_wrong_pay_passwords_lock_it_for_three_hours(self):
        gw = self.gw
        start = 1_800_000_000
        gw.control({"now": start})
        # The limits a guesser meets, as numbers of their own: 5 wrong tries, 3 hours.
        tries, lock_s = 5, 3 * 3600
        right, wrong = E("147258"), E("000000")
        order = str(self.host_order("T8", amount="1.00")["mergeId"])
        checks = [  # every service that checks the pay password counts towards one lock
            lambda p: gw.call("checkPayPassword", memberId=MEMBER, payPassword=p),
            lambda p: gw.call("balancePay", orderId=order, payerId=MEMBER, payPassword=p, payAmount="1.00"),
            lambda p: gw.call("withdraw", requestId=secrets.token_hex(4), cardId=9001, amount="1.00", payPassword=p),
            lambda p: gw.call("quickPay", orderId=order, cardId=9001, payPassword=p, payAmount="1.00"),
            lambda p: gw.call("changePayPassword", memberId=MEMBER, oldPayPassword=p, newPayPassword=E("369258")),
        ]
        # Each wrong one says how many tries are left before the lock, whichever
        # service took it; a right password before the fifth wrong one starts
        # the count again.
        left = ["pwd02 支付密码错误，还可输入%d次" % n for n in range(tries - 1, 0, -1)]
        said = lambda r: r["responseCode"] + " " + r["responseMsg"]  # noqa: E731
        answers = [said(checks[i % len(checks)](wrong)) for i in range(tries - 1)]
        self.assertEqual(answers, left)
        self.assertEqual(checks[0](right)["responseCode"], "000")
        answers = [said(checks[i % len(checks)](wrong)) for i in range(tries)]
        self.assertEqual(answers, left + ["pwd04 支付密码错误次数过多，请3小时后再试"])
        self.assertEqual(gw.control()["members"][MEMBER]["payPasswordLockedUntil"], start + lock_s)
        # Locked: the right password is refused everywhere, and nothing moves.
        before = self.balance()
        for check in checks:
            refused = check(right)
            self.assertEqual((refused["responseCode"], refused["responseMsg"]),
                             ("pwd04", "支付密码错误次数过多，请3小时后再试"))
        self.assertEqual(self.balance(), before)
        self.assertEqual(gw.control()["orders"][order]["state"], "open")
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "147258"}})["payPasswordIs"])
        gw.control({"now": start + lock_s - 1})
        self.assertEqual(checks[0](right)["responseCode"], "pwd04")
        gw.control({"now": start + lock_s})
        self.assertEqual(checks[0](right)["responseCode"], "000")
        self.assertEqual(checks[1](right)["responseCode"], "000")

    def test_a_certified_identity_cannot_be_replaced(self):
        gw = self.gw
        before = gw.control()["members"][MEMBER]
        other = dict(memberId=MEMBER, certType="1", certName="李四", certNumber=E("440301198511202335"))
        refused = gw.call("idCertification", **other)
        self.assertEqual((refused["responseCode"], refused["responseMsg"]), ("cert05", "该账户已实名认证，身份信息不可更改"))
        self.assertNotEqual(refused.get("idCertification"), 1)
        # Nor with the pay password through the account opening.
        self.assertEqual(gw.call("openAccount", oldPayPassword=E("147258"), payPassword=E("111111"),
                                 **other)["responseCode"], "cert05")
        for name, number in (("王小明", "440301198511202335"), ("李四", "11010519900307451X")):
            self.assertEqual(gw.call("idCertification", memberId=MEMBER, certType="1", certName=name,
                                     certNumber=E(number))["responseCode"], "cert05")
        after = gw.control()["members"][MEMBER]
        self.assertEqual((after["certName"], after["accounts"]), (before["certName"], before["accounts"]))
        self.assertEqual(gw.call("queryIdCertification", memberId=MEMBER)["certName"], "王小明")
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "147258"}})["payPasswordIs"])
        # The same identity again is no change: certified, as the account
        # opening's second tap expects.
        same = gw.call("idCertification", memberId=MEMBER, certType="1", certName="王小明",
                       certNumber=E("11010519900307451X"))
        self.assertEqual((same["responseCode"], same["idCertification"]), ("000", 1))

    def test_opening_an_existing_account_needs_its_old_pay_password(self):
        gw = self.gw
        opening = dict(memberId=MEMBER, certType="1", certName="王小明", certNumber=E("11010519900307451X"),
                       payPassword=E("111111"))
        self.assertEqual(gw.call("openAccount", **opening)["responseCode"], "param01")
        self.assertEqual(gw.call("openAccount", oldPayPassword=E("222222"), **opening)["responseCode"], "pwd02")
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "147258"}})["payPasswordIs"])
        self.assertEqual(gw.call("openAccount", oldPayPassword=E("147258"), **opening)["responseCode"], "000")
        self.assertTrue(gw.control({"payPasswordIs": {"member": MEMBER, "value": "111111"}})["payPasswordIs"])

    def test_identity_certification_refuses_malformed_names_and_numbers(self):
        gw = self.gw
        gw.control({"members": {"990005": {"signatureKey": "key-5", "cipherKey": "cipher-5"}}})

        def certify(name, number):
            body = json.dumps({"service": "idCertification", "requestTime": "1", "memberId": "990005",
                               "certType": "1", "certName": name, "certNumber": E(number, "cipher-5")},
                              ensure_ascii=False).encode()
            return gw.post(body, partner="990005", key="key-5")["responseCode"]
        cases = [("张", "440301198511202335", "cert03"), ("张三3", "440301198511202335", "cert03"),
                 ("张三", "12345X", "cert04"), ("张三", "440301198511202336", "cert04"),  # check digit
                 ("张三", "990301198511202335", "cert04"),                               # no such region
                 ("张三", "440301198513202335", "cert04"),                               # no 13th month
                 ("张三", "44030119851120233", "cert04"), ("张三", "440301198511202335", "000")]
        self.assertEqual([certify(n, c) for n, c, _ in cases], [want for _, _, want in cases])

    def test_notices_go_only_to_plain_http_on_loopback(self):
        gw = self.gw
        for i, url in enumerate(("https://127.0.0.1/notify", "file://localhost/etc/passwd", "http://example.com/",
                                 "ftp://127.0.0.1/", "http://127.0.0.1:99999/")):
            body = {"merchantOrderNo": "U%d" % i, "memberId": MEMBER, "orderAmount": "1.00", "notifyUrl": url}
            self.assertEqual(gw.post(json.dumps(body).encode(), partner=PARTNER, key=HOST_KEY)["responseCode"],
                             "param06", url)

    def test_the_control_needs_its_token_and_shows_no_secret_or_code(self):
        gw = self.gw
        for headers in ({}, {"X-Control-Token": "guess"}):
            self.assertEqual(gw.raw("GET", "/__control", headers=headers)[0], 403)
            self.assertEqual(gw.raw("POST", "/__control", b'{"reset":true}', headers=headers)[0], 403)
        order = gw.call("recharge", memberId=MEMBER, amount="1", terminalType="SDK", requestId="r1")["mergeId"]
        gw.call("quickPay", orderId=str(order), cardId=9001, payPassword=E("147258"), payAmount="1")
        gw.call("sendBindCode", memberId=MEMBER, brandId=2, cardNum=E("6217001234567890123"), mobile="13800138000")
        text = json.dumps(gw.control(), ensure_ascii=False)
        codes = [re.search(r"\d{6}", json.loads(b)["text"]).group(0) for p, _, b in gw.phone.received if p == "/sms"]
        self.assertEqual(len(codes), 2)
        for secret in codes + ["147258", hashlib.sha256(b"147258").hexdigest(), SIGN_KEY, DES_KEY, HOST_KEY]:
            self.assertNotIn(secret, text)
        self.assertNotIn("Digest", text)

    def test_the_control_answers_only_what_was_asked_when_told_so(self):
        gw = self.gw
        rules = [{"service": "queryAccount", "mode": "code", "responseCode": "sys01", "times": 1}]
        self.assertEqual(gw.control({"rules": rules, "now": 1924992000.5, "state": False}), {})
        held = gw.control()
        self.assertEqual(held["rules"], rules)
        self.assertEqual(held["now"], 1924992000.5)
        self.assertEqual(gw.control({"payPasswordIs": {"member": MEMBER, "value": "147258"}, "state": False}),
                         {"payPasswordIs": True})

    def test_the_journal_redacts_secrets_of_any_type(self):
        gw = self.gw
        gw.call("checkPayPassword", memberId=MEMBER, payPassword=147258)
        gw.call("checkPayPassword", memberId=MEMBER, payPassword={"plain": "147258"})
        gw.call("checkBindCode", cardId=1, verifyCode=[123456])
        with open(gw.journal, encoding="utf-8") as f:
            text = f.read()
        for secret in ("147258", "123456"):
            self.assertNotIn(secret, text)
        self.assertEqual([json.loads(l["body"])["payPassword"] for l in gw.journal_lines()[:2]], ["***", "***"])

    def test_a_host_registers_its_users_as_members_without_accounts(self):
        gw = self.gw
        def register(uid, partner=PARTNER, key=HOST_KEY, request_id=None):
            fields = {"service": "registerMember", "requestTime": "1", "hostUserId": uid}
            if request_id:
                fields["requestId"] = request_id
            return gw.post(json.dumps(fields).encode(), partner=partner, key=key)
        first, again, other = register("20001"), register("20001"), register("20002")
        self.assertNotEqual(first["memberId"], other["memberId"])
        # The keys went to the registration that made the member: whoever signs
        # with the partner's key later learns none of them.
        self.assertEqual((again["responseCode"], again["responseMsg"]), ("member02", "会员已注册"))
        for name in ("memberId", "signatureKey", "cipherKey"):
            self.assertNotIn(name, again)
        self.assertEqual(len([m for m in gw.control()["members"] if m == first["memberId"]]), 1)
        self.assertEqual(register("20001", partner=MEMBER, key=SIGN_KEY)["responseCode"], "gateway04")
        member, key, cipher = first["memberId"], first["signatureKey"], first["cipherKey"]
        def call(service, **fields):
            body = json.dumps({"service": service, "requestTime": "1", "memberId": member, **fields}).encode()
            return gw.post(body, partner=member, key=key)
        self.assertEqual(call("queryAccount")["accounts"], [])
        self.assertEqual(call("idCertification")["responseCode"], "cert01")
        self.assertEqual(call("idCertification", certType="1", certName="新用户",
                              certNumber=E("440301198511202335", cipher))["idCertification"], 1)
        self.assertEqual([(a["type"], a["balance"]) for a in call("queryAccount")["accounts"]], [(1, 0.0), (2, 0.0)])
        self.assertNotIn(key, json.dumps(gw.control()))
        # A member of the data is registered already: its host user again gets no keys.
        demo_user = register("10086")
        self.assertEqual(demo_user["responseCode"], "member02")
        for name in ("memberId", "signatureKey", "cipherKey"):
            self.assertNotIn(name, demo_user)
        for request_id in ("", "any"):
            self.assertEqual(register("10086", request_id=request_id)["responseCode"], "member02")
        # A registration sent again under its id (its answer lost) hears the
        # member it made; under another id, or none, nothing.
        made = register("20003", request_id="reg-20003")
        again = register("20003", request_id="reg-20003")
        self.assertEqual(again["responseCode"], "000", again)
        self.assertEqual([again[n] for n in ("memberId", "signatureKey", "cipherKey")],
                         [made[n] for n in ("memberId", "signatureKey", "cipherKey")])
        for other in (register("20003", request_id="reg-other"), register("20003")):
            self.assertEqual(other["responseCode"], "member02")
            for name in ("memberId", "signatureKey", "cipherKey"):
                self.assertNotIn(name, other)

    def test_the_partners_key_comes_only_from_a_private_file(self):
        body = json.dumps({"memberId": MEMBER, "orderAmount": "1"}).encode()
        # Without the file the partner signs nothing; with it, what it signs holds.
        bare = Gateway("--partner-key-file", "")
        self.addCleanup(bare.close)
        self.assertEqual(bare.post(body, partner=PARTNER, key=HOST_KEY)["responseCode"], "gateway00")
        self.assertEqual(self.gw.post(body, partner=PARTNER, key=HOST_KEY)["responseCode"], "000")
        # A key file others may read is refused at start.
        shared = os.path.join(_KEY_DIR.name, "shared_key")
        with open(shared, "w") as f:
            f.write(HOST_KEY)
        os.chmod(shared, 0o644)
        proc = subprocess.run([sys.executable, SERVER, "--data", DATA, "--partner-key-file", shared],
                              capture_output=True, text=True, timeout=LINE_LIMIT_S)
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("0600", proc.stderr)
        with open(DATA, encoding="utf-8") as f:
            self.assertNotIn("key\"", json.dumps(json.load(f)["partners"]), "the data holds no partner key")

    def test_the_journal_keeps_no_secret_field(self):
        gw = self.gw
        recharge = gw.call("recharge", memberId=MEMBER, amount="1", terminalType="SDK", requestId="r1")
        quick = gw.call("quickPay", orderId=str(recharge["mergeId"]), cardId=9001, payPassword=E("147258"),
                        payAmount="1")
        code = gw.sms_code()
        gw.call("checkQuicklyCode", paymentId=str(quick["paymentId"]), verifyCode=code)
        lines = gw.journal_lines()
        bodies = {l["service"]: json.loads(l["body"]) for l in lines}
        self.assertEqual(bodies["quickPay"]["payPassword"], "***")
        self.assertEqual(bodies["checkQuicklyCode"]["verifyCode"], "***")
        text = json.dumps(lines, ensure_ascii=False)
        self.assertNotIn(E("147258"), text)
        self.assertNotIn('"%s"' % code, text)


if __name__ == "__main__":
    unittest.main()


class NoticeRoundTest(unittest.TestCase):
    def test_the_background_round_leaves_a_settlement_its_paying_request_holds(self):
        # The paying request posts its own settlement to tell the payer what the
        # host answered; a background round taking it first left the payer
        # without the host's refusal.
        state = wallet_gateway.State({})
        held = {"url": "http://127.0.0.1:9/", "body": b"{}", "key": "k", "order": 1, "due": 0,
                "backoff": 1, "attempts": 0, "sending": False, "held": True}
        state.notices.append(held)
        self.assertEqual(wallet_gateway.deliver_notices(state), {})
        self.assertEqual(held["attempts"], 0)
        # The request's own round posts it (here nobody answers: posted again later, by anyone).
        self.assertEqual(wallet_gateway.deliver_notices(state, [held]), {1: "none"})
        self.assertFalse(held["held"])
        self.assertEqual(held["attempts"], 1)
