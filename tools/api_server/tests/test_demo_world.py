"""Tests over the demo world's own data (tools/api_server/demo and its users):
the world agrees with itself. Every picture a reply, page or user names has a
file; every picture the world's drawings name is one of them; the pages say
what their lists and rules hold (a banner names as many teachers as it lists,
the agreement states the refund rule the refund screen applies, the invoice
page offers nothing to download); a store named by the booking and the
organisation worlds is the world's store, with its name, address, opening
hours and rooms; the live-view passwords belong to paid bookings, one each,
within their store's hours (the README's demo classroom from 0:00 to 23:00,
on the stand-in's first day and the next), with no fixed online-watch reply
beside them, and
the venue platform is the one ./run.sh starts; a store says as many rooms as
the booking world gives it. And, against the running stand-in on several days
the world may start on, what one screen says another agrees with: a teacher
has one name in every list and page (the live view's recommended teachers
too), a course order's lessons are the course's own (its days and hour), a
room order's dates, week days and adjustments name the days its rooms are
held (order 7103's among them) and its hours are theirs, a published course
(我发布的课程) runs only between its first lesson and its last and has ended
after and shows pictures of what it teaches, the organisation's members are
the world's people as their own pages show them (the reply file too), and a
followed course shows the dates and the state its lessons have, a followed
teacher the profile the course page shows. The
priced and timed parts (orders by day type, hours of every room, courses from
their plans) are checked against the running stand-in in test_booking_actions.py
and test_org_actions.py."""

import datetime
import json
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..")
DEMO = os.path.join(TOOL, "demo")
PICTURES = os.path.join(DEMO, "pic")
sys.path.insert(0, DEMO)
sys.path.insert(0, PICTURES)
import demo_world  # noqa: E402  (the world the demo replies are written from)
import make_pictures  # noqa: E402  (the world's drawings)
sys.path.insert(0, TOOL)
import orders_actions  # noqa: E402  (the booking form of the world's orders)
sys.path.insert(0, HERE)
from test_api_server import StandIn, StandInTestCase  # noqa: E402  (the API stand-in as a child process)

README_CLASSROOM = "12345"  # the video password the README gives
# The words a course's name uses for what it teaches, by the kind its pictures show.
KIND_WORDS = {"piano": ["钢琴"], "voice": ["声乐", "合唱"], "guzheng": ["古筝"], "guitar": ["吉他"],
              "violin": ["小提琴"], "dance": ["芭蕾", "舞"], "calligraphy": ["书法"], "drawing": ["素描", "画"],
              "theory": ["乐理"]}
NAMED_PICTURE = re.compile(r"\{\{base\}\}pic/([^\"'\s)<>?\\]+)")
TEXT_FILES = (".json", ".html", ".css")


def world_texts():
    """(path, text) of every reply, page and user file of the demo."""
    for root in (DEMO, os.path.join(TOOL, "account")):
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if os.path.join(folder, d) != PICTURES]
            for name in files:
                if name.endswith(TEXT_FILES):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        yield os.path.relpath(path, TOOL), f.read()


def page_text(relative):
    with open(os.path.join(DEMO, relative), encoding="utf-8") as f:
        return f.read()


class DemoWorldTest(unittest.TestCase):
    def test_every_picture_named_has_a_file(self):
        missing = sorted({(path, name) for path, text in world_texts() for name in NAMED_PICTURE.findall(text)
                          if not os.path.isfile(os.path.join(PICTURES, name))})
        self.assertEqual(missing, [])
        drawn = sorted(name for name, _ in make_pictures.pictures() if not os.path.isfile(os.path.join(PICTURES, name)))
        self.assertEqual(drawn, [], "run pic/make_pictures.py")

    def test_the_demo_users_picture_is_the_worlds(self):
        with open(os.path.join(TOOL, "account", "users.json"), encoding="utf-8") as f:
            users = json.load(f)["users"]
        demo = next(u for u in users if u["id"] == demo_world.DEMO_USER)
        self.assertEqual(demo["profile"]["avatar"], "{{base}}pic/" + demo_world.DEMO_AVATAR)

    def test_a_banner_names_as_many_teachers_as_it_lists(self):
        numbers = "一两三四五六七八九"
        for banner in demo_world.BANNERS:
            for word in re.findall(r"([%s])位(?:名师|老师)" % numbers, banner.get("subtitle", "") + banner["title"]):
                with self.subTest(banner=banner["id"]):
                    self.assertEqual(len(set(banner.get("teachers", []))), numbers.index(word) + 1)

    def test_the_agreement_states_the_refund_rule_and_the_invoice_page_offers_no_download(self):
        for page in ("h5_v6/agreement.html/default.html", "h5_v6/useragent.html/default.html"):
            with self.subTest(page=page):
                text = page_text(page)
                self.assertNotIn("免费取消", text)
                self.assertIn("1%手续费", text)
        self.assertNotIn("下载", page_text("h5_v6/invoiceInfo.html/default.json"))

    def test_the_booking_and_organisation_worlds_name_the_worlds_stores(self):
        booking = json.loads(page_text("booking.json"))["stores"]
        organisation = json.loads(page_text("organisation.json"))["stores"]
        rooms = {s["sid"]: {r for t in s["room_types"] for r in t["rooms"]} for s in booking}
        for s in booking:
            with self.subTest(world="booking", store=s["sid"]):
                store = demo_world.store(s["sid"])
                self.assertEqual((s["name"], s["address"], tuple(s["open"])),
                                 (store["name"], demo_world.full_address(store), tuple(store["open"])))
        for s in organisation:
            with self.subTest(world="organisation", store=s["sid"]):
                store = demo_world.store(s["sid"])
                self.assertEqual((s["name"], s["address"], s["start_time"], s["end_time"]),
                                 (store["name"], store["address"]) + tuple(store["open"]))
                self.assertLessEqual({r["room_id"] for r in s["rooms"]}, rooms[s["sid"]])

    def test_live_view_passwords_are_paid_bookings_of_the_world(self):
        orders = json.loads(page_text("orders.json"))
        owners = {}
        for order in orders["orders"]:
            for sub in order["order2"]:
                store = demo_world.store(sub["sid"])
                for rd in sub["order3"]:
                    if not rd["video_pas"]:
                        continue
                    with self.subTest(room_date=rd["id"]):
                        self.assertIn(order["status"], ("1", "101"), "only a paid booking is watched")
                        self.assertEqual(owners.setdefault(rd["video_pas"], sub["id"]), sub["id"],
                                         "one password, one booking")
                        start, end = int(rd["start_time"]), int(rd["end_time"])
                        if rd["video_pas"] == README_CLASSROOM:
                            # Watchable at whatever hour a newcomer tries it: all day but its last hour.
                            self.assertEqual((start, end), (0, 2300))
                        else:
                            opens, closes = (int(t) for t in store["open"])
                            self.assertTrue(opens <= start < end <= closes)
                        self.assertEqual(rd["room_no"].rsplit("-", 1)[0], sub["type_desc"])
        self.assertIn(README_CLASSROOM, owners, "the README's demo classroom")
        days = sorted(rd["day"] for order in orders["orders"] for sub in order["order2"] for rd in sub["order3"]
                      if rd["video_pas"] == README_CLASSROOM)
        self.assertLessEqual({0, 1}, set(days), "live on the stand-in's first day and the next")
        fixed = os.path.join(DEMO, "api_v6", "classroom_api.php", "online_watch")
        self.assertEqual(sorted(os.listdir(fixed)) if os.path.isdir(fixed) else [], [],
                         "the online watch is answered from the world")
        # The demo starts the management stand-in on this port (it takes the
        # account from the same file, and names another port when it moves).
        with open(os.path.join(TOOL, "..", "..", "config", "demo.json"), encoding="utf-8") as f:
            demo_ports = json.load(f)["demo"]
        platform = orders["venue_platform"]
        self.assertEqual(platform, demo_world.VENUE_PLATFORM)
        self.assertEqual(str(demo_ports["cms_port"]), platform["video_port"])


    def test_the_readme_says_what_a_relaunch_keeps_and_what_starts_afresh(self):
        """The README's relaunch paragraph holds for the demo the commands
        start: the application's data root (config/demo.json) lies outside
        the run and is named; the stand-ins' worlds live in the run's own
        temporary folder, which the run removes, and the paragraph says they
        start afresh."""
        root = os.path.join(TOOL, "..", "..")
        with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        with open(os.path.join(root, "config", "demo.json"), encoding="utf-8") as f:
            data_root = json.load(f)["data_root"]
        with open(os.path.join(root, "scripts", "demo.sh"), encoding="utf-8") as f:
            script = f.read()
        self.assertTrue(data_root.startswith("~/"), "the data root lies in the user's home")
        start = readme.find("A relaunch keeps")
        self.assertGreaterEqual(start, 0, "the README says nothing of a relaunch")
        paragraph = readme[start:readme.find("##", start)]
        for said in ("`%s`" % data_root, "logged in", "starts the world", "balance is back"):
            self.assertIn(said, paragraph)
        self.assertRegex(script, r'\nwork=\$\(mktemp -d[ )]', "each run's stand-ins keep their files in a new folder")
        self.assertIn('rm -rf "$work"', script)
        for stand_in in ("api_server.py", "wallet_gateway.py"):
            with self.subTest(stand_in=stand_in):
                call = script[script.index(stand_in):]
                self.assertRegex(call[:call.index("||")], r'--journal "\$work/', "its world outlives the run")

    def test_a_store_says_as_many_rooms_as_it_has(self):
        booking = {s["sid"]: s for s in json.loads(page_text("booking.json"))["stores"]}
        digits = "零一二三四五六七八九"

        def number(word):  # 六 6, 十 10, 十二 12, 四十 40
            tens, _, ones = word.rpartition("十")
            return (digits.index(tens) if tens else 1 if "十" in word else 0) * 10 + (digits.index(ones) if ones else 0)
        said = 0
        for store in demo_world.STORES:
            record = json.loads(page_text("api_v6/classroom_api.php/school_single/sid=%s.json" % store["id"]))
            text = record["data"][0]["instruction"]
            for word in re.findall(r"([零一二三四五六七八九十]+)间", text):
                with self.subTest(store=store["name"], text=text):
                    rooms = sum(len(t["rooms"]) for t in booking[store["id"]]["room_types"])
                    self.assertEqual(number(word), rooms)
                    said += 1
        self.assertGreater(said, 0, "a store that says how many rooms it has")


class BookingFormTest(unittest.TestCase):
    """The booking form an order of the world shows, from the dates its rooms
    fall on: every week day they fall on, the rest of those days cancelled,
    a day with more rooms than the order's count added to."""

    def test_the_form_names_exactly_the_days_and_rooms_held(self):
        def dates(*days, rooms=1):
            return [d for d in days for _ in range(rooms)]
        cases = [
            # (dates of the room-dates, room count) -> (week days, cancelled, added) as (date, rooms)
            (dates("2026-12-13", "2026-12-19", "2026-12-22", "2026-12-23", rooms=2), 2,
             ("2,3,6,7", [("2026-12-15", "2"), ("2026-12-16", "2"), ("2026-12-20", "2")], [])),
            (dates("2026-12-15", "2026-12-16", "2026-12-17"), 1, ("2,3,4", [], [])),
            (dates("2026-12-20"), 1, ("7", [], [])),
            (dates("2026-12-14", "2026-12-27"), 1,
             ("1,7", [("2026-12-20", "1"), ("2026-12-21", "1")], [])),
            (dates("2026-12-14", "2026-12-15", rooms=2) + ["2026-12-15"], 2, ("1,2", [], [("2026-12-15", "1")])),
            (dates("2026-12-14", "2026-12-15", rooms=2)[1:], 2, ("1,2", [("2026-12-14", "1")], [])),
            ([(datetime.date(2026, 12, 14) + datetime.timedelta(days=n)).isoformat() for n in range(14)], 1,
             ("1,2,3,4,5,6,7", [], [])),
        ]
        for held, count, (week, cancelled, added) in cases:
            with self.subTest(held=held, count=count):
                sub = {"room_count": str(count), "start_time": "900", "end_time": "1200"}
                orders_actions.booking_form(sub, sorted(held))
                self.assertEqual(sub["repeat"], week)
                for key, want in (("cancel_date", cancelled), ("add_date", added)):
                    lines = sub["room_adjust"][key]
                    self.assertEqual([(l["date"], l["room_count"]) for l in lines], want, key)
                    self.assertTrue(all((l["start_time"], l["end_time"]) == ("900", "1200") for l in lines))


def shanghai(*when):
    return int(datetime.datetime(*when, tzinfo=datetime.timezone(datetime.timedelta(hours=8))).timestamp())


class ScreensAgreeTest(StandInTestCase):
    """What one screen says of the world, another agrees with, on whichever
    day the world starts."""

    USERS = os.path.join(TOOL, "account", "users.json")
    COURSE, TEACHER, ORDER = "/api_v6/course_api.php", "/api_v6/teacher_api.php", "/api_v6/order_api.php"
    STARTS = [shanghai(2026, 12, 14, 10), shanghai(2026, 12, 20, 21, 30), shanghai(2027, 1, 2, 8),
              shanghai(2027, 3, 16, 12)]
    LATER_DAYS = (0, 40, 120)  # the world's time moved on after its start

    def setUp(self):
        self.s = StandIn("--fixtures", DEMO, "--accounts", self.USERS)
        self.addCleanup(self.s.close)

    def each_start(self):
        for start in self.STARTS:
            self.s.rules({"start": start})
            for later in self.LATER_DAYS:
                with self.subTest(start=datetime.datetime.fromtimestamp(start).isoformat(), later=later):
                    self.s.rules({"now": start + later * 86400})
                    yield start + later * 86400

    def course(self, cid):
        return self.post(self.COURSE, action="get_course_detail", id=cid, own_uid="")["data"]

    def test_a_teacher_has_one_name_in_every_list_and_page(self):
        pages = {t["uid"]: self.post(self.TEACHER, action="get_teacher_detail", uid=t["uid"], own_uid="")["data"]
                 for t in demo_world.TEACHERS}
        rows = [r for kind in ("1", "2") for r in self.post(self.TEACHER, action="get_teacher_list", type=kind,
                                                             limit="0,20")["data"]]
        index = json.loads(page_text("api_v6/teacher_api.php/get_teacher_index_list.json"))["data"]["teacher"]
        home = json.loads(page_text("dubboServiceConsumer/redis/findClassroom_api.action/default.json"))
        rows += index["organization"] + index["personal"] + home["data"]["teacher_recommend"]
        self.assertGreaterEqual(len(rows), len(demo_world.TEACHERS))
        for row in rows:
            with self.subTest(teacher=row["id"]):
                self.assertEqual(row["name"], pages[row["id"]]["real_name"])
                self.assertEqual(pages[row["id"]]["name"], pages[row["id"]]["real_name"])
        for c in demo_world.COURSES:
            with self.subTest(course=c["id"]):
                shown = self.course(c["id"])["teacher"]
                self.assertEqual(shown["real_name"], pages[c["teacher"]]["real_name"])

    def test_the_live_views_teachers_are_named_as_their_pages_name_them(self):
        pages = {t["uid"]: self.post(self.TEACHER, action="get_teacher_detail", uid=t["uid"], own_uid="")["data"]
                 for t in demo_world.TEACHERS}
        for uid in ("", demo_world.DEMO_USER):
            seen = set()
            for _ in range(len(demo_world.TEACHERS)):  # 换一组 round every teacher
                fields = dict(action="teacher_list", recommend="1", page="0", limit="5", **({"uid": uid} if uid else {}))
                for row in self.post(self.TEACHER, **fields)["data"].values():
                    with self.subTest(asker=uid, teacher=row["id"]):
                        page = pages[row["id"]]
                        self.assertEqual(row["name"], page["real_name"])
                        self.assertIn(row["details"], [c["name"] for c in page["course"]])
                        self.assertEqual(row["tag_name"], page["tags"])
                        if not uid:
                            self.assertIsNone(row["iid"], "nobody asks: nobody's like")
                    seen.add(row["id"])
            self.assertEqual(seen, set(pages), "every teacher comes round")

    def test_an_orders_rooms_are_the_days_its_booking_form_names(self):
        def hours(start, end):
            return (int(end) // 100 * 60 + int(end) % 100 - int(start) // 100 * 60 - int(start) % 100) / 60
        orders = self.post(self.ORDER, action="order_list", uid=demo_world.DEMO_USER, status="0",
                           limit="0,50")["data"]
        self.assertIn("7103", [o["id"] for o in orders])
        for _ in self.each_start():
            for listed in orders:
                order = self.post(self.ORDER, action="order_detail", uid=demo_world.DEMO_USER, oid=listed["id"],
                                  level="1")["data"][0]
                for sub in order["order2"]:
                    with self.subTest(order=order["id"], sub=sub["id"]):
                        rooms = {}
                        for rd in sub["order3"]:
                            self.assertEqual((rd["start_time"], rd["end_time"]), (sub["start_time"], sub["end_time"]))
                            rooms[rd["date"]] = rooms.get(rd["date"], 0) + 1
                        week = {int(d) for d in sub["repeat"].split(",")} if sub["repeat"] else set(range(1, 8))
                        formed = {}
                        day = datetime.date.fromisoformat(sub["start_date"])
                        while day <= datetime.date.fromisoformat(sub["end_date"]):
                            if day.isoweekday() in week:
                                formed[day.isoformat()] = int(sub["room_count"])
                            day += datetime.timedelta(days=1)
                        for sign, key in ((-1, "cancel_date"), (1, "add_date")):
                            for line in sub["room_adjust"][key]:
                                formed[line["date"]] = formed.get(line["date"], 0) + sign * int(line["room_count"])
                        self.assertEqual({d: n for d, n in formed.items() if n}, rooms)
                        self.assertEqual(float(sub["total_hour"]),
                                         sum(hours(rd["start_time"], rd["end_time"]) for rd in sub["order3"]))

    def test_my_published_courses_are_stated_by_their_lessons(self):
        def moment(day, clock):
            return shanghai(*(int(x) for x in day.split("-")), int(clock[:2]), int(clock[3:]))
        states = set()
        for now in self.each_start():
            rows = self.post("/api_v6/user_api.php", action="get_my_course_list", uid=demo_world.DEMO_USER,
                             limit="0,99")["data"]
            for row in rows:
                detail = self.post("/api_v6/user_api.php", action="get_my_course_detail", id=row["id"])["data"]
                lessons = [l["time"].split(" ") for l in detail["schedule"]["room_info"]]
                first = moment(lessons[0][0], lessons[0][1].split("-")[0])
                last = moment(lessons[-1][0], lessons[-1][1].split("-")[1])
                with self.subTest(course=row["name"], state=row["course_status"]):
                    self.assertEqual(row["course_status"], detail["course_status"])
                    if row["course_status"] in (5, 6):  # 进行中
                        self.assertLessEqual(first, now, "running before its first lesson")
                        self.assertLess(now, last, "running after its last lesson")
                    elif row["course_status"] == 4:  # 已完结
                        self.assertLessEqual(last, now, "ended before its last lesson")
                    teacher = next((t for t in demo_world.TEACHERS if t["uid"] == row["teacher_id"]), None)
                    if teacher:
                        self.assertEqual(row["real_name"], teacher["real_name"])
                states.add(row["course_status"])
        self.assertTrue({4, 5} <= states, "running and ended courses over the days tried")

    def test_a_course_orders_lessons_are_the_courses_own(self):
        orders = json.loads(page_text("orders.json"))["course_orders"]
        self.assertTrue(orders)
        for _ in self.each_start():
            for o in orders:
                detail = self.post(self.ORDER, action="get_order_course_detail", id=o["order_id"],
                                   uid=demo_world.DEMO_USER)["data"]
                times = {l["time"] for l in self.course(detail["course_id"])["schedule"]["time_list"]}
                for lesson in detail["classlist"]:
                    start = lesson["start_time"].zfill(4)
                    self.assertIn("%s %s:%s" % (lesson["date"], start[:2], start[2:]), times, (o["order_id"], lesson))

    def test_the_organisations_members_are_the_worlds_people(self):
        """The member list as the organisation pages meet it: the reply file
        is the world's answer, and each member has the name, the picture and
        the profile switch their own pages give (a teacher's page, the demo
        user's profile)."""
        base = "http://127.0.0.1:%d/" % self.s.port
        world = self.post("/api_v6/user_api.php", action="organization_members", uid=demo_world.DEMO_USER)
        with open(os.path.join(DEMO, "api_v6", "user_api.php", "organization_members.json"), encoding="utf-8") as f:
            self.assertEqual(json.loads(f.read().replace("{{base}}", base)), world)
        with open(self.USERS, encoding="utf-8") as f:
            demo = next(u for u in json.load(f)["users"] if u["id"] == demo_world.DEMO_USER)
        ids = [m["id"] for m in world["data"]]
        organisation = next(o for o in demo_world.ORGANISATIONS if demo_world.DEMO_USER in o["members"])
        self.assertEqual(ids, organisation["members"])
        for member in world["data"]:
            with self.subTest(member=member["id"]):
                if member["id"] == demo_world.DEMO_USER:
                    self.assertEqual(member["avatar"], demo["profile"]["avatar"].replace("{{base}}", base))
                    self.assertEqual(member["org_auth"], "2", "the organisation's administrator")
                    continue
                page = self.post(self.TEACHER, action="get_teacher_detail", uid=member["id"], own_uid="")["data"]
                self.assertEqual((member["real_name"], member["avatar"]), (page["real_name"], page["avatar"]))
                for c in demo_world.courses_of_teacher(member["id"]):
                    self.assertEqual(member["show_teacher"], self.course(c["id"])["teacher"]["show_teacher"])

    def test_a_published_course_shows_pictures_of_its_own_kind(self):
        """我发布的课程 and each course's page show pictures of what the
        course teaches (a piano for a piano course), and the course's name
        says that kind too."""
        kinds = {name: kind for name, kind, _ in make_pictures.drawn()}
        rows = self.post("/api_v6/user_api.php", action="get_my_course_list", uid=demo_world.DEMO_USER,
                         limit="0,99")["data"]
        self.assertEqual({r["id"] for r in rows}, {c["id"] for c in demo_world.ORG_COURSES})
        for row in rows:
            course = next(c for c in demo_world.ORG_COURSES if c["id"] == row["id"])
            detail = self.post("/api_v6/user_api.php", action="get_my_course_detail", id=row["id"])["data"]
            with self.subTest(course=row["name"]):
                self.assertTrue(any(word in course["name"] for word in KIND_WORDS[course["kind"]]),
                                "the name says no %s" % course["kind"])
                shown = [row["pic"]] + row["pics"] + detail["pics"]
                self.assertTrue(detail["pics"])
                for url in shown:
                    name = url.rsplit("/", 1)[-1]
                    self.assertEqual(kinds.get(name), course["kind"], name)
        # The course tab's courses too: each name says what its pictures show.
        for c in demo_world.COURSES:
            with self.subTest(course=c["name"]):
                self.assertTrue(any(word in c["name"] for word in KIND_WORDS[c["kind"]]))
                for which in "ab":
                    self.assertEqual(kinds[demo_world.course_picture(c, which)], c["kind"])

    def test_a_follow_shows_what_its_course_and_teacher_pages_show(self):
        def follows(kind):
            return self.post("/api_v6/user_api.php", action="get_my_interest_list", uid=demo_world.DEMO_USER,
                             type=kind, limit="0,20")["data"]
        states = set()
        for _ in self.each_start():
            for row in follows("2"):
                with self.subTest(course=row["course_id"]):
                    schedule = self.course(row["course_id"])["schedule"]["time_list"]
                    lessons = {l["status"] for l in schedule}
                    self.assertEqual((row["start_date"], row["end_date"]),
                                     (schedule[0]["time"][:10], schedule[-1]["time"][:10]))
                    self.assertEqual(row["course_status"], "报名中" if lessons == {"1"} else
                                     "已完结" if lessons == {"3"} else "进行中")
                    states.add(row["course_status"])
            for row in follows("1"):
                with self.subTest(teacher=row["teacher_id"]):
                    page = self.post(self.TEACHER, action="get_teacher_detail", uid=row["teacher_id"],
                                     own_uid="")["data"]
                    self.assertEqual(row["real_name"], page["real_name"])
                    for c in demo_world.courses_of_teacher(row["teacher_id"]):
                        self.assertEqual(row["show_teacher"], self.course(c["id"])["teacher"]["show_teacher"])
        self.assertEqual(states, {"报名中", "进行中", "已完结"}, "the states a follow shows over the days tried")


if __name__ == "__main__":
    unittest.main()
