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


def setting(device="1000002", kind="3", start="100", end="200", user="0"):
    """A cuSetAlarmHost body as the client's large message carries it."""
    params = ('<?xml version="1.0" encoding="UTF-8"?>\n<Params>\n\t<SetAlarmHost>\n\t\t<UserId>%s</UserId>\n'
              '\t\t<DeviceId>%s</DeviceId>\n\t\t<Type>%s</Type>\n\t\t<StartTime>%s</StartTime>\n'
              '\t\t<EndTime>%s</EndTime>\n\t</SetAlarmHost>\n</Params>\n' % (user, device, kind, start, end))
    return "paramsLen=%d&paramsData=%s&size=0&data=" % (len(params.encode("utf-8")), params)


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
                self.assertEqual(status, self.client.exchange("cuSetAlarmHost", 2, body).status)
        fields = self.server.lines_of("cuSetAlarmHost")[1]["fields"]
        self.assertEqual(("1000002$1", "3", "100", "200"),
                         (fields["DeviceId"], fields["Type"], fields["StartTime"], fields["EndTime"]))
        self.server.command("devices 1000009:1")
        self.assertEqual(200, self.client.exchange("cuSetAlarmHost", 3, setting(device="1000009")).status)


if __name__ == "__main__":
    unittest.main()
