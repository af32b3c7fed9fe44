"""Organisation and course-publishing actions of the API stand-in that depend on
what was asked before, so that edits, members, transfers, exits, blacklists and
published courses show in later replies. The world comes from a JSON file
(demo/organisation.json beside the demo's replies) and lives in memory for the
life of the process. Replies are the PHP endpoints' envelopes; None lets the
fixture router answer instead (a user the world does not hold).

- `code` is the text "1" where the screens compare a text (the course list,
  the teacher and store lists, tags) and the integer 1 where they read a number
  (members, blacklist, exits, edits, transfers), as the server sends them.
- Rights are decided by the world: only the organisation's administrator may
  edit it, add members, remove one or transfer the right; the actor is the bare
  `uid` or `org_uid` the request names (the server's contract).
- A published course starts in the world's "publish_status" (1, awaiting
  review, unless the world says otherwise: the demo's reviewers approve at
  once, status 5, so that a course published in the demo can be cancelled).
  Publishing refuses what a server would: missing fields and numbers that are
  no price (yuan with at most two decimals, up to MOST_PRICE) or seat counts
  (fewer seats than seats left) with "课程信息不完整", more seats than the
  seats editor allows (999) with its own message; a teacher who is not of the
  publisher's organisation (the teacher list's members; the publisher alone
  without one) with "授课老师不存在"; a store the world does not have; and a
  plan that cannot run with "课程时间有误": dates that are no dates, a start
  before the world's today or after the end, a range the date chooser does not
  offer (starting more than 359 days ahead, longer than 90 days), no week day
  (or one that is not 1 to 7), daily times that are no times, end by the start
  or lie outside the store's opening hours, adjustments outside the range or
  the hours, a lesson already over by the world's time, and a plan that gives
  no lesson at all.
- A course's lessons follow from its plan (`course_info`: dates, week days and
  daily times): one lesson a day in the range on a planned week day, in a room
  of its store; its total hours, lesson times and date range are worked out
  from them, for the world's courses as for those published. The plan's
  `adjust` list changes single dates of the range: each entry's `date` gets
  one lesson per element of its `room_in` (their own `start_time` and
  `end_time`) instead of the planned one, none when `room_in` is empty, also on
  a date that is not a planned week day. A published plan whose adjustments
  name a date outside its range or a time that is no time is refused.
- The world's own courses date their plans from the Monday of the week the
  world starts in (world_clock.py): the file gives their dates (`start_date`,
  `end_date`, each adjustment's `date`) as whole days after that Monday, so
  that their week days and adjustments hold on any day the world starts; they
  move with the world when it starts again. A running course (5 or 6) whose
  last lesson is over by the world's time has ended (4), for its list row,
  its detail and what may be done with it.
- "{{base}}" in the world is the server's root URL.
"""

import datetime
import json
import os
import re
import threading
import time

from world_clock import SHANGHAI

USER_API = "/api_v6/user_api.php"
COURSE_API = "/api_v6/course_api.php"
FILE_NAME = "organisation.json"
PAGE = 5
MAX_LESSONS = 400  # a plan longer than a year of daily lessons is cut there
MOST_SEATS = 999  # the seats editor's limit
MOST_PRICE = 99999.99  # yuan an hour: more is no price a course is published at
PRICE = re.compile(r"^\d{1,9}(\.\d{1,2})?$")  # as the price editor hands it back
# The dates a plan may take, as the date chooser offers them: a first day at
# most this far ahead, a range of at most this many days.
FURTHEST_START_DAYS = 359
LONGEST_RANGE_DAYS = 90


def envelope(code, msg, **rest):
    return dict(code=code, msg=msg, **rest)


def plan_minutes(value):
    """Minutes after midnight of a plan's compact time (900, "1830"), or None."""
    try:
        number = int(value)
    except (TypeError, ValueError):
        return None
    hour, minute = divmod(number, 100)
    return hour * 60 + minute if 0 <= hour <= 24 and 0 <= minute < 60 else None


def lessons_of(plan):
    """The lesson days of a plan: every day of its range on one of its week days."""
    try:
        first = datetime.date.fromisoformat(plan.get("start_date", ""))
        last = datetime.date.fromisoformat(plan.get("end_date", ""))
    except (TypeError, ValueError):
        return []
    week = {int(p) for p in str(plan.get("repeat", "")).split(",") if p.strip() in list("1234567")}
    days, day = [], first
    while day <= last and len(days) < MAX_LESSONS:
        if day.isoweekday() in week:
            days.append(day)
        day += datetime.timedelta(days=1)
    return days


def adjustments_of(plan):
    """The plan's per-date changes as {date: [(start, end) minutes, ...]}, or
    None when one of them is no date of the plan's range or has no span of time."""
    adjust = plan.get("adjust") or []
    try:
        first = datetime.date.fromisoformat(plan.get("start_date", ""))
        last = datetime.date.fromisoformat(plan.get("end_date", ""))
    except (TypeError, ValueError):
        return {} if not adjust else None
    if not isinstance(adjust, list):
        return None
    changes = {}
    for entry in adjust:
        try:
            day = datetime.date.fromisoformat(entry.get("date", ""))
            rooms = entry.get("room_in") or []
            spans = [(plan_minutes(r.get("start_time")), plan_minutes(r.get("end_time"))) for r in rooms]
        except (AttributeError, TypeError, ValueError):
            return None
        if not first <= day <= last or any(a is None or b is None or b <= a for a, b in spans):
            return None
        changes[day] = spans
    return changes


def schedule_of(plan, store):
    """(total hours, lesson times, date range) of a course's plan in its store."""
    start, end = plan_minutes(plan.get("start_time")), plan_minutes(plan.get("end_time"))
    days = lessons_of(plan)
    if start is None or end is None or end <= start:
        days = []
    lessons = {d: [(start, end)] for d in days}
    lessons.update(adjustments_of(plan) or {})
    rooms = store.get("rooms") or [{"room_id": "", "room_no": ""}]
    times, minutes = [], 0
    for day in sorted(lessons)[:MAX_LESSONS]:
        for i, (a, b) in enumerate(sorted(lessons[day])):
            room = rooms[i % len(rooms)]  # lessons of one day at once take rooms of their own
            times.append({"room_id": room["room_id"], "room_no": room["room_no"],
                          "time": "%s %02d:%02d-%02d:%02d" % (day.isoformat(), a // 60, a % 60, b // 60, b % 60)})
            minutes += b - a
    hours = minutes // 60 if minutes % 60 == 0 else round(minutes / 60, 2)
    return hours, times, "%s至%s" % (plan.get("start_date", ""), plan.get("end_date", ""))


def whole_number(text):
    """The whole number a text is ("8", " 8"), or None."""
    try:
        return int(str(text).strip())
    except ValueError:
        return None


def price_of(text):
    """The price a text is (yuan, at most two decimals, up to MOST_PRICE), or None."""
    text = str(text).strip()
    if not PRICE.match(text) or float(text) > MOST_PRICE:
        return None
    return float(text)


def plan_fault(plan, store, now):
    """Why a published plan cannot run in the store from now (a Shanghai
    datetime, or None for no clock) on, or None."""
    if not isinstance(plan, dict):
        return "not an object"
    try:
        first = datetime.date.fromisoformat(str(plan.get("start_date", "")))
        last = datetime.date.fromisoformat(str(plan.get("end_date", "")))
    except ValueError:
        return "dates"
    today = now.date() if now else None
    if last < first or (today and first < today):
        return "range"
    if (last - first).days >= LONGEST_RANGE_DAYS or (today and (first - today).days > FURTHEST_START_DAYS):
        return "too far"
    parts = [p.strip() for p in str(plan.get("repeat", "")).split(",")]
    if not parts or any(p not in list("1234567") for p in parts):
        return "week days"
    start, end = plan_minutes(plan.get("start_time")), plan_minutes(plan.get("end_time"))
    opening, closing = plan_minutes(store.get("start_time")), plan_minutes(store.get("end_time"))
    changes = adjustments_of(plan)
    if start is None or end is None or end <= start or changes is None:
        return "times"
    spans = [(start, end)] + [span for day in changes.values() for span in day]
    if opening is not None and closing is not None and any(a < opening or b > closing for a, b in spans):
        return "opening hours"
    lessons = {d: [(start, end)] for d in lessons_of(plan)}
    lessons.update(changes)
    if not any(lessons.values()):
        return "no lesson"
    if now:
        for day, spans in lessons.items():
            for (a, b) in spans:
                if datetime.datetime(day.year, day.month, day.day, tzinfo=SHANGHAI) + \
                        datetime.timedelta(minutes=b) <= now:
                    return "over"
    return None


class OrgActions:
    @staticmethod
    def find(fixture_dirs, clock=None):
        """The actions over the first fixture folder holding organisation.json, or None."""
        for folder in fixture_dirs:
            path = os.path.join(folder, FILE_NAME)
            if os.path.isfile(path):
                return OrgActions(path, clock)
        return None

    def __init__(self, path, clock=None):
        self.clock = clock  # the world's clock (world_clock.py): its today bounds a plan
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.orgs = doc["organisations"]
        self.people = doc["people"]          # uid -> profile (name, mobile, avatar, teacher profile)
        self.blacklists = doc.get("blacklists", {})
        self.stores = doc["stores"]
        self.courses = doc["courses"]
        self.catalogue = doc["tags"]
        self.publish_status = doc.get("publish_status", 1)
        self.next_id = 1 + max(int(k) for k in self.people)
        self.lock = threading.Lock()
        for course in self.courses:
            plan = course["course_info"]
            if isinstance(plan.get("start_date"), int):
                course["days"] = {"start_date": plan["start_date"], "end_date": plan["end_date"],
                                  "adjust": [a["date"] for a in plan.get("adjust", [])]}
        self.date_world_courses()
        for course in self.courses:
            self.plan_course(course)
        self.next_course = 1 + max(int(c["id"]) for c in self.courses)
        if clock:
            clock.on_start(self.restart)

    def restart(self, old, new):
        """The world starts again: its own courses move with it."""
        with self.lock:
            self.date_world_courses()

    def date_world_courses(self):
        """Gives the world's own courses the dates of their days after the
        Monday of the week the world started in, and their lessons."""
        if self.clock:
            monday = self.clock.week_start()
        else:
            today = datetime.datetime.now(SHANGHAI).date()
            monday = today - datetime.timedelta(days=today.weekday())

        def on(n):
            return (monday + datetime.timedelta(days=n)).isoformat()

        for course in self.courses:
            days = course.get("days")
            if not days:
                continue
            plan = course["course_info"]
            plan["start_date"], plan["end_date"] = on(days["start_date"]), on(days["end_date"])
            for entry, n in zip(plan.get("adjust", []), days["adjust"]):
                entry["date"] = on(n)
            self.plan_course(course)

    def state_of(self, c):
        """The course's state by the world's time: running (5 or 6) until its
        last lesson is over, then ended (4)."""
        status = c["course_status"]
        if status not in (5, 6) or not self.clock or not c.get("room_info"):
            return status
        ends = []
        for lesson in c["room_info"]:
            day, span = lesson["time"].split(" ")
            ends.append(datetime.datetime.fromisoformat("%sT%s" % (day, span.split("-")[1])).replace(tzinfo=SHANGHAI))
        return 4 if max(ends).timestamp() <= self.clock.now() else status

    def answer(self, path, action, fields, base):
        table = {USER_API: self.USER_ACTIONS, COURSE_API: self.COURSE_ACTIONS}.get(path, {})
        handler = table.get(action)
        if not handler:
            return None
        with self.lock:
            reply = handler(self, fields)
        if reply is None:
            return None
        return json.dumps(reply, ensure_ascii=False).replace("{{base}}", base).encode()

    # ---- The world

    def org_of(self, uid):
        return next((o for o in self.orgs if uid in o["members"]), None)

    def member(self, org, uid):
        person = self.people.get(uid, {})
        return {"id": uid, "real_name": person.get("real_name", ""), "mobile": person.get("mobile", ""),
                "is_auth": "1", "org_auth": "2" if org["admin"] == uid else "1",
                "avatar": person.get("avatar", ""), "show_teacher": person.get("show_teacher", "1"),
                "org_dname": ""}

    def admin_org(self, uid):
        org = self.org_of(uid)
        return org if org and org["admin"] == uid else None

    # ---- Organisation (user_api.php)

    def get_organization_info(self, f):
        uid = f.get("uid", "")
        org = self.org_of(uid)
        if not org:
            return None
        data = {k: v for k, v in org.items() if k not in ("members", "admin", "mien")}
        data["mien"] = [{"pic": p} for p in org["mien"]]
        return envelope(1, "获取成功", data=data, org_auth="2" if org["admin"] == uid else "1",
                        tags=[{"name": t} for t in self.catalogue["1"]])

    def organization_members(self, f):
        org = self.org_of(f.get("uid", ""))
        if not org:
            return None
        return envelope(1, "获取成功", data=[self.member(org, m) for m in org["members"]])

    def edit_organization_info(self, f):
        org = self.admin_org(f.get("org_uid", ""))
        if not org:
            return envelope(0, "没有权限")
        org["info"] = f.get("info", org["info"])
        org["tags"] = f.get("tags", org["tags"])
        if "mien_pic" in f:
            org["mien"] = [p for p in f["mien_pic"].split(",") if p]
        return envelope(1, "修改成功")

    def organization_add_member(self, f):
        org = self.admin_org(f.get("org_uid", ""))
        if not org:
            return envelope(0, "没有权限")
        if not org.get("is_available") == "1":
            return envelope(0, "机构暂不可添加新成员")
        mobile = f.get("mobile", "")
        if any(self.people.get(m, {}).get("mobile") == mobile for m in org["members"]):
            return envelope(0, "该用户已是机构成员")
        uid = str(self.next_id)
        self.next_id += 1
        self.people[uid] = {"real_name": f.get("org_dname", ""), "mobile": mobile, "avatar": "", "show_teacher": "1"}
        org["members"].append(uid)
        return envelope(1, "添加成功")

    def exit_organization(self, f):
        uid = f.get("uid", "")
        org = self.org_of(uid)
        if not org:
            return envelope(0, "不是机构成员")
        if f.get("org_auth") == "1":  # the administrator removes a member
            if org["admin"] != f.get("org_uid") or uid == org["admin"]:
                return envelope(0, "没有权限")
        elif uid == org["admin"]:
            return envelope(0, "机构管理员需要转让管理权后才可以退出机构")
        org["members"].remove(uid)
        if f.get("add_black") == "1":
            self.blacklists.setdefault(uid, []).append(org["id"])
        return envelope(1, "退出成功")

    def update_user_auth(self, f):
        org = self.admin_org(f.get("uid", ""))
        to = f.get("to_uid", "")
        if not org or to not in org["members"] or f.get("auth") != "2":
            return envelope(0, "转让失败")
        org["admin"] = to
        return envelope(1, "转让成功")

    def black_count(self, uid):
        """How many organisations the user has blacklisted, as getInfo's text."""
        with self.lock:
            return str(len(self.blacklists.get(uid, [])))

    def organization_black_list(self, f):
        ids = self.blacklists.get(f.get("uid", ""), [])
        shown = [o for o in self.orgs if o["id"] in ids]
        return envelope(1, "获取成功", data=[{"id": o["id"], "logo": o["logo"], "name": o["name"],
                                           "short_name": o["short_name"]} for o in shown])

    def remove_organization_black(self, f):
        ids = self.blacklists.get(f.get("uid", ""), [])
        if f.get("org_id") not in ids:
            return envelope("0", "操作失败")
        ids.remove(f["org_id"])
        return envelope("1", "移出成功")

    # ---- Teacher profiles and tags

    def get_teacher_info(self, f):
        uid = f.get("uid", "")
        if not uid:
            return None
        # Someone the world holds nothing of has filled in no teacher profile.
        person = self.people.get(uid, {})
        catalogue = [{"name": t} for t in self.catalogue["2"]]
        profile = person.get("profile")
        if not profile:
            return envelope(11018, "未完善", real_name=person.get("real_name", ""),
                            avatar=person.get("avatar", ""), tags=catalogue, data={})
        data = dict(profile, real_name=person.get("real_name", ""),
                    mien=[{"pic": p} for p in profile.get("mien", [])])
        return envelope(1, "获取成功", avatar=person.get("avatar", ""), tags=catalogue, data=data)

    def edit_teacher_info(self, f):
        uid = f.get("uid", "")
        person = self.people.get(uid)
        if person is None:
            return envelope(0, "没有该老师")
        if "org_uid" in f:  # someone else's profile: only its organisation's administrator
            org = self.org_of(uid)
            if not org or org["admin"] != f["org_uid"]:
                return envelope(0, "没有权限")
        profile = person.setdefault("profile", {"sex": "0", "info": "", "tags": "", "mien": []})
        for key in ("sex", "info", "tags"):
            if key in f:
                profile[key] = f[key]
        if "mien_pic" in f:
            profile["mien"] = [p for p in f["mien_pic"].split(",") if p]
        if "real_name" in f:
            person["real_name"] = f["real_name"]
        if "avatar" in f:
            person["avatar"] = f["avatar"]
        return envelope(1, "修改成功")

    def tags_add(self, f):
        name = f.get("tags", "")
        kind = f.get("type", "1")
        if not name or kind not in self.catalogue:
            return envelope("0", "标签内容不能为空")
        if name not in self.catalogue[kind]:
            self.catalogue[kind].insert(0, name)
        return envelope("1", "新标签添加成功")

    def get_school_teaching(self, f):
        org = self.org_of(f.get("uid", ""))
        if not org:
            return None
        teachers = []
        for m in org["members"]:
            row = self.member(org, m)
            teachers.append({"uid": m, "teacher_id": m, "real_name": row["real_name"], "avatar": row["avatar"],
                             "org_auth": row["org_auth"], "show_teacher": row["show_teacher"]})
        return envelope("1", "获取成功", data={"list": teachers})

    # ---- Published courses

    def plan_course(self, course):
        """Sets the course's hours, lesson times and date range from its plan."""
        hours, times, section = schedule_of(course["course_info"], self.store_by(course["school_id"]))
        course.update(all_course_hour=hours, room_info=times, date_section=section)

    def course_by(self, cid):
        return next((c for c in self.courses if c["id"] == cid), None)

    def list_row(self, c):
        store = self.store_by(c["school_id"])
        teacher = self.people.get(c["teacher_id"], {})
        return {"id": c["id"], "name": c["name"], "desc": c["desc"], "real_name": teacher.get("real_name", ""),
                "teacher_id": c["teacher_id"], "school_id": c["school_id"], "school_name": store["name"],
                "course_status": self.state_of(c), "pics": c["pics"], "have_enroll": c["have_enroll"],
                "remain_count": c["remain_count"], "single_price": c["single_price"],
                "pic": c["pics"][0] if c["pics"] else "", "date_section": c["date_section"],
                "all_course_hour": c["all_course_hour"], "school_start_time": store["start_time"],
                "school_end_time": store["end_time"], "course_info": c["course_info"]}

    def get_my_course_list(self, f):
        uid = f.get("uid", "")
        if uid not in self.people:
            return None
        mine = [c for c in self.courses if c["owner"] == uid]
        try:
            start, count = (int(x) for x in f.get("limit", "0,5").split(","))
        except ValueError:
            start, count = 0, PAGE
        return envelope("1", "获取成功", data=[self.list_row(c) for c in mine[start:start + count]])

    def get_my_course_detail(self, f):
        c = self.course_by(f.get("id", ""))
        if not c:
            return None
        store = self.store_by(c["school_id"])
        teacher = self.people.get(c["teacher_id"], {})
        org = self.org_of(c["teacher_id"])
        data = {"id": c["id"], "name": c["name"], "desc": c["desc"], "course_status": self.state_of(c),
                "course_type": "1", "single_price": c["single_price"], "old_price": c["single_price"],
                "pics": c["pics"], "avatar": [], "have_enroll": c["have_enroll"],
                "remain_count": c["remain_count"], "total_count": c["total_count"],
                "update_time": c["update_time"],
                "schedule": {"active_course_hour": 0, "all_course_hour": c["all_course_hour"],
                             "date_section": c["date_section"], "room_info": c["room_info"],
                             "type_desc": "", "type_id": 0},
                "school": {"id": store["sid"], "name": store["name"], "address": store["address"], "lng": "",
                           "lat": "", "lng_g": "", "lat_g": "", "school_start_time": store["start_time"],
                           "school_end_time": store["end_time"]},
                "teacher": {"id": c["teacher_id"], "real_name": teacher.get("real_name", ""),
                            "org_name": org["name"] if org else "", "tags": teacher.get("profile", {}).get("tags", ""),
                            "show_teacher": teacher.get("show_teacher", "1"), "mobile": teacher.get("mobile", ""),
                            "org_auth": "2" if org and org["admin"] == c["teacher_id"] else "1"},
                "course_info": c["course_info"]}
        return envelope("1", "获取成功", data=data)

    def store_by(self, sid):
        return next((s for s in self.stores if s["sid"] == sid), self.stores[0])

    def get_school(self, f):
        if f.get("uid", "") not in self.people:
            return None
        return envelope("1", "获取成功", data=self.stores)

    def publish_course(self, f):
        uid = f.get("uid", "")
        needed = ("name", "single_price", "remain_count", "total_count", "teacher_uid", "desc", "mien_pic")
        if uid not in self.people or any(not f.get(k) for k in needed):
            return envelope("0", "课程信息不完整")
        remain, total = whole_number(f["remain_count"]), whole_number(f["total_count"])
        if price_of(f["single_price"]) is None or remain is None or total is None or not 0 <= remain <= total \
                or total < 1:
            return envelope("0", "课程信息不完整")
        if total > MOST_SEATS:
            return envelope("0", "招生人数不能大于%d人" % MOST_SEATS)
        org = self.org_of(uid)
        if f["teacher_uid"] not in (org["members"] if org else [uid]):
            return envelope("0", "授课老师不存在")
        store = next((s for s in self.stores if s["sid"] == f.get("sid", "")), None)
        if not store:
            return envelope("0", "门店不存在")
        try:
            plan = json.loads(f.get("course_info", "{}"))
        except ValueError:
            return envelope("0", "课程时间有误")
        if isinstance(plan, dict):
            plan.setdefault("adjust", [])
        if plan_fault(plan, store, self.clock.local() if self.clock else None):
            return envelope("0", "课程时间有误")
        for key in ("start_time", "end_time"):
            plan[key] = int(plan[key])
        course = {"id": str(self.next_course), "owner": uid, "name": f["name"], "desc": f["desc"],
                  "teacher_id": f["teacher_uid"], "school_id": store["sid"],
                  "course_status": self.publish_status, "pics": f["mien_pic"].split(","), "have_enroll": str(total - remain),
                  "remain_count": str(remain), "total_count": str(total), "single_price": f["single_price"],
                  "update_time": str(int(time.time())), "course_info": plan}
        self.plan_course(course)
        self.next_course += 1
        self.courses.insert(0, course)
        return envelope("1", "发布成功")

    def set_status(self, f, allowed, status, done):
        c = self.course_by(f.get("course_id", ""))
        if not c or c["owner"] != f.get("uid") or self.state_of(c) not in allowed:
            return envelope("0", "操作失败")
        if status is None:
            self.courses.remove(c)
        else:
            c["course_status"] = status
        return envelope("1", done)

    def delete_course(self, f):
        return self.set_status(f, (2,), None, "删除成功")

    def cancel_course(self, f):
        return self.set_status(f, (5, 6), 3, "取消成功")

    def course_finish_enroll(self, f):
        return self.set_status(f, (5,), 6, "已结束招生")

    USER_ACTIONS = {
        "get_organization_info": get_organization_info,
        "organization_members": organization_members,
        "edit_organization_info": edit_organization_info,
        "organization_add_member": organization_add_member,
        "exit_organization": exit_organization,
        "update_user_auth": update_user_auth,
        "organization_black_list": organization_black_list,
        "remove_organization_black": remove_organization_black,
        "get_teacher_info": get_teacher_info,
        "edit_teacher_info": edit_teacher_info,
        "tags_add": tags_add,
        "get_school_teaching": get_school_teaching,
        "get_my_course_list": get_my_course_list,
        "get_my_course_detail": get_my_course_detail,
    }
    COURSE_ACTIONS = {
        "get_school": get_school,
        "publish_course": publish_course,
        "delete_course": delete_course,
        "cancel_course": cancel_course,
        "course_finish_enroll": course_finish_enroll,
    }
