"""The organisation world's stateful actions: rights decided by the world,
changes shown in later replies, and the code types the screens compare."""

import datetime
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_api_server as base  # noqa: E402  (the stand-in launcher beside this file)

DEMO = os.path.join(base.HERE, "..", "demo")
USER = "/api_v6/user_api.php"
COURSE = "/api_v6/course_api.php"
ADMIN, MEMBER = "10086", "501"
SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))
# Monday 14 December 2026, 10:00 in Shanghai: the world's pinned start.
NOW = int(datetime.datetime(2026, 12, 14, 10, 0, tzinfo=SHANGHAI).timestamp())


class OrgActionsTest(base.StandInTestCase):
    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO)
        self.addCleanup(self.s.close)
        self.s.rules({"start": NOW})

    def org(self, uid):
        return self.post(USER, action="get_organization_info", uid=uid)

    def test_only_the_administrator_edits_and_the_edit_shows_in_the_next_reply(self):
        self.assertEqual(self.org(ADMIN)["org_auth"], "2")
        self.assertEqual(self.org(MEMBER)["org_auth"], "1")
        refused = self.post(USER, action="edit_organization_info", org_uid=MEMBER, info="x", tags="", mien_pic="")
        self.assertEqual(refused["code"], 0)
        done = self.post(USER, action="edit_organization_info", org_uid=ADMIN, info="新简介", tags="钢琴", mien_pic="a,b")
        self.assertEqual(done["code"], 1)
        data = self.org(MEMBER)["data"]
        self.assertEqual((data["info"], data["tags"], [m["pic"] for m in data["mien"]]), ("新简介", "钢琴", ["a", "b"]))

    def test_transfer_and_exit_with_the_blacklist(self):
        self.assertEqual(self.post(USER, action="update_user_auth", uid=MEMBER, to_uid="502", auth="2")["code"], 0)
        self.assertEqual(self.post(USER, action="update_user_auth", uid=ADMIN, to_uid=MEMBER, auth="2")["code"], 1)
        self.assertEqual(self.org(MEMBER)["org_auth"], "2")
        left = self.post(USER, action="exit_organization", uid=ADMIN, org_auth="0", add_black="1")
        self.assertEqual(left["code"], 1)
        members = [m["id"] for m in self.post(USER, action="organization_members", uid=MEMBER)["data"]]
        self.assertNotIn(ADMIN, members)
        black = self.post(USER, action="organization_black_list", uid=ADMIN)["data"]
        self.assertIn("5", [b["id"] for b in black])
        self.assertEqual(self.post(USER, action="remove_organization_black", uid=ADMIN, org_id="5")["code"], "1")

    def test_a_published_course_is_listed_first_and_can_be_cancelled(self):
        plan = json.dumps({"start_date": "2027-01-04", "end_date": "2027-01-05", "repeat": "1,2",
                           "start_time": "900", "end_time": "1730"})
        missing = self.post(COURSE, action="publish_course", uid=ADMIN, name="课")
        self.assertEqual(missing["code"], "0")
        done = self.post(COURSE, action="publish_course", uid=ADMIN, sid="12", name="新课", single_price="10",
                         remain_count="6", total_count="8", teacher_uid=MEMBER, desc="d", course_info=plan,
                         mien_pic="p.jpg", status="1")
        self.assertEqual(done["code"], "1")
        first = self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,5")["data"][0]
        self.assertEqual((first["name"], first["school_id"], first["have_enroll"]), ("新课", "12", "2"))
        self.assertEqual(first["course_info"]["start_time"], 900)
        # Its hours and lessons are what was published: two days of 8.5 hours, in a room of its store.
        self.assertEqual((first["all_course_hour"], first["date_section"]), (17, "2027-01-04至2027-01-05"))
        schedule = self.post(USER, action="get_my_course_detail", id=first["id"])["data"]["schedule"]
        self.assertEqual([(r["time"], r["room_no"]) for r in schedule["room_info"]],
                         [("2027-01-04 09:00-17:30", "声乐教室-1"), ("2027-01-05 09:00-17:30", "声乐教室-1")])
        self.assertEqual(self.post(COURSE, action="cancel_course", uid=ADMIN, course_id=first["id"])["code"], "1")
        detail = self.post(USER, action="get_my_course_detail", id=first["id"])["data"]
        self.assertEqual(detail["course_status"], 3)
        self.assertEqual(self.post(COURSE, action="cancel_course", uid=ADMIN, course_id=first["id"])["code"], "0")

    def test_a_courses_hours_and_lessons_follow_from_its_plan(self):
        cases = [
            # (plan, hours, lesson days)
            ({"start_date": "2027-01-04", "end_date": "2027-01-24", "repeat": "6,7", "start_time": 1830,
              "end_time": 2030}, 12, 6),
            ({"start_date": "2027-01-04", "end_date": "2027-01-10", "repeat": "3", "start_time": "930",
              "end_time": "1100"}, 1.5, 1),
        ]
        for plan, hours, lessons in cases:
            with self.subTest(plan=plan):
                done = self.post(COURSE, action="publish_course", uid=ADMIN, sid="11", name="课", single_price="10",
                                 remain_count="6", total_count="8", teacher_uid=MEMBER, desc="d",
                                 course_info=json.dumps(plan), mien_pic="p.jpg", status="1")
                self.assertEqual(done["code"], "1")
                first = self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,5")["data"][0]
                self.assertEqual(first["all_course_hour"], hours)
                detail = self.post(USER, action="get_my_course_detail", id=first["id"])["data"]["schedule"]
                self.assertEqual(len(detail["room_info"]), lessons)
        bad = self.post(COURSE, action="publish_course", uid=ADMIN, sid="11", name="课", single_price="10",
                        remain_count="6", total_count="8", teacher_uid=MEMBER, desc="d", mien_pic="p.jpg",
                        course_info=json.dumps({"start_date": "2027-01-04", "end_date": "2027-01-05",
                                                "repeat": "1", "start_time": "nine", "end_time": 1100}))
        self.assertEqual((bad["code"], bad["msg"]), ("0", "课程时间有误"))
        # The world's own courses agree with their plans: 9001, three Sundays of 9:00-11:00.
        detail = self.post(USER, action="get_my_course_detail", id="9001")["data"]["schedule"]
        self.assertEqual(detail["all_course_hour"], 6)
        self.assertEqual([r["time"] for r in detail["room_info"]],
                         ["2026-12-20 09:00-11:00", "2026-12-27 09:00-11:00", "2027-01-03 09:00-11:00"])
        self.assertEqual({r["room_no"] for r in detail["room_info"]}, {"钢琴房-1"})
        # 9002's plan moves its second Saturday to the Sunday after, for three hours.
        detail = self.post(USER, action="get_my_course_detail", id="9002")["data"]["schedule"]
        self.assertEqual((detail["all_course_hour"], [r["time"] for r in detail["room_info"]]),
                         (7, ["2026-12-19 14:00-16:00", "2026-12-27 14:00-17:00", "2027-01-02 14:00-16:00"]))

    def test_publishing_refuses_what_cannot_be_a_course(self):
        good = dict(action="publish_course", uid=ADMIN, sid="11", name="课", single_price="88.50", remain_count="6",
                    total_count="8", teacher_uid=MEMBER, desc="d", mien_pic="p.jpg", status="1")
        plan = {"start_date": "2027-01-04", "end_date": "2027-01-10", "repeat": "1,3", "start_time": "900",
                "end_time": "1100"}
        numbers, times = "课程信息不完整", "课程时间有误"
        cases = [
            # (form fields changed, the plan's fields changed, message)
            # Numbers that are no price or seat counts.
            (dict(remain_count="six"), {}, numbers),
            (dict(total_count="8.5"), {}, numbers),
            (dict(single_price="free"), {}, numbers),
            (dict(single_price="-10"), {}, numbers),
            (dict(single_price="nan"), {}, numbers),
            (dict(remain_count="9"), {}, numbers),
            (dict(remain_count="-1"), {}, numbers),
            (dict(remain_count="0", total_count="0"), {}, numbers),
            (dict(single_price="12.345"), {}, numbers),
            (dict(single_price="1e3"), {}, numbers),
            (dict(single_price="1" + "0" * 30), {}, numbers),
            # More seats than the seats editor allows.
            (dict(remain_count="1", total_count="1" + "0" * 30), {}, "招生人数不能大于999人"),
            (dict(remain_count="0", total_count="1000"), {}, "招生人数不能大于999人"),
            # A teacher the world does not have, or of another organisation.
            (dict(teacher_uid="999"), {}, "授课老师不存在"),
            (dict(teacher_uid="505"), {}, "授课老师不存在"),
            # A store the world does not have, or none.
            (dict(sid="99"), {}, "门店不存在"),
            (dict(sid=""), {}, "门店不存在"),
            # Plans that cannot run.
            ({}, dict(end_date="2027-01-03"), times),
            ({}, dict(start_date="2026-12-13", end_date="2026-12-20"), times),
            ({}, dict(start_date="2027-02-30"), times),
            ({}, dict(repeat=""), times),
            ({}, dict(repeat="1,8"), times),
            ({}, dict(start_time="1100", end_time="1100"), times),
            ({}, dict(start_time="800"), times),
            ({}, dict(end_time="2230"), times),
            ({}, dict(adjust=[{"date": "2027-01-06", "room_in": [{"start_time": "2100", "end_time": "2300"}]}]),
             times),
            ({}, dict(start_date="2027-01-05", end_date="2027-01-05"), times),
            ({}, dict(adjust=[{"date": "2027-01-04", "room_in": []}, {"date": "2027-01-06", "room_in": []}]), times),
            # Dates the date chooser does not offer: a plan ending in 9999, longer
            # than 90 days, starting more than 359 days ahead.
            ({}, dict(end_date="9999-12-31"), times),
            ({}, dict(end_date="2027-04-04"), times),
            ({}, dict(start_date="2027-12-09", end_date="2027-12-15"), times),
            # A lesson already over: today's at 8:30-9:30 (it is 10:00), planned or moved there.
            ({}, dict(start_date="2026-12-14", end_date="2026-12-16", repeat="1,3", start_time="830",
                      end_time="930"), times),
            ({}, dict(start_date="2026-12-14", end_date="2026-12-16", repeat="3",
                      adjust=[{"date": "2026-12-14", "room_in": [{"start_time": "830", "end_time": "1000"}]}]),
             times),
        ]
        courses = len(self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,99")["data"])
        for form, planned, msg in cases:
            with self.subTest(form=form, plan=planned):
                reply = self.post(COURSE, **dict(good, course_info=json.dumps(dict(plan, **planned)), **form))
                self.assertEqual((reply["code"], reply["msg"]), ("0", msg))
        self.assertEqual(len(self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,99")["data"]), courses)
        accepted = [
            # Today, the store's whole opening hours (its lesson runs) and a price with cents.
            ({}, dict(start_date="2026-12-14", end_date="2026-12-14", repeat="1", start_time="830", end_time="2200")),
            # The editors' and the date chooser's furthest: 999 seats, 90 days, 359 days ahead.
            (dict(remain_count="999", total_count="999", single_price="99999.99"), {}),
            ({}, dict(end_date="2027-04-03")),
            ({}, dict(start_date="2027-12-08", end_date="2027-12-08", repeat="3")),
        ]
        for form, planned in accepted:
            with self.subTest(accepted=(form, planned)):
                reply = self.post(COURSE, **dict(good, course_info=json.dumps(dict(plan, **planned)), **form))
                self.assertEqual(reply["code"], "1", reply)

    def test_the_worlds_courses_are_dated_from_its_start_and_end_with_their_last_lesson(self):
        day = 86400

        def row(cid):
            rows = self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,99")["data"]
            return next(r for r in rows if r["id"] == cid)

        def lessons(cid):
            return [r["time"] for r in self.post(USER, action="get_my_course_detail", id=cid)["data"]["schedule"]
                    ["room_info"]]

        # Started on Monday 14 December: 9005 runs on Sundays since the 6th, 9004 ended in November.
        self.assertEqual((row("9005")["course_status"], row("9005")["date_section"]), (5, "2026-12-06至2027-01-17"))
        self.assertEqual(row("9004")["course_status"], 4)
        # Started a month later, on a Wednesday: the same week days of the weeks after it, the
        # moved lesson moved with them.
        self.s.rules({"start": NOW + 30 * day})
        self.assertEqual(row("9005")["date_section"], "2027-01-03至2027-02-14")
        self.assertEqual(row("9005")["course_info"]["start_date"], "2027-01-03")
        self.assertEqual(lessons("9002"), ["2027-01-16 14:00-16:00", "2027-01-24 14:00-17:00", "2027-01-30 14:00-16:00"])
        self.assertEqual(row("9005")["course_status"], 5)
        # Once their last lessons are over, the running courses have ended and can no longer be
        # cancelled; one in review is still in review.
        self.s.rules({"now": NOW + 30 * day + 33 * day})  # Monday 15 February, after the Sunday's lesson
        for cid, state in (("9005", 4), ("9006", 4), ("9001", 1), ("9003", 3)):
            with self.subTest(course=cid):
                self.assertEqual(row(cid)["course_status"], state)
                detail = self.post(USER, action="get_my_course_detail", id=cid)["data"]
                self.assertEqual(detail["course_status"], state)
        self.assertEqual(self.post(COURSE, action="cancel_course", uid=ADMIN, course_id="9005")["code"], "0")
        # The Sunday itself, before its 9:00 lesson has ended, 9005 still runs.
        self.s.rules({"now": NOW + 30 * day + 32 * day})  # Sunday 14 February, 10:00
        self.assertEqual(row("9005")["course_status"], 5)

    def publish(self, plan):
        return self.post(COURSE, action="publish_course", uid=ADMIN, sid="12", name="课", single_price="10",
                         remain_count="6", total_count="8", teacher_uid=MEMBER, desc="d",
                         course_info=json.dumps(plan), mien_pic="p.jpg", status="1")

    def test_a_plans_adjustments_change_its_dates_hours_and_lessons(self):
        # Mondays and Wednesdays 9:00-11:00 from 4 to 13 January 2027: 4, 6, 11 and 13 January.
        plan = {"start_date": "2027-01-04", "end_date": "2027-01-13", "repeat": "1,3", "start_time": "900",
                "end_time": "1100"}
        cases = [
            # (adjust, hours, lesson times)
            ([], 8, ["2027-01-04 09:00-11:00", "2027-01-06 09:00-11:00", "2027-01-11 09:00-11:00",
                     "2027-01-13 09:00-11:00"]),
            # The 6th cancelled, the 11th moved to the afternoon and made longer.
            ([{"date": "2027-01-06", "room_in": []},
              {"date": "2027-01-11", "room_in": [{"start_time": "1400", "end_time": "1730"}]}],
             7.5, ["2027-01-04 09:00-11:00", "2027-01-11 14:00-17:30", "2027-01-13 09:00-11:00"]),
            # A Friday added, with two lessons.
            ([{"date": "2027-01-08", "room_in": [{"start_time": "1000", "end_time": "1100"},
                                                 {"start_time": "830", "end_time": "930"}]}],
             10, ["2027-01-04 09:00-11:00", "2027-01-06 09:00-11:00", "2027-01-08 08:30-09:30",
                  "2027-01-08 10:00-11:00", "2027-01-11 09:00-11:00", "2027-01-13 09:00-11:00"]),
        ]
        for adjust, hours, times in cases:
            with self.subTest(adjust=adjust):
                self.assertEqual(self.publish(dict(plan, adjust=adjust))["code"], "1")
                first = self.post(USER, action="get_my_course_list", uid=ADMIN, limit="0,5")["data"][0]
                self.assertEqual(first["all_course_hour"], hours)
                self.assertEqual(first["course_info"]["adjust"], adjust)
                schedule = self.post(USER, action="get_my_course_detail", id=first["id"])["data"]["schedule"]
                self.assertEqual((schedule["all_course_hour"], [r["time"] for r in schedule["room_info"]]),
                                 (hours, times))
        # Two lessons of one day are in two rooms.
        rooms = [r["room_no"] for r in schedule["room_info"] if r["time"].startswith("2027-01-08")]
        self.assertEqual(len(set(rooms)), 2)
        refused = [
            [{"date": "2027-01-20", "room_in": []}],                                              # outside the range
            [{"date": "2027-01-06", "room_in": [{"start_time": "1100", "end_time": "900"}]}],     # no span of time
            [{"date": "soon", "room_in": []}],
            [{"date": "2027-01-06", "room_in": [{"start_time": "ten", "end_time": "1100"}]}],
            "2027-01-06",
        ]
        for adjust in refused:
            with self.subTest(refused=adjust):
                reply = self.publish(dict(plan, adjust=adjust))
                self.assertEqual((reply["code"], reply["msg"]), ("0", "课程时间有误"))

    def test_a_teacher_without_a_profile_answers_11018(self):
        reply = self.post(USER, action="get_teacher_info", uid="503")
        self.assertEqual((reply["code"], reply["real_name"]), (11018, "张琳"))
        self.assertEqual(self.post(USER, action="edit_teacher_info", uid="503", org_uid=MEMBER, sex="2")["code"], 0)
        self.assertEqual(self.post(USER, action="edit_teacher_info", uid="503", org_uid=ADMIN, sex="2")["code"], 1)
        self.assertEqual(self.post(USER, action="get_teacher_info", uid="503")["data"]["sex"], "2")
        # Someone the world holds nothing of has no profile either (not another teacher's).
        stranger = self.post(USER, action="get_teacher_info", uid="20001")
        self.assertEqual((stranger["code"], stranger["real_name"], stranger["data"]), (11018, "", {}))


class OrgActionsWithAccountsTest(base.StandInTestCase):
    USERS = os.path.join(base.HERE, "..", "account", "users.json")

    def setUp(self):
        self.s = base.StandIn("--fixtures", DEMO, "--accounts", self.USERS)
        self.addCleanup(self.s.close)

    def test_the_personal_centre_counts_the_blacklist_the_organisation_world_keeps(self):
        def counted():
            return self.post(USER, action="getInfo", uid=ADMIN)["org_black_count"]
        listed = self.post(USER, action="organization_black_list", uid=ADMIN)["data"]
        self.assertEqual(counted(), str(len(listed)))
        self.assertNotEqual(counted(), "0", "the demo user has organisations on the blacklist")
        self.assertEqual(self.post(USER, action="remove_organization_black", uid=ADMIN, org_id=listed[0]["id"])["code"],
                         "1")
        self.assertEqual(counted(), str(len(listed) - 1))
        # Leaving the organisation onto the blacklist counts it too.
        self.assertEqual(self.post(USER, action="update_user_auth", uid=ADMIN, to_uid=MEMBER, auth="2")["code"], 1)
        self.assertEqual(self.post(USER, action="exit_organization", uid=ADMIN, org_auth="0", add_black="1")["code"], 1)
        self.assertEqual(counted(), str(len(listed)))


if __name__ == "__main__":
    unittest.main()
