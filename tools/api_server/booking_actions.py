"""The booking road of the API stand-in, kept per user: room types and their
stock, the cart (schedule_step2, show_cart, cart_cancel), coupons (user_coupon,
coupon_fee), the cart's commit into an order (commit_cart), the wallet's order
body (create_order), the wallet link of each user (getWorkingKey) and the
gateway's notice that an order was paid (pay_notify).

The world comes from a JSON file beside the demo replies (demo/booking.json,
written by make_demo.py from demo_world.py): the partner's token (its host key
is no part of the world: set_partner_key gives it, from the file the start-up
hands over),
the stores with their opening hours, room types (prices per hour on weekdays and
at weekends, room ids) and devices (fee per unit, room and day; stock per day),
each user's coupons and the wallet members already linked to users. Orders go
into the orders world (orders_actions.py), so the order list shows them.

What it checks, as the server would, before it takes a booking: dates that
parse, in order, not before today and at most 90 days apart; week days 1 to 7;
times on the quarter hour, whole hours long and inside the store's opening
hours; a start more than 30 minutes ahead; rooms of one type of the store sent;
a room count the type has; devices the store has; and a room for every
room-date: a room of the type that no other booking (carts held, and the
room-dates of unpaid and paid orders, the world's own included) nor another
room-date of its own holds at any moment of its whole time (a day fits when
its times can have rooms together, however the rooms must be shared out
among them), and the devices' units left at every moment of it (codes 40050 and 40051 with the times
short). A cart holds the rooms it was given, and its order takes them; a
cart kept past its hold gets rooms again when it is committed, or is refused
(50025); it is never given a room that is taken. A cart whose days have passed,
or whose room-date of today starts within half an hour, is refused (50027).
For a day short of rooms it recommends
the nearest spans of the same length with rooms left (deviation_time). A
coupon must exist, belong to the user, be unused, be valid today and the order
must reach its threshold. A coupon of the file may give its validity as
`start_day` and `end_day`, days from the world's first day (as an order's
room-dates do): its dates are the world's, whatever day it starts on. Refusals are
the API's envelope with code "0" (or the action's own code) and a message for the
screen. Amounts are kept in cents.

The wallet: getWorkingKey answers the user's member of the wallet gateway, and
only to the user's own signed-in session (its cookie; a bare `uid` is
refused "请先登录"); a user without one gets a new member registered at the
gateway (partner service
"registerMember", signed with the host key), which has no account until the
user opens one in the wallet's screens. create_order signs the order body with
the host key; the body names the trade as merchantOrderNo, the user's member,
the amount after the coupon and the notify address, to which the gateway posts
the settlement (checked: signature, trade, amount); the order then turns paid.
A settlement for an order closed meanwhile is refused (the gateway then gives
the money back), and the order shows it: closed after a payment ("4"), its
whole amount refunded.
Safe from the handler threads (one lock, taken by answer(), and the orders
world's with it); no lock is held while the wallet gateway is asked.
"""

import copy
import datetime
import hashlib
import html
import json
import os
import re
import secrets
import threading
import time
import urllib.error
import urllib.request

from orders_actions import cents, envelope, yuan

SCHEDULE_API = "/api_v6/schedule_api.php"
ORDER_API = "/api_v6/order_api.php"
PAY_API = "/api_v6/pay_api.php"
FILE_NAME = "booking.json"

CART_LIFETIME_S = 15 * 60      # a cart entry holds its rooms this long
PAY_WINDOW_S = 15 * 60         # an unpaid order may be paid this long
LEAD_S = 30 * 60               # a booking must start more than this after now
LONGEST_RANGE_DAYS = 90
REMARK_LIMIT = 100
GATEWAY_PATH = "/gateway-outrpc/acquirer/interact"
GATEWAY_VERSION = "v1.1"
GATEWAY_TIMEOUT_S = 10
COMPACT_TIME = re.compile(r"^\d{3,4}$")
MOBILE = re.compile(r"^1[3-9]\d{9}$")
QUARTERS = (0, 15, 30, 45)
RECOMMEND_STEP_MIN = 30        # recommended times lie this far apart


class Refusal(Exception):
    """A refused request: its code, message and further fields become the reply."""

    def __init__(self, msg, code="0", **extra):
        super().__init__(msg)
        self.code, self.msg, self.extra = code, msg, extra


def minutes_of(compact):
    """Minutes after midnight of a compact time ("930", "0930", "2200"), or None."""
    if not isinstance(compact, str) or not COMPACT_TIME.match(compact):
        return None
    hour, minute = int(compact[:-2]), int(compact[-2:])
    if hour > 24 or minute > 59 or (hour == 24 and minute):
        return None
    return hour * 60 + minute


def compact(minutes):
    return "%d%02d" % divmod(minutes, 60)


def parse_day(text):
    try:
        return datetime.date.fromisoformat(text)
    except (TypeError, ValueError):
        return None


def is_weekend(day):
    return day.isoweekday() >= 6


def overlaps(a_start, a_end, b_start, b_end):
    return a_start < b_end and b_start < a_end


def place(rooms, times, weights=None):
    """Rooms for as many of the times [(start, end)] as can have one: each a
    room of `rooms` ({room id: [(start, end)] held}) free over the whole of it,
    no room given to two times that overlap. The most weight placed (each
    time's weight, 1 unless given) over every way of giving the rooms, not the
    first fit: [room id, or None for a time left without] in the order of
    `times`.

    The times are taken in order of their starts; what a room can still take
    depends only on when the last time given it ends, so the best placement
    of the rest is known by (next time, each room's last end), worked out once."""
    names = list(rooms)
    order = sorted(range(len(times)), key=lambda i: times[i])
    weight = [1 if weights is None else weights[i] for i in order]
    fits = [[not any(overlaps(times[i][0], times[i][1], s, e) for (s, e) in rooms[r]) for r in names]
            for i in order]
    best = {}

    def most(k, ends):
        """(weight placed, room index or -1) for order[k:] with each room's last end."""
        if k == len(order):
            return 0, -1
        key = (k, ends)
        if key not in best:
            start, end = times[order[k]]
            choice = (most(k + 1, ends)[0], -1)
            for j in range(len(names)):
                if fits[k][j] and ends[j] <= start:
                    placed = weight[k] + most(k + 1, ends[:j] + (end,) + ends[j + 1:])[0]
                    # Among equals: this time placed, in the first room that can.
                    if placed > choice[0] or (placed == choice[0] and choice[1] < 0):
                        choice = (placed, j)
            best[key] = choice
        return best[key]

    given = [None] * len(times)
    ends = (-1,) * len(names)
    for k, i in enumerate(order):
        j = most(k, ends)[1]
        if j >= 0:
            given[i] = names[j]
            ends = ends[:j] + (times[i][1],) + ends[j + 1:]
    return given


def devices_left(stock, held, wanted, start, end):
    """Whether units of every device wanted ({device id: units}) are left at
    every moment from start to end, with those held ([(start, end, {device
    id: units})]) counted where they overlap. The most are held at one of the
    starts within the time (or at its own start)."""
    moments = {start} | {s for (s, e, _) in held if start <= s < end}
    for device_id, units in wanted.items():
        for at in moments:
            used = sum(d.get(device_id, 0) for (s, e, d) in held if s <= at < e)
            if stock.get(device_id, 0) - used < units:
                return False
    return True


class BookingActions:
    @staticmethod
    def find(fixture_dirs, orders, clock):
        """The actions over the first fixture folder holding booking.json, or None."""
        for folder in fixture_dirs:
            path = os.path.join(folder, FILE_NAME)
            if os.path.isfile(path):
                return BookingActions(path, orders, clock)
        return None

    def __init__(self, path, orders, clock):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.partner = doc["partner"]
        self.stores = {s["sid"]: s for s in doc["stores"]}
        self.types = {}
        for s in doc["stores"]:
            for t in s["room_types"]:
                self.types[t["type_id"]] = (s, t)
        self.coupons = copy.deepcopy(doc.get("coupons", {}))
        # A user the world has no coupons for is a new one: they get this coupon.
        self.new_user_coupon = copy.deepcopy(doc.get("new_user_coupon"))
        self.next_coupon = 8001
        # Coupon id -> (start_day, end_day) of the file: its validity in days
        # from the world's first day, dated again when the world starts again.
        self.coupon_days = {}
        for c in self.all_coupons():
            if "start_day" in c or "end_day" in c:
                self.coupon_days[c["id"]] = (c.pop("start_day", None), c.pop("end_day", None))
        self.wallets = copy.deepcopy(doc.get("wallets", {}))
        self.orders = orders  # OrdersActions: the orders world the commits go into
        self.clock = clock
        self.carts = {}
        self.next_cart = 9001
        self.next_order = 7201
        self.gateway = ""  # the wallet gateway's root, set by the server
        self.sessions = None  # Sessions of the signed-in users, set by the server (none: nobody is)
        self.lock = threading.Lock()
        self.registering = {}  # uid -> the lock its asks for a new member take in turn
        self.registration_ids = {}  # uid -> the requestId its registration goes with, every time
        self.date_coupons()
        clock.on_start(lambda old, new: self.date_coupons())

    def set_gateway(self, base):
        with self.lock:
            self.gateway = (base or "").rstrip("/")

    def answer(self, path, action, fields, base, raw=b"", headers=None):
        """The reply body of a booking action, or None. raw and headers are the
        request's body and headers (the gateway's notice is signed JSON)."""
        handler = {SCHEDULE_API: self.SCHEDULE_ACTIONS, ORDER_API: self.ORDER_ACTIONS,
                   PAY_API: self.PAY_ACTIONS}.get(path, {}).get(action)
        if not handler:
            return None
        if handler is BookingActions.pay_notify:
            fields = dict(fields, sign=(headers or {}).get("sign", ""))
        try:
            if handler is BookingActions.get_working_key:
                # Takes the lock itself, never across a call to the gateway.
                return self.get_working_key(fields, self.sessions.uid_of(headers) if self.sessions else None)
            with self.lock, self.orders.lock:
                return handler(self, fields, base, raw)
        except Refusal as r:
            return envelope(r.code, r.msg, **{"data": [], **r.extra})

    # ---- Room types

    def room_type(self, sid, type_id):
        found = self.types.get(type_id)
        if not found or found[0]["sid"] != sid:
            raise Refusal("课室类型不存在")
        return found

    def type_rooms(self, fields, base, raw):
        store, kind = self.room_type(fields.get("sid", ""), fields.get("type", ""))
        return json.dumps({"code": 1, "msg": "", "data": list(kind["rooms"]),
                           "device": [{"id": d["id"], "name": d["name"], "fee": d["fee"], "unit": d["unit"],
                                       "stock": str(d["stock"])} for d in store["devices"]]},
                          ensure_ascii=False).encode()

    # ---- Bookings as the world holds them: each room of a type over the whole of each held time

    def holding(self, leaving=None):
        """Every room-date held now, as (store id, room type id, day, start,
        end, room id or None, {device id: units}): those of carts not yet
        expired or committed (each held on the rooms it was given), and those
        of the world's unpaid and paid orders, its own and those of its file,
        refunded ones left out. `leaving` (a cart) is not counted."""
        now = self.clock.now()
        for cart in self.carts.values():
            if cart is leaving or cart["state"] != "cart" or cart["created"] + CART_LIFETIME_S <= now:
                continue
            for day, slots in cart["rooms"].items():
                for (start, end, room) in slots:
                    yield cart["sid"], cart["type_id"], day, start, end, room, cart["devices"]
        for order in self.orders.orders:
            self.orders.expire(order)
            if order.get("status") not in ("0", "1"):
                continue
            for sub in order.get("order2", []):
                found = self.types.get(sub.get("type_id", ""))
                if not found:
                    continue
                store = found[0]
                ids = {d["name"]: d["id"] for d in store["devices"]}
                devices = {ids[d["device_name"]]: int(d["num"]) for d in sub.get("device_nofree", [])
                           if d.get("device_name") in ids}
                for rd in sub.get("order3", []):
                    if rd.get("is_refund") == "1":
                        continue
                    day = rd["date"] if "date" in rd else \
                        (self.orders.first_day + datetime.timedelta(days=rd["day"])).isoformat()
                    start, end = minutes_of(rd["start_time"]), minutes_of(rd["end_time"])
                    if start is None or end is None:
                        continue
                    yield store["sid"], sub["type_id"], day, start, end, rd.get("room_id") or None, devices

    def held_on(self, store, kind, day, leaving=None):
        """What is held in the store on the day: ({room id: [(start, end)]} of
        the type's rooms, [(start, end)] of the type held without naming one
        of its rooms, [(start, end, {device id: units})] of every room of the
        store)."""
        rooms = {r: [] for r in kind["rooms"]}
        floating, devices = [], []
        for sid, type_id, held_day, start, end, room, held_devices in self.holding(leaving):
            if sid != store["sid"] or held_day != day:
                continue
            if held_devices:
                devices.append((start, end, held_devices))
            if type_id != kind["type_id"]:
                continue
            if room in rooms:
                rooms[room].append((start, end))
            else:
                floating.append((start, end))
        return rooms, floating, devices

    @staticmethod
    def place_day(rooms, floating, times):
        """Rooms for a day's times (place), around what is held: the holdings
        that name no room keep rooms first, as many as can have one, however
        the rooms are then shared out; a holding that none is left for holds
        the type whole at its time."""
        weights = [len(times) + 1] * len(floating) + [1] * len(times)
        placed = place(rooms, floating + times, weights)
        over = [span for span, room in zip(floating, placed) if room is None]
        if not over:
            return placed[len(floating):]
        rooms = {r: spans + over for r, spans in rooms.items()}
        held = [span for span, room in zip(floating, placed) if room is not None]
        return place(rooms, held + times, [len(times) + 1] * len(held) + [1] * len(times))[len(held):]

    def allot(self, store, kind, days, devices, leaving=None):
        """Gives every room-date of a booking ({day: [(start, end), ...]}) a
        room of the type that nothing holds at any moment of its time (nor
        another room-date of the booking), and its devices units that are left
        at every moment of it: {day: [(start, end, room id), ...]}. A day fits
        when its times can have their rooms together, however they must be
        shared out (place_day). Refuses with 40050 (rooms) or 40051 (devices)
        naming each time of a day that is short, and how many."""
        stock = {d["id"]: int(d["stock"]) for d in store["devices"]}
        short_rooms, short_devices, given = [], [], {}
        for day in sorted(days):
            rooms, floating, held_devices = self.held_on(store, kind, day, leaving)
            mine = given.setdefault(day, [])
            missing, unserved = {}, {}
            times = sorted(days[day])
            for (start, end), room in zip(times, self.place_day(rooms, floating, times)):
                if not room:
                    missing[(start, end)] = missing.get((start, end), 0) + 1
                    continue
                mine.append((start, end, room))
                if devices and not devices_left(stock, held_devices, devices, start, end):
                    unserved[(start, end)] = unserved.get((start, end), 0) + 1
                    continue
                if devices:
                    held_devices.append((start, end, devices))
            for (start, end) in sorted(set(days[day])):
                entry = {"date": day, "start_time": compact(start), "end_time": compact(end)}
                needed = days[day].count((start, end))
                if missing.get((start, end)):
                    short_rooms.append(dict(entry, miss_count=str(missing[(start, end)]), room_count=str(needed)))
                elif unserved.get((start, end)):
                    short_devices.append(dict(entry, room_count=str(needed),
                                              room_available=str(needed - unserved[(start, end)])))
        if short_rooms:
            raise Refusal("课室库存不足", code="40050", **{"data": {"arr": short_rooms}})
        if short_devices:
            raise Refusal("课室可选设备库存不足", code="40051", stock_arr=short_devices)
        return given

    def booked_days(self, fields, store):
        """{day: [(start, end), ...]} of a schedule_step2 request, checked."""
        start_day, end_day = parse_day(fields.get("start_date")), parse_day(fields.get("end_date"))
        if not start_day or not end_day:
            raise Refusal("日期格式不正确")
        if end_day < start_day:
            raise Refusal("结束日期不能早于开始日期")
        if start_day < self.clock.today():
            raise Refusal("不能预订今天以前的日期")
        if (end_day - start_day).days >= LONGEST_RANGE_DAYS:
            raise Refusal("预订日期范围不能超过%d天" % LONGEST_RANGE_DAYS)
        start, end = self.span(fields.get("start_time"), fields.get("end_time"), store)
        try:
            count = int(fields.get("room_count", ""))
        except ValueError:
            raise Refusal("课室数量不正确")
        room_info = fields.get("room_info", "")
        if room_info:
            try:
                entries = json.loads(room_info)
            except ValueError:
                raise Refusal("个别日期调整的格式不正确")
            if not isinstance(entries, list):
                raise Refusal("个别日期调整的格式不正确")
            days = {}
            for entry in entries:
                day = parse_day(entry.get("date") if isinstance(entry, dict) else None)
                rooms = entry.get("room_in") if isinstance(entry, dict) else None
                if not day or not isinstance(rooms, list):
                    raise Refusal("个别日期调整的格式不正确")
                if not start_day - datetime.timedelta(days=7) <= day <= end_day + datetime.timedelta(days=7) \
                        or day < self.clock.today():
                    raise Refusal("调整的日期%s不在可预订范围内" % day.isoformat())
                slots = [self.span(r.get("start_time") if isinstance(r, dict) else None,
                                   r.get("end_time") if isinstance(r, dict) else None, store) for r in rooms]
                if slots:
                    days[day.isoformat()] = slots
            return days, count
        week = self.repeat_days(fields.get("repeat", ""))
        days = {}
        day = start_day
        while day <= end_day:
            if day.isoweekday() in week:
                days[day.isoformat()] = [(start, end)] * count
            day += datetime.timedelta(days=1)
        return days, count

    @staticmethod
    def repeat_days(text):
        parts = [p for p in text.split(",")] if text else []
        if not parts or any(p not in "1234567" or len(p) != 1 for p in parts):
            raise Refusal("每周重复的日期不正确")
        return {int(p) for p in parts}

    @staticmethod
    def span(start_text, end_text, store):
        start, end = minutes_of(start_text), minutes_of(end_text)
        if start is None or end is None or start % 60 not in QUARTERS:
            raise Refusal("时间格式不正确")
        if end <= start:
            raise Refusal("结束时间须晚于开始时间")
        if (end - start) % 60:
            raise Refusal("预订时长须为整小时")
        opening, closing = minutes_of(store["open"][0]), minutes_of(store["open"][1])
        if start < opening or end > closing:
            raise Refusal("预订时间须在门店营业时间%s-%s之内" % (compact_text(store["open"][0]),
                                                            compact_text(store["open"][1])))
        return start, end

    def deviation_time(self, fields, base, raw):
        """Recommended times for a day whose rooms are short: the nearest span of
        the booking's length before its start (data_pre) and after it
        (data_after), on the half hour, inside the opening hours, far enough
        ahead today, with the rooms asked for left on that day."""
        if not fields.get("uid", ""):
            raise Refusal("请先登录")
        store = self.stores.get(fields.get("sid", ""))
        room_ids = [r for r in fields.get("room_id", "").split(",") if r]
        kinds = [t for t in store["room_types"] if room_ids and set(room_ids) <= set(t["rooms"])] if store else []
        if not kinds:
            raise Refusal("课室不存在")
        kind = kinds[0]
        day = parse_day(fields.get("date"))
        if not day or day < self.clock.today():
            raise Refusal("日期不正确")
        start, end = self.span(fields.get("start_time"), fields.get("end_time"), store)
        try:
            count = int(fields.get("room_count", ""))
        except ValueError:
            raise Refusal("课室数量不正确")
        if not 1 <= count <= len(kind["rooms"]):
            raise Refusal("课室数量须在1到%d间之间" % len(kind["rooms"]))
        length = end - start
        opening, closing = minutes_of(store["open"][0]), minutes_of(store["open"][1])
        now = self.clock.local()
        earliest = opening
        if day == now.date():
            earliest = max(opening, now.hour * 60 + now.minute + LEAD_S // 60 + 1)

        def free(at):
            if at < earliest or at + length > closing:
                return False
            try:
                self.allot(store, kind, {day.isoformat(): [(at, at + length)] * count}, {})
            except Refusal:
                return False
            return True

        def found(candidates):
            at = next((m for m in candidates if free(m)), None)
            return {"flag": 0, "start_time": "", "end_time": ""} if at is None else \
                {"flag": 1, "start_time": compact(at), "end_time": compact(at + length)}

        step = RECOMMEND_STEP_MIN
        first = opening + (start - opening) % step  # the half hours of the booking's own start
        before = range(start - step, first - step, -step)
        after = range(start + step, closing - length + 1, step)
        return json.dumps({"code": 1, "msg": "", "data_pre": found(before), "data_after": found(after)},
                          ensure_ascii=False).encode()

    def check_lead(self, days, code="40003", msg="课室开始使用时间必须晚于预订时间30分钟以上"):
        """Refuses a booking with a day that has passed, or a room-date of
        today that starts within the lead (a cart kept until its days are
        over is as late as one kept until the last half hour)."""
        now = self.clock.local()
        today = now.date().isoformat()
        if any(day < today for day in days):
            raise Refusal(msg, code=code)
        for slot in days.get(today, []):
            if slot[0] * 60 <= (now.hour * 60 + now.minute) * 60 + now.second + LEAD_S:
                raise Refusal(msg, code=code)

    def devices_of(self, text, store):
        if not text.strip():
            return {}
        try:
            chosen = json.loads(text)
        except ValueError:
            raise Refusal("设备格式不正确")
        if not isinstance(chosen, dict):
            raise Refusal("设备格式不正确")
        known = {d["id"] for d in store["devices"]}
        out = {}
        for device_id, count in chosen.items():
            if device_id not in known:
                raise Refusal("设备不存在")
            if isinstance(count, bool) or not isinstance(count, int) or count < 0:
                raise Refusal("设备数量不正确")
            if count:
                out[device_id] = count
        return out

    def schedule_step2(self, fields, base, raw):
        uid = fields.get("uid", "")
        if not uid:
            raise Refusal("请先登录")
        store = self.stores.get(fields.get("sid", ""))
        if not store:
            raise Refusal("门店不存在")
        room_ids = [r for r in fields.get("room_id", "").split(",") if r]
        kinds = {t["type_id"] for t in store["room_types"] if set(room_ids) <= set(t["rooms"])}
        if not room_ids or not kinds:
            raise Refusal("课室不存在")
        store, kind = self.types[kinds.pop()]
        days, count = self.booked_days(fields, store)
        if not 1 <= count <= len(kind["rooms"]):
            raise Refusal("课室数量须在1到%d间之间" % len(kind["rooms"]))
        if any(len(slots) > len(kind["rooms"]) for slots in days.values()):
            raise Refusal("单日课室数量不能超过%d间" % len(kind["rooms"]))
        if not days:
            raise Refusal("所选日期中没有要预订的日子")
        devices = self.devices_of(fields.get("device_str", ""), store)
        self.check_lead(days)
        rooms = self.allot(store, kind, days, devices)
        cart = {"id": str(self.next_cart), "uid": uid, "sid": store["sid"], "type_id": kind["type_id"],
                "days": days, "rooms": rooms, "devices": devices, "room_count": count, "created": self.clock.now(),
                "state": "cart", "order1": None,
                "start_date": fields["start_date"], "end_date": fields["end_date"],
                "repeat": fields.get("repeat", ""), "start_time": fields["start_time"],
                "end_time": fields["end_time"]}
        cart["reference"] = self.reference_days(cart)
        self.next_cart += 1
        self.carts[cart["id"]] = cart
        return envelope("1", "", order2_id=int(cart["id"]))

    def reference_days(self, cart):
        """The days the form's range, week days and times give, without adjustments."""
        start, end = minutes_of(cart["start_time"]), minutes_of(cart["end_time"])
        try:
            week = self.repeat_days(cart["repeat"])
        except Refusal:
            week = set(range(1, 8))
        day, last, out = parse_day(cart["start_date"]), parse_day(cart["end_date"]), {}
        while day <= last:
            if day.isoweekday() in week:
                out[day.isoformat()] = [(start, end)] * cart["room_count"]
            day += datetime.timedelta(days=1)
        return out

    # ---- Fees

    def day_fee(self, cart, day):
        """(room fee, device fee) of one day of a cart, in cents."""
        store, kind = self.types[cart["type_id"]]
        weekend = is_weekend(parse_day(day))
        hourly = cents(kind["price_weekend" if weekend else "price_weekday"])
        rooms = sum(hourly * (end - start) // 60 for (start, end) in cart["days"][day])
        device = sum(cents(d["fee"]) * cart["devices"].get(d["id"], 0) for d in store["devices"])
        return rooms, device * len(cart["days"][day])

    def cart_fee(self, cart):
        return sum(sum(self.day_fee(cart, day)) for day in cart["days"])

    def cart_entry(self, cart, base):
        """A cart entry as show_cart answers it."""
        store, kind = self.types[cart["type_id"]]
        added, cancelled = [], []
        for day in sorted(set(cart["days"]) | set(cart["reference"])):
            now, was = cart["days"].get(day, []), cart["reference"].get(day, [])
            slot = (now or was)[0]
            line = {"date": day, "start_time": compact(slot[0]), "end_time": compact(slot[1])}
            if len(now) > len(was):
                added.append(dict(line, room_count=str(len(now) - len(was))))
            elif len(now) < len(was):
                cancelled.append(dict(line, room_count=str(len(was) - len(now))))
        names = {d["id"]: d["name"] for d in store["devices"]}
        return {"id": cart["id"], "use_desc": "", "type_desc": kind["desc"], "sname": store["name"],
                "room_count": str(cart["room_count"]), "start_date": cart["start_date"],
                "end_date": cart["end_date"], "start_time": cart["start_time"], "end_time": cart["end_time"],
                "repeat": cart["repeat"], "expire_time": str(cart["created"] + CART_LIFETIME_S),
                "fee": yuan(self.cart_fee(cart)), "sid": store["sid"], "use_id": "", "type_id": kind["type_id"],
                "pic_url": kind["pic"].replace("{{base}}", base),
                "device_nofree": [{"device_name": names[i], "num": str(n)} for i, n in cart["devices"].items()],
                "is_valid": "1", "single_fee": kind["price_weekday"], "student_type": "",
                "room_adjust": {"add_date": added, "cancel_date": cancelled}, "student_desc": "",
                "saddress": store["address"]}

    def own_cart(self, fields, key="order2_id", state="cart"):
        cart = self.carts.get(fields.get(key, ""))
        if not cart or cart["uid"] != fields.get("uid", "") or (state and cart["state"] != state):
            raise Refusal("订单不存在")
        return cart

    def show_cart(self, fields, base, raw):
        cart = self.own_cart(fields, state=None)
        if cart["state"] == "cancelled":
            raise Refusal("订单不存在")
        contact = self.orders.default_contact(cart["uid"])
        return envelope("1", "", nowtime=str(self.clock.now()),
                        contact={"contactId": contact["id"], "name": contact["name"], "mobile": contact["mobile"]}
                        if contact else {"contactId": "", "name": "", "mobile": ""},
                        data=[self.cart_entry(cart, base)])

    def cart_cancel(self, fields, base, raw):
        cart = self.carts.get(fields.get("oid", ""))
        if not cart or cart["state"] != "cart" or cart["sid"] != fields.get("sid", ""):
            raise Refusal("删除失败")
        cart["state"] = "cancelled"
        return envelope("1", "删除成功")

    # ---- Coupons

    def all_coupons(self):
        return [c for rows in self.coupons.values() for c in rows] + \
            ([self.new_user_coupon] if self.new_user_coupon else [])

    def date_coupons(self):
        """Dates the coupons whose validity the file gives in days, from the day
        the world (re)started in Shanghai."""
        first = self.clock.local(self.clock.started).date()
        with self.lock:
            for c in self.all_coupons():
                days = self.coupon_days.get(c["id"])
                if not days:
                    continue
                for key, offset in zip(("start_date", "end_date"), days):
                    c[key] = "" if offset is None else (first + datetime.timedelta(days=offset)).isoformat()

    def coupon_rows(self, uid):
        """The user's coupons; one held by an order ("2") is used once the order
        is paid and free again once it closed."""
        if uid and uid not in self.coupons:
            self.coupons[uid] = []
            if self.new_user_coupon:
                copy_id = str(self.next_coupon)
                self.coupons[uid].append(dict(self.new_user_coupon, id=copy_id, is_used="0"))
                if self.new_user_coupon["id"] in self.coupon_days:
                    self.coupon_days[copy_id] = self.coupon_days[self.new_user_coupon["id"]]
                self.next_coupon += 1
        rows = self.coupons.get(uid, [])
        for c in rows:
            if c.get("is_used") != "2":
                continue
            order = next((o for o in self.orders.orders if o.get("uid") == uid and o.get("coupon_id") == c["id"]
                          and o["status"] in ("0", "1")), None)
            if order:
                self.orders.expire(order)
            c["is_used"] = "1" if order and order["status"] == "1" else "2" if order and order["status"] == "0" \
                else "0"
        return rows

    def usable_coupons(self, uid):
        """The user's coupons that are neither used nor held, and valid today."""
        today = self.clock.today().isoformat()
        return [c for c in self.coupon_rows(uid) if c.get("is_used", "0") == "0"
                and not (c.get("start_date") and today < c["start_date"])
                and not (c.get("end_date") and today > c["end_date"])]

    def coupon_count(self, uid):
        """The count the personal centre shows as 我的优惠券 (taken under the locks)."""
        with self.lock, self.orders.lock:
            return str(len(self.usable_coupons(uid)))

    def coupon_page(self, uid, base):
        """The coupon list page of the personal centre: the user's coupons."""
        with self.lock, self.orders.lock:
            rows = self.usable_coupons(uid)
        cards = "".join('<p class="card">%s · %s%s</p>' % (
            html.escape(c["batch_name"]), html.escape(c.get("desc", "")),
            " · 有效期至" + html.escape(c["end_date"]) if c.get("end_date") else "") for c in rows)
        return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>我的优惠券</title>'
                '<link rel="stylesheet" href="%sh5_v6/demo.css"></head>\n<body><h1>我的优惠券</h1>%s</body></html>\n'
                % (base, cards or '<p class="empty">暂无可用的优惠券</p>')).encode()

    def coupon_discount(self, uid, coupon_id, cart):
        """The cents a coupon takes off the cart; refuses a coupon that may not be used."""
        coupon = next((c for c in self.coupon_rows(uid) if c["id"] == coupon_id), None)
        if not coupon:
            raise Refusal("优惠券不存在")
        if coupon.get("is_used", "0") != "0":
            raise Refusal("优惠券已使用")
        today = self.clock.today().isoformat()
        if (coupon.get("start_date") and today < coupon["start_date"]) or \
                (coupon.get("end_date") and today > coupon["end_date"]):
            raise Refusal("优惠券不在有效期内")
        fee = self.cart_fee(cart)
        if fee < cents(coupon.get("full", "0")):
            raise Refusal("订单金额未满%s元，不能使用该优惠券" % coupon["full"])
        if coupon["type"] == "1":
            return min(cents(coupon["discount"]), fee)
        # 满送: an hour of the room at its weekend price, for a booking with a weekend day.
        if not any(is_weekend(parse_day(d)) for d in cart["days"]):
            raise Refusal("该优惠券仅限预订周末使用")
        return min(cents(self.types[cart["type_id"]][1]["price_weekend"]), fee)

    def user_coupon(self, fields, base, raw):
        uid = fields.get("uid", "")
        cart = self.carts.get(fields.get("order2_id", ""))
        today = self.clock.today()
        rows = []
        for c in self.coupon_rows(uid):
            if c.get("is_used", "0") != "0":
                continue
            row = dict(c, nowtime=str(self.clock.now()))
            if c.get("end_date"):
                row["abs_date"] = str(max((parse_day(c["end_date"]) - today).days, 0))
            if cart and cart["uid"] == uid:
                try:
                    self.coupon_discount(uid, c["id"], cart)
                except Refusal:
                    continue
            rows.append(row)
        return envelope("1", "", data=rows)

    def coupon_fee(self, fields, base, raw):
        cart = self.own_cart(fields)
        discount = self.coupon_discount(fields.get("uid", ""), fields.get("coupon_id", ""), cart)
        return envelope("1", "", data=yuan(discount).rstrip("0").rstrip("."))

    # ---- The commit: a cart becomes an order

    def commit_cart(self, fields, base, raw):
        uid = fields.get("uid", "")
        ids = [i for i in fields.get("order2_ids", "").split(",") if i]
        if len(ids) != 1:
            raise Refusal("订单不存在")
        cart = self.carts.get(ids[0])
        if not cart or cart["uid"] != uid or cart["state"] == "cancelled":
            raise Refusal("订单不存在")
        name, mobile = fields.get("contact_name", "").strip(), fields.get("contact_mobile", "").strip()
        remark, coupon_id = fields.get("remark", ""), fields.get("coupon_id", "")
        if not name:
            raise Refusal("请填写联系人")
        if not MOBILE.match(mobile):
            raise Refusal("联系人手机号码格式不正确")
        if len(remark) > REMARK_LIMIT:
            raise Refusal("备注不能超过%d字" % REMARK_LIMIT)
        if cart["state"] == "committed":
            # A second tap after the wallet could not start: the same order again.
            order = self.orders.order_by(cart["order1"])
            if not order or order["status"] != "0" or order.get("coupon_id", "0") != (coupon_id or "0"):
                raise Refusal("订单已提交，请到我的订单中查看")
            return self.commit_reply(order, cart)
        self.check_lead(cart["days"], code="50027", msg="当前时间离课室开始时间不足30分钟")
        if cart["created"] + CART_LIFETIME_S <= self.clock.now():
            # The cart no longer held its rooms: someone may have taken them.
            # It gets rooms again, free over the whole of each of its times.
            store, kind = self.types[cart["type_id"]]
            try:
                cart["rooms"] = self.allot(store, kind, cart["days"], cart["devices"], leaving=cart)
            except Refusal:
                raise Refusal("页面停留时间过长，课室库存已被占用", code="50025")
        discount = self.coupon_discount(uid, coupon_id, cart) if coupon_id else 0
        order = self.new_order(cart, uid, name, mobile, remark, coupon_id, discount, base)
        if coupon_id:
            next(c for c in self.coupon_rows(uid) if c["id"] == coupon_id)["is_used"] = "2"  # held by the order
        cart["state"], cart["order1"] = "committed", order["id"]
        self.orders.add_order(order)
        return self.commit_reply(order, cart)

    def commit_reply(self, order, cart):
        return envelope("1", "", use_desc="", type_desc=self.types[cart["type_id"]][1]["desc"],
                        room_count=str(cart["room_count"]), order1_id=order["id"], trade_id=order["trade_id"])

    def new_order(self, cart, uid, name, mobile, remark, coupon_id, discount, base):
        store, kind = self.types[cart["type_id"]]
        now = self.clock.now()
        order_id = str(self.next_order)
        self.next_order += 1
        names = {d["id"]: d["name"] for d in store["devices"]}
        rooms = []
        for day in sorted(cart["days"]):
            room_fee, device_fee = self.day_fee(cart, day)
            slots = cart["days"][day]
            groups = {}
            for slot in slots:
                groups.setdefault(slot, []).append(slot)
            hourly = cents(kind["price_weekend" if is_weekend(parse_day(day)) else "price_weekday"])
            # The rooms the cart holds at each of its times (free over the whole of it).
            given = {}
            for (start, end, room) in cart["rooms"][day]:
                given.setdefault((start, end), []).append(room)
            for slot, members in groups.items():
                for i, _ in enumerate(members):
                    room = given[slot][i]
                    fee = hourly * (slot[1] - slot[0]) // 60
                    # A date group's device refund rides on its first room-date.
                    refund = device_fee * len(members) // len(slots) if i == 0 else 0
                    rooms.append({"id": "%s%02d" % (order_id, len(rooms) + 1), "date": day,
                                  "start_time": compact(slot[0]), "end_time": compact(slot[1]),
                                  "room_id": room,
                                  "room_no": "%s-%d" % (kind["desc"], kind["rooms"].index(room) + 1),
                                  "video_pas": "", "fee": yuan(fee), "single_fee": yuan(hourly),
                                  "device_refund": yuan(refund), "is_refund": "0",
                                  "is_weekend": "1" if is_weekend(parse_day(day)) else "0",
                                  "course_schedule": [], "commission": "0", "coupon_id": "0", "coupon_no": "",
                                  "pid": ""})
        fee = self.cart_fee(cart)
        entry = self.cart_entry(cart, base)
        sub = {"id": cart["id"], "sid": store["sid"], "sname": store["name"], "type_desc": kind["desc"],
               "type_id": kind["type_id"], "use_desc": "", "use_id": "", "student_desc": "", "student_type": "",
               "room_count": str(cart["room_count"]), "start_date": cart["start_date"], "end_date": cart["end_date"],
               "total_hour": str(sum((e - s) // 60 for slots in cart["days"].values() for (s, e) in slots)),
               "max_member": kind["max_member"], "pic_url": kind["pic"], "device_free": [],
               "device_nofree": [{"device_name": names[i], "num": str(n)} for i, n in cart["devices"].items()],
               "saddress": store["address"], "tags": store.get("tags", ""), "repeat": cart["repeat"],
               "start_time": cart["start_time"], "end_time": cart["end_time"], "course_id": "0",
               "fee": yuan(fee), "room_adjust": entry["room_adjust"], "order3": rooms}
        return {"id": order_id, "uid": uid, "trade_id": "T%s%s" % (self.clock.local(now).strftime("%Y%m%d"), order_id),
                "status": "0", "fee": yuan(fee), "real_fee": yuan(fee - discount), "coupon_fee": yuan(discount),
                "contact_name": name, "contact_mobile": mobile, "remark": remark, "is_refund": "0",
                "coupon_id": coupon_id or "0", "order2": [sub], "created": now, "expire_at": now + PAY_WINDOW_S,
                "refund_fee_total": "0"}

    # ---- The wallet

    def create_order(self, fields, base, raw):
        order = self.orders.order_by_trade(fields.get("trade_id", ""))
        if not order:
            raise Refusal("订单不存在")
        self.orders.expire(order)
        if order["status"] == "1":
            raise Refusal("订单已支付")
        if order["status"] != "0":
            raise Refusal("订单已关闭")
        wallet = self.wallets.get(order["uid"])
        if not wallet:
            raise Refusal("请先开通钱包")
        # The gateway closes the merged order when this order's pay time ends,
        # so that a cashier left open cannot pay a closed order.
        body = json.dumps({"merchantOrderNo": order["trade_id"], "memberId": wallet["pay_uid"],
                           "orderAmount": order["real_fee"], "orderDescribe": "课室预订",
                           "expireTime": order["expire_at"],
                           "notifyUrl": base + "api_v6/pay_api.php?action=pay_notify"},
                          ensure_ascii=False, separators=(",", ":"))
        return envelope("1", "", body=body, sign=self.signature(body.encode()))

    def set_partner_key(self, key):
        with self.lock:
            self.partner["host_key"] = key

    def signature(self, raw):
        """The host's signature of a body; without the partner's key nothing is
        signed (the wallet cannot be used)."""
        key = self.partner.get("host_key")
        if not key:
            raise Refusal("钱包服务暂不可用")
        return hashlib.md5(raw + key.encode()).hexdigest()

    def get_working_key(self, fields, session_uid):
        """The user's wallet keys, only within that user's own signed-in
        session: a `uid` field alone names anyone."""
        uid = fields.get("uid", "")
        if not uid or session_uid != uid:
            raise Refusal("请先登录")
        with self.lock:
            wallet, gateway = self.wallets.get(uid), self.gateway
            registering = None if wallet else self.registering.setdefault(uid, threading.Lock())
        if not wallet:
            # The world's lock is free while the gateway answers: a gateway
            # that is slow or never answers holds up this user's asks only, not
            # everyone's bookings. The user's own asks wait for each other,
            # since the gateway gives a member's keys to its first
            # registration only: a second ask meanwhile finds the member made.
            with registering:
                with self.lock:
                    wallet = self.wallets.get(uid)
                if not wallet:
                    # One id for the user's registration, however often it is
                    # sent: after a lost answer the gateway gives the member
                    # it made to that registration again.
                    with self.lock:
                        request_id = self.registration_ids.setdefault(uid, secrets.token_hex(16))
                    made = self.register_member(uid, gateway, request_id)
                    with self.lock:
                        wallet = self.wallets.setdefault(uid, made)
        return json.dumps({"code": 1, "msg": "成功", "pay_uid": wallet["pay_uid"],
                           "partner_id": self.partner["token"], "signatureKey": wallet["signatureKey"],
                           "cipherKey": wallet["cipherKey"]}, ensure_ascii=False).encode()

    def register_member(self, uid, gateway, request_id):
        """A new member of the wallet gateway (its root) for the user (no
        account yet), registered under request_id. Called with no lock held;
        stores nothing."""
        if not gateway:
            raise Refusal("钱包服务暂不可用")
        body = json.dumps({"service": "registerMember", "requestTime": str(int(time.time() * 1000)),
                           "requestId": request_id, "hostUserId": uid}, separators=(",", ":")).encode()
        request = urllib.request.Request(gateway + GATEWAY_PATH, data=body, method="POST", headers={
            "Content-Type": "application/json", "partner": self.partner["token"], "sign": self.signature(body),
            "version": GATEWAY_VERSION})
        try:
            with urllib.request.urlopen(request, timeout=GATEWAY_TIMEOUT_S) as r:
                reply = json.loads(r.read().decode("utf-8"))
        except (OSError, ValueError, urllib.error.URLError):
            raise Refusal("钱包服务暂不可用")
        if not isinstance(reply, dict) or reply.get("responseCode") != "000":
            raise Refusal("钱包开通失败")
        try:
            return {"pay_uid": str(reply["memberId"]), "signatureKey": str(reply["signatureKey"]),
                    "cipherKey": str(reply["cipherKey"])}
        except KeyError:
            raise Refusal("钱包开通失败")

    def pay_notify(self, fields, base, raw):
        """The gateway's settlement of a merchant order: signed with the host key."""
        if fields.get("sign", "") != self.signature(raw):
            raise Refusal("签名错误")
        try:
            notice = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise Refusal("参数错误")
        order = self.orders.order_by_trade(str(notice.get("merchantOrderNo", "")))
        if not order:
            raise Refusal("订单不存在")
        if cents(notice.get("orderAmount")) != cents(order["real_fee"]):
            raise Refusal("金额不符")
        # An order whose pay window is over is closed whether or not anything has
        # read it since: a late settlement must not pay it.
        self.orders.expire(order)
        if order["status"] == "1":
            return envelope("1", "已处理")
        if order["status"] != "0":
            # Refused, the gateway gives the payment back: the order shows that
            # it was paid and the money returned ("4", closed after a payment,
            # with the whole amount refunded), not an unpaid close.
            order["status"] = "4"
            order["refund_fee_total"] = order["real_fee"]
            raise Refusal("订单已关闭")
        order["status"], order["paid_at"] = "1", self.clock.now()
        if order.get("coupon_id", "0") != "0":
            for c in self.coupon_rows(order["uid"]):
                if c["id"] == order["coupon_id"]:
                    c["is_used"] = "1"
        return envelope("1", "成功")

    def deposit_detail(self, fields, base, raw):
        """The deposits of every store's room types (the screen sends no store)."""
        return envelope("1", "获取成功", data=[
            {"name": s["name"], "sid": s["sid"],
             "data": [{"desc": t["desc"], "deposit": t["deposit"]} for t in s["room_types"]]}
            for s in self.stores.values()])

    SCHEDULE_ACTIONS = {"type_rooms": type_rooms, "schedule_step2": schedule_step2, "show_cart": show_cart,
                        "cart_cancel": cart_cancel, "deviation_time": deviation_time}
    ORDER_ACTIONS = {"user_coupon": user_coupon, "coupon_fee": coupon_fee, "commit_cart": commit_cart,
                     "deposit_detail": deposit_detail}
    PAY_ACTIONS = {"create_order": create_order, "getWorkingKey": get_working_key, "pay_notify": pay_notify}


def compact_text(time_text):
    minutes = minutes_of(time_text)
    return "%02d:%02d" % divmod(minutes, 60) if minutes is not None else time_text
