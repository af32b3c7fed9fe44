"""Tests of the API stand-in's booking world against the demo data and a real
wallet gateway stand-in: each user's cart, coupons and orders, the checks a
booking passes, the amount the wallet is asked for, the gateway's paid notice,
a new user's wallet member, refunds and the order world's clock."""

import datetime
import hashlib
import itertools
import json
import os
import random
import re
import select
import socket
import sys
import threading
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "wallet_gateway", "tests"))
from test_api_server import REQUEST_LIMIT_S, StandIn, StandInTestCase  # noqa: E402  (the API stand-in as a child process)
from test_wallet_gateway import Gateway, E, HOST_KEY, KEY_FILE, MEMBER, Receiver, SIGN_KEY  # noqa: E402  (the gateway stand-in)

sys.path.insert(0, os.path.join(HERE, ".."))
import booking_actions  # noqa: E402  (the room placement, checked whole below)
DEMO = os.path.join(HERE, "..", "demo")
sys.path.insert(0, DEMO)
import demo_world  # noqa: E402  (the world the demo replies are written from)
USERS = os.path.join(HERE, "..", "account", "users.json")
USER, OTHER = "10086", "20001"
SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))
# Monday 14 December 2026, 10:00 in Shanghai: the world's pinned "now".
NOW = int(datetime.datetime(2026, 12, 14, 10, 0, tzinfo=SHANGHAI).timestamp())
SCHEDULE, ORDER, PAY = "/api_v6/schedule_api.php", "/api_v6/order_api.php", "/api_v6/pay_api.php"


class BookingWorldTest(StandInTestCase):
    def setUp(self):
        self.gw = Gateway()
        self.addCleanup(self.gw.close)
        self.phone = Receiver()  # where the account actions' SMS codes go
        self.addCleanup(self.phone.close)
        self.s = StandIn("--fixtures", DEMO, "--accounts", USERS, "--partner-key-file", KEY_FILE,
                         "--wallet-gateway", "http://127.0.0.1:%d" % self.gw.port, "--sms-url", self.phone.url + "sms")
        self.addCleanup(self.s.close)
        self.s.rules({"start": NOW})
        # The gateway closes an order when the world does: both keep the world's time.
        self.gw.control({"now": NOW})

    def book(self, uid=USER, **changes):
        fields = dict(action="schedule_step2", uid=uid, sid="11", room_id="1111,1112,1113",
                      start_date="2026-12-18", end_date="2026-12-19", repeat="5,6", start_time="930",
                      end_time="1130", room_count="1", device_str="", room_info="")
        fields.update(changes)
        return self.post(SCHEDULE, **fields)

    def commit(self, order2, uid=USER, coupon=""):
        return self.post(ORDER, action="commit_cart", uid=uid, order2_ids=str(order2), coupon_id=coupon,
                         contact_name="王小明", contact_mobile="13800000000", remark="", index="0", pay_method="6")

    def open_cashier(self):
        """Books 420.00, takes coupon 501 and opens the gateway's cashier for it:
        the trade id, the host's create_order reply and the gateway's order."""
        order2 = self.book(end_time="1230")["order2_id"]
        trade = self.commit(order2, coupon="501")["trade_id"]
        body = self.post(PAY, action="create_order", trade_id=trade, terminalType="SDK")
        cashier = self.gw.post(body["body"].encode(), partner="VT-PARTNER-DEMO", key=HOST_KEY)
        return trade, body, cashier

    def balance(self):
        return self.gw.call("queryAccount", memberId=MEMBER)["accounts"][0]["balance"]

    def pay_from_balance(self, cashier):
        return self.gw.call("balancePay", orderId=str(cashier["mergeId"]), payerId=MEMBER,
                            payPassword=E("147258"), payAmount="370.00")

    def test_bad_bookings_are_refused_with_a_message(self):
        cases = [
            ({"end_date": "2026-12-17"}, "结束日期不能早于开始日期"),
            ({"start_date": "2026-12-13", "end_date": "2026-12-13", "repeat": "7"}, "不能预订今天以前的日期"),
            ({"start_date": "2026-12-18", "end_date": "2027-04-01"}, "预订日期范围不能超过90天"),
            ({"start_time": "2500"}, "时间格式不正确"),
            ({"start_time": "930", "end_time": "930"}, "结束时间须晚于开始时间"),
            ({"start_time": "700", "end_time": "900"}, "预订时间须在门店营业时间08:30-22:00之内"),
            ({"start_time": "930", "end_time": "1100"}, "预订时长须为整小时"),
            ({"room_count": "999"}, "课室数量须在1到3间之间"),
            ({"room_id": "1111,1211"}, "课室不存在"),
            ({"sid": "99"}, "门店不存在"),
            ({"repeat": "8"}, "每周重复的日期不正确"),
            ({"device_str": '{"77": 1}'}, "设备不存在"),
            ({"start_date": "2026-12-14", "end_date": "2026-12-14", "repeat": "1", "start_time": "1000",
              "end_time": "1200"}, "课室开始使用时间必须晚于预订时间30分钟以上"),
        ]
        for changes, msg in cases:
            with self.subTest(changes=changes):
                reply = self.book(**changes)
                self.assertNotEqual(reply["code"], "1")
                self.assertEqual(reply["msg"], msg)
                self.assertEqual(reply["data"], [])

    def test_stock_runs_out_day_by_day(self):
        for _ in range(3):
            self.assertEqual(self.book(room_count="1")["code"], "1")
        short = self.book(room_count="2", start_date="2026-12-19", end_date="2026-12-20", repeat="6,7")
        self.assertEqual(short["code"], "40050")
        self.assertEqual([(e["date"], e["miss_count"]) for e in short["data"]["arr"]], [("2026-12-19", "2")])
        # At 14:00 on Saturday the world's unpaid order 7101 holds two of the
        # three rooms: one is left. Three projectors serve three rooms, not four.
        afternoon = self.book(start_time="1400", end_time="1600", room_count="3")
        self.assertEqual(afternoon["code"], "40050")
        self.assertEqual([(e["date"], e["miss_count"]) for e in afternoon["data"]["arr"]], [("2026-12-19", "2")])
        self.assertEqual(self.book(start_time="1400", end_time="1600", room_count="1")["code"], "1")
        devices = self.book(start_time="1800", end_time="2000", room_count="2", device_str='{"5": 2}')
        self.assertEqual(devices["code"], "40051")
        self.assertEqual({(e["room_count"], e["room_available"]) for e in devices["stock_arr"]}, {("2", "1")})

    def test_the_worlds_own_orders_hold_their_rooms_and_a_new_booking_gets_free_ones(self):
        # Paid order 7103 holds two piano rooms (1111, 1112) 9:00-12:00 on
        # Thursday 17 and Monday 21 Dec; paid 7108 holds 1111 all day on the
        # 15th; unpaid 7101 holds 1111 and 1112 14:00-16:00 on the 19th.
        held = [
            (dict(start_date="2026-12-17", end_date="2026-12-21", repeat="4,1"),
             [("2026-12-17", "2"), ("2026-12-21", "2")]),
            (dict(start_date="2026-12-15", end_date="2026-12-15", repeat="2", start_time="1900",
                  end_time="2100"), [("2026-12-15", "1")]),
            (dict(start_date="2026-12-19", end_date="2026-12-19", repeat="6", start_time="1500",
                  end_time="1700"), [("2026-12-19", "2")]),
        ]
        for changes, short in held:
            with self.subTest(changes=changes):
                reply = self.book(room_count="3", **changes)
                self.assertEqual(reply["code"], "40050", reply)
                self.assertEqual([(e["date"], e["miss_count"]) for e in reply["data"]["arr"]], short)
        # A refunded day holds nothing: 7103's Sunday 20 Dec.
        self.assertEqual(self.book(room_count="3", start_date="2026-12-20", end_date="2026-12-20",
                                   repeat="7")["code"], "1")
        # The untouched form's booking (tomorrow and the day after, 8:30-21:30)
        # gets the rooms nobody holds at its hours.
        order2 = self.book(start_date="2026-12-15", end_date="2026-12-16", repeat="2,3", start_time="0830",
                           end_time="2130")["order2_id"]
        oid = self.commit(order2)["order1_id"]
        rooms = self.post(ORDER, action="order_detail", uid=USER, oid=oid, level="1")["data"][0]["order2"][0]["order3"]
        self.assertEqual(sorted((r["date"], r["room_id"]) for r in rooms),
                         [("2026-12-15", "1112"), ("2026-12-16", "1111")])
        # Unpaid, it holds its room until its pay window closes; a paid order
        # holds its rooms on.
        wednesday = dict(start_date="2026-12-16", end_date="2026-12-16", repeat="3")
        afternoon = self.book(room_count="3", start_time="1300", end_time="1400", **wednesday)
        self.assertEqual([(e["date"], e["miss_count"]) for e in afternoon["data"]["arr"]], [("2026-12-16", "1")])
        self.s.rules({"now": NOW + 3600})
        self.assertEqual(self.book(room_count="3", start_time="1300", end_time="1400", **wednesday)["code"], "1")
        self.assertEqual(self.book(room_count="2", start_time="1000", end_time="1100", start_date="2026-12-17",
                                   end_date="2026-12-17", repeat="4")["code"], "40050")

    def test_a_cart_kept_past_its_hold_is_committed_only_while_its_rooms_are_free(self):
        kept = self.book(start_date="2026-12-18", end_date="2026-12-18", repeat="5")["order2_id"]
        later = self.book(start_date="2026-12-25", end_date="2026-12-25", repeat="5")["order2_id"]
        self.s.rules({"now": NOW + 16 * 60})  # both carts no longer hold their rooms
        # Someone else takes every room of the first cart's hours.
        self.assertEqual(self.book(uid=OTHER, room_count="3", start_date="2026-12-18", end_date="2026-12-18",
                                   repeat="5")["code"], "1")
        taken = self.commit(kept)
        self.assertEqual((taken["code"], taken["msg"]), ("50025", "页面停留时间过长，课室库存已被占用"))
        # The other cart's rooms are still free: it is committed.
        self.assertEqual(self.commit(later)["code"], "1")

    def day_of(self, date, *spans, uid=USER):
        """A booking of one day, its rooms at the spans (compact start, end)."""
        rooms = [{"start_time": a, "end_time": b} for a, b in spans]
        return self.book(uid=uid, start_date=date, end_date=date, room_count="1",
                         repeat=str(datetime.date.fromisoformat(date).isoweekday()),
                         room_info=json.dumps([{"date": date, "room_in": rooms}]))

    def held_rooms(self):
        """Every room-date the unpaid and paid orders of the demo user and the
        other user hold, as (room, date, start, end) in minutes."""
        def minutes(t):
            return int(t[:-2]) * 60 + int(t[-2:])
        held = []
        for uid in (USER, OTHER):
            for o in self.post(ORDER, action="order_list", uid=uid, status="0", limit="0,50")["data"]:
                if o["status"] not in ("0", "1"):
                    continue
                for sub in o["order2"]:
                    held += [(r["room_id"], r["date"], minutes(r["start_time"]), minutes(r["end_time"]))
                             for r in sub["order3"] if r["is_refund"] == "0"]
        return held

    def assert_no_room_double_booked(self):
        held = sorted(self.held_rooms())
        for a, b in zip(held, held[1:]):
            if a[:2] == b[:2]:
                self.assertLessEqual(a[3], b[2], "room %s held twice on %s: %s and %s" % (a[0], a[1], a, b))

    def test_each_room_is_held_over_the_whole_of_each_time(self):
        # Paid order 7103 holds 1111 and 1112 9:00-12:00 on Thursday 17 and
        # Monday 21 Dec, so 1113 is the one piano room free before noon there.
        cases = [
            # (bookings as (user, date, spans of its rooms), the code each gets)
            ([(USER, "2026-12-17", [("1000", "1200"), ("1100", "1300")])], ["40050"]),
            ([(USER, "2026-12-17", [("1000", "1200"), ("1200", "1400")])], ["1"]),
            ([(USER, "2026-12-21", [("1000", "1200")]), (OTHER, "2026-12-21", [("1100", "1300")])], ["1", "40050"]),
            # Friday 18: all three free; three rooms at 14:45, none for a fourth.
            ([(USER, "2026-12-18", [("1300", "1500"), ("1400", "1600"), ("1430", "1530")]),
              (OTHER, "2026-12-18", [("1445", "1545")])], ["1", "40050"]),
        ]
        # The time short is the one no room is free over the whole of: 11:00-13:00, one room.
        short = self.day_of("2026-12-17", ("1000", "1200"), ("1100", "1300"))
        self.assertEqual([(e["start_time"], e["end_time"], e["miss_count"]) for e in short["data"]["arr"]],
                         [("1100", "1300", "1")])
        for bookings, codes in cases:
            with self.subTest(bookings=bookings):
                replies = [self.day_of(date, *spans, uid=uid) for uid, date, spans in bookings]
                self.assertEqual([r["code"] for r in replies], codes, replies)
                for (uid, _, _), reply in zip(bookings, replies):
                    if reply["code"] == "1":
                        self.assertEqual(self.commit(reply["order2_id"], uid=uid)["code"], "1")
                self.assert_no_room_double_booked()

    def test_a_day_fits_when_its_times_can_share_the_rooms_out(self):
        # Friday 18 Dec, all three piano rooms free. The other user holds
        # 1112 and 1113 at 12:00-13:00 (a cart for 1111 first, cancelled
        # after), so 1111 is free all day.
        first = self.day_of("2026-12-18", ("1200", "1300"), uid=OTHER)["order2_id"]
        held = self.day_of("2026-12-18", ("1200", "1300"), ("1200", "1300"), uid=OTHER)
        self.assertEqual(self.post(SCHEDULE, action="cart_cancel", uid=OTHER, oid=str(first), sid="11")["code"],
                         "1")
        self.assertEqual(self.commit(held["order2_id"], uid=OTHER)["code"], "1")
        cases = [
            # (the day's times, the code, the rooms the order holds at them)
            # 10:00-13:00 can only have 1111; 10:00-11:00 then takes 1112.
            ([("1000", "1100"), ("1000", "1300")], "1", [("1000", "1100", "1112"), ("1000", "1300", "1111")]),
            # Then every room is held at 12:00-13:00: 11:30-12:30 is short,
            # 11:00-12:00 is not.
            ([("1100", "1200"), ("1130", "1230")], "40050", None),
        ]
        for spans, code, rooms in cases:
            with self.subTest(spans=spans):
                reply = self.day_of("2026-12-18", *spans)
                self.assertEqual(reply["code"], code, reply)
                if code != "1":
                    self.assertEqual([(e["start_time"], e["end_time"], e["miss_count"])
                                      for e in reply["data"]["arr"]], [("1130", "1230", "1")])
                    continue
                oid = self.commit(reply["order2_id"])["order1_id"]
                order = self.post(ORDER, action="order_detail", uid=USER, oid=oid, level="1")["data"][0]
                self.assertEqual(sorted((r["start_time"], r["end_time"], r["room_id"])
                                        for r in order["order2"][0]["order3"]), rooms)
        self.assert_no_room_double_booked()

    def test_a_cart_kept_past_its_hold_gets_free_rooms_again_or_is_refused(self):
        # Two carts, then both holds lapse; someone else takes the one room free
        # before noon on Thursday, for 11:00-13:00, in between.
        first = self.day_of("2026-12-17", ("1000", "1200"))["order2_id"]
        later = self.day_of("2026-12-17", ("1300", "1500"))["order2_id"]
        self.s.rules({"now": NOW + 16 * 60})
        other = self.day_of("2026-12-17", ("1100", "1300"), uid=OTHER)
        self.assertEqual(other["code"], "1")
        self.assertEqual(self.commit(other["order2_id"], uid=OTHER)["code"], "1")
        taken = self.commit(first)
        self.assertEqual((taken["code"], taken["msg"]), ("50025", "页面停留时间过长，课室库存已被占用"))
        self.assertEqual(self.commit(later)["code"], "1")
        self.assert_no_room_double_booked()
        others = self.post(ORDER, action="order_list", uid=OTHER, status="0", limit="0,5")["data"]
        self.assertEqual([r["room_id"] for r in others[0]["order2"][0]["order3"]], ["1113"])

    def test_the_readmes_road_books_the_piano_room_twice(self):
        # The booking form's untouched defaults, as the README takes them: the
        # next two days, 8:30-21:30, one room. The world's paid 7108 holds one
        # of the three rooms tomorrow; two are left each day.
        untouched = dict(start_date="2026-12-15", end_date="2026-12-16", repeat="2,3", start_time="830",
                         end_time="2130", room_count="1")
        for _ in range(2):
            booked = self.book(**untouched)
            self.assertEqual(booked["code"], "1", booked)
            self.assertEqual(self.commit(booked["order2_id"])["code"], "1")
        self.assert_no_room_double_booked()
        third = self.book(**untouched)
        self.assertEqual(third["code"], "40050")
        self.assertEqual([(e["date"], e["miss_count"]) for e in third["data"]["arr"]], [("2026-12-15", "1")])

    def test_a_cart_whose_days_have_passed_is_not_committed(self):
        order2 = self.book(start_date="2026-12-18", end_date="2026-12-18", repeat="5")["order2_id"]
        self.s.rules({"now": NOW + 5 * 86400})  # Saturday: the Friday booked is over
        late = self.commit(order2)
        self.assertEqual((late["code"], late["msg"]), ("50027", "当前时间离课室开始时间不足30分钟"))
        unpaid = self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")["data"]
        self.assertEqual(unpaid, [], "no order made of a past day")

    def test_a_cart_for_today_is_not_committed_within_half_an_hour_of_its_start(self):
        order2 = self.book(start_date="2026-12-14", end_date="2026-12-14", repeat="1", start_time="1100",
                           end_time="1200")["order2_id"]
        self.s.rules({"now": NOW + 31 * 60})  # 10:31: the booking starts in 29 minutes
        late = self.commit(order2)
        self.assertEqual((late["code"], late["msg"]), ("50027", "当前时间离课室开始时间不足30分钟"))
        # No order was made (the world's unpaid 7101 has closed by now too).
        self.assertEqual(self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")["data"], [])

    def test_recommended_times_have_the_bookings_length_and_rooms_left_on_that_day(self):
        def recommend(date="2026-12-18", start="930", end="1130", count="2"):
            reply = self.post(SCHEDULE, action="deviation_time", uid=USER, sid="11", room_id="1111,1112,1113",
                              date=date, start_time=start, end_time=end, room_count=count)
            self.assertEqual(reply["code"], 1, reply)
            return [(r["start_time"], r["end_time"]) if r["flag"] == 1 else None
                    for r in (reply["data_pre"], reply["data_after"])]

        # Two of the three piano rooms taken 9:30-11:30 on Friday 18 Dec: two rooms
        # are left only outside that span (a 3-hour booking stays 3 hours).
        for _ in range(2):
            self.assertEqual(self.book(start_date="2026-12-18", end_date="2026-12-18", repeat="5")["code"], "1")
        self.assertEqual(recommend(), [None, ("1130", "1330")])
        self.assertEqual(recommend(start="1100", end="1400"), [None, ("1130", "1430")])
        # One room is still free at 9:30: a booking of one room gets its neighbours.
        self.assertEqual(recommend(count="1"), [("900", "1100"), ("1000", "1200")])
        # Today (Monday, 10:00) nothing starts within half an hour; a past day is refused.
        self.assertEqual(recommend(date="2026-12-14", start="1100", end="1300", count="1"),
                         [None, ("1130", "1330")])
        self.assertEqual(self.post(SCHEDULE, action="deviation_time", uid=USER, sid="11", room_id="1111",
                                   date="2026-12-13", start_time="930", end_time="1130",
                                   room_count="1")["code"], "0")
        # The evening: nothing after a span that ends at closing time.
        self.assertEqual(recommend(start="2000", end="2200", count="1"), [("1930", "2130"), None])

    def test_the_cart_shows_what_was_booked_and_belongs_to_its_user(self):
        order2 = self.book(device_str='{"5": 1}')["order2_id"]
        self.assertEqual(self.post(SCHEDULE, action="show_cart", uid=OTHER, order2_id=str(order2))["code"], "0")
        cart = self.post(SCHEDULE, action="show_cart", uid=USER, order2_id=str(order2))
        entry = cart["data"][0]
        self.assertEqual((entry["sname"], entry["type_desc"], entry["start_date"], entry["end_date"]),
                         ("人民广场琴房", "钢琴房", "2026-12-18", "2026-12-19"))
        self.assertEqual((entry["repeat"], entry["start_time"], entry["end_time"]), ("5,6", "930", "1130"))
        # Friday 2 h at 60, Saturday 2 h at 80, a projector at 50 each day.
        self.assertEqual(entry["fee"], "380.00")
        self.assertEqual(entry["device_nofree"], [{"device_name": "投影仪", "num": "1"}])
        self.assertEqual(entry["saddress"], "上海市黄浦区西藏中路268号")
        self.assertEqual(cart["contact"], {"contactId": "31", "name": "王小明", "mobile": "13800000000"})

    def test_coupons_are_checked_and_the_wallet_is_asked_for_the_total_after_one(self):
        order2 = self.book(end_time="1230")["order2_id"]  # 3 h at 60 and 3 h at 80: 420.00
        fee = lambda coupon, uid=USER: self.post(ORDER, action="coupon_fee", uid=uid, coupon_id=coupon,
                                                 order2_id=str(order2))
        self.assertEqual(fee("501")["data"], "50")
        self.assertEqual(fee("999")["msg"], "优惠券不存在")
        self.assertEqual(fee("501", uid=OTHER)["code"], "0")
        self.assertEqual(fee("503")["msg"], "优惠券已使用")
        self.assertEqual(fee("502")["msg"], "订单金额未满500元，不能使用该优惠券")
        offered = self.post(ORDER, action="user_coupon", uid=USER, order2_id=str(order2))["data"]
        self.assertEqual([c["id"] for c in offered], ["501"])

        committed = self.commit(order2, coupon="501")
        self.assertEqual(committed["code"], "1")
        # A second tap (the wallet could not start) gives the same order.
        self.assertEqual(self.commit(order2, coupon="501")["trade_id"], committed["trade_id"])
        created = self.post(PAY, action="create_order", trade_id=committed["trade_id"], terminalType="SDK")
        body = json.loads(created["body"])
        self.assertEqual((body["merchantOrderNo"], body["memberId"], body["orderAmount"]),
                         (committed["trade_id"], MEMBER, "370.00"))
        self.assertEqual(created["sign"], hashlib.md5(created["body"].encode() + HOST_KEY.encode())
                         .hexdigest())
        # The coupon is held by the unpaid order: no other booking may use it.
        other = self.book(start_date="2026-12-25", end_date="2026-12-26")["order2_id"]
        self.assertEqual(self.post(ORDER, action="coupon_fee", uid=USER, coupon_id="501",
                                   order2_id=str(other))["msg"], "优惠券已使用")

    def test_the_demo_coupons_are_valid_on_whatever_day_the_world_starts(self):
        # Their validity is counted from the world's first day in Shanghai, at
        # its start again each time: a fixed date ran out on the walks.
        moments = [NOW, datetime.datetime(2026, 12, 18, 0, 19, tzinfo=SHANGHAI),
                   datetime.datetime(2028, 12, 31, 23, 30, tzinfo=SHANGHAI),
                   datetime.datetime(2029, 1, 1, 0, 30, tzinfo=SHANGHAI),
                   datetime.datetime(2032, 2, 29, 8, 0, tzinfo=SHANGHAI),
                   datetime.datetime(2040, 7, 31, 15, 59, tzinfo=datetime.timezone.utc)]
        for moment in moments:
            start = moment if isinstance(moment, int) else int(moment.timestamp())
            with self.subTest(start=start):
                self.s.rules({"start": start})
                first = datetime.datetime.fromtimestamp(start, SHANGHAI).date()
                day = (first + datetime.timedelta(days=3)).isoformat()
                for uid in (USER, OTHER):  # OTHER is new to the world: a copy of the new user's coupon
                    order2 = self.book(uid=uid, start_date=day, end_date=day, repeat="1,2,3,4,5,6,7",
                                       end_time="1530")["order2_id"]  # 6 h: past the coupon's 300
                    offered = self.post(ORDER, action="user_coupon", uid=uid, order2_id=str(order2))["data"]
                    self.assertEqual(len(offered), 1, offered)
                    self.assertEqual((offered[0]["discount"], offered[0]["start_date"], offered[0]["end_date"],
                                      offered[0]["abs_date"]),
                                     ("50", (first - datetime.timedelta(days=365)).isoformat(),
                                      (first + datetime.timedelta(days=730)).isoformat(), "730"))
                    self.assertEqual(self.post(ORDER, action="coupon_fee", uid=uid, coupon_id=offered[0]["id"],
                                               order2_id=str(order2))["data"], "50")
                    self.post(SCHEDULE, action="cart_cancel", uid=uid, oid=str(order2), sid="11")

    def test_an_order_the_world_closed_cannot_be_paid_at_the_gateway(self):
        trade, _, cashier = self.open_cashier()
        gw = self.gw
        before = self.balance()
        # Sixteen minutes later the cashier is still open; the world closed the order.
        self.s.rules({"now": NOW + 16 * 60})
        gw.control({"now": NOW + 16 * 60})
        self.assertEqual(self.post(PAY, action="create_order", trade_id=trade, terminalType="SDK")["msg"], "订单已关闭")
        paid = self.pay_from_balance(cashier)
        self.assertEqual(paid["responseCode"], "pay06")
        self.assertEqual(self.balance(), before)

    def test_a_settlement_after_the_pay_window_is_refused_and_given_back(self):
        trade, _, cashier = self.open_cashier()
        before = self.balance()
        # The world's pay window is over, the gateway's clock not yet, and nothing
        # has read the order since: its settlement alone must find it closed.
        self.s.rules({"now": NOW + 16 * 60})
        paid = self.pay_from_balance(cashier)
        self.assertEqual(paid["responseCode"], "pay06")
        self.assertEqual(self.balance(), before)
        closed = self.post(ORDER, action="order_list", uid=USER, status="1", limit="0,5")["data"]
        self.assertNotIn(trade, [o["trade_id"] for o in closed])
        # Wherever the order is shown next: closed after a payment, the money back.
        order = next(o for o in self.post(ORDER, action="order_list", uid=USER, status="0", limit="0,20")["data"]
                     if o["trade_id"] == trade)
        self.assertEqual((order["status"], order["refund_fee_total"], order["real_fee"]), ("4", "370.00", "370.00"))
        detail = self.post(ORDER, action="order_detail", uid=USER, oid=order["id"])["data"][0]
        self.assertEqual((detail["status"], detail["refund_fee_total"]), ("4", "370.00"))

    def test_the_gateways_settlement_marks_the_order_paid(self):
        trade, body, cashier = self.open_cashier()
        gw = self.gw
        self.assertEqual(cashier["orderAmount"], 370.0)
        paid = self.pay_from_balance(cashier)
        self.assertEqual(paid["responseCode"], "000")
        self.assertEqual(gw.control()["notices"], [], "the world took the settlement")
        unpaid = self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")["data"]
        self.assertNotIn(trade, [o["trade_id"] for o in unpaid])
        ongoing = self.post(ORDER, action="order_list", uid=USER, status="1", limit="0,5")["data"]
        mine = next(o for o in ongoing if o["trade_id"] == trade)
        self.assertEqual((mine["real_fee"], mine["fee"], mine["order2"][0]["fee"]), ("370.00", "420.00", "420.00"))
        self.assertEqual(sum(float(r["fee"]) + float(r["device_refund"]) for r in mine["order2"][0]["order3"]), 420)
        # Paid once: a new cashier for the same order is refused.
        again = self.post(PAY, action="create_order", trade_id=trade, terminalType="SDK")
        self.assertEqual(again["msg"], "订单已支付")
        self.assertEqual(gw.post(body["body"].encode(), partner="VT-PARTNER-DEMO",
                                 key=HOST_KEY)["responseCode"], "pay03")
        # A forged notice is refused.
        status, _, reply = self.s.request("POST", PAY + "?action=pay_notify", b'{"merchantOrderNo":"T7101"}',
                                          {"sign": "0" * 32, "Content-Type": "application/json"})
        self.assertEqual(json.loads(reply)["code"], "0")

    def keys(self, uid, session=None):
        """getWorkingKey for the uid, within a session (its cookie) or none."""
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
        if session:
            headers["Cookie"] = session
        status, _, reply = self.s.request("POST", PAY, urllib.parse.urlencode(dict(action="getWorkingKey", uid=uid)),
                                          headers)
        self.assertEqual(status, 200)
        return json.loads(reply)

    def session_of(self, action, **fields):
        """The session cookie a sign-in answers with ("" when none)."""
        status, headers, _ = self.s.form("/api_v6/user_api.php", dict(action=action, **fields))
        self.assertEqual(status, 200)
        return headers.get("Set-Cookie", "").split(";")[0]

    def new_user(self, mobile):
        """A new user, registered with the code their phone got, signed in:
        (uid, session cookie)."""
        self.post("/api_v6/user_api.php", action="sms_send", mobile=mobile, type="1")
        code = re.search(r"\d{4}", json.loads(self.phone.received[-1][2])["text"]).group(0)
        self.post("/api_v6/user_api.php", action="verify_code", username=mobile, code=code, type="1")
        status, headers, reply = self.s.form("/api_v6/user_api.php", dict(action="register", username=mobile,
                                                                          password="secret1", code=code))
        self.assertEqual(status, 200)
        return json.loads(reply)["uid"], headers.get("Set-Cookie", "").split(";")[0]

    def test_each_user_gets_a_wallet_member_of_their_own(self):
        demo = self.keys(USER, self.session_of("login", username="13800000000", password="demo1234"))
        self.assertEqual((demo["pay_uid"], demo["signatureKey"]), (MEMBER, SIGN_KEY))
        uid, session = self.new_user("13912340001")
        new = self.keys(uid, session)
        self.assertEqual(new["code"], 1)
        self.assertNotEqual(new["pay_uid"], MEMBER)
        self.assertEqual(self.keys(uid, session)["pay_uid"], new["pay_uid"])
        body = json.dumps({"service": "queryAccount", "requestTime": "1", "memberId": new["pay_uid"]}).encode()
        self.assertEqual(self.gw.post(body, partner=new["pay_uid"], key=new["signatureKey"])["accounts"], [])

    def test_a_gateway_that_never_answers_holds_up_no_one_elses_booking(self):
        uid, session = self.new_user("13912340002")
        hung = HungGateway()
        self.addCleanup(hung.close)
        self.s.rules({"wallet_gateway": "http://127.0.0.1:%d" % hung.port})
        asked = []
        waiter = threading.Thread(target=lambda: asked.append(self.keys(uid, session)))
        waiter.start()
        self.addCleanup(waiter.join, REQUEST_LIMIT_S)
        hung.wait_for_request()
        # The new user's member is being asked for and the gateway keeps
        # silent: another user's booking is answered meanwhile, and the
        # gateway still holds the question (the stand-in has not given up).
        self.assertEqual(self.book()["code"], "1")
        self.assertTrue(hung.still_asked(), "the booking waited for the gateway's time-out")
        self.assertEqual(asked, [])
        # The gateway hangs up: the new user hears the wallet is not available,
        # and is given a member once it answers again.
        hung.close()
        waiter.join(REQUEST_LIMIT_S)
        self.assertEqual([(a["code"], a["msg"]) for a in asked], [("0", "钱包服务暂不可用")])
        self.s.rules({"wallet_gateway": "http://127.0.0.1:%d" % self.gw.port})
        keys = self.keys(uid, session)
        self.assertEqual(keys["code"], 1, keys)
        self.assertNotEqual(keys["pay_uid"], MEMBER)

    def test_a_new_users_first_two_asks_for_keys_both_get_the_one_member(self):
        # Two screens of a new user ask for the wallet keys at once, and the
        # gateway is slow to answer: the member is registered once, and both
        # asks hear its keys (a second registration of the user would be
        # refused without keys, and one of them told the wallet failed).
        uid, session = self.new_user("13912340003")
        slow = SlowRelay(self.gw.port, delay_s=0.5)
        self.addCleanup(slow.close)
        self.s.rules({"wallet_gateway": "http://127.0.0.1:%d" % slow.port})
        asked = []
        askers = [threading.Thread(target=lambda: asked.append(self.keys(uid, session))) for _ in range(2)]
        for t in askers:
            t.start()
        for t in askers:
            t.join(REQUEST_LIMIT_S)
        self.assertEqual([a["code"] for a in asked], [1, 1], asked)
        self.assertEqual(asked[0]["pay_uid"], asked[1]["pay_uid"])
        self.assertEqual(asked[0]["signatureKey"], asked[1]["signatureKey"])
        self.assertEqual(slow.forwarded, 1, "one registration reached the gateway")

    def test_a_registration_whose_answer_was_lost_gets_its_member_when_asked_again(self):
        # The gateway made the new user's member, and its answer (with the
        # keys) was lost on the way: the user is told the wallet is not
        # available, and asked again gets that member, not "钱包开通失败" for good.
        uid, session = self.new_user("13912340004")
        relay = SlowRelay(self.gw.port, delay_s=0, lose=1)
        self.addCleanup(relay.close)
        self.s.rules({"wallet_gateway": "http://127.0.0.1:%d" % relay.port})
        first = self.keys(uid, session)
        self.assertEqual((first["code"], first["msg"]), ("0", "钱包服务暂不可用"))
        self.assertEqual(len(relay.lost), 1)
        made = json.loads(relay.lost[0].partition(b"\r\n\r\n")[2])
        self.assertEqual(made["responseCode"], "000", made)
        again = self.keys(uid, session)
        self.assertEqual(again["code"], 1, again)
        self.assertEqual((again["pay_uid"], again["signatureKey"]), (made["memberId"], made["signatureKey"]))
        self.assertEqual(self.keys(uid, session)["pay_uid"], made["memberId"])

    def test_wallet_keys_go_only_to_the_users_own_session(self):
        session = self.session_of("login", username="13800000000", password="demo1234")
        self.assertTrue(session.startswith("VTSESSION="))
        refused = [self.keys(USER), self.keys(USER, "VTSESSION=" + "0" * 32), self.keys(OTHER, session),
                   self.keys(USER, self.session_of("login", username="13800000000", password="wrong"))]
        for reply in refused:
            self.assertEqual((reply["code"], reply["msg"]), ("0", "请先登录"))
            self.assertNotIn("signatureKey", reply)
        self.assertEqual(self.keys(USER, session)["pay_uid"], MEMBER)
        # Logged out, the session gives nothing more.
        status, _, _ = self.s.request("POST", "/api_v6/user_api.php",
                                      urllib.parse.urlencode(dict(action="logout", uid=USER)),
                                      {"Content-Type": "application/x-www-form-urlencoded", "Cookie": session})
        self.assertEqual(status, 200)
        self.assertNotIn("signatureKey", self.keys(USER, session))

    def test_an_unpaid_order_counts_down_from_its_creation_and_closes(self):
        first = self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")
        self.assertEqual([o["id"] for o in first["data"]], ["7101"])
        left = int(first["data"][0]["expire_time"]) - int(first["time"])
        self.assertLess(left, 900)
        self.assertEqual(self.post("/api_v6/user_api.php", action="getInfo", uid=USER)["alert_order"]["count"], 1)
        self.s.rules({"now": NOW + 300})
        later = self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")
        self.assertEqual(int(later["data"][0]["expire_time"]) - int(later["time"]), left - 300)
        self.s.rules({"now": NOW + left})
        self.assertEqual(self.post(ORDER, action="order_list", uid=USER, status="-1", limit="0,5")["data"], [])
        self.assertEqual(self.post("/api_v6/user_api.php", action="getInfo", uid=USER)["alert_order"]["count"], 0)
        self.assertEqual(self.post(ORDER, action="order_detail", uid=USER, oid="7101")["data"][0]["status"], "6",
                         "timed out, as the world's own timed-out order reads (a user's close is 2)")

    def test_orders_subtotals_are_their_parts(self):
        orders = self.post(ORDER, action="order_list", uid=USER, status="0", limit="0,20")["data"]
        self.assertEqual(len(orders), len(demo_world.ORDERS))
        self.assertEqual(self.post(ORDER, action="order_list", uid=OTHER, status="0", limit="0,20")["data"], [])
        for o in orders:
            with self.subTest(order=o["id"]):
                subs = sum(float(s["fee"]) for s in o["order2"])
                self.assertAlmostEqual(float(o["fee"]), subs)
                self.assertAlmostEqual(float(o["real_fee"]), float(o["fee"]) - float(o["coupon_fee"]))
                for s in o["order2"]:
                    self.assertAlmostEqual(sum(float(r["fee"]) + float(r["device_refund"]) for r in s["order3"]),
                                           float(s["fee"]))
                    # Each room-date at its room type's price of its day type, as a new booking is.
                    kind = next(t for st in demo_world.STORES for t in st["rooms"] if t["id"] == s["type_id"])
                    hours = 0
                    for r in s["order3"]:
                        weekend = datetime.date.fromisoformat(r["date"]).isoweekday() >= 6
                        self.assertEqual(r["is_weekend"], "1" if weekend else "0")
                        self.assertEqual(float(r["single_fee"]),
                                         float(kind["price_weekend" if weekend else "price_weekday"]))
                        length = (int(r["end_time"][:-2]) * 60 + int(r["end_time"][-2:]) -
                                  int(r["start_time"][:-2]) * 60 - int(r["start_time"][-2:])) / 60
                        self.assertAlmostEqual(float(r["fee"]), float(r["single_fee"]) * length)
                        hours += length
                    self.assertEqual(float(s["total_hour"]), hours, "hours of every room")
                    self.assertTrue(s["saddress"].startswith("上海市"))

    def test_a_refund_counts_a_groups_device_refund_once_and_checks_the_user(self):
        rooms = self.post(ORDER, action="order_detail", uid=USER, oid="7103")["data"][0]["order2"][0]["order3"]
        later = [r for r in rooms if r["date"] > "2026-12-14"]
        group = [r for r in rooms if r["date"] == later[0]["date"]]
        self.assertEqual(len(group), 2)
        ids = ",".join(r["id"] for r in group)
        self.assertEqual(self.post(ORDER, action="refund", uid=OTHER, oid=ids, level="3")["code"], "0")
        self.assertEqual(self.post(ORDER, action="refund", uid=USER, oid=ids, level="3")["code"], "1")
        self.assertEqual(self.post(ORDER, action="refund", uid=USER, oid=ids, level="3")["code"], "0")
        after = self.post(ORDER, action="order_detail", uid=USER, oid="7103")["data"][0]
        # Two rooms of 180.00 and the group's projectors (2 x 50.00) once, beside
        # the Sunday refunded before, its rooms at the weekend price (2 x 240.00
        # and the projectors: 580.00).
        self.assertEqual(after["refund_fee_total"], "1040.00")

    def test_a_room_used_or_used_within_a_day_is_not_refunded(self):
        # The world's now: Monday 10:00. Order 7103's rooms of three days ago and
        # of Thursday, order 7108's of today 0:00 and of tomorrow 0:00 (14
        # hours ahead).
        late = "只能取消1天后使用的课室，该课室已使用或距使用不足1天"
        def refunded():
            return [self.post(ORDER, action="order_detail", uid=USER, oid=oid)["data"][0]["refund_fee_total"]
                    for oid in ("7103", "7108")]
        before = refunded()
        for ids in ("910401", "910902", "910903", "910401,910403"):
            with self.subTest(ids=ids):
                refused = self.post(ORDER, action="refund", uid=USER, oid=ids, level="3")
                self.assertEqual((refused["code"], refused["msg"]), ("0", late))
        self.assertEqual(refunded(), before, "nothing refunded")
        # More than a day ahead (Thursday, 09:00): refunded.
        self.assertEqual(self.post(ORDER, action="refund", uid=USER, oid="910403", level="3")["code"], "1")
        # A refund screen left open until the room is a day away: refused then.
        self.s.rules({"now": NOW + 3 * 86400 - 2 * 3600})
        self.assertEqual(self.post(ORDER, action="refund", uid=USER, oid="910404", level="3")["msg"], late)


class SlowRelay:
    """A wallet gateway that takes each request, waits delay_s, and then
    passes it to the real one on port and its answer back (one connection,
    one request); the first `lose` answers it keeps (in `lost`) and hangs up
    instead, as a connection lost on the way back."""

    def __init__(self, port, delay_s, lose=0):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.target, self.delay_s = port, delay_s
        self.forwarded = 0
        self.lose, self.lost = lose, []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(conn,), daemon=True).start()

    def relay(self, conn):
        with conn:
            conn.settimeout(REQUEST_LIMIT_S)
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
            while len(body) < length:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                body += chunk
            threading.Event().wait(self.delay_s)
            self.forwarded += 1
            with socket.create_connection(("127.0.0.1", self.target), REQUEST_LIMIT_S) as out:
                # One request on a connection the relay closes after it.
                head = re.sub(rb"(?i)\r\nconnection:[^\r]*", b"", head) + b"\r\nConnection: close"
                out.sendall(head + b"\r\n\r\n" + body)
                answer = b""
                while True:
                    chunk = out.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
            if len(self.lost) < self.lose:
                self.lost.append(answer)
                return
            conn.sendall(answer)

    def close(self):
        self.listener.close()


class HungGateway:
    """A wallet gateway that takes a connection, reads the request and never
    answers, until closed."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.taken = []
        self.received = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.taken.append(conn)
        conn.settimeout(REQUEST_LIMIT_S)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        self.received.set()

    def wait_for_request(self):
        if not self.received.wait(REQUEST_LIMIT_S):
            raise AssertionError("the stand-in did not ask the gateway")

    def still_asked(self):
        """Whether the asking side still holds its connection open."""
        conn = self.taken[0]
        if not select.select([conn], [], [], 0)[0]:
            return True  # nothing to read: neither more request nor its end
        try:
            return conn.recv(1, socket.MSG_PEEK) != b""
        except OSError:
            return False

    def close(self):
        for conn in self.taken:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
        self.taken = []
        self.listener.close()
        self.thread.join(REQUEST_LIMIT_S)


class RoomPlacementTest(unittest.TestCase):
    """The placement every booking's rooms come from, against every way of
    giving the rooms out, over small days of up to three rooms and four times
    on the hour."""

    @staticmethod
    def fits(rooms, times, given):
        """Whether each time given a room has it free of what is held and of the
        other times given it."""
        for i, room in enumerate(given):
            if room is None:
                continue
            start, end = times[i]
            if any(booking_actions.overlaps(start, end, s, e) for (s, e) in rooms[room]):
                return False
            if any(given[j] == room and booking_actions.overlaps(start, end, *times[j]) for j in range(i)):
                return False
        return True

    def test_the_most_times_get_rooms_whatever_the_day(self):
        draw = random.Random(89)
        hours = [(a * 60, b * 60) for a in range(9, 14) for b in range(a + 1, 15)]
        for case in range(400):
            rooms = {"r%d" % k: [draw.choice(hours) for _ in range(draw.randint(0, 2))]
                     for k in range(draw.randint(1, 3))}
            times = [draw.choice(hours) for _ in range(draw.randint(1, 4))]
            given = booking_actions.place(rooms, times)
            with self.subTest(case=case, rooms=rooms, times=times, given=given):
                self.assertTrue(self.fits(rooms, times, given))
                most = max(sum(r is not None for r in ways)
                           for ways in itertools.product([None, *rooms], repeat=len(times))
                           if self.fits(rooms, times, ways))
                self.assertEqual(sum(r is not None for r in given), most)

    def test_weighted_times_keep_their_rooms_first(self):
        # One room; the heavy time (a holding that names no room) keeps it
        # though two light ones would fit in its place.
        rooms = {"a": []}
        times = [(600, 720), (600, 660), (660, 720)]
        self.assertEqual(booking_actions.place(rooms, times, [3, 1, 1]), ["a", None, None])
        self.assertEqual(booking_actions.place(rooms, times), [None, "a", "a"])


if __name__ == "__main__":
    unittest.main()
