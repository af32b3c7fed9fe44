"""Course and teacher actions of the API stand-in that answer the whole request:
the course list with its store, district and price order and its pages, the
course tab of a store, the more-teachers list by kind and page, the details of
a course or teacher by id (an unknown id is refused) with whether the asking
user follows it, and following and unfollowing, kept per user. The world comes
from demo/discovery.json (written by make_demo.py from demo_world.py).

The search results page (h5_v6/search.html) is made per request: the stores,
courses and teachers whose texts hold the keyword, in the world's order; all
of them without a keyword; a line saying nothing was found otherwise.

A course's weekly lessons (`plan`: the first `start_day` days after the
Monday of the week the world starts in, `weeks` lessons of an hour at `hour`)
are dated from the world's clock: its detail's schedule, each lesson's state
by the world's time (open "1", running "2", over "3"), and the dates and the
state of its follow-list row ("报名中" before its first lesson, "进行中" until
its last is over, then "已完结"), which move with the world when it starts
again.

Follows live with the user's account when the account actions run (their
follow list, "get_my_interest_list", shows them, each row as the world has
it now: follow_rows()); otherwise here, per user id.
They are the one record of who follows whom: the live view's teacher likes
read and write it too (set_teacher_follow). Safe from the handler threads (one
lock, taken by answer() and set_teacher_follow()).
"""

import copy
import datetime
import html
import json
import os
import re
import threading

from world_clock import SHANGHAI

COURSE_API = "/api_v6/course_api.php"
TEACHER_API = "/api_v6/teacher_api.php"
COMMON_API = "/api_v6/common_api.php"
FILE_NAME = "discovery.json"
SEARCH_PAGE = "/h5_v6/search.html"
SEARCH_SECTIONS = (("stores", "门店"), ("courses", "课程"), ("teachers", "老师"))
PAGE = re.compile(r"^(\d+),(\d+)$")
DEFAULT_PAGE = (0, 5)
KINDS = {"1": ("teachers", "teacher_id"), "2": ("courses", "course_id")}


def envelope(code, msg, **rest):
    return json.dumps(dict(code=code, msg=msg, **rest), ensure_ascii=False).encode()


def page_of(text):
    found = PAGE.match(text or "")
    return (int(found.group(1)), int(found.group(2))) if found else DEFAULT_PAGE


LESSON = datetime.timedelta(hours=1)


def lesson_days(plan, monday):
    """The days of a course's weekly lessons."""
    first = monday + datetime.timedelta(days=plan["start_day"])
    return [first + datetime.timedelta(weeks=i) for i in range(plan["weeks"])]


def schedule_of(plan, monday, now):
    """A course detail's schedule: its date section and its lessons, each with
    its state at `now` (seconds since 1970)."""
    days = lesson_days(plan, monday)
    hour, minute = (int(p) for p in plan["hour"].split(":"))
    lessons = []
    for day in days:
        start = datetime.datetime(day.year, day.month, day.day, hour, minute, tzinfo=SHANGHAI)
        state = "3" if (start + LESSON).timestamp() <= now else "2" if start.timestamp() <= now else "1"
        lessons.append({"time": "%s %s" % (day.isoformat(), plan["hour"]), "status": state})
    section = "%s-%s" % (days[0].strftime("%Y.%m.%d"), days[-1].strftime("%Y.%m.%d")) if days else ""
    return {"date_section": section, "time_list": lessons}


def course_state(plan, monday, now):
    """The state a course's follow-list row shows at `now`."""
    days = lesson_days(plan, monday)
    if not days:
        return "报名中"
    hour, minute = (int(p) for p in plan["hour"].split(":"))

    def at(day):
        return datetime.datetime(day.year, day.month, day.day, hour, minute, tzinfo=SHANGHAI).timestamp()
    if now < at(days[0]):
        return "报名中"
    return "进行中" if now < at(days[-1]) + LESSON.total_seconds() else "已完结"


def price(course):
    try:
        return float(course["price"])
    except ValueError:
        return 0.0


class DiscoveryActions:
    @staticmethod
    def find(fixture_dirs, follows_of=None, clock=None):
        """The actions over the first fixture folder holding discovery.json, or None."""
        for folder in fixture_dirs:
            path = os.path.join(folder, FILE_NAME)
            if os.path.isfile(path):
                return DiscoveryActions(path, follows_of, clock)
        return None

    def __init__(self, path, follows_of=None, clock=None):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.schools = doc["schools"]
        self.specials = doc["specials"]
        self.courses = doc["courses"]
        self.teachers = doc["teachers"]
        self.search = doc.get("search")
        # follows_of(uid) -> the user's {"teachers": [...], "courses": [...]}, or None for no such user.
        self.follows_of = follows_of or self.own_follows
        self.follows = {}
        self.lock = threading.Lock()
        self.clock = clock  # the world's clock (world_clock.py), which dates the courses
        self.date_courses()
        if clock:
            clock.on_start(self.restart)

    def restart(self, old, new):
        with self.lock:
            self.date_courses()

    def monday(self):
        """The Monday the courses' days count from."""
        if self.clock:
            return self.clock.week_start()
        today = datetime.datetime.now(SHANGHAI).date()
        return today - datetime.timedelta(days=today.weekday())

    def now(self):
        return self.clock.now() if self.clock else datetime.datetime.now(SHANGHAI).timestamp()

    def date_courses(self):
        """The dates of each course's follow-list row, from its lessons."""
        monday = self.monday()
        for course in self.courses:
            if "plan" in course:
                days = lesson_days(course["plan"], monday)
                if days:
                    course["follow"].update(start_date=days[0].isoformat(), end_date=days[-1].isoformat())

    def follow_rows(self, kind, rows):
        """The rows of a follow list ("teachers" or "courses") as the world
        shows them now: a course's dates and state from its lessons, a
        teacher's names and profile from the world; a row the world does not
        know stays as it is."""
        key = {"teachers": "teacher_id", "courses": "course_id"}[kind]
        with self.lock:
            items = {i.get("id", i.get("uid")): i for i in (self.courses if kind == "courses" else self.teachers)}
            out = []
            for row in rows:
                item = items.get(row.get(key))
                if not item:
                    out.append(row)
                    continue
                shown = dict(row, **copy.deepcopy(item["follow"]))
                if "plan" in item:
                    shown["course_status"] = course_state(item["plan"], self.monday(), self.now())
                out.append(shown)
            return out

    def answer(self, path, action, fields, base):
        handler = {COURSE_API: self.COURSE_ACTIONS, TEACHER_API: self.TEACHER_ACTIONS,
                   COMMON_API: self.COMMON_ACTIONS}.get(path, {}).get(action)
        if not handler:
            return None
        with self.lock:
            return handler(self, fields).replace(b"{{base}}", base.encode())

    def search_page(self, keyword, base):
        """The results page for the keyword (surrounding blanks ignored), or None
        when the world has no search."""
        if not self.search:
            return None
        word = (keyword or "").strip()
        body = "<h1>%s</h1>" % (html.escape("“%s”的搜索结果" % word) if word else "全部结果")
        found = False
        for key, title in SEARCH_SECTIONS:
            rows = [r["row"] for r in self.search[key] if not word or any(word in t for t in r["texts"])]
            if rows:
                found = True
                body += "<h2>%s</h2>%s" % (title, "".join(rows))
        if not found:
            body += '<p class="card">没有找到与“%s”相关的门店、课程或老师。</p>' % html.escape(word)
        return self.search["page"].replace("{{results}}", body).replace("{{base}}", base).encode()

    def own_follows(self, uid):
        return self.follows.setdefault(uid, {}) if uid else None

    def followed(self, uid, kind, detail_id):
        follows = self.follows_of(uid) if uid else None
        key = KINDS[kind][1]
        return bool(follows) and any(r.get(key) == detail_id for r in follows.get(KINDS[kind][0], []))

    # ---- Courses

    def course_index(self, fields):
        sid = fields.get("sid", "")
        courses = [c for c in self.courses if not sid or c["sid"] == sid] or self.courses
        return envelope("1", "获取成功", data={"special": self.specials["course"],
                                            "course": [c["row"] for c in courses[:6]]})

    def course_list(self, fields):
        sid, dist = fields.get("sid", ""), fields.get("dist_id", "")
        found = [c for c in self.courses if (not sid or c["sid"] == sid) and (dist in ("", "-1") or c["dist_id"] == dist)]
        found.sort(key=price, reverse=fields.get("order_price") == "1")
        start, count = page_of(fields.get("limit"))
        return envelope("1", "获取成功", data={"school": self.schools,
                                            "course": [c["row"] for c in found[start:start + count]]})

    def course_detail(self, fields):
        course = next((c for c in self.courses if c["id"] == fields.get("id")), None)
        if not course:
            return envelope("0", "课程不存在", data={})
        detail = copy.deepcopy(course["detail"])
        if "plan" in course:
            detail["schedule"] = schedule_of(course["plan"], self.monday(), self.now())
        detail["is_interest"] = 1 if self.followed(fields.get("own_uid", ""), "2", course["id"]) else 0
        return envelope("1", "获取成功", data=detail)

    # ---- Teachers

    def teacher_list(self, fields):
        kind = fields.get("type", "")
        if kind not in ("1", "2"):
            return envelope("0", "参数错误", data=[])
        start, count = page_of(fields.get("limit"))
        found = [t for t in self.teachers if t["type"] == kind]
        return envelope("1", "获取成功", data=[t["row"] for t in found[start:start + count]])

    def teacher_detail(self, fields):
        teacher = next((t for t in self.teachers if t["uid"] == fields.get("uid")), None)
        if not teacher:
            return envelope(0, "老师不存在", data={})
        detail = copy.deepcopy(teacher["detail"])
        detail["is_interest"] = "1" if self.followed(fields.get("own_uid", ""), "1", teacher["uid"]) else "0"
        return envelope("1", "获取成功", data=detail)

    # ---- Following

    def follow(self, fields, on):
        uid, kind, detail_id = fields.get("uid", ""), fields.get("type", ""), fields.get("detail_id", "")
        follows = self.follows_of(uid) if uid else None
        if follows is None or kind not in KINDS:
            return envelope(0, "参数错误")
        items = self.courses if kind == "2" else self.teachers
        item = next((i for i in items if i.get("id", i.get("uid")) == detail_id), None)
        if not item:
            return envelope(0, "课程不存在" if kind == "2" else "老师不存在")
        rows = follows.setdefault(KINDS[kind][0], [])
        key = KINDS[kind][1]
        known = any(r.get(key) == detail_id for r in rows)
        if on:
            if known:
                return envelope(0, "已关注")
            rows.insert(0, copy.deepcopy(item["follow"]))
            return envelope(1, "关注成功")
        if not known:
            return envelope(0, "未关注")
        rows[:] = [r for r in rows if r.get(key) != detail_id]
        return envelope(1, "已取消关注")

    def set_teacher_follow(self, uid, tid, on):
        """Makes the user follow the teacher or not, as the live view's like and
        unlike say (a like of a followed teacher keeps its one row where it is).
        False for an unknown user or teacher, else True."""
        with self.lock:
            follows = self.follows_of(uid) if uid else None
            teacher = next((t for t in self.teachers if t["uid"] == tid), None)
            if follows is None or teacher is None:
                return False
            rows = follows.setdefault("teachers", [])
            known = any(r.get("teacher_id") == tid for r in rows)
            if on and not known:
                rows.insert(0, copy.deepcopy(teacher["follow"]))
            elif not on:
                rows[:] = [r for r in rows if r.get("teacher_id") != tid]
            return True

    def followed_teachers(self, uid):
        """The ids of the teachers the user follows; None for an unknown user."""
        with self.lock:
            follows = self.follows_of(uid) if uid else None
            return None if follows is None else {r.get("teacher_id") for r in follows.get("teachers", [])}

    def interest(self, fields):
        return self.follow(fields, True)

    def uninterest(self, fields):
        return self.follow(fields, False)

    COURSE_ACTIONS = {"get_course_index_list": course_index, "get_course_list": course_list,
                      "get_course_detail": course_detail}
    TEACHER_ACTIONS = {"get_teacher_list": teacher_list, "get_teacher_detail": teacher_detail}
    COMMON_ACTIONS = {"interest": interest, "uninterest": uninterest}
