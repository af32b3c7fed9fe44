"""The live view's stateful actions: the online watch of a video password
answered from the demo world's bookings at the world's time, start reminders
and teacher likes kept per user."""

import datetime
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_api_server as base  # noqa: E402  (the stand-in launcher beside this file)

DEMO = os.path.join(base.HERE, "..", "demo")


class LiveActionsTest(base.StandInTestCase):
    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO)
        self.addCleanup(self.s.close)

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
        self.assertEqual(self.watch()["data"][0]["hasRemember"], "0", "nobody's reminder without a user")
        self.assertEqual(self.post("/api_v6/classroom_api.php", action="remember_video", vid=vid)["code"], "0")

    def group(self, uid=None):
        fields = dict(action="teacher_list", limit="5", page="0", recommend="1")
        if uid is not None:
            fields["uid"] = uid
        return self.post("/api_v6/teacher_api.php", **fields)["data"]

    def teacher(self, uid, tid):
        """The teacher as the user's next group that holds them shows them."""
        for _ in range(10):
            found = [t for t in self.group(uid).values() if t["id"] == tid]
            if found:
                return found[0]
        self.fail("teacher %s never shown" % tid)

    def test_each_request_answers_the_next_group_round_the_teachers(self):
        for asker in ("7", None):
            groups = [[t["id"] for t in self.group(asker).values()] for _ in range(3)]
            for ids in groups:
                self.assertEqual(len(ids), 5, "a group of the limit")
                self.assertEqual(len(set(ids)), 5, "each teacher once in a group")
            self.assertNotEqual(groups[0], groups[1], "换一组 shows other teachers")
            self.assertNotEqual(groups[1], groups[2])
            self.assertEqual(len(set(groups[0]) | set(groups[1])), 8, "two groups cover the eight teachers")

    def test_a_like_moves_the_count_and_the_like_record(self):
        first = self.group("7")["0"]
        self.assertIsNone(first["iid"])
        tid, praise = first["id"], int(first["praise"])
        ok = self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="1")
        self.assertEqual(ok["code"], "1")
        liked = self.teacher("7", tid)
        self.assertIsNotNone(liked["iid"])
        self.assertEqual(int(liked["praise"]), praise + 1)
        self.assertIsNone(self.teacher("8", tid)["iid"])
        self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="2")
        self.assertEqual(int(self.teacher("7", tid)["praise"]), praise)
        bad = self.post("/api_v6/teacher_api.php", action="interest_teacher", tid=tid, uid="7", oper="3")
        self.assertEqual(bad["code"], "0")


SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))


def shanghai(day, hour, minute=0):
    """Seconds since 1970 of a Shanghai wall time in December 2026."""
    return int(datetime.datetime(2026, 12, day, hour, minute, tzinfo=SHANGHAI).timestamp())


class OnlineWatchTest(base.StandInTestCase):
    """A video password answers the room-date of its paid booking that runs at
    the world's time, else the next, else the last, as the order detail lists
    it; the world starts on Wednesday 16 December 2026 at 10:00 in Shanghai."""

    START = shanghai(16, 10)
    PLATFORM = {"video_ip": "127.0.0.1", "video_port": "18110", "video_username": "demo-venue",
                "video_password": "demo-venue-pw", "video_id": "1000001$1$0$1"}
    PIANO_SQUARE = {"name": "人民广场琴房", "address": "上海市黄浦区西藏中路268号"}

    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO)
        self.addCleanup(self.s.close)
        self.s.rules({"start": self.START})

    def watch(self, vcode, **fields):
        return self.post("/api_v6/classroom_api.php", action="online_watch", vcode=vcode, **fields)

    def room_date(self, oid, rid):
        detail = self.post("/api_v6/order_api.php", action="order_detail", uid="10086", oid=oid)["data"][0]
        return next(rd for sub in detail["order2"] for rd in sub["order3"] if rd["id"] == rid)

    def test_a_password_answers_its_bookings_room_running_next_or_last(self):
        cases = [
            # (password, world time, code, room-date id, date, start, end, room)
            # The README's demo classroom runs from 0:00 to 23:00 on the world's first day and the next.
            ("12345", shanghai(14, 23), "20018", "910901", "2026-12-15", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(16, 0), "1", "910902", "2026-12-16", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(16, 10), "1", "910902", "2026-12-16", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(16, 22, 59), "1", "910902", "2026-12-16", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(16, 23), "20018", "910903", "2026-12-17", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(17, 3), "1", "910903", "2026-12-17", "000", "2300", "钢琴房-1"),
            ("12345", shanghai(18, 0), "20020", "910903", "2026-12-17", "000", "2300", "钢琴房-1"),
            ("11111", shanghai(16, 10), "20018", "910403", "2026-12-19", "900", "1200", "钢琴房-1"),
            ("22222", shanghai(16, 10), "20020", "910802", "2026-12-12", "1400", "1700", "大琴房-1"),
        ]
        for vcode, now, code, rid, date, start, end, room in cases:
            with self.subTest(vcode=vcode, now=datetime.datetime.fromtimestamp(now, SHANGHAI).isoformat()):
                self.s.rules({"now": now})
                reply = self.watch(vcode, uid="10086")
                self.assertEqual(reply["code"], code)
                self.assertEqual(len(reply["data"]), 1)
                got = reply["data"][0]
                self.assertEqual(dict(got, hasRemember="0"), dict(
                    self.PLATFORM, start_time=start, end_time=end, date=date, id=rid, room_no=room,
                    hasRemember="0", video_url="", **self.PIANO_SQUARE))
                # The answer is the room-date the order detail shows, with this password.
                shown = self.room_date("7108" if vcode == "12345" else "7103" if vcode == "11111" else "7107", rid)
                self.assertEqual((shown["date"], shown["start_time"], shown["end_time"], shown["room_no"],
                                  shown["video_pas"]), (date, start, end, room, vcode))

    def test_a_password_is_its_bookings_whoever_types_it_and_a_wrong_one_answers_nothing(self):
        # The password is shared with whom the booker chooses: another user sees the same room.
        mine, theirs = self.watch("12345", uid="10086"), self.watch("12345", uid="20001")
        self.assertEqual((mine["code"], mine["data"][0]["id"]), (theirs["code"], theirs["data"][0]["id"]))
        self.assertEqual(self.watch("12345")["data"][0]["id"], "910902", "the entry sends no user")
        for vcode in ("99999", "", "1234", "12345 "):
            with self.subTest(vcode=vcode):
                self.assertEqual(self.watch(vcode), {"code": "20001", "msg": "视频密码错误", "data": []})

    def test_refunded_rooms_are_not_watched(self):
        refund = self.post("/api_v6/order_api.php", action="refund", uid="10086",
                           oid="910403,910404,910407,910408")
        self.assertEqual(refund["code"], "1")
        reply = self.watch("11111")
        self.assertEqual((reply["code"], reply["data"][0]["date"]), ("20020", "2026-12-13"))
        # The rooms of three days ago were used: they are not refunded, and the
        # password still names them.
        self.assertEqual(self.post("/api_v6/order_api.php", action="refund", uid="10086", oid="910401,910402")["code"],
                         "0")
        self.assertEqual(self.watch("11111")["code"], "20020")

    def test_a_test_names_its_own_venue_platform(self):
        own = dict(self.PLATFORM, video_port="40123", video_username="venue", video_password="venue-pw-1")
        self.s.rules({"venue_platform": own})
        self.assertEqual({k: self.watch("12345")["data"][0][k] for k in own}, own)
        status, _, _ = self.s.controlled("POST", {"venue_platform": {"video_ip": 1}})
        self.assertEqual(status, 400)
        self.assertEqual(self.watch("12345")["data"][0]["video_port"], "40123", "a refused platform changes nothing")


class LiveTeachersWithAccountsTest(base.StandInTestCase):
    USERS = os.path.join(base.HERE, "..", "account", "users.json")

    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO, "--accounts", self.USERS)
        self.addCleanup(self.s.close)

    def teachers(self, uid):
        """Every teacher the user's groups show, asked group after group until
        a group shows none not seen yet."""
        seen = {}
        for _ in range(10):
            status, _, reply = self.s.form("/api_v6/teacher_api.php", dict(action="teacher_list", limit="5",
                                                                            page="0", uid=uid, recommend="1"))
            self.assertEqual(status, 200)
            group = {t["id"]: t for t in json.loads(reply)["data"].values()}
            if seen and set(group) <= set(seen):
                break
            seen.update(group)
        return list(seen.values())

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
