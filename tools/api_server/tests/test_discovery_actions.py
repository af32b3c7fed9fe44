"""Tests of the API stand-in's course and teacher world: lists that answer the
whole request (store, district, price order, pages, kind), details refused for
an unknown id and showing the asking user's follow, follow and unfollow kept
per user, uploaded pictures named after their bytes and served, and the
password rule of a password change."""

import datetime
import json
import os
import re
import sys
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_api_server import StandIn, StandInTestCase  # noqa: E402  (the API stand-in as a child process)

DEMO = os.path.join(HERE, "..", "demo")
sys.path.insert(0, DEMO)
import demo_world  # noqa: E402  (the world the demo replies are written from)
USERS = os.path.join(HERE, "..", "account", "users.json")
COURSE, TEACHER, COMMON = "/api_v6/course_api.php", "/api_v6/teacher_api.php", "/api_v6/common_api.php"
SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))


class DiscoveryWorldTest(StandInTestCase):
    def setUp(self):
        self.s = StandIn("--fixtures", DEMO, "--accounts", USERS)
        self.addCleanup(self.s.close)

    def courses(self, **filters):
        fields = dict(action="get_course_list", sid="", limit="0,5", order_price="0", dist_id="", lng_g="", lat_g="")
        fields.update(filters)
        return [(c["id"], c["single_price"]) for c in self.post(COURSE, **fields)["data"]["course"]]

    def test_the_course_list_filters_orders_and_pages(self):
        cheap = self.courses()
        self.assertEqual([p for _, p in cheap], sorted((p for _, p in cheap), key=float))
        dear = self.courses(order_price="1")
        self.assertEqual(dear[0], ("1032", "180.00"))
        pages = self.courses(limit="0,5") + self.courses(limit="5,5") + self.courses(limit="10,5")
        self.assertEqual(len(pages), 12)
        self.assertEqual(len({c for c, _ in pages}), 12)
        self.assertEqual(self.courses(limit="15,5"), [])
        self.assertEqual({c for c, _ in self.courses(sid="12")}, {"1025", "1033"})
        # 徐汇区 (district 3): the stores 16 and 17.
        self.assertEqual({c for c, _ in self.courses(dist_id="3", limit="0,20")}, {"1026", "1028", "1030"})
        tab = self.post(COURSE, action="get_course_index_list", sid="17")["data"]["course"]
        self.assertEqual({c["id"] for c in tab}, {"1026", "1030"})

    def test_the_search_page_lists_the_stores_courses_and_teachers_holding_the_keyword(self):
        def found(keyword):
            query = "?keyword=" + urllib.parse.quote(keyword) if keyword is not None else ""
            status, _, body = self.s.request("GET", "/h5_v6/search.html" + query)
            self.assertEqual(status, 200)
            text = body.decode("utf-8")
            stores = set(re.findall(r"sid=(\d+)", text))
            courses = set(re.findall(r"#cid=(\d+)", text))
            teachers = set(re.findall(r"#tid=(\d+)", text))
            return stores, courses, teachers, text

        stores, courses, teachers, _ = found("小提琴")
        self.assertIn("1028", courses, "小提琴基础")
        self.assertNotIn("1024", courses)
        stores, courses, teachers, _ = found("芭蕾")
        self.assertIn("1029", courses, "少儿芭蕾")
        self.assertNotIn("1024", courses)
        stores, _, _, _ = found("人民广场")
        self.assertIn("11", stores)
        self.assertNotIn("19", stores)
        _, courses, teachers, _ = found("李晓明")
        self.assertEqual({t for t in teachers}, {"501"})
        self.assertEqual(courses, {c["id"] for c in demo_world.COURSES if c["teacher"] == "501"})
        stores, courses, teachers, text = found("zzzz")
        self.assertEqual((stores, courses, teachers), (set(), set(), set()))
        self.assertIn("没有找到", text)
        self.assertIn("zzzz", text)
        # Without a keyword, or with blanks only: everything.
        for keyword in (None, "  "):
            stores, courses, teachers, text = found(keyword)
            self.assertIn("全部结果", text)
            self.assertEqual(courses, {c["id"] for c in demo_world.COURSES})
            self.assertEqual(len(stores), len(demo_world.STORES))
        # A keyword is text on the page, never markup.
        _, _, _, text = found("<b>x</b>")
        self.assertNotIn("<b>x</b>", text)

    def test_web_pages_give_a_stores_distance_as_the_list_shows_it(self):
        # The list shows a store's distance with one decimal and "km"; the
        # search, map and store pages say the same, not "公里".
        pages = ["/h5_v6/search.html", "/h5_v6/search.html?keyword=%E9%92%A2%E7%90%B4",
                 "/h5_v6/trapmap2.html?trapmap=trapmap&to=121.4817%2C31.2388"]
        for path in pages:
            status, _, body = self.s.request("GET", path)
            self.assertEqual(status, 200, path)
            text = body.decode()
            self.assertNotIn("公里", text, path)
            rows = re.findall(r"sid=(\d+)&amp;.*?</span><br>([0-9.]+km)</a>", text)
            for sid, shown in rows:
                self.assertEqual(shown, "%.1fkm" % demo_world.distance_km(demo_world.store(sid)), (path, sid))
            if "search" in path:
                self.assertTrue(rows, path)

    def test_the_more_teachers_list_pages_by_kind(self):
        def page(kind, limit):
            return [t["teacher_id"] for t in self.post(TEACHER, action="get_teacher_list", type=kind, limit=limit)["data"]]
        first, second = page("1", "0,5"), page("1", "5,5")
        self.assertEqual(len(first), 5)
        self.assertEqual(second, [])
        self.assertEqual(page("2", "0,5"), ["504", "506", "507"])
        self.assertEqual(page("2", "2,5"), ["507"])

    def test_an_unknown_id_is_refused(self):
        self.assertEqual(self.post(COURSE, action="get_course_detail", id="999", own_uid="")["code"], "0")
        self.assertEqual(self.post(TEACHER, action="get_teacher_detail", uid="999", own_uid="")["code"], 0)
        self.assertEqual(self.post(COURSE, action="get_course_detail", id="1031", own_uid="")["data"]["name"], "素描入门")

    def test_follows_are_kept_per_user_and_shown_in_details_and_the_follow_list(self):
        detail = lambda uid: self.post(COURSE, action="get_course_detail", id="1025", own_uid=uid)["data"]["is_interest"]
        self.assertEqual(detail("10086"), 0)
        self.assertEqual(self.post(COMMON, action="interest", uid="10086", detail_id="1025", type="2")["code"], 1)
        self.assertEqual(self.post(COMMON, action="interest", uid="10086", detail_id="1025", type="2")["code"], 0)
        self.assertEqual((detail("10086"), detail("")), (1, 0))
        follows = self.post("/api_v6/user_api.php", action="get_my_interest_list", uid="10086", type="2", limit="0,5")
        self.assertEqual(follows["data"][0]["course_id"], "1025")
        self.assertEqual(self.post(COMMON, action="uninterest", uid="10086", detail_id="1025", type="2")["code"], 1)
        self.assertEqual(detail("10086"), 0)
        self.assertEqual(self.post(COMMON, action="interest", uid="10086", detail_id="999", type="2")["code"], 0)
        teacher = lambda: self.post(TEACHER, action="get_teacher_detail", uid="508", own_uid="10086")["data"]
        self.assertEqual(teacher()["is_interest"], "0")
        self.post(COMMON, action="interest", uid="10086", detail_id="508", type="1")
        self.assertEqual(teacher()["is_interest"], "1")

    def test_a_courses_lessons_are_dated_from_the_worlds_start_and_stated_by_its_time(self):
        # Started on Wednesday 16 December 2026, 10:00 in Shanghai: the week's Monday is the 14th.
        start = int(datetime.datetime(2026, 12, 16, 10, 0, tzinfo=SHANGHAI).timestamp())
        self.s.rules({"start": start})

        def schedule():
            return self.post(COURSE, action="get_course_detail", id="1025", own_uid="")["data"]["schedule"]

        # 成人声乐入门: ten Saturdays at 19:00 from the 19th.
        first = schedule()
        self.assertEqual(first["date_section"], "2026.12.19-2027.02.20")
        self.assertEqual([l["time"] for l in first["time_list"][:2]], ["2026-12-19 19:00", "2026-12-26 19:00"])
        self.assertEqual({l["status"] for l in first["time_list"]}, {"1"})
        # During the second lesson: the first is over, the second running, the rest open.
        self.s.rules({"now": start + (10 * 86400 + 9 * 3600 + 30 * 60)})
        self.assertEqual([l["status"] for l in schedule()["time_list"][:3]], ["3", "2", "1"])
        # Started again a week later, its lessons lie a week later, and so do the dates a follow shows.
        self.s.rules({"start": start + 7 * 86400})
        self.assertEqual(schedule()["date_section"], "2026.12.26-2027.02.27")
        self.assertEqual(self.post(COMMON, action="interest", uid="10086", detail_id="1025", type="2")["code"], 1)
        row = self.post("/api_v6/user_api.php", action="get_my_interest_list", uid="10086", type="2",
                        limit="0,5")["data"][0]
        self.assertEqual((row["start_date"], row["end_date"]), ("2026-12-26", "2027-02-27"))

    def test_an_uploaded_picture_is_named_after_its_bytes_and_served(self):
        def upload(data):
            boundary = "xyzBOUNDARY"
            body = ("--%s\r\nContent-Disposition: form-data; name=\"permit_code\"\r\n\r\nD731\r\n"
                    "--%s\r\nContent-Disposition: form-data; name=\"pfile\"; filename=\"pfile\"\r\n"
                    "Content-Type: image/png\r\n\r\n" % (boundary, boundary)).encode() + data + \
                   ("\r\n--%s--\r\n" % boundary).encode()
            status, _, reply = self.s.request("POST", "/FileWriterInner.php", body,
                                              {"Content-Type": "multipart/form-data; boundary=" + boundary})
            self.assertEqual(status, 200)
            return json.loads(reply)["result"]["pic_id"]
        first, second = upload(b"\xff\xd8first picture"), upload(b"\xff\xd8second picture")
        self.assertNotEqual(first, second)
        status, headers, body = self.s.request("GET", "/pic/" + first.replace(".jpg", "_300X300_0_0_0.jpg"))
        self.assertEqual((status, body), (200, b"\xff\xd8first picture"))

    def test_a_password_change_keeps_the_registration_rule(self):
        change = lambda new: self.post("/api_v6/user_api.php", action="modifyPass", uid="10086",
                                       old_password="demo1234", password=new)
        self.assertEqual(change("x")["msg"], "密码格式不正确")
        self.assertEqual(change("a" * 19)["msg"], "密码格式不正确")
        self.assertEqual(change("secret7")["code"], "1")


if __name__ == "__main__":
    unittest.main()
