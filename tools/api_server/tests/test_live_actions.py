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


class LiveTeachersWithAccountsTest(unittest.TestCase):
    USERS = os.path.join(base.HERE, "..", "account", "users.json")

    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO, "--accounts", self.USERS)
        self.addCleanup(self.s.close)

    def teachers(self, uid):
        status, _, reply = self.s.form("/api_v6/teacher_api.php", dict(action="teacher_list", limit="5", page="0",
                                                                        uid=uid, recommend="1"))
        self.assertEqual(status, 200)
        return list(json.loads(reply)["data"].values())

    def test_the_teachers_a_user_follows_are_the_ones_shown_liked_in_their_districts(self):
        status, _, reply = self.s.form("/api_v6/user_api.php", dict(action="get_my_interest_list", uid="10086",
                                                                     type="1", limit="0,20"))
        followed = {t["teacher_id"] for t in json.loads(reply)["data"]}
        shown = self.teachers("10086")
        self.assertEqual({t["id"] for t in shown if t["iid"] is not None}, followed & {t["id"] for t in shown})
        self.assertEqual(sum(t["iid"] is not None for t in self.teachers("20001")), 0, "a user following nobody")
        # Each teacher's district is their venue's.
        sys.path.insert(0, DEMO)
        import demo_world
        districts = {d["id"]: d["dist_name"] for d in demo_world.DISTRICTS}
        for t in shown:
            teacher = demo_world.teacher(t["id"])
            sid = teacher["store"] or next(c["store"] for c in demo_world.COURSES if c["teacher"] == t["id"])
            self.assertEqual(t["area"] + "区", districts[demo_world.store(sid)["dist"]], t["name"])

    def follows(self, uid):
        status, _, reply = self.s.form("/api_v6/user_api.php", dict(action="get_my_interest_list", uid=uid, type="1",
                                                                     limit="0,20"))
        self.assertEqual(status, 200)
        return [t["teacher_id"] for t in json.loads(reply)["data"]]

    def post(self, path, **fields):
        status, _, reply = self.s.form(path, fields)
        self.assertEqual(status, 200)
        return json.loads(reply)

    def like(self, uid, tid, oper):
        return self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid=uid, oper=oper)["code"]

    def liked(self, uid):
        return {t["id"] for t in self.teachers(uid) if t["iid"] is not None}

    def test_a_like_is_a_follow_and_a_follow_a_like(self):
        demo = "10086"
        self.assertIn("502", self.follows(demo))
        # An unlike in the live view leaves the follow list, and the teacher's detail.
        self.assertEqual(self.like(demo, "502", "2"), "1")
        self.assertNotIn("502", self.follows(demo))
        self.assertNotIn("502", self.liked(demo))
        detail = self.post("/api_v6/teacher_api.php", action="get_teacher_detail", uid="502", own_uid=demo)["data"]
        self.assertEqual(detail["is_interest"], "0")
        # A like comes back at the top of the list, once however often it is sent.
        for _ in range(2):
            self.assertEqual(self.like(demo, "502", "1"), "1")
        self.assertEqual(self.follows(demo).count("502"), 1)
        self.assertEqual(self.follows(demo)[0], "502")
        self.assertIn("502", self.liked(demo))
        # An unfollow on the follow list is an unlike in the live view; a follow from the detail a like.
        self.assertEqual(self.post("/api_v6/common_api.php", action="uninterest", uid=demo, type="1",
                                   detail_id="501")["code"], 1)
        self.assertNotIn("501", self.liked(demo))
        self.assertEqual(self.post("/api_v6/common_api.php", action="interest", uid=demo, type="1",
                                   detail_id="501")["code"], 1)
        self.assertIn("501", self.liked(demo))
        # Nobody's likes are another's: a user the world does not hold, a teacher it does not hold.
        self.assertEqual(self.like("999999", "502", "1"), "0")
        self.assertEqual(self.like(demo, "999", "1"), "0")
        self.assertEqual(self.follows(demo).count("999"), 0)


if __name__ == "__main__":
    unittest.main()
