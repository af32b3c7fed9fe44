"""Tests of the SMS stand-in: a code the wallet gateway sends arrives as the
notice a phone would show (a line on standard output) and in its list."""

import json
import re
import os
import selectors
import subprocess
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "sms_standin.py")
GATEWAY_TESTS = os.path.join(HERE, "..", "..", "wallet_gateway", "tests")
LINE_LIMIT_S = 10
sys.path.insert(0, GATEWAY_TESTS)
from test_wallet_gateway import Gateway, E, MEMBER  # noqa: E402  (the gateway stand-in)


class SmsStandInTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.proc = subprocess.Popen([sys.executable, SERVER, "--quiet", "--journal",
                                      os.path.join(self.dir.name, "sms.jsonl")],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.stop)
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)
        self.url = "http://127.0.0.1:%s/" % self.line()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(LINE_LIMIT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()

    def line(self):
        if not self.sel.select(LINE_LIMIT_S):
            raise AssertionError("no line from the stand-in in time")
        return self.proc.stdout.readline().decode().strip()

    def test_a_payment_code_shows_as_a_phones_notice(self):
        gw = Gateway("--sms-url", self.url + "sms")
        self.addCleanup(gw.close)
        recharge = gw.call("recharge", memberId=MEMBER, amount="10", terminalType="SDK", requestId="r1")
        paying = gw.call("quickPay", orderId=str(recharge["mergeId"]), cardId=9001, payPassword=E("147258"),
                         payAmount="10")
        notice = self.line()
        self.assertTrue(notice.startswith("短信 13800138000: "), notice)
        # The code the phone shows is the one that confirms the payment.
        code = re.search(r"(?<!\d)\d{6}(?!\d)", notice).group(0)
        self.assertEqual(gw.call("checkQuicklyCode", paymentId=str(paying["paymentId"]),
                                 verifyCode=code)["responseCode"], "000")
        with urllib.request.urlopen(self.url + "__control", timeout=LINE_LIMIT_S) as r:
            messages = json.loads(r.read().decode())["messages"]
        self.assertEqual([m["mobile"] for m in messages], ["13800138000"])

    def test_a_post_that_is_no_message_is_refused(self):
        request = urllib.request.Request(self.url + "sms", data=b"{}", method="POST")
        with self.assertRaises(urllib.error.HTTPError) as e:
            urllib.request.urlopen(request, timeout=LINE_LIMIT_S)
        self.assertEqual(e.exception.code, 400)


if __name__ == "__main__":
    unittest.main()
