"""Order actions of the API stand-in that depend on who asks and on what was
asked before, so that bookings, payments, closes, deletes, refunds and contact
changes show in later replies. The world comes from a JSON file
(demo/orders.json beside the demo's replies) and lives in memory for the life
of the process; the booking road (booking_actions.py) adds the orders it makes.
Replies are the PHP endpoints' envelopes; None lets the fixture router answer
instead.

- Every order, contact and course order belongs to a user (`uid`); a request
  answers only with the asking user's (`uid` of the request).
- Times: an order of the file carries `age`, the seconds it was made before the
  world was loaded; it keeps that moment (`created`). An unpaid order may be
  paid for 15 minutes from its creation (`expire_at`, or `expire_in` seconds of
  its own), counted down at every reply and timed out ("6", 订单超时) once
  they are over, so a countdown never starts again. Room-dates carry `day` (days from the day
  the world was loaded, in Shanghai) or a `date`. A sub-order of the file
  shows the booking form its dates were booked with (booking_form): its date
  range, week days and single-date adjustments follow from the dates its
  room-dates fall on.
- "order_list" filters by `status` ("0" all, "-1" unpaid, "99" completed, any
  other that status) and pages by `limit` ("start,count").
- "order_cancel" closes an unpaid order ("2"); "order_delete" removes a closed
  one; "refund" marks the named room-dates refunded and adds their fees to the
  order's refunded total, and the device refund of a date group (room-dates of
  one sub-order sharing date and time) once, with the group's first room-date,
  as the refund screen counts it. A room-date whose use began, or begins within
  a day, is not refunded: the whole refund is refused with the message the
  refund result page shows.
- Contacts: "get_mail", "insert_mail", "edit_mail", "delete_mail" (the last by
  `id` alone, as the contact list sends it); one default contact per user at most.
- Course orders: "get_order_course_detail", "close_course_order",
  "delete_course_order", "get_course_schedule_detail" (the lessons of the
  order, grouped by their state on the world's day). A lesson carries `day`
  (as a room-date does), `week_day` (days from the Monday of the week the
  world started in, as the world's courses date their lessons) or a `date`.
- The arrangement of a room booking (a sub-order, "order2", by its id):
  "classroom_arrange" answers the usages and student types offered (one usage
  group for a meeting room); "edit_device_list_new" the free devices for the
  usage and student type asked (else those saved, else the default student
  type; a meeting room has no student type), each with its count recommended
  for the room type's members and the count saved when the same usage and
  type were saved; "edit_device_finish_new" keeps usage, student type and
  counts with the booking, so "order_detail" carries them. A save needs a
  usage, and a student type unless the room is a meeting room (whose screen
  offers none). Unknown bookings, usages, student types and devices foreign to
  the usage and type are refused.
- The live view of a paid booking ("watch", for classroom_api.php
  "online_watch"): a video password names the room-dates carrying it
  (`video_pas`) of an ongoing or completed order, refunded ones left out; the
  answer is the one running at the world's time (code "1"), else the next to
  start ("20018"), else the last to end ("20020"), with its store, room and
  times and the venue platform's access data (`venue_platform` of the file).
  A password no such room-date carries is wrong ("20001").
Safe from the handler threads (one lock, taken by answer()).
"""

import copy
import datetime
import json
import math
import os
import threading

from world_clock import SHANGHAI

ORDER_API = "/api_v6/order_api.php"
COURSE_API = "/api_v6/course_api.php"
SCHEDULE_API = "/api_v6/schedule_api.php"
MEETING_GROUP = "4"  # the usage group a meeting room is offered
FILE_NAME = "orders.json"
PAY_WINDOW_S = 15 * 60
REFUND_NOTICE_S = 86_400  # a room may be refunded until a day before its use begins
REFUND_TOO_LATE_MSG = "只能取消1天后使用的课室，该课室已使用或距使用不足1天"
DEFAULT_AGE_S = 3600


def envelope(code, msg, **rest):
    return json.dumps(dict(code=code, msg=msg, **rest), ensure_ascii=False).encode()


def cents(text):
    try:
        return round(float(text) * 100)
    except (TypeError, ValueError):
        return 0


def compact_minutes(text):
    """Minutes after midnight of a compact time ("900", "1430")."""
    return int(text[:-2] or 0) * 60 + int(text[-2:])


def yuan(value):
    return "%d.%02d" % divmod(value, 100) if value >= 0 else "-" + yuan(-value)


def booking_form(sub, dates):
    """Gives a sub-order of the file the week days and single-date adjustments
    its booking form had, from the dates its room-dates fall on (ISO dates, one
    per room-date; their week days change with the world's first day): from
    its first date to its last, on the week days they fall on, a date of those
    week days that holds fewer rooms than the sub-order's count cancelled by
    as many, one that holds more added."""
    held = {}
    for d in dates:
        held[d] = held.get(d, 0) + 1
    days = [datetime.date.fromisoformat(d) for d in sorted(held)]
    week = sorted({d.isoweekday() for d in days})
    count = int(sub.get("room_count", "1"))
    cancel, add = [], []
    day = days[0]
    while day <= days[-1]:
        if day.isoweekday() in week:
            rooms = held.get(day.isoformat(), 0)
            line = {"date": day.isoformat(), "start_time": sub["start_time"], "end_time": sub["end_time"]}
            if rooms < count:
                cancel.append(dict(line, room_count=str(count - rooms)))
            elif rooms > count:
                add.append(dict(line, room_count=str(rooms - count)))
        day += datetime.timedelta(days=1)
    sub["repeat"] = ",".join(str(d) for d in week)
    sub["room_adjust"] = {"cancel_date": cancel, "add_date": add}


class OrdersActions:
    @staticmethod
    def find(fixture_dirs, clock):
        """The actions over the first fixture folder holding orders.json, or None."""
        for folder in fixture_dirs:
            path = os.path.join(folder, FILE_NAME)
            if os.path.isfile(path):
                return OrdersActions(path, clock)
        return None

    def __init__(self, path, clock):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.clock = clock
        loaded = clock.started
        self.first_day = clock.local(loaded).date()
        clock.on_start(self.restart)
        self.orders = doc.get("orders", [])
        self.contacts = doc.get("contacts", [])
        self.course_orders = doc.get("course_orders", [])
        for order in self.orders + self.course_orders:
            order["created"] = loaded - order.pop("age", DEFAULT_AGE_S)
            if "expire_in" in order:
                order["expire_at"] = order["created"] + order.pop("expire_in")
            else:
                order.setdefault("expire_at", order["created"] + PAY_WINDOW_S)
        self.arrangement = doc.get("arrangement")
        self.venue_platform = doc.get("venue_platform")
        self.prices = doc.get("prices", {})  # room type id -> [weekday, weekend] price per hour
        self.price_by_date()
        self.next_contact = 1 + max([int(c["id"]) for c in self.contacts] or [0])
        self.lock = threading.RLock()

    def restart(self, old, new):
        """The world starts again at `new`: every moment of the file moves with it."""
        with self.lock:
            for order in self.orders + self.course_orders:
                for key in ("created", "expire_at", "paid_at"):
                    if key in order:
                        order[key] += new - old
            self.first_day = self.clock.local(new).date()
            self.price_by_date()

    def price_by_date(self):
        """The file's room-dates lie `day` days from the world's first day, so
        whether one is a weekend is known only now: each is priced at its room
        type's price of that day type, as a new booking is, and the sub-order,
        order and refunded totals are their sums again."""
        for order in self.orders:
            rooms = [rd for sub in order.get("order2", []) for rd in sub.get("order3", [])]
            if not rooms or any("day" not in rd for rd in rooms):
                continue  # a booking of this world, priced when made
            for sub in order["order2"]:
                prices = self.prices.get(sub.get("type_id", ""))
                if not prices:
                    continue
                for rd in sub["order3"]:
                    weekend = (self.first_day + datetime.timedelta(days=rd["day"])).isoweekday() >= 6
                    hourly = cents(prices[1 if weekend else 0])
                    minutes = compact_minutes(rd["end_time"]) - compact_minutes(rd["start_time"])
                    rd.update(is_weekend="1" if weekend else "0", single_fee=yuan(hourly),
                              fee=yuan(hourly * minutes // 60))
                sub["fee"] = yuan(sum(cents(rd["fee"]) + cents(rd["device_refund"]) for rd in sub["order3"]))
            fee = sum(cents(sub["fee"]) for sub in order["order2"])
            refunded = sum(cents(rd["fee"]) + cents(rd["device_refund"]) for rd in rooms if rd.get("is_refund") == "1")
            order.update(fee=yuan(fee), real_fee=yuan(fee - cents(order.get("coupon_fee", "0"))),
                         refund_fee_total=yuan(refunded) if refunded else "0")

    def answer(self, path, action, fields, base):
        table = {ORDER_API: self.ORDER_ACTIONS, COURSE_API: self.COURSE_ACTIONS,
                 SCHEDULE_API: self.SCHEDULE_ACTIONS if self.arrangement else {}}.get(path, {})
        handler = table.get(action)
        if not handler:
            return None
        with self.lock:
            reply = handler(self, fields, base)
        # The world names its pictures under "{{base}}", as the fixtures do.
        return reply.replace(b"{{base}}", base.encode()) if reply is not None else None

    # ---- Orders the booking road and the other actions share (lock held)

    def add_order(self, order):
        self.orders.insert(0, order)

    def order_by(self, oid):
        return next((o for o in self.orders if o["id"] == oid), None)

    def order_by_trade(self, trade_id):
        return next((o for o in self.orders if trade_id and o.get("trade_id") == trade_id), None)

    def own_order(self, fields, key="oid"):
        order = self.order_by(fields.get(key, ""))
        if order is None or order.get("uid") != fields.get("uid", ""):
            return None
        self.expire(order)
        return order

    def expire(self, order):
        """An unpaid order whose pay time is over has timed out ("6"), as the
        world's own timed-out orders read; "2" is an order its user closed."""
        if order.get("status") == "0" and self.clock.now() >= order["expire_at"]:
            order["status"] = "6"

    def unpaid_count(self, uid):
        with self.lock:
            mine = [o for o in self.orders if o.get("uid") == uid]
            for o in mine:
                self.expire(o)
            return sum(1 for o in mine if o["status"] == "0")

    def default_contact(self, uid):
        return next((c for c in self.contacts if c.get("uid") == uid and c.get("isdefault") == "1"), None)

    # ---- Room orders as a reply shows them

    def shown(self, order):
        out = copy.deepcopy(order)
        for key in ("uid", "created", "expire_at", "paid_at"):
            out.pop(key, None)
        out["create_time"] = str(order["created"])
        out["expire_time"] = str(order["expire_at"])
        for sub in out.get("order2", []):
            of_file = any("day" in rd for rd in sub.get("order3", []))
            for rd in sub.get("order3", []):
                if "day" in rd:
                    rd["date"] = (self.first_day + datetime.timedelta(days=rd.pop("day"))).isoformat()
            days = sorted(rd["date"] for rd in sub.get("order3", []))
            if days:
                sub["start_date"], sub["end_date"] = days[0], days[-1]
                if of_file:
                    booking_form(sub, days)
        return out

    def order_list(self, fields, base):
        now = self.clock.now()
        status = fields.get("status", "0")
        wanted = {"0": None, "-1": "0", "99": "101"}.get(status, status)
        mine = [o for o in self.orders if o.get("uid") == fields.get("uid", "")]
        for o in mine:
            self.expire(o)
        found = [o for o in mine if wanted is None or o["status"] == wanted]
        try:
            start, count = (int(x) for x in fields.get("limit", "0,5").split(","))
        except ValueError:
            start, count = 0, 5
        page = [self.shown(o) for o in found[max(start, 0):max(start, 0) + max(count, 0)]]
        return envelope("1", "", time=str(now), data=page)

    def order_detail(self, fields, base):
        order = self.own_order(fields)
        if not order:
            return envelope("0", "订单不存在", data=[])
        return envelope("1", "", time=str(self.clock.now()), data=[self.shown(order)])

    def order_cancel(self, fields, base):
        order = self.own_order(fields)
        if not order or order["status"] != "0":
            return envelope("0", "订单无法关闭", data=[])
        order["status"] = "2"
        return envelope("1", "订单已关闭", data=[])

    def order_delete(self, fields, base):
        order = self.own_order(fields)
        if not order or order["status"] not in ("2", "4"):
            return envelope("0", "订单无法删除", data=[])
        self.orders.remove(order)
        return envelope("1", "订单已删除", data=[])

    def room_date_span(self, rd):
        """The day of a room-date and when its use begins and ends, in Shanghai."""
        day = datetime.date.fromisoformat(rd["date"]) if "date" in rd \
            else self.first_day + datetime.timedelta(days=rd["day"])
        midnight = datetime.datetime.combine(day, datetime.time(), SHANGHAI)
        return (day, midnight + datetime.timedelta(minutes=compact_minutes(rd["start_time"])),
                midnight + datetime.timedelta(minutes=compact_minutes(rd["end_time"])))

    def refund(self, fields, base):
        uid = fields.get("uid", "")
        ids = [i for i in fields.get("oid", "").split(",") if i]
        found = []
        for order in self.orders:
            if order.get("uid") != uid:
                continue
            for sub in order.get("order2", []):
                for rd in sub.get("order3", []):
                    if rd["id"] in ids:
                        found.append((order, sub, rd))
        if not ids or len(found) != len(ids) or len(set(ids)) != len(ids) \
                or any(rd.get("is_refund", "0") != "0" or order["status"] != "1" for order, _, rd in found):
            return envelope("0", "退单失败，请刷新后重试", data=[])
        # Only rooms whose use begins more than a day from now may be refunded
        # (the screen's rule, checked again here for a screen left open past it).
        latest = self.clock.local() + datetime.timedelta(seconds=REFUND_NOTICE_S)
        if any(self.room_date_span(rd)[1] <= latest for _, _, rd in found):
            return envelope("0", REFUND_TOO_LATE_MSG, data=[])
        for order, sub, rd in found:
            group = [g for g in sub["order3"] if (g.get("date"), g.get("day"), g["start_time"], g["end_time"])
                     == (rd.get("date"), rd.get("day"), rd["start_time"], rd["end_time"])]
            # The device refund of a date group is paid once, with the group's first refund.
            first_of_group = all(g.get("is_refund", "0") == "0" for g in group)
            amount = cents(rd.get("fee", "0")) + (cents(group[0].get("device_refund", "0")) if first_of_group else 0)
            rd["is_refund"] = "1"
            order["refund_fee_total"] = yuan(cents(order.get("refund_fee_total", "0")) + amount)
        return envelope("1", "退单成功", data=[])

    # ---- Contacts

    def my_contacts(self, fields):
        return [c for c in self.contacts if c.get("uid") == fields.get("uid", "")]

    def get_mail(self, fields, base):
        return envelope("1", "", data=[{k: v for k, v in c.items() if k != "uid"} for c in self.my_contacts(fields)])

    def keep_default(self, contact, flag):
        if flag == "1":
            for c in self.contacts:
                if c.get("uid") == contact.get("uid"):
                    c["isdefault"] = "0"
        contact["isdefault"] = "1" if flag == "1" else "0"

    def insert_mail(self, fields, base):
        if not fields.get("uid"):
            return envelope("0", "请先登录", data=[])
        contact = {"id": str(self.next_contact), "uid": fields["uid"], "name": fields.get("name", ""),
                   "mobile": fields.get("mobile", "")}
        self.next_contact += 1
        self.contacts.append(contact)
        self.keep_default(contact, fields.get("is_default", "0"))
        return envelope("1", "添加成功", data=[])

    def edit_mail(self, fields, base):
        contact = next((c for c in self.my_contacts(fields) if c["id"] == fields.get("id")), None)
        if not contact:
            return envelope("0", "联系人不存在", data=[])
        contact["name"] = fields.get("name", contact["name"])
        contact["mobile"] = fields.get("mobile", contact["mobile"])
        self.keep_default(contact, fields.get("is_default", contact.get("isdefault", "0")))
        return envelope("1", "修改成功", data=[])

    def delete_mail(self, fields, base):
        # The contact list sends the id alone (and the id is the server's own).
        contact = next((c for c in self.contacts if c["id"] == fields.get("id")), None)
        if not contact:
            return envelope("0", "联系人不存在", data=[])
        self.contacts.remove(contact)
        return envelope("1", "删除成功", data=[])

    # ---- Course orders

    def course_order_by(self, fields, key="id"):
        order = next((o for o in self.course_orders if o["order_id"] == fields.get(key, "")), None)
        if order is None or (fields.get("uid") is not None and order.get("uid") != fields["uid"]):
            return None
        self.expire(order)
        return order

    def lessons(self, order):
        """The order's lessons with their dates and states on the world's day:
        past ones "已结束", the next one "即将开始", the later ones "未开始"."""
        today = self.clock.today().isoformat()
        out, next_seen = [], False
        for lesson in order.get("classlist", []):
            row = copy.deepcopy(lesson)
            if "day" in row:
                row["date"] = (self.first_day + datetime.timedelta(days=row.pop("day"))).isoformat()
            elif "week_day" in row:  # a lesson of a world's course, on the course's own day
                row["date"] = (self.clock.week_start() + datetime.timedelta(days=row.pop("week_day"))).isoformat()
            if row["date"] < today:
                row["classstatus"] = "已结束"
            elif not next_seen:
                row["classstatus"], next_seen = "即将开始", True
            else:
                row["classstatus"] = "未开始"
            out.append(row)
        return out

    def get_order_course_detail(self, fields, base):
        order = self.course_order_by(fields)
        if not order:
            return envelope("0", "订单不存在", data=[])
        shown = copy.deepcopy(order)
        for key in ("uid", "created", "expire_at"):
            shown.pop(key, None)
        shown["classlist"] = self.lessons(order)
        shown["server_time"] = str(self.clock.now())
        shown["create_time"] = str(order["created"])
        shown["expire_time"] = str(order["expire_at"])
        return envelope("1", "", data=shown)

    def close_course_order(self, fields, base):
        order = self.course_order_by(fields)
        if not order or order["status"] != "0":
            return envelope("0", "订单无法关闭", data=[])
        order["status"] = "2"
        return envelope("1", "关闭订单成功", data=[])

    def delete_course_order(self, fields, base):
        order = self.course_order_by(fields)
        if not order or order["status"] not in ("2", "4"):
            return envelope("0", "订单无法删除", data=[])
        self.course_orders.remove(order)
        return envelope("1", "删除订单成功", data=[])

    def get_course_schedule_detail(self, fields, base):
        """The lessons of a course order by state: to come, held, refunded."""
        order = self.course_order_by(fields)
        if not order:
            return envelope("0", "订单不存在", data=[])
        today = self.clock.today().isoformat()
        groups = {"nocomplete": [], "complete": [], "remove": []}
        for lesson in self.lessons(order):
            row = {"date": lesson["date"], "start_time": lesson["start_time"], "end_time": lesson["end_time"],
                   "name": order["course_name"], "no": lesson.get("no", "")}
            state = "remove" if lesson.get("is_refund") == "1" else "complete" if lesson["date"] < today \
                else "nocomplete"
            groups[state].append(row)
        return envelope("1", "获取成功", data=dict(course_name=order["course_name"], **groups))

    # ---- The live view of a booked room

    WATCHED_STATUSES = ("1", "101")  # ongoing, completed: paid orders

    PLATFORM_FIELDS = ("video_ip", "video_port", "video_username", "video_password", "video_id")

    def set_venue_platform(self, platform):
        """Another venue platform (a test's own stand-ins): the access data's
        fields as text; any other value is refused."""
        if not isinstance(platform, dict) or set(platform) != set(self.PLATFORM_FIELDS) \
                or not all(isinstance(v, str) for v in platform.values()):
            raise ValueError("venue_platform: %s as text" % ", ".join(self.PLATFORM_FIELDS))
        with self.lock:
            self.venue_platform = dict(platform)

    def watched_spans(self, vcode):
        """(begin, end, day, sub-order, room-date) of the paid, unrefunded
        room-dates a video password names, in Shanghai time. Lock held."""
        spans = []
        for order in self.orders:
            if not vcode or order.get("status") not in self.WATCHED_STATUSES:
                continue
            for sub in order.get("order2", []):
                for rd in sub.get("order3", []):
                    if rd.get("video_pas") != vcode or rd.get("is_refund", "0") != "0":
                        continue
                    day, begin, end = self.room_date_span(rd)
                    spans.append((begin, end, day, sub, rd))
        return spans

    def live_starts(self, uid, vcode):
        """(start in seconds since 1970, store name, room type) of each live
        view the user's paid booking with this video password starts, in time
        order: what a start reminder (陪读提醒) is about."""
        with self.lock:
            owned = {id(sub) for order in self.orders if order.get("uid") == uid for sub in order.get("order2", [])}
            return sorted({(int(begin.timestamp()), sub.get("sname", ""), sub.get("type_desc", ""))
                           for begin, _, _, sub, _ in self.watched_spans(vcode) if id(sub) in owned})

    def watch(self, vcode):
        """(code, msg, access data or None) of the online watch for a video
        password, or None when the world holds no venue platform."""
        with self.lock:
            if not self.venue_platform:
                return None
            spans = self.watched_spans(vcode)
            if not spans:
                return "20001", "视频密码错误", None
            now = self.clock.local()
            running = [x for x in spans if x[0] <= now < x[1]]
            coming = sorted((x for x in spans if now < x[0]), key=lambda x: x[0])
            ended = sorted((x for x in spans if x[1] <= now), key=lambda x: x[1])
            if running:
                code, msg, (begin, end, day, sub, rd) = "1", "获取成功", running[0]
            elif coming:
                code, msg, (begin, end, day, sub, rd) = "20018", "视频未开始", coming[0]
            else:
                code, msg, (begin, end, day, sub, rd) = "20020", "视频已结束", ended[-1]
            data = dict(self.venue_platform, start_time=rd["start_time"], end_time=rd["end_time"],
                        date=day.isoformat(), id=rd["id"], name=sub.get("sname", ""), room_no=rd.get("room_no", ""),
                        address=sub.get("saddress", ""), hasRemember="0", video_url="")
            return code, msg, data

    # ---- The arrangement of a room booking

    def booking_of(self, order2_id):
        """(order, sub-order) of a room booking, or (None, None)."""
        for order in self.orders:
            for sub in order.get("order2", []):
                if order2_id and sub.get("id") == order2_id:
                    return order, sub
        return None, None

    def is_meeting(self, sub):
        return sub.get("type_id") in self.arrangement["meeting_types"]

    def uses_for(self, sub):
        meeting = self.is_meeting(sub)
        return [g for g in self.arrangement["uses"] if (g["puse_id"] == MEETING_GROUP) == meeting]

    def use_of(self, sub, use_id):
        """(group id, usage) of a usage offered for the booking, or (None, None)."""
        for group in self.uses_for(sub):
            for use in group["use"]:
                if use["use_id"] == use_id:
                    return group["puse_id"], use
        return None, None

    def student_type_of(self, type_id):
        return next((t for t in self.arrangement["student_types"] if t["id"] == type_id), None)

    def devices_for(self, sub, use_id, type_id):
        """The free devices of a usage and student type, with recommended counts."""
        group, _ = self.use_of(sub, use_id)
        members = int(sub.get("max_member") or 0)
        out = []
        for d in self.arrangement["devices"]:
            if d.get("groups") and group not in d["groups"]:
                continue
            if d.get("types") and type_id not in d["types"]:
                continue
            count = d["fixed"] if "fixed" in d else max(1, math.ceil(members * d["per_member"]))
            out.append({"device_id": d["device_id"], "name": d["name"], "unit": d["unit"],
                        "people_relation": d["people_relation"], "recommend": str(count), "num": str(count)})
        return out

    def arranged_booking(self, fields):
        _, sub = self.booking_of(fields.get("order2_id", ""))
        if not sub:
            raise ValueError("订单不存在")
        return sub

    def classroom_arrange(self, fields, base):
        try:
            sub = self.arranged_booking(fields)
        except ValueError as e:
            return envelope("0", str(e), data=[])
        return envelope("1", "", is_meeting="1" if self.is_meeting(sub) else "0", data=self.uses_for(sub),
                        student_type=self.arrangement["student_types"])

    def edit_device_list_new(self, fields, base):
        try:
            sub = self.arranged_booking(fields)
        except ValueError as e:
            return envelope("0", str(e), data=[])
        use_id = fields.get("use_id", sub.get("use_id", ""))
        default = next((t["id"] for t in self.arrangement["student_types"] if t.get("is_default") == "1"), "")
        if self.is_meeting(sub):
            default = ""  # a meeting room's screen has no student type
        type_id = fields.get("student_type", sub.get("student_type") or default)
        if use_id and not self.use_of(sub, use_id)[1]:
            return envelope("0", "课室用途不存在", data=[])
        if type_id and not self.student_type_of(type_id):
            return envelope("0", "学生类型不存在", data=[])
        rows = self.devices_for(sub, use_id, type_id)
        if use_id == sub.get("use_id", "") and type_id == sub.get("student_type", ""):
            saved = {d["device_id"]: d["num"] for d in sub.get("device_free", [])}
            for row in rows:
                row["num"] = saved.get(row["device_id"], "0") if saved else row["num"]
        return envelope("1", "", data=rows)

    def edit_device_finish_new(self, fields, base):
        try:
            sub = self.arranged_booking(fields)
        except ValueError as e:
            return envelope("0", str(e))
        use_id, type_id = fields.get("use_id", ""), fields.get("student_type", "")
        _, use = self.use_of(sub, use_id)
        if not use:
            return envelope("0", "请选择课室用途")
        kind = self.student_type_of(type_id)
        if not kind and (type_id or not self.is_meeting(sub)):
            return envelope("0", "请选择学生类型")
        offered = {d["device_id"]: d for d in self.devices_for(sub, use_id, type_id)}
        try:
            chosen = json.loads(fields.get("device_str", "") or "{}")
        except ValueError:
            return envelope("0", "设备格式不正确")
        if not isinstance(chosen, dict):
            return envelope("0", "设备格式不正确")
        kept = []
        for device_id, count in chosen.items():
            if device_id not in offered:
                return envelope("0", "该课室用途没有此设备")
            if isinstance(count, bool) or not isinstance(count, int) or count < 0:
                return envelope("0", "设备数量不正确")
            if count:
                kept.append({"device_id": device_id, "device_name": offered[device_id]["name"], "num": str(count),
                             "unit": offered[device_id]["unit"]})
        sub.update(use_id=use_id, use_desc=use["use_name"], student_type=type_id,
                   student_desc=kind["type_desc"] if kind else "", device_free=kept)
        return envelope("1", "设备编辑成功")

    SCHEDULE_ACTIONS = {
        "classroom_arrange": classroom_arrange,
        "edit_device_list_new": edit_device_list_new,
        "edit_device_finish_new": edit_device_finish_new,
    }
    ORDER_ACTIONS = {
        "order_list": order_list,
        "order_detail": order_detail,
        "order_cancel": order_cancel,
        "order_delete": order_delete,
        "refund": refund,
        "get_mail": get_mail,
        "insert_mail": insert_mail,
        "edit_mail": edit_mail,
        "delete_mail": delete_mail,
        "get_order_course_detail": get_order_course_detail,
        "get_course_schedule_detail": get_course_schedule_detail,
    }
    COURSE_ACTIONS = {
        "close_course_order": close_course_order,
        "delete_course_order": delete_course_order,
    }
