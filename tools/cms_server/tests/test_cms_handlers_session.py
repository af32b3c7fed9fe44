"""The stand-in's option commands answered from its state: a channel's first
recording, for the encoder channels of the tree served only."""

import re
import unittest

from test_cms_server import PASSWORD, USER, ServerProcess

BAD_REQUEST = 400
# When a channel records from unless told otherwise.
FIRST_RECORD = 1797206400 - 30 * 86400


def first_record_query(channel):
    return '<?xml version="1.0"?>\n<ChnlFirstRecord>\n\t<ChnnalID>%s</ChnnalID>\n</ChnlFirstRecord>\n' % channel


class FirstRecordTest(unittest.TestCase):
    def start(self):
        server = ServerProcess("--user", USER, "--password", PASSWORD, "--control", "--devices", "2")
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        return server, client

    def test_a_channel_answers_when_its_recordings_begin(self):
        server, client = self.start()
        server.command("firstrecord 1000002$1$0$1 1796000000")
        for channel, begin in (("1000001$1$0$1", FIRST_RECORD), ("1000002$1$0$1", 1796000000)):
            with self.subTest(channel=channel):
                answer = client.exchange("cuOption", 5, first_record_query(channel))
                self.assertEqual(200, answer.status)
                text = answer.body.decode()
                self.assertRegex(text, r"<ChnlFirstRecord>")
                self.assertEqual({"ChnnalID": channel, "BeginTime": str(begin)},
                                 dict(re.findall(r"<(\w+)>([^<]*)</\1>", text)))

    def test_a_channel_outside_the_tree_is_refused(self):
        _, client = self.start()
        for channel in ("1000003$1$0$1", "1000001$1$0$2", "1000001$3$0$1", "1000001", ""):
            with self.subTest(channel=channel):
                self.assertEqual(BAD_REQUEST, client.exchange("cuOption", 6, first_record_query(channel)).status)

    def test_a_told_time_must_be_a_number(self):
        server, _ = self.start()
        server.proc.stdin.write(b"firstrecord 1000001$1$0$1 soon\n")
        server.proc.stdin.flush()
        server.command("firstrecord 1000001$1$0$1 5")
        told = [entry for entry in server.journal_lines() if entry.get("command") == "firstrecord"]
        self.assertEqual(1, len(told), told)


if __name__ == "__main__":
    unittest.main()
