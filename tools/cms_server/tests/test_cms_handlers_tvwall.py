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

    def task_ids(self, client, wall):
        reply = client.exchange("querytvwalltasklist", 5, "tvwallId=%d" % wall)
        self.assertEqual(200, reply.status)
        return re.findall(rb'<Task id="(\d+)"', reply.body)

    def test_tasks_are_deleted_and_changed_only_where_the_walls_hold_them(self):
        _, client = self.start()
        refused = [("deletuserfile", "filename=&tvwallId=7&taskId=99"),     # a task the wall lacks
                   ("deletuserfile", "filename=&tvwallId=12&taskId=21"),    # a wall not on the list
                   ("deletuserfile", "filename=&tvwallId=9&taskId=31"),     # a wall whose tasks do not read
                   ("deletuserfile", "filename=a&tvwallId=7&taskId=21"),
                   ("updatetvwalltask", "taskId=21&tvwallId=8&name=x&desc=&tasksortpri=1"),
                   ("updatetvwalltask", "taskId=21&tvwallId=7&name=&desc=&tasksortpri=1"),
                   ("updatetvwalltask", "taskId=21&tvwallId=7&name=x&desc=&tasksortpri=-1"),
                   ("updatetvwalltask", "taskId=x&tvwallId=7&name=x&desc=&tasksortpri=1")]
        for operation, form in refused:
            self.assertEqual(400, client.exchange(operation, 6, form).status, form)
        self.assertEqual([b"21", b"22", b"23"], self.task_ids(client, 7))

        changed = client.exchange("updatetvwalltask", 7,
                                  "taskId=22&tvwallId=7&name=late <shift>&desc=yard&tasksortpri=4294967295")
        self.assertEqual((200, ""), (changed.status, changed.element("useless")))
        listed = client.exchange("querytvwalltasklist", 8, "tvwallId=7").body
        self.assertIn(b'<Task id="22" name="late &lt;shift&gt;" des="yard"/>', listed)
        deleted = client.exchange("deletuserfile", 9, "filename=&tvwallId=7&taskId=21")
        self.assertEqual((200, "0"), (deleted.status, deleted.element("result")))
        self.assertEqual([b"22", b"23"], self.task_ids(client, 7))
        self.assertEqual(400, client.exchange("deletuserfile", 10, "filename=&tvwallId=7&taskId=21").status)

    def test_run_information_names_each_walls_first_task(self):
        server, client = self.start()

        def run_info(wall):
            body = '<?xml version="1.0"?>\n<GetTVWallRunInfo><nTVWallID>%s</nTVWallID></GetTVWallRunInfo>' % wall
            return client.exchange("cuOption", 11, body)

        every = run_info(0).body.decode()
        self.assertIn("<nCount>1</nCount>", every, "wall 8 runs nothing, wall 9's tasks do not read")
        self.assertIn("<nWallID0>7</nWallID0><strProjName0>morning rounds</strProjName0>"
                      "<strTaskID0>21</strTaskID0>", every)
        client.exchange("deletuserfile", 12, "filename=&tvwallId=7&taskId=21")
        self.assertIn("<strTaskID0>22</strTaskID0>", run_info(7).body.decode())
        self.assertIn("<nCount>0</nCount>", run_info(8).body.decode())
        self.assertEqual(400, run_info(12).status)
        # A told count stands in the next answer only, beside the records it carries.
        server.command("runinfocount 2000000000")
        forged = run_info(7).body.decode()
        self.assertIn("<nCount>2000000000</nCount>", forged)
        self.assertIn("<strTaskID0>22</strTaskID0>", forged)
        self.assertIn("<nCount>1</nCount>", run_info(7).body.decode())

    def test_playback_ports_and_layouts_name_a_matrix_and_its_screens(self):
        _, client = self.start()
        for form, status in (("speed=2.000000&port=3&devid=m7", 200), ("speed=2.000000&port=4&devid=m7", 400),
                             ("speed=fast&port=0&devid=m7", 400), ("speed=1.0&port=0&devid=m9", 400)):
            self.assertEqual(status, client.exchange("cfl_matrixplaypack", 13, form).status, form)

        def layout(matrix, screens, user="1000"):
            rows = "".join('\t<Screen screenID="%d" left="0" top="0" right="9" bottom="9" bigChn="1" smallChn="2" '
                           'pip="1" />\n' % s for s in screens)
            return ("clientid=%s&matrixId=%s&data=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PicInPic>\n%s"
                    "</PicInPic>\n" % (user, matrix, rows))

        for body, status in ((layout("m7", [0, 1, 2, 3]), 200), (layout("m8", [0, 1, 0, 0]), 200),
                             (layout("m8", [0, 1, 2, 0]), 400), (layout("m7", [0, 1, 2]), 400),
                             (layout("m9", [0, 0, 0, 0]), 400), (layout("m7", [0, 1, 2, 3], "7"), 400)):
            reply = client.exchange("SanLianPicInPic", 14, body)
            self.assertEqual(status, reply.status, body)
            if status == 200:
                self.assertEqual(b"state=0", reply.body)


if __name__ == "__main__":
    unittest.main()
