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
the venue platform is the one ./run.sh starts. The priced and timed parts (orders by day
type, hours of every room, courses from their plans) are checked against the
running stand-in in test_booking_actions.py and test_org_actions.py."""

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

README_CLASSROOM = "12345"  # the video password the README gives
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


if __name__ == "__main__":
    unittest.main()
