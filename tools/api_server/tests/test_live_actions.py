"""The live view's stateful actions: start reminders and teacher likes kept per
user over the demo's reply files."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_api_server as base  # noqa: E402  (the stand-in launcher beside this file)

DEMO = os.path.join(base.HERE, "..", "demo")


class LiveActionsTest(unittest.TestCase):
    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO)
        self.addCleanup(self.s.close)

    def post(self, path, **fields):
        status, _, reply = self.s.form(path, fields)
        self.assertEqual(status, 200)
        return json.loads(reply)

    def watch(self, **fields):
        return self.post("/api_v6/classroom_api.php", action="online_watch", vcode="11111", **fields)

    def test_a_reminder_shows_in_that_users_answer_until_switched_off(self):
        self.assertEqual(self.watch(uid="7")["data"][0]["hasRemember"], "0")
        vid = self.watch(uid="7")["data"][0]["id"]
        self.assertEqual(self.post("/api_v6/classroom_api.php", action="remember_video", uid="7", vid=vid)["code"], "1")
        self.assertEqual(self.watch(uid="7")["data"][0]["hasRemember"], "1")
        self.assertEqual(self.watch(uid="8")["data"][0]["hasRemember"], "0")
        self.post("/api_v6/classroom_api.php", action="unremember_video", uid="7", vid=vid)
        self.assertEqual(self.watch(uid="7")["data"][0]["hasRemember"], "0")
        self.assertEqual(self.watch()["code"], "20018", "without a user the reply file answers")
        self.assertEqual(self.post("/api_v6/classroom_api.php", action="remember_video", vid=vid)["code"], "0")

    def test_a_like_moves_the_count_and_the_like_record(self):
        def teachers(uid):
            return self.post("/api_v6/teacher_api.php", action="teacher_list", limit="5", page="0", uid=uid,
                             recommend="1")["data"]
        first = teachers("7")["0"]
        self.assertIsNone(first["iid"])
        tid, praise = first["id"], int(first["praise"])
        ok = self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="1")
        self.assertEqual(ok["code"], "1")
        liked = teachers("7")["0"]
        self.assertIsNotNone(liked["iid"])
        self.assertEqual(int(liked["praise"]), praise + 1)
        self.assertIsNone(teachers("8")["0"]["iid"])
        self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="2")
        self.assertEqual(int(teachers("7")["0"]["praise"]), praise)
        bad = self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="3")
        self.assertEqual(bad["code"], "0")


if __name__ == "__main__":
    unittest.main()
