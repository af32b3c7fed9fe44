"""Tests of the demo's map pages as the stand-in serves them: the address link
of every venue page names its store's map page with both coordinate pairs the
map screen routes with (`to`, Baidu's, and `to_g`, the plain one), and that
page, asked for by the venue's link or by the home tab's link (which carries
no `to_g`), shows that store alone (its name, address and position) with the
navigation link the map screen answers with the route choice. A position of
no store has no page."""

import html
import os
import re
import sys
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_api_server import StandIn  # noqa: E402  (the API stand-in as a child process)

DEMO = os.path.join(HERE, "..", "demo")
sys.path.insert(0, DEMO)
import demo_world  # noqa: E402  (the world the demo pages are written from)

MAP_LINK = re.compile(r'<a href="([^"]*trapmap2\.html\?[^"]*)">([^<]*)</a>')
NAVIGATION = '<a href="#clickbtn=clickbtn"'


class DemoMapTest(unittest.TestCase):
    def setUp(self):
        self.s = StandIn("--fixtures", DEMO)
        self.addCleanup(self.s.close)

    def get(self, path):
        status, _, body = self.s.request("GET", path)
        return status, body.decode("utf-8")

    def local(self, link):
        """The path and query of a page's link, as the web view asks for it."""
        parts = urllib.parse.urlsplit(link.replace("{{base}}", "http://127.0.0.1/"))
        return parts.path + "?" + parts.query

    def test_each_venues_address_opens_its_own_map_page_with_the_navigation_link(self):
        for s in demo_world.STORES:
            with self.subTest(store=s["id"]):
                status, venue = self.get("/h5_v6/classroomdetail.html?sid=" + s["id"])
                self.assertEqual(status, 200)
                links = [(html.unescape(href), text) for href, text in MAP_LINK.findall(venue)]
                self.assertEqual(len(links), 1, "one address link on the venue page")
                link, text = links[0]
                self.assertTrue(text.startswith(demo_world.full_address(s)), text)
                query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(link).query))
                self.assertEqual(query, {
                    "trapmap": "trapmap", "title": s["name"], "address": demo_world.full_address(s),
                    "to": "%.4f,%.4f" % (s["lng"] + demo_world.BD_DLNG, s["lat"] + demo_world.BD_DLAT),
                    "to_g": "%.4f,%.4f" % (s["lng"], s["lat"])})

                status, page = self.get(self.local(link))
                self.assertEqual(status, 200)
                self.assertIn("<title>%s</title>" % html.escape(s["name"]), page)
                self.assertIn(html.escape(demo_world.full_address(s)), page)
                self.assertIn("北纬%.4f° 东经%.4f°" % (s["lat"], s["lng"]), page)
                self.assertEqual(page.count(NAVIGATION), 1, "one navigation link")
                for other in demo_world.STORES:
                    if other is not s:
                        self.assertNotIn(other["name"], page, "the page shows its own store only")

                # The home tab's and the store detail's link: no `to_g`, the same page.
                home = dict(query)
                del home["to_g"]
                status, same = self.get("/h5_v6/trapmap2.html?" + urllib.parse.urlencode(home))
                self.assertEqual((status, same), (200, page))

    def test_a_position_of_no_store_has_no_map_page(self):
        for query in ("", "?trapmap=trapmap&title=x&to=1.0000,2.0000&address=y"):
            with self.subTest(query=query):
                status, _ = self.get("/h5_v6/trapmap2.html" + query)
                self.assertEqual(status, 404)


if __name__ == "__main__":
    unittest.main()
