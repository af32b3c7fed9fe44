"""Drives the stand-in power-environment server over a real loopback socket."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cfl_standin"))

from cfl_testing import ServerProcess  # noqa: E402

SERVER = os.path.join(HERE, "..", "pes_server.py")
USER = 1000  # the central stand-in's first user
LOGIN = "clientid=%d&extend=1&clientname=&token=0" % USER
ALARM_LOGIN = "Expires=0&Param=0&userId=&mac="


OCTET = "Content-Type: application/octet-stream\r\n"


def large(element, items):
    """A large message's body: the Params document holding the element's items in order."""
    inner = "".join("\t\t<%s>%s</%s>\n" % (name, value, name) for name, value in items)
    params = ('<?xml version="1.0" encoding="UTF-8"?>\n<Params>\n\t<%s>\n%s\t</%s>\n</Params>\n'
              % (element, inner, element))
    return "paramsLen=%d&paramsData=%s&size=0&data=" % (len(params.encode("utf-8")), params)


def setting(device="1000002", kind="3", start="100", end="200", user="0", element="SetAlarmHost"):
    """A cuSetAlarmHost (or cuDoorProgram) body as the client's large message carries it."""
    return large(element, [("UserId", user), ("DeviceId", device), ("Type", kind), ("StartTime", start),
                           ("EndTime", end)])


def grid(user=str(USER), device="1000002", kind="2", start="0", end="0", channel="0"):
    return large("SetElectricNet", [("UserId", user), ("DeviceId", device), ("Type", kind), ("StartTime", start),
                                    ("EndTime", end), ("ChnlId", channel)])


class PesServerTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerProcess(SERVER)
        self.addCleanup(self.server.stop)
        self.client = self.server.connect()
        self.client.user = USER
        self.addCleanup(self.client.close)

    def test_login_needs_a_platform_user_and_opens_the_other_operations(self):
        self.assertEqual(401, self.client.exchange("cuSetAlarmHost", 1, setting()).status)
        self.assertEqual(400, self.client.exchange("Login", 2, ALARM_LOGIN).status, "the alarm servers' login")
        for user, form, status in ((7, "clientid=7&extend=1&clientname=&token=0", 401),
                                   (USER, "clientid=7&extend=1&clientname=&token=0", 401),
                                   (USER, "clientid=%d&extend=1&clientname=" % USER, 400),
                                   (USER, "clientid=%d&extend=x&clientname=&token=0" % USER, 400)):
            self.client.user = user
            self.assertEqual(status, self.client.exchange("cuConnectToDMS", 3, form).status, (user, form))
        self.assertEqual(401, self.client.exchange("cuHeartbeat", 4).status, "not logged in yet")
        self.client.user = USER
        answer = self.client.exchange("cuConnectToDMS", 5, LOGIN)
        self.assertEqual((200, "1"), (answer.status, answer.cfl["session"]))
        self.assertIn(b"<session>1</session>", answer.body)
        self.assertEqual(200, self.client.exchange("cuHeartbeat", 6).status)
        self.assertEqual(400, self.client.exchange("Login", 7, ALARM_LOGIN).status, "still no request of this server")
        self.client.user = USER + 1
        self.assertEqual(401, self.client.exchange("cuHeartbeat", 8).status, "another user's request")

    def test_device_states_reach_logged_in_clients(self):
        bystander = self.server.connect()
        self.addCleanup(bystander.close)
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        self.server.command("push cuDeviceStatus status=2&id=1000002")
        pushed = self.client.pdu()
        self.assertEqual(("cuDeviceStatus", b"status=2&id=1000002"), (pushed.operation, pushed.body))
        self.assertIsNone(bystander.pdu(timeout=0.5), "a client that did not log in hears nothing")

    def test_a_setting_names_a_host_it_serves_and_a_period(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        cases = [(setting(), 200), (setting(device="1000002$1"), 200),
                 (setting(device="1000009"), 400), (setting(device="1000002$4"), 400),
                 (setting(start="300", end="200"), 400), (setting(kind="x"), 400), (setting(user="7"), 400),
                 (setting().replace("&size=0&data=", ""), 400), ("Type=3", 400)]
        for body, status in cases:
            with self.subTest(body=body[-120:]):
                self.assertEqual(status, self.client.exchange("cuSetAlarmHost", 2, body, OCTET).status)
        fields = self.server.lines_of("cuSetAlarmHost")[1]["fields"]
        self.assertEqual(("1000002$1", "3", "100", "200"),
                         (fields["DeviceId"], fields["Type"], fields["StartTime"], fields["EndTime"]))
        self.assertEqual(400, self.client.exchange("cuSetAlarmHost", 3, setting()).status, "no content type")
        self.server.command("devices 1000009:1")
        self.assertEqual(200, self.client.exchange("cuSetAlarmHost", 3, setting(device="1000009"), OCTET).status)

    def test_a_door_program_names_a_channel_served(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        door = dict(element="DoorProgram", device="1000002$1")
        cases = [(setting(**door), 200), (setting(**dict(door, start="300", end="200")), 200),
                 (setting(**dict(door, end="4294967296")), 400), (setting(**dict(door, device="1000002")), 400),
                 (setting(**dict(door, device="1000002$2")), 400), (setting(**dict(door, user="5")), 400),
                 (setting(**dict(door, kind="-1")), 400), (setting(), 400)]
        for body, status in cases:
            with self.subTest(body=body[-160:]):
                self.assertEqual(status, self.client.exchange("cuDoorProgram", 2, body, OCTET).status)

    def test_an_environment_query_is_answered_with_the_entries_held(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        self.server.command("env 1000002 103/1 1:z1^1^0^1^0 2:z2&<b>:3 4::0")
        form = "userId=0&id=%s&devtype=%s&subType=%s&startTime=0&endtime=0"
        answer = self.client.exchange("cuEnvQuery", 2, form % ("1000002", "103", "1"), OCTET)
        self.assertEqual(200, answer.status)
        self.assertIn(b"<DataType>1</DataType>\n\t\t\t<DataLen>10</DataLen>\n\t\t\t<Data>z1^1^0^1^0</Data>",
                      answer.body)
        self.assertIn(b"<DataLen>3</DataLen>\n\t\t\t<Data>z2&amp;&lt;b&gt;</Data>", answer.body, "told length")
        head, _, rest = answer.body.partition(b"&paramsData=")
        self.assertEqual(int(head[len(b"paramsLen="):]), len(rest) - len(b"&size=0&data="))
        empty = self.client.exchange("cuEnvQuery", 3, form % ("1000002", "101", "5"), OCTET)
        self.assertIn(b"<EnvList>\n\t</EnvList>", empty.body, "nothing held for that question")
        for body in (form % ("1000009", "103", "1"), form % ("1000002$1", "103", "1"),
                     form % ("1000002", "103", "5"), form.replace("userId=0", "userId=7") % ("1000002", "103", "1"),
                     "id=1000002&userId=0&devtype=103&subType=1&startTime=0&endtime=0"):
            with self.subTest(body=body):
                self.assertEqual(400, self.client.exchange("cuEnvQuery", 4, body, OCTET).status)
        self.assertEqual(400, self.client.exchange("cuEnvQuery", 5, form % ("1000002", "103", "1")).status)

    def test_a_power_grid_command_comes_from_the_logged_in_user(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        cases = [(grid(), 200), (grid(user="0"), 400), (grid(device="1000009"), 400), (grid(start="1"), 400),
                 (grid(channel="1"), 400), (grid(kind="x"), 400), (setting(element="SetElectricNet"), 400)]
        for body, status in cases:
            with self.subTest(body=body[-200:]):
                self.assertEqual(status, self.client.exchange("cuSetElectricNet", 2, body, OCTET).status)
        self.assertEqual("2", self.server.lines_of("cuSetElectricNet")[0]["fields"]["Type"])

    def test_a_device_control_names_a_device_and_an_item(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        answer = self.client.exchange("mcdDevControl", 2, "id=1000002&_ctrID=C1&label=0&op=-1&param=", OCTET)
        self.assertEqual((200, b"desc=done&res=0"), (answer.status, answer.body))
        # The item is "at most 63 characters": none is no refusal.
        answer = self.client.exchange("mcdDevControl", 2, "id=1000002&_ctrID=&label=0&op=1&param=", OCTET)
        self.assertEqual(200, answer.status)
        for body in ("id=1000009&_ctrID=C1&label=0&op=1&param=",
                     "id=1000002&_ctrID=%s&label=0&op=1&param=" % ("c" * 64),
                     "id=1000002&_ctrID=C1&label=x&op=1&param=", "id=1000002&_ctrID=C1&label=0&op=1&param=p",
                     "_ctrID=C1&id=1000002&label=0&op=1&param=", "id=1000002&_ctrID=C1&label=0&op=1"):
            with self.subTest(body=body):
                self.assertEqual(400, self.client.exchange("mcdDevControl", 3, body, OCTET).status)

    def test_a_channel_status_names_a_device_served_and_echoes_the_channel(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        form = "deviceId=%s&chnId=%s&label=%s"
        answer = self.client.exchange("cuGetSCSChnStatus", 2, form % ("1000002", "c-9", "1"), OCTET)
        self.assertEqual((200, b"res=-1&chnId=c-9&devType=0&time=&var=-1&des=", "application/octet-stream"),
                         (answer.status, answer.body, answer.headers.get("content-type")), "a channel told nothing")
        self.server.command("scs c-9 res=0&devType=3&time=2026-01-02 03:04:05&var=7&des=online")
        answer = self.client.exchange("cuGetSCSChnStatus", 3, form % ("1000002", "c-9", "-4"), OCTET)
        self.assertEqual(b"res=0&chnId=c-9&devType=3&time=2026-01-02 03:04:05&var=7&des=online", answer.body)
        for body in (form % ("1000009", "c-9", "1"), form % ("1000002$1", "c-9", "1"), form % ("1000002", "", "1"),
                     form % ("1000002", "c" * 128, "1"), form % ("1000002", "c-9", "x"),
                     "chnId=c-9&deviceId=1000002&label=1", "deviceId=1000002&chnId=c-9&label=1&",
                     "deviceId=1000002&chnId=c-9"):
            with self.subTest(body=body[:80]):
                self.assertEqual(400, self.client.exchange("cuGetSCSChnStatus", 4, body, OCTET).status)
        self.assertEqual(400, self.client.exchange("cuGetSCSChnStatus", 5, form % ("1000002", "c-9", "1")).status,
                         "no content type")
        self.assertEqual(200, self.client.exchange("cuGetSCSChnStatus", 6, form % ("1000002", "c" * 127, "1"),
                                                   OCTET).status)

    def test_a_forged_answer_goes_out_as_told_once(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        self.server.command("forge cuEnvQuery 200 PG5vdCBhIGRvY3VtZW50")
        form = "userId=0&id=1000002&devtype=103&subType=1&startTime=0&endtime=0"
        forged = self.client.exchange("cuEnvQuery", 2, form, OCTET)
        self.assertEqual((200, b"<not a document", "2"), (forged.status, forged.body, forged.cfl["sequence"]))
        self.assertEqual(1, len(self.server.lines_of("cuEnvQuery")), "the request itself was journaled")
        again = self.client.exchange("cuEnvQuery", 3, form, OCTET)
        self.assertIn(b"<EnvList>", again.body, "only the next one")
        self.server.command("forge cuEnvQuery 500 ")
        refused = self.client.exchange("cuEnvQuery", 4, form, OCTET)
        self.assertEqual((500, b""), (refused.status, refused.body))
        self.server.command("forge cuEnvQuery 200 cmVzPTA= mcdDevControl")
        other = self.client.exchange("cuEnvQuery", 5, form, OCTET)
        self.assertEqual(("mcdDevControl", "5", b"res=0"), (other.operation, other.cfl["sequence"], other.body),
                         "answered under another operation")

    def test_reports_are_pushed_as_the_platform_pushes_them(self):
        self.assertEqual(200, self.client.exchange("cuConnectToDMS", 1, LOGIN).status)
        self.server.command("envreport id=1000002&devtype=2&subType=1&dataType=0&length=0&time=5&message=12")
        pushed = self.client.pdu()
        self.assertEqual(("cuEnvReport", b"id=1000002&devtype=2&subType=1&dataType=0&length=0&time=5&message=12",
                          "application/octet-stream"),
                         (pushed.operation, pushed.body, pushed.headers.get("content-type")))
        self.server.command("devdata PHJvb3QvPg==")
        pushed = self.client.pdu()
        self.assertEqual(("mcdReportDevData", b"<root/>"), (pushed.operation, pushed.body))


if __name__ == "__main__":
    unittest.main()
