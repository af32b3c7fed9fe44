"""Order actions of the API stand-in that depend on what was asked before, so
that closes, deletes, refunds and contact changes show in later replies. The
world comes from a JSON file (demo/orders.json beside the demo's replies) and
lives in memory for the life of the process. Replies are the PHP endpoints'
envelopes; None lets the fixture router answer instead.

- Times are written relative to the reply: an unpaid order's `expire_in` is its
  seconds left at every reply's `time`, room-dates carry `day` (days from today
  in Shanghai) instead of a date, orders carry `age` seconds since they were made.
- Orders the world does not hold are left to the fixtures' details.
- "order_list" filters by `status` ("0" all, "-1" unpaid, "99" completed, any
  other that status) and pages by `limit` ("start,count").
- "order_cancel" closes an unpaid order ("2"); "order_delete" removes a closed
  one; "refund" marks the named room-dates refunded and adds their fees and device
  refunds to the
  order's refunded total.
- Contacts: "get_mail", "insert_mail", "edit_mail", "delete_mail" (the last by
  `id` alone, as the server takes it); one default contact at most.
- Course orders: "get_order_course_detail", "close_course_order",
  "delete_course_order".
"""

import copy
import datetime
import json
import os
import threading
import time

ORDER_API = "/api_v6/order_api.php"
COURSE_API = "/api_v6/course_api.php"
SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))
FILE_NAME = "orders.json"


def envelope(code, msg, **rest):
    return json.dumps(dict(code=code, msg=msg, **rest), ensure_ascii=False).encode()


def cents(text):
    try:
        return round(float(text) * 100)
    except (TypeError, ValueError):
        return 0


def yuan(value):
    return "%d.%02d" % divmod(value, 100) if value >= 0 else "-" + yuan(-value)


class OrdersActions:
    @staticmethod
    def find(fixture_dirs):
        """The actions over the first fixture folder holding orders.json, or None."""
        for folder in fixture_dirs:
            path = os.path.join(folder, FILE_NAME)
            if os.path.isfile(path):
                return OrdersActions(path)
        return None

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.orders = doc.get("orders", [])
        self.contacts = doc.get("contacts", [])
        self.course_orders = doc.get("course_orders", [])
        self.next_contact = 1 + max([int(c["id"]) for c in self.contacts] or [0])
        self.lock = threading.Lock()

    def answer(self, path, action, fields, base):
        table = {ORDER_API: self.ORDER_ACTIONS, COURSE_API: self.COURSE_ACTIONS}.get(path, {})
        handler = table.get(action)
        if not handler:
            return None
        with self.lock:
            return handler(self, fields, base)

    # ---- Room orders as a reply shows them

    def order_by(self, oid):
        return next((o for o in self.orders if o["id"] == oid), None)

    def shown(self, order, now):
        out = copy.deepcopy(order)
        out["create_time"] = str(now - out.pop("age", 3600))
        out["expire_time"] = str(now + out.pop("expire_in", 0))
        today = datetime.datetime.fromtimestamp(now, SHANGHAI).date()
        for sub in out.get("order2", []):
            for rd in sub.get("order3", []):
                if "day" in rd:
                    rd["date"] = (today + datetime.timedelta(days=rd.pop("day"))).isoformat()
            days = sorted(rd["date"] for rd in sub.get("order3", []))
            if days:
                sub["start_date"], sub["end_date"] = days[0], days[-1]
        return out

    def order_list(self, fields, base):
        now = int(time.time())
        status = fields.get("status", "0")
        wanted = {"0": None, "-1": "0", "99": "101"}.get(status, status)
        found = [o for o in self.orders if wanted is None or o["status"] == wanted]
        try:
            start, count = (int(x) for x in fields.get("limit", "0,5").split(","))
        except ValueError:
            start, count = 0, 5
        page = [self.shown(o, now) for o in found[start:start + count]]
        return envelope("1", "", time=str(now), data=page)

    def order_detail(self, fields, base):
        now = int(time.time())
        order = self.order_by(fields.get("oid", ""))
        if not order:
            return None  # an order of no world: the fixtures answer
        return envelope("1", "", time=str(now), data=[self.shown(order, now)])

    def order_cancel(self, fields, base):
        order = self.order_by(fields.get("oid", ""))
        if not order or order["status"] != "0":
            return envelope("0", "订单无法关闭", data=[])
        order["status"] = "2"
        return envelope("1", "订单已关闭", data=[])

    def order_delete(self, fields, base):
        order = self.order_by(fields.get("oid", ""))
        if not order or order["status"] not in ("2", "4"):
            return envelope("0", "订单无法删除", data=[])
        self.orders.remove(order)
        return envelope("1", "订单已删除", data=[])

    def refund(self, fields, base):
        ids = [i for i in fields.get("oid", "").split(",") if i]
        found = []
        for order in self.orders:
            for sub in order.get("order2", []):
                for rd in sub.get("order3", []):
                    if rd["id"] in ids:
                        found.append((order, rd))
        if not ids or len(found) != len(ids) or any(rd.get("is_refund", "0") != "0" for _, rd in found):
            return envelope("0", "退单失败，请刷新后重试", data=[])
        for order, rd in found:
            rd["is_refund"] = "1"
            order["refund_fee_total"] = yuan(cents(order.get("refund_fee_total", "0")) + cents(rd.get("fee", "0"))
                                           + cents(rd.get("device_refund", "0")))
        return envelope("1", "退单成功", data=[])

    # ---- Contacts

    def get_mail(self, fields, base):
        return envelope("1", "", data=self.contacts)

    def keep_default(self, contact, flag):
        if flag == "1":
            for c in self.contacts:
                c["isdefault"] = "0"
        contact["isdefault"] = "1" if flag == "1" else "0"

    def insert_mail(self, fields, base):
        contact = {"id": str(self.next_contact), "name": fields.get("name", ""), "mobile": fields.get("mobile", "")}
        self.next_contact += 1
        self.contacts.append(contact)
        self.keep_default(contact, fields.get("is_default", "0"))
        return envelope("1", "添加成功", data=[])

    def edit_mail(self, fields, base):
        contact = next((c for c in self.contacts if c["id"] == fields.get("id")), None)
        if not contact:
            return envelope("0", "联系人不存在", data=[])
        contact["name"] = fields.get("name", contact["name"])
        contact["mobile"] = fields.get("mobile", contact["mobile"])
        self.keep_default(contact, fields.get("is_default", contact.get("isdefault", "0")))
        return envelope("1", "修改成功", data=[])

    def delete_mail(self, fields, base):
        contact = next((c for c in self.contacts if c["id"] == fields.get("id")), None)
        if not contact:
            return envelope("0", "联系人不存在", data=[])
        self.contacts.remove(contact)
        return envelope("1", "删除成功", data=[])

    # ---- Course orders

    def course_order_by(self, oid):
        return next((o for o in self.course_orders if o["order_id"] == oid), None)

    def get_order_course_detail(self, fields, base):
        now = int(time.time())
        order = self.course_order_by(fields.get("id", ""))
        if not order:
            return None
        shown = copy.deepcopy(order)
        shown["server_time"] = str(now)
        shown["create_time"] = str(now - shown.pop("age", 3600))
        shown["expire_time"] = str(now + shown.pop("expire_in", 0))
        return envelope("1", "", data=shown)

    def close_course_order(self, fields, base):
        order = self.course_order_by(fields.get("id", ""))
        if not order or order["status"] != "0":
            return envelope("0", "订单无法关闭", data=[])
        order["status"] = "2"
        return envelope("1", "关闭订单成功", data=[])

    def delete_course_order(self, fields, base):
        order = self.course_order_by(fields.get("id", ""))
        if not order or order["status"] not in ("2", "4"):
            return envelope("0", "订单无法删除", data=[])
        self.course_orders.remove(order)
        return envelope("1", "删除订单成功", data=[])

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
    }
    COURSE_ACTIONS = {
        "close_course_order": close_course_order,
        "delete_course_order": delete_course_order,
    }
