"""Drives the stand-in alarm server over a real loopback socket."""

import json
import os
import re
import struct
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cfl_standin"))

from cfl_testing import ServerProcess, json_request, json_text, reply, request, unpacked  # noqa: E402

SERVER = os.path.join(HERE, "..", "ads_server.py")
SCHEME = '<?xml version="1.0" encoding="utf-8"?>\n<Alarm>\n\t<AlarmEnable schemeID="1" ruleID="0" toDomain="">\n' \
         '\t\t<Type />\n\t</AlarmEnable>\n</Alarm>\n'


def subscription(document):
    data = document.encode("utf-8")
    return b"size=%d&xml=" % len(data) + data


USER = 7   # the platform user the tests' server knows
LOGIN = "Expires=0&Param=0&userId=&mac="


class AdsServerTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerProcess(SERVER, "--users", str(USER))
        self.addCleanup(self.server.stop)
        self.client = self.server.connect()
        self.client.user = USER
        self.addCleanup(self.client.close)

    def login(self):
        answer = self.client.exchange("Login", 1, LOGIN)
        self.assertEqual(answer.status, 200)
        return answer

    def demo_site(self, every, *more):
        """A server playing the demo's site (a report every `every` seconds),
        and a client logged in to it."""
        server = ServerProcess(SERVER, "--users", str(USER), "--alarm-every", every, *more)
        self.addCleanup(server.stop)
        client = server.connect()
        client.user = USER
        self.addCleanup(client.close)
        self.assertEqual(client.exchange("Login", 1, LOGIN).status, 200)
        return server, client

    def test_logins_count_the_logged_in_clients(self):
        counts = self.server.logins
        other = self.server.connect()
        other.user = 8   # a user the server does not know: refused
        self.addCleanup(other.close)
        self.assertEqual(other.exchange("Login", 1, LOGIN).status, 401)
        self.assertTrue(self.server.wait_for(lambda: counts() == (2, 0)), "connected, not logged in")
        self.login()
        self.assertEqual(counts(), (2, 1))
        self.client.close()
        self.assertTrue(self.server.wait_for(lambda: counts() == (1, 0)), "a closed connection's session is down")

    def test_login_needs_a_platform_user_and_the_client_form(self):
        cases = [(0, LOGIN), (8, LOGIN),                                  # no user, another user
                 (USER, "Expires=0&Param=0&userId=8&mac="),               # a body naming another user
                 (USER, "Expires=x&Param=0&userId=&mac="), (USER, "Expires=0&userId=&mac="),
                 (USER, "Expires=0&Param=0&userId=")]
        for user, form in cases:
            self.client.user = user
            self.assertEqual(401, self.client.exchange("Login", 1, form).status, (user, form))
        self.client.user = USER
        self.assertEqual(200, self.client.exchange("Login", 2, "Expires=30&Param=0&userId=7&mac=").status)
        # Once logged in, a request in another user's name is not taken.
        self.client.user = 8
        self.assertEqual(401, self.client.exchange("cuHeartbeat", 3).status)
        self.client.send(json_request(4, json_text(100), False, user=8))
        self.assertEqual(400, self.client.pdu().status)
        self.client.user = USER
        self.assertEqual(200, self.client.exchange("cuHeartbeat", 5).status)

    def test_without_users_told_the_central_stand_ins_users_log_in(self):
        server = ServerProcess(SERVER)
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        for user, status in ((USER, 401), (999, 401), (1000, 200), (1003, 200)):
            client.user = user
            self.assertEqual(status, client.exchange("Login", 1, LOGIN).status, user)

    def test_login_gives_a_session_and_opens_the_other_operations(self):
        self.assertEqual(self.client.exchange("SetAlarmEnable", 1, subscription(SCHEME)).status, 401)
        answer = self.login()
        self.assertEqual(answer.cfl["session"], "1")
        for operation, body in (("cuHeartbeat", b""), ("SetAlarmEnable", subscription(SCHEME)),
                                ("cuAlarmUpdate", b"channelno=1"), ("cuQueryAlarmCount", b"userId=7")):
            with self.subTest(operation=operation):
                self.assertEqual(self.client.exchange(operation, 2, body).status, 200)

    def test_subscription_is_journaled_verbatim_and_its_size_checked(self):
        self.login()
        cases = [(subscription(SCHEME), 200),
                 (b"size=3&xml=" + SCHEME.encode("utf-8"), 400),
                 (b"xml=" + SCHEME.encode("utf-8"), 400)]
        for body, status in cases:
            with self.subTest(body=body[:12]):
                self.assertEqual(self.client.exchange("SetAlarmEnable", 3, body).status, status)
        first = self.server.lines_of("SetAlarmEnable")[0]["fields"]
        self.assertEqual(first, {"size": str(len(SCHEME)), "xml": SCHEME})

    def test_transfer_gets_fresh_alarm_ids_unless_refused(self):
        self.login()
        ids = [re.search(r"<AlarmID>([^<]*)<", self.client.exchange("cuTransferAlarm", 4 + i, b"srcId=1").body
                         .decode()).group(1) for i in range(2)]
        self.assertNotEqual(ids[0], ids[1])
        self.server.command("refuse cuTransferAlarm 436")
        self.assertEqual(self.client.exchange("cuTransferAlarm", 9, b"srcId=1").status, 436)

    def test_alarm_pages_carry_the_told_records_once(self):
        self.login()
        self.server.command("records cuQueryAlarm 4776,4776 448")
        body = self.client.exchange("cuQueryAlarm", 5, b"userId=7").body
        self.assertEqual(len(body), 10000)
        self.assertEqual((body[0], body[4775], body[4776], body[9551], body[9552]), (1, 1, 2, 2, 0xEE))
        self.assertEqual(self.client.exchange("cuQueryAlarm", 6, b"userId=7").body, b"")
        self.server.command("records cuQueryAlarmEx 100,6000")
        listed = self.client.exchange("cuQueryAlarmEx", 7, b"userId=7").body
        total, first = struct.unpack_from("<ii", listed)
        (second,) = struct.unpack_from("<i", listed, 8 + first)
        self.assertEqual((total, first, second), (len(listed), 100, 6000))

    def test_counts_are_fixed(self):
        self.login()
        counted = self.client.exchange("cuQueryAlarmCount", 5, b"userId=7").body.decode()
        self.assertIn('<result count="42">', counted)
        self.assertEqual(re.findall(r'<plan name="(\d+)"/>', counted), ["3", "1", "4", "1", "5", "9", "2", "6"])
        self.assertIn("<count>17</count>", self.client.exchange("CU_QueryAllAlarmCount", 6, b"userId=7").body.decode())

    def test_json_is_answered_packed_above_32768_bytes(self):
        self.login()
        for length, packed in ((32768, False), (32769, True)):
            with self.subTest(length=length):
                text = json_text(length)
                self.client.send(json_request(length, text, packed, user=USER))
                answer = self.client.pdu()
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.headers.get("content-compress-type"), "1" if packed else None)
                self.assertEqual(unpacked(answer), text)
                fields = self.server.lines_of("generalJsonTransport")[-1]["fields"]
                self.assertEqual((fields["compress"], fields["bytes"]), (1 if packed else 0, length))
        # A packed request whose headers do not hold is refused.
        self.client.send(json_request(9, json_text(40000), True, before_compress=100, user=USER))
        self.assertEqual(self.client.pdu().status, 400)
        # A told claim is what the next packed answer announces.
        self.server.command("jsonclaim 7")
        self.client.send(json_request(10, json_text(40000), True, user=USER))
        self.assertEqual(self.client.pdu().headers["content-beforecompress-length"], "7")

    def test_reports_are_pushed_to_logged_in_clients_only(self):
        stranger = self.server.connect()
        self.addCleanup(stranger.close)
        self.login()
        self.server.command("push ReportAlarm AlarmID=a1&DeviceID=dev1&Channel=1&Type=5&Status=1")
        pushed = self.client.pdu()
        self.assertEqual((pushed.operation, pushed.form()["DeviceID"]), ("ReportAlarm", "dev1"))
        self.assertIsNone(stranger.pdu(timeout=0.3))
        self.client.send(reply(200, pushed))
        self.assertTrue(self.server.wait_for(lambda: self.server.lines_of("ReportAlarm", "reply")))

    def test_demo_site_reports_each_subscribed_channel_until_a_disable(self):
        server, client = self.demo_site("0.3")
        scheme = SCHEME.replace("<Type />", '<Type>\n\t\t\t<AlarmType type="5" baseType="" />\n\t\t</Type>\n'
                                '\t\t<Object>\n\t\t\t<Device id="1000002">\n\t\t\t\t<Input num="1" />\n'
                                '\t\t\t\t<Channel num="1" />\n\t\t\t</Device>\n\t\t</Object>')
        self.assertEqual(client.exchange("SetAlarmEnable", 2, subscription(scheme)).status, 200)
        reports = [client.pdu() for _ in range(3)]
        for pushed in reports:
            self.assertEqual(pushed.operation, "ReportAlarm")
        forms = [p.form() for p in reports]
        self.assertEqual([f["Status"] for f in forms], ["1", "0", "1"], "began, ended, began again")
        for form in forms:
            self.assertEqual((form["DeviceID"], form["Channel"], form["Type"]), ("1000002", "1", "5"))
            self.assertEqual((form["DeviceName"], form["ChannelName"]), ("Camera 1000002", "Channel 1000002"))
            self.assertTrue(form["Time"].isdigit())
        self.assertEqual(len({f["AlarmID"] for f in forms}), 3, "each report its own alarm")
        # A scheme naming nothing (the client's disable) ends the reports.
        self.assertEqual(client.exchange("SetAlarmEnable", 3, subscription(SCHEME)).status, 200)
        deadline = time.monotonic() + 10
        while True:   # reports already under way when the disable came
            late = client.pdu(timeout=0.8)
            if late is None:
                break
            self.assertEqual(late.operation, "ReportAlarm")
            self.assertLess(time.monotonic(), deadline, "the reports went on after the disable")

    def test_demo_site_reports_until_the_subscription_is_cancelled(self):
        server, client = self.demo_site("0.2")
        sequence = [1]

        def ask(operation, body):
            """The answer to a request, and the reports that came before it."""
            sequence[0] += 1
            client.send(request(operation, sequence[0], body, user=USER))
            reports = []
            while True:
                got = client.pdu()
                self.assertIsNotNone(got, "no answer to %s" % operation)
                if got.status is not None:
                    return got, reports
                reports.append(got)

        def reports_within(seconds):
            got, deadline = [], time.monotonic() + seconds
            while time.monotonic() < deadline:
                pushed = client.pdu(timeout=max(0.0, deadline - time.monotonic()))
                if pushed is not None:
                    got.append(pushed)
            return got

        scheme = SCHEME.replace("<Type />", '<Type>\n\t\t\t<AlarmType type="5" baseType="" />\n\t\t</Type>\n'
                                '\t\t<Object>\n\t\t\t<Device id="1000002">\n\t\t\t\t<Channel num="1" />\n'
                                '\t\t\t</Device>\n\t\t</Object>')
        answer, _ = ask("SetAlarmEnable", subscription(scheme))
        self.assertEqual(200, answer.status)
        self.assertTrue(reports_within(1.5), "the subscription reports")
        # Notices that cancel nothing: another scheme, another kind, a notice
        # missing its numbers (refused).
        for form, status in (("SchemeID=2&NotifyType=7&State=2", 200), ("SchemeID=1&NotifyType=1&State=2", 200),
                             ("SchemeID=1&NotifyType=7", 400), ("SchemeID=x&NotifyType=7&State=2", 400)):
            with self.subTest(form=form):
                answer, _ = ask("NotifyAlarmSchemeChange", form)
                self.assertEqual(status, answer.status)
                self.assertTrue(reports_within(0.6), "the reports go on")
        self.assertEqual([], [e for e in server.journal_lines() if e.get("command") == "reports ended"])
        # The cancellation of the subscribed scheme: no report after its answer.
        answer, _ = ask("NotifyAlarmSchemeChange", "SchemeID=1&NotifyType=7&State=2")
        self.assertEqual(200, answer.status)
        self.assertEqual([], [p.operation for p in reports_within(1.2)], "reports after the cancellation")
        ended = [e for e in server.journal_lines() if e.get("command") == "reports ended"]
        self.assertEqual([("1", 0)], [(e["fields"]["SchemeID"], e["fields"]["left"]) for e in ended])
        journal = server.journal_lines()
        cancelled = max(i for i, e in enumerate(journal) if e.get("operation") == "NotifyAlarmSchemeChange")
        self.assertEqual([], [e for e in journal[cancelled:] if e.get("command") == "report"],
                         "the journal shows no report after the cancellation")
        # Subscribed again, the reports come again.
        answer, _ = ask("SetAlarmEnable", subscription(scheme))
        self.assertEqual(200, answer.status)
        self.assertTrue(reports_within(1.5))

    def test_demo_site_reports_nothing_for_a_subscription_it_refused(self):
        scheme = SCHEME.replace("<Type />", '<Type><AlarmType type="5" baseType="" /></Type>'
                                '<Object><Device id="1000002"><Channel num="1" /></Device></Object>')
        for fault in ("SetAlarmEnable:status=500", "SetAlarmEnable:status=403", "SetAlarmEnable:silent"):
            with self.subTest(fault=fault):
                _, client = self.demo_site("0.3", "--fault", fault)
                client.send(request("SetAlarmEnable", 2, subscription(scheme), user=USER))
                # Past the first report's second and a few periods.
                pushed, deadline = [], time.monotonic() + 1.8
                while time.monotonic() < deadline:
                    got = client.pdu(timeout=max(0.0, deadline - time.monotonic()))
                    if got is None:
                        break
                    if got.operation == "ReportAlarm":
                        pushed.append(got.operation)
                self.assertEqual([], pushed, "a refused subscription raises no alarm")

    def held(self):
        """What each logged-in client's session holds, by the server's record."""
        self.server.command("subscriptions")
        line = [e for e in self.server.journal_lines() if e.get("command") == "subscriptions"][-1]
        return line["fields"]["held"].split(";") if line["fields"]["logins"] else []

    def test_a_session_holds_what_the_server_carried_out(self):
        """Answered, held or never answered, a subscription is carried out; a
        refused one, or one whose connection closed first, is not; a carried
        out cancellation leaves nothing."""
        scheme = SCHEME.replace("<Type />", '<Type><AlarmType type="5" baseType="" /></Type>'
                                '<Object><Device id="1000002"><Channel num="1" /></Device></Object>')
        cancel = "SchemeID=0&NotifyType=7&State=2"
        self.login()
        rows = [(None, "1000002"), ("status=403", "1000002"), ("status=500", "1000002"), ("silent", "1000002"),
                ("hold", "1000002")]
        self.assertEqual(self.client.exchange("SetAlarmEnable", 2, subscription(SCHEME)).status, 200)
        self.assertEqual([""], self.held())
        for n, (fault, holds) in enumerate(rows):
            with self.subTest(fault=fault):
                self.client.exchange("NotifyAlarmSchemeChange", 10 + n, cancel)
                self.assertEqual([""], self.held())
                if fault:
                    self.server.command("fault SetAlarmEnable#%d:%s" % (n + 2, fault))
                self.client.send(request("SetAlarmEnable", 20 + n, subscription(scheme), user=USER))
                if fault in ("silent", "hold"):
                    self.assertTrue(self.server.wait_for(lambda: len(self.server.lines_of("SetAlarmEnable")) >= n + 2))
                else:
                    got = self.client.pdu()
                    self.assertEqual(got.status, int(fault.split("=")[1]) if fault else 200)
                self.assertEqual([holds if not fault or not fault.startswith("status") else ""], self.held())
        # The held answer goes out when released.
        self.server.command("release")
        got = self.client.pdu()
        self.assertEqual((got.status, got.cfl.get("sequence")), (200, "24"))
        # A connection closed before the answer leaves no session to hold it.
        self.server.command("fault SetAlarmEnable#7:close")
        self.client.send(request("SetAlarmEnable", 30, subscription(scheme), user=USER))
        self.assertIsNone(self.client.pdu(timeout=1.0))
        self.assertEqual([], self.held())

    def test_a_refused_login_logs_nobody_in(self):
        self.server.command("fault Login#1:status=500")
        self.assertEqual(self.client.exchange("Login", 1, LOGIN).status, 500)
        self.assertTrue(self.server.wait_for(lambda: self.server.logins() == (1, 0)))

    def test_without_the_demo_site_a_subscription_reports_nothing(self):
        self.login()
        scheme = SCHEME.replace("<Type />", '<Type><AlarmType type="5" baseType="" /></Type>'
                                '<Object><Device id="1000002"><Channel num="1" /></Device></Object>')
        self.assertEqual(self.client.exchange("SetAlarmEnable", 2, subscription(scheme)).status, 200)
        self.assertIsNone(self.client.pdu(timeout=1.5))

    def test_drop_closes_and_down_refuses_connects(self):
        self.login()
        self.server.command("down")
        self.assertIsNone(self.client.pdu(timeout=2.0))
        with self.assertRaises(OSError):
            self.server.connect()
        self.server.command("up")
        again = self.server.connect()
        self.addCleanup(again.close)
        again.user = USER
        self.assertEqual(again.exchange("Login", 1, LOGIN).status, 200)


if __name__ == "__main__":
    unittest.main()
