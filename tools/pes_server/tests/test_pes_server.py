"""Drives the stand-in power-environment server over a real loopback socket."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cfl_standin"))

from cfl_testing import ServerProcess  # noqa: E402

SERVER = os.path.join(HERE, "..", "pes_server.py")
USER = 1000  # the central stand-in's first user
LOGIN = "Expires=0&Param=0&userId=&mac="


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
        for user, form in ((7, LOGIN), (USER, "Expires=0&Param=0&userId=7&mac="), (USER, "Expires=0&mac=")):
            self.client.user = user
            self.assertEqual(401, self.client.exchange("Login", 2, form).status, (user, form))
        self.client.user = USER
        answer = self.client.exchange("Login", 3, LOGIN)
        self.assertEqual((200, "1"), (answer.status, answer.cfl["session"]))
        self.assertEqual(200, self.client.exchange("cuHeartbeat", 4).status)
        self.client.user = USER + 1
        self.assertEqual(401, self.client.exchange("cuHeartbeat", 5).status, "another user's request")

    def test_a_setting_names_a_host_it_serves_and_a_period(self):
        self.assertEqual(200, self.client.exchange("Login", 1, LOGIN).status)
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
