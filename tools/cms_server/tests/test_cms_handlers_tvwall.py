"""The TV-wall answers of the stand-in: the golden wall lists a test switches
between, the golden tasks and task documents filed by wall and task, and the
walls' layouts filed as platform files by kind and wall."""

import re
import subprocess
import unittest

from test_cms_server import logged_in_server

LIST_BODY = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<useless></useless>\n</body>\n"


class TvWallAnswersTest(unittest.TestCase):
    def start(self):
        return logged_in_server(self, "--control")[:2]

    def wall_ids(self, client, sequence):
        reply = client.exchange("getTVWallConfigList", sequence, LIST_BODY)
        self.assertEqual(200, reply.status)
        result = subprocess.run(["xmllint", "--noout", "-"], input=reply.body, capture_output=True, timeout=30)
        self.assertEqual(0, result.returncode, result.stderr)
        return re.findall(rb'<TVWallInfo dbid="(\d+)"', reply.body)

    def test_wall_list_follows_the_golden_answer_told(self):
        server, client = self.start()
        self.assertEqual([b"7", b"8", b"9"], self.wall_ids(client, 5))
        for name, walls in (("empty", []), ("second", [b"12"]), ("default", [b"7", b"8", b"9"])):
            server.command("tvwalls " + name)
            self.assertEqual(walls, self.wall_ids(client, 6), name)

    def test_unknown_wall_list_is_not_taken(self):
        server, client = self.start()
        server.proc.stdin.write(b"tvwalls ../cms_server\n")
        server.proc.stdin.flush()
        server.command("tvwalls second")
        self.assertEqual(1, sum(1 for e in server.journal_lines() if e.get("command") == "tvwalls"))
        self.assertEqual([b"12"], self.wall_ids(client, 5))

    def test_filed_tasks_answer_their_wall(self):
        _, client = self.start()
        for wall, ids in (("7", [b"21", b"22", b"23"]), ("8", []), ("3", [b"1", b"2"])):
            reply = client.exchange("querytvwalltasklist", 5, "tvwallId=" + wall)
            self.assertEqual(ids, re.findall(rb'<Task id="(\d+)"', reply.body), wall)

    def test_filed_task_document_states_its_length(self):
        _, client = self.start()
        reply = client.exchange("gettvwalltaskinfo", 5, "taskId=21&tvwallId=7&deviceCode=&type=0")
        count, _, data = reply.body.partition(b"&data=")
        self.assertEqual(b"count=%d" % len(data), count)
        self.assertTrue(data.startswith(b'<Scheme tvwallId="7"'))

    def test_filed_layout_answers_its_kind_and_wall(self):
        _, client = self.start()
        for form, wall in (("id=7&type=30", b"7"), ("type=30&id=8", b"8"), ("id=9&type=30", None),
                           ("id=7&type=31", None), ("id=7&type=", None)):
            reply = client.exchange("cuGetFile", 5, form)
            self.assertEqual(200, reply.status, form)
            if wall is None:
                self.assertIn(b"stand-in file", reply.body, form)
                continue
            result = subprocess.run(["xmllint", "--noout", "-"], input=reply.body, capture_output=True, timeout=30)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertEqual([wall], re.findall(rb'<TVWall id="(\d+)"', reply.body), form)


if __name__ == "__main__":
    unittest.main()
