"""The alarm-scheme, TV-wall task, record-deletion and time-point answers of
the stand-in, checked in the forms the client's readers take."""

import re
import struct
import subprocess
import unittest

from test_cms_server import logged_in_client


class AlarmAnswersTest(unittest.TestCase):
    def start(self):
        return logged_in_client(self)[0]

    def assert_well_formed(self, text):
        result = subprocess.run(["xmllint", "--noout", "-"], input=text, capture_output=True, timeout=30)
        self.assertEqual(0, result.returncode, result.stderr)

    def test_scheme_list_carries_its_entries_as_attributes(self):
        reply = self.start().exchange("cuGetSchemeList", 5, "Param=1")
        self.assertEqual(200, reply.status)
        self.assert_well_formed(reply.body)
        entries = re.findall(rb'<SchemeList dbid="(\d+)" schemename="([^"]*)"', reply.body)
        self.assertEqual([(b"1", b"day"), (b"2", b"night &amp; &lt;weekend&gt;")], entries)

    def test_saved_scheme_file_comes_back_by_its_stated_size(self):
        client = self.start()
        saved = client.exchange("saveSchemeFile", 5, "id=7&templateid=1&schemename=a&desc=&status=0&Param=0"
                                                     "&count=12&data=<a>&amp;</a>")
        self.assertEqual("7", saved.element("id"))
        reply = client.exchange("cuGetSchemeInfo", 6, "id=7")
        head, _, xml = reply.body.partition(b"&xml=")
        self.assertIn(b"&size=12", head)
        self.assertEqual(b"<a>&amp;</a>", xml)

    def test_empty_replies_hold_their_useless_element(self):
        client = self.start()
        for sequence, operation in enumerate(("deleteSchemeInfo", "cuDeleteRecord"), 5):
            reply = client.exchange(operation, sequence, "id=1")
            self.assertEqual(200, reply.status, operation)
            self.assertEqual("", reply.element("useless"), operation)

    def test_task_list_puts_its_tasks_at_the_top(self):
        reply = self.start().exchange("querytvwalltasklist", 5, "tvwallId=3")
        self.assertEqual([b"1", b"2"], re.findall(rb'^<Task id="(\d+)"', reply.body, re.M))
        self.assertNotIn(b"sortPRI", reply.body.splitlines()[1])

    def test_task_info_states_its_data_length(self):
        reply = self.start().exchange("gettvwalltaskinfo", 5, "taskId=1&tvwallId=3&deviceCode=&type=0")
        count, _, data = reply.body.partition(b"&data=")
        self.assertEqual(b"count=%d" % len(data), count)
        self.assertIn(b"&", data)

    def test_time_points_are_whole_records(self):
        reply = self.start().exchange("queryPointTime", 5, "clientid=0&channelno=1&cameraid=&devid=d")
        self.assertEqual(200, len(reply.body))
        code, text, first = struct.unpack_from("<B3s32s", reply.body, 100)
        self.assertEqual((2, b"p2"), (code, text.rstrip(b"\0")))
        self.assertEqual(b"yard", first.rstrip(b"\0"))

    def test_time_points_need_the_device_and_channel(self):
        client = self.start()
        self.assertEqual(400, client.exchange("queryPointTime", 5, "clientid=0&channelno=1&cameraid=").status)
        self.assertEqual(400, client.exchange("queryPointTime", 6, "clientid=0&channelno=&devid=d").status)


if __name__ == "__main__":
    unittest.main()
